#!/usr/bin/env python3
"""scripts/check_imports.py against small PE images built here: the import
and delay-load tables it must read, the verdicts it must give, and the deny
list it reads them from; and scripts/set_delay_directory.py, which points an
image's delay-load directory at the table a link map names."""
import contextlib
import io
import os
import struct
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import check_imports  # noqa: E402
import set_delay_directory  # noqa: E402

SECTION_RVA = 0x1000
FILE_ALIGN = 0x200


class Section:
    """The one section of a test image; blobs are placed in order."""

    def __init__(self):
        self.data = bytearray()

    def put(self, blob, align=4):
        while len(self.data) % align:
            self.data.append(0)
        rva = SECTION_RVA + len(self.data)
        self.data += blob
        return rva

    def patch(self, rva, blob):
        at = rva - SECTION_RVA
        self.data[at:at + len(blob)] = blob


def lookup_table(sec, names):
    entries = []
    for n in names:
        if isinstance(n, int):
            entries.append(0x80000000 | n)
        else:
            entries.append(sec.put(struct.pack("<H", 0) + n.encode() + b"\0", 2))
    return sec.put(b"".join(struct.pack("<I", e) for e in entries + [0]))


IMAGE_BASE = 0x400000
STUB = IMAGE_BASE + SECTION_RVA  # a code address: the one section is code too


def build_pe(imports=(), delayed=(), machine=0x14C, slot=lambda dll, name: STUB):
    """A PE32 image whose import table lists imports (and whose delay-load
    table lists delayed): [(dll, [name or ordinal, ...]), ...]. slot gives
    each delay-load slot's value before the first call."""
    sec = Section()
    import_rva = sec.put(bytes(20 * (len(imports) + 1))) if imports else 0
    for i, (dll, names) in enumerate(imports):
        ilt = lookup_table(sec, names)
        iat = lookup_table(sec, names)
        name = sec.put(dll.encode() + b"\0", 2)
        sec.patch(import_rva + 20 * i, struct.pack("<IIIII", ilt, 0, 0, name, iat))
    delay_rva = sec.put(bytes(32 * (len(delayed) + 1))) if delayed else 0
    for i, (dll, names) in enumerate(delayed):
        int_rva = lookup_table(sec, names)
        slots = sec.put(b"".join(struct.pack("<I", slot(dll, n)) for n in names) + bytes(4))
        name = sec.put(dll.encode() + b"\0", 2)
        sec.patch(delay_rva + 32 * i, struct.pack("<IIIIIIII", 1, name, 0, slots, int_rva, 0, 0, 0))
    raw = bytes(sec.data) + bytes(-len(sec.data) % FILE_ALIGN or 0)

    dirs = [(0, 0)] * 16
    dirs[1] = (import_rva, 20 * (len(imports) + 1) if imports else 0)
    dirs[13] = (delay_rva, 32 * (len(delayed) + 1) if delayed else 0)
    optional = struct.pack("<HBBIIIIII", 0x10B, 0, 0, len(raw), 0, 0, 0, SECTION_RVA, 0)
    optional += struct.pack("<IIIHHHHHHIIIIHHIIIIII", IMAGE_BASE, 0x1000, FILE_ALIGN,
                            5, 1, 0, 0, 5, 1, 0, SECTION_RVA + 0x1000 + len(raw),
                            FILE_ALIGN, 0, 2, 0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    optional += b"".join(struct.pack("<II", *d) for d in dirs)
    coff = struct.pack("<HHIIIHH", machine, 1, 0, 0, 0, len(optional), 0x0102)
    section_header = struct.pack("<8sIIIIIIHHI", b".idata", len(sec.data), SECTION_RVA,
                                 len(raw), FILE_ALIGN, 0, 0, 0, 0, 0xE0000060)
    dos = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40)
    headers = dos + b"PE\0\0" + coff + optional + section_header
    headers += bytes(FILE_ALIGN - len(headers))
    return headers + raw


class CheckImports(unittest.TestCase):
    def run_check(self, image, *args):
        with tempfile.NamedTemporaryFile(suffix=".exe", delete=False) as f:
            f.write(image)
            path = f.name
        self.addCleanup(os.unlink, path)
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            rc = check_imports.main([path, *args])
        return rc, out.getvalue() + err.getvalue()

    def test_xp_imports_pass_and_are_listed(self):
        rc, out = self.run_check(build_pe([
            ("KERNEL32.dll", ["GetTickCount", "Sleep"]),
            ("user32.dll", ["MessageBoxA"]),
            ("COMCTL32.DLL", [17]),
        ]), "--list")
        self.assertEqual(0, rc, out)
        self.assertIn("KERNEL32.dll!GetTickCount", out)
        self.assertIn("COMCTL32.DLL!#17 (by ordinal)", out)
        self.assertIn("3 DLLs, 4 functions (1 by ordinal); all on Windows XP SP3", out)

    def test_a_function_newer_than_xp_fails(self):
        rc, out = self.run_check(build_pe([("kernel32.dll", ["Sleep", "GetTickCount64"])]))
        self.assertEqual(1, rc, out)
        self.assertIn("kernel32.dll!GetTickCount64 (Windows Vista", out)
        self.assertNotIn("!Sleep", out)

    def test_report_only_lists_but_passes(self):
        rc, out = self.run_check(build_pe([("kernel32.dll", ["InitializeSRWLock"])]),
                                 "--report-only")
        self.assertEqual(0, rc, out)
        self.assertIn("InitializeSRWLock", out)
        self.assertIn("reported", out)

    def test_a_prefix_entry_matches_every_name_with_it(self):
        rc, out = self.run_check(build_pe([("kernel32.dll", ["K32EnumProcesses"])]))
        self.assertEqual(1, rc, out)
        self.assertIn("K32EnumProcesses", out)

    def test_dlls_xp_does_not_ship_fail(self):
        for dll in ("api-ms-win-core-synch-l1-2-0.dll", "libwinpthread-1.dll",
                    "libstdc++-6.dll", "ucrtbase.dll"):
            with self.subTest(dll=dll):
                rc, out = self.run_check(build_pe([("kernel32.dll", ["Sleep"]), (dll, ["f"])]))
                self.assertEqual(1, rc, out)
                self.assertIn("DLL not on Windows XP SP3: " + dll, out)

    def test_static_only_fails_a_dll_off_the_list_in_the_import_table(self):
        image = build_pe([("KERNEL32.dll", ["Sleep"]), ("SHELL32.dll", ["ShellExecuteA"]),
                          ("user32.dll", ["MessageBoxA"])])
        cases = (
            ("kernel32.dll,user32.dll", 1, ["imported, not loaded by full path on first use: SHELL32.dll"]),
            ("kernel32.dll, USER32.DLL ,shell32.dll", 0, []),
            ("", 1, ["first use: KERNEL32.dll", "first use: SHELL32.dll", "first use: user32.dll"]),
        )
        for allowed, want_rc, want in cases:
            with self.subTest(allowed=allowed):
                rc, out = self.run_check(image, "--static-only", allowed)
                self.assertEqual(want_rc, rc, out)
                for text in want:
                    self.assertIn(text, out)
                if not want:
                    self.assertNotIn("first use", out)
        rc, out = self.run_check(image)
        self.assertEqual(0, rc, out)

    def test_static_only_covers_delay_loaded_dlls(self):
        # The delay loader asks for the DLL by its bare name.
        rc, out = self.run_check(build_pe([("kernel32.dll", ["Sleep"])],
                                          delayed=[("shell32.dll", ["ShellExecuteA"])]),
                                 "--static-only", "kernel32.dll")
        self.assertEqual(1, rc, out)
        self.assertIn("first use: shell32.dll (delay-loaded)", out)

    def test_delay_loaded_imports_are_checked_too(self):
        rc, out = self.run_check(build_pe([("kernel32.dll", ["Sleep"])],
                                          delayed=[("comctl32.dll", ["TaskDialogIndirect"])]))
        self.assertEqual(1, rc, out)
        self.assertIn("comctl32.dll!TaskDialogIndirect (delay-loaded) (Windows Vista", out)
        self.assertIn("(delay-loaded)", out)

    def test_user32_and_gdi32_delay_loaded_pass_where_they_must_be(self):
        # The program: kernel32 and advapi32 ordinary, user32 and gdi32 on
        # first call. --static-only still fails any ordinary import beyond it.
        base = [("KERNEL32.dll", ["Sleep"]), ("ADVAPI32.dll", ["RegCloseKey"])]
        delayed = [("user32.dll", ["MessageBoxA", "CharUpperA"]), ("gdi32.dll", ["GetStockObject"])]
        allowed = ("--static-only", "kernel32.dll,advapi32.dll,user32.dll,gdi32.dll",
                   "--delay-loaded", "user32.dll,gdi32.dll")
        cases = (
            ("as the program has them", base, delayed, 0, []),
            ("user32 imported with the process", base + [("USER32.dll", ["MessageBoxA"])],
             delayed[1:], 1, ["imported with the process, not delay-loaded: USER32.dll"]),
            ("an ordinary import beyond the list", base + [("SHELL32.dll", ["ShellExecuteA"])],
             delayed, 1, ["imported, not loaded by full path on first use: SHELL32.dll"]),
            ("a delay-loaded one beyond the list", base,
             delayed + [("shell32.dll", ["ShellExecuteA"])], 1,
             ["first use: shell32.dll (delay-loaded)"]),
        )
        for label, ordinary, late, want_rc, want in cases:
            with self.subTest(label):
                rc, out = self.run_check(build_pe(ordinary, delayed=late), "--list", *allowed)
                self.assertEqual(want_rc, rc, out)
                for text in want:
                    self.assertIn(text, out)
                if want_rc == 0:
                    self.assertIn("user32.dll!MessageBoxA (delay-loaded)", out)
                    self.assertIn("4 DLLs, 5 functions", out)

    def test_a_delay_load_slot_without_its_stubs_address_fails(self):
        # ld drops a stub's code when only its slot is referenced and leaves
        # the slot 0: the first call jumps to address 0.
        for label, value in (("zero", 0), ("outside the image", 0x7FFE0000),
                             ("in the headers", IMAGE_BASE)):
            with self.subTest(label):
                image = build_pe([("kernel32.dll", ["Sleep"])],
                                 delayed=[("user32.dll", ["MessageBeep", "CharUpperA"])],
                                 slot=lambda dll, name: value if name == "CharUpperA" else STUB)
                rc, out = self.run_check(image)
                self.assertEqual(1, rc, out)
                self.assertIn("delay-load slot holds no code address: user32.dll!CharUpperA", out)
                self.assertNotIn("!MessageBeep", out)

    def test_a_delay_list_must_name_exactly_what_is_delay_loaded(self):
        image = build_pe([("kernel32.dll", ["Sleep"])],
                         delayed=[("user32.dll", ["MessageBeep", "CharUpperA"])])
        cases = (
            ("exact, with argument sizes", "MessageBeep@4\nCharUpperA@4\n", 0, []),
            ("a stale entry", "MessageBeep@4\nCharUpperA@4\nGetDC@4 ; gone\n", 1,
             ["on the delay-load list but not imported: user32.dll!GetDC"]),
            ("an entry missing", "MessageBeep@4\n", 1,
             ["delay-loaded but not on its list: user32.dll!CharUpperA"]),
        )
        for label, exports, want_rc, want in cases:
            with self.subTest(label):
                with tempfile.NamedTemporaryFile("w", suffix=".def", delete=False) as f:
                    f.write("; comment\nLIBRARY user32.dll\nEXPORTS\n" + exports)
                self.addCleanup(os.unlink, f.name)
                rc, out = self.run_check(image, "--delay-list", f.name)
                self.assertEqual(want_rc, rc, out)
                for text in want:
                    self.assertIn(text, out)

    def test_an_image_for_another_machine_fails(self):
        rc, out = self.run_check(build_pe([("kernel32.dll", ["Sleep"])], machine=0x8664))
        self.assertEqual(1, rc, out)
        self.assertIn("not a 32-bit x86 image", out)

    def test_files_that_are_no_pe_image_are_refused(self):
        good = build_pe([("kernel32.dll", ["Sleep"])])
        for label, image in (("empty", b""), ("text", b"hello world" * 10),
                             ("truncated", good[:0x180]), ("no PE header", b"MZ" + bytes(0x200))):
            with self.subTest(label):
                rc, _ = self.run_check(image)
                self.assertEqual(2, rc)

    def test_an_import_table_outside_the_file_is_refused(self):
        image = bytearray(build_pe([("kernel32.dll", ["Sleep"])]))
        pe = struct.unpack_from("<I", image, 0x3C)[0]
        import_dir = pe + 4 + 20 + 96 + 8
        struct.pack_into("<I", image, import_dir, 0x7FFF0000)
        rc, out = self.run_check(bytes(image))
        self.assertEqual(2, rc, out)


class SetDelayDirectory(unittest.TestCase):
    """An image as ld leaves it: the descriptors in place, the directory 0."""

    def setUp(self):
        image = build_pe([("kernel32.dll", ["Sleep"])],
                         delayed=[("user32.dll", ["MessageBeep"]), ("gdi32.dll", ["GetStockObject"])])
        self.table, _ = check_imports.Image(image).directory(check_imports.DIR_DELAY_IMPORT)
        pe = struct.unpack_from("<I", image, 0x3C)[0]
        self.entry = pe + 4 + 20 + 96 + 8 * check_imports.DIR_DELAY_IMPORT
        blank = bytearray(image)
        struct.pack_into("<II", blank, self.entry, 0, 0)
        self.image = bytes(blank)

    def run_tool(self, symbols):
        folder = tempfile.mkdtemp()
        self.addCleanup(lambda: [os.unlink(os.path.join(folder, n)) for n in os.listdir(folder)]
                        or os.rmdir(folder))
        exe, link_map = os.path.join(folder, "p.exe"), os.path.join(folder, "p.map")
        with open(exe, "wb") as f:
            f.write(self.image)
        with open(link_map, "w") as f:
            f.write(" .text$2        0x00401000       0x20 libuser32_delayed.a(h.o)\n")
            for name, rva in symbols:
                f.write("                0x%08x                %s\n" % (IMAGE_BASE + rva, name))
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            rc = set_delay_directory.main(["--map", link_map, exe])
        with open(exe, "rb") as f:
            return rc, out.getvalue(), f.read()

    def test_the_table_the_map_names_becomes_the_directory(self):
        rc, out, image = self.run_tool([
            ("__DELAY_IMPORT_DESCRIPTOR_libgdi32_delayed_a", self.table + 32),
            ("__DELAY_IMPORT_DESCRIPTOR_libuser32_delayed_a", self.table),
            ("ql_delayed_table_end", self.table + 64)])
        self.assertEqual(0, rc, out)
        self.assertEqual((self.table, 96), struct.unpack_from("<II", image, self.entry))
        delayed = [(d, n) for d, n, late in check_imports.read_imports(check_imports.Image(image)) if late]
        self.assertEqual([("user32.dll", ["MessageBeep"]), ("gdi32.dll", ["GetStockObject"])], delayed)

    def test_descriptors_that_are_no_closed_table_are_refused(self):
        user32 = ("__DELAY_IMPORT_DESCRIPTOR_libuser32_delayed_a", self.table)
        cases = (
            ("no closing entry", [user32], "no closing entry"),
            ("a gap before the closing entry", [user32, ("ql_delayed_table_end", self.table + 64)],
             "are not one table"),
            ("a closing entry that is not zero", [user32, ("ql_delayed_table_end", self.table + 32)],
             "is not all zero"),
        )
        for label, symbols, text in cases:
            with self.subTest(label):
                rc, out, image = self.run_tool(symbols)
                self.assertEqual(1, rc, out)
                self.assertIn(text, out)
                self.assertEqual(image, self.image, "the image was changed")

    def test_nothing_delay_loaded_leaves_the_directory_empty(self):
        rc, out, image = self.run_tool([("ql_delayed_table_end", self.table)])
        self.assertEqual(0, rc, out)
        self.assertEqual(image, self.image)


class DenyList(unittest.TestCase):
    def test_every_entry_names_its_minimum_client_and_page(self):
        path = check_imports.DEFAULT_DENY_LIST
        with open(path, encoding="utf-8") as f:
            entries = [line for line in f if line.strip() and not line.lstrip().startswith("#")]
        self.assertGreater(len(entries), 30)
        for line in entries:
            name, _, note = line.partition("#")
            with self.subTest(name.strip()):
                self.assertRegex(note, r"Windows (Vista|7|8)\b")
                self.assertRegex(note, r" - [a-z_]+/[a-z0-9_]+")

    def test_functions_xp_sp3_has_are_not_denied(self):
        deny = check_imports.load_deny_list(check_imports.DEFAULT_DENY_LIST)
        for name in ("GetProcessId", "GetLogicalProcessorInformation", "OpenThread",
                     "AddVectoredExceptionHandler", "EnumProcesses", "GetTickCount"):
            with self.subTest(name):
                self.assertIsNone(check_imports.denied(name, deny))


if __name__ == "__main__":
    unittest.main()
