#!/usr/bin/env python3
"""Checks that a 32-bit Windows executable imports only what Windows XP SP3 has.

Reads the PE import table (and the delay-load table) of PATH.exe: every DLL
and every function imported from it, by name or by ordinal. Fails when a DLL
is not one that Windows XP SP3 ships, or when a function is on the list of
functions that came after XP SP3 (scripts/xp_newer_functions.txt).

    check_imports.py PATH.exe [--report-only] [--list] [--deny-list FILE]
                     [--static-only DLL,DLL,...] [--delay-loaded DLL,DLL,...]
                     [--delay-list FILE.def ...]

With --static-only, an imported DLL that is not on that list fails too,
delay-loaded ones included (the delay loader asks for them by bare name): a
program run as administrator imports only the libraries that Windows always
takes from the system folder, and loads any other by full path itself.
With --delay-loaded, those DLLs must be delay-loaded: an ordinary import of
one fails. Each --delay-list (a .def file: LIBRARY name, then one function a
line) must name exactly the functions delay-loaded from its DLL.

A delay-load slot must hold the address of its stub's code until the first
call: one that is 0, or points outside the image's code, fails (the first
call would jump there).

Exit status: 0 clean (or --report-only), 1 an import XP SP3 lacks (or one
not allowed statically), 2 the file could not be read as a PE image. Python
standard library only.
"""
import argparse
import fnmatch
import os
import struct
import sys

# DLLs of Windows XP SP3 that a program of this kind may link against. The
# MinGW runtime DLLs (libstdc++-6.dll, libgcc_s_*.dll, libwinpthread-1.dll),
# the Universal CRT, the Visual C++ runtimes and the api-ms-win-* API sets are
# deliberately absent: a static XP build must not need any of them.
XP_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "gdi32.dll",
    "imm32.dll", "iphlpapi.dll", "kernel32.dll", "mpr.dll", "msftedit.dll",
    "msimg32.dll", "msvcrt.dll", "netapi32.dll", "ole32.dll", "oleaut32.dll",
    "psapi.dll", "riched20.dll", "riched32.dll", "rpcrt4.dll", "secur32.dll",
    "setupapi.dll", "shell32.dll", "shlwapi.dll", "urlmon.dll", "user32.dll",
    "userenv.dll", "uxtheme.dll", "version.dll", "wininet.dll", "winmm.dll",
    "winspool.drv", "ws2_32.dll", "wsock32.dll",
}

DEFAULT_DENY_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "xp_newer_functions.txt")

IMAGE_FILE_MACHINE_I386 = 0x14C
IMAGE_SCN_MEM_EXECUTE = 0x20000000
PE32 = 0x10B
PE32_PLUS = 0x20B
DIR_IMPORT = 1
DIR_DELAY_IMPORT = 13


class PeError(Exception):
    pass


class Image:
    """Just enough of a PE image to follow RVAs into the file."""

    def __init__(self, data):
        self.data = data
        if len(data) < 0x40 or data[:2] != b"MZ":
            raise PeError("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise PeError("no PE signature")
        coff = pe + 4
        self.machine, sections = struct.unpack_from("<HH", data, coff)
        optional_size = self.u16(coff + 16)
        opt = coff + 20
        self.magic = self.u16(opt)
        if self.magic == PE32:
            self.image_base = self.u32(opt + 28)
            dirs_count_at, dirs_at = opt + 92, opt + 96
        elif self.magic == PE32_PLUS:
            self.image_base = struct.unpack_from("<Q", data, opt + 24)[0]
            dirs_count_at, dirs_at = opt + 108, opt + 112
        else:
            raise PeError("unknown optional header magic 0x%x" % self.magic)
        # Where the data directories and the checksum stand, for a tool that
        # writes them (set_delay_directory.py).
        self.dirs_at = dirs_at
        self.dirs_count = self.u32(dirs_count_at)
        self.checksum_at = opt + 64
        self.dirs = []
        for i in range(min(self.dirs_count, 16)):
            self.dirs.append(struct.unpack_from("<II", data, dirs_at + 8 * i))
        self.sections = []
        self.code = []  # (first RVA, end RVA) of each executable section
        table = opt + optional_size
        for i in range(sections):
            at = table + 40 * i
            vsize, vaddr, raw_size, raw_ptr = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((vaddr, max(vsize, raw_size), raw_ptr, raw_size))
            if self.u32(at + 36) & IMAGE_SCN_MEM_EXECUTE:
                self.code.append((vaddr, vaddr + max(vsize, raw_size)))

    def check(self, offset, size):
        if offset < 0 or offset + size > len(self.data):
            raise PeError("reference outside the file at 0x%x" % offset)

    def u16(self, offset):
        self.check(offset, 2)
        return struct.unpack_from("<H", self.data, offset)[0]

    def u32(self, offset):
        self.check(offset, 4)
        return struct.unpack_from("<I", self.data, offset)[0]

    def u64(self, offset):
        self.check(offset, 8)
        return struct.unpack_from("<Q", self.data, offset)[0]

    def offset(self, rva):
        for vaddr, vsize, raw_ptr, raw_size in self.sections:
            if vaddr <= rva < vaddr + vsize:
                if rva - vaddr >= raw_size:
                    raise PeError("RVA 0x%x lies in uninitialised data" % rva)
                return raw_ptr + (rva - vaddr)
        raise PeError("RVA 0x%x is in no section" % rva)

    def text(self, rva, limit=512):
        start = self.offset(rva)
        end = self.data.find(b"\0", start, start + limit)
        if end < 0:
            raise PeError("unterminated name at RVA 0x%x" % rva)
        return self.data[start:end].decode("latin-1")

    def directory(self, index):
        return self.dirs[index] if index < len(self.dirs) else (0, 0)


def read_thunks(image, rva):
    """Names (str) and ordinals (int) of one DLL's lookup table."""
    wide = image.magic == PE32_PLUS
    step, flag = (8, 1 << 63) if wide else (4, 1 << 31)
    out = []
    at = image.offset(rva)
    for _ in range(65536):
        entry = image.u64(at) if wide else image.u32(at)
        if entry == 0:
            return out
        if entry & flag:
            out.append(entry & 0xFFFF)
        else:
            out.append(image.text((entry & 0x7FFFFFFF) + 2))  # past the hint
        at += step
    raise PeError("unterminated import lookup table")


def read_imports(image):
    """[(dll, [function name or ordinal, ...], delayed)] in table order."""
    result = []
    rva, _ = image.directory(DIR_IMPORT)
    if rva:
        at = image.offset(rva)
        for _ in range(4096):
            image.check(at, 20)
            lookup, _, _, name, first = struct.unpack_from("<IIIII", image.data, at)
            if name == 0 and first == 0:
                break
            result.append((image.text(name), read_thunks(image, lookup or first), False))
            at += 20
    for name, _, names in delay_descriptors(image):
        result.append((image.text(name), read_thunks(image, names), True))
    return result


def delay_descriptors(image):
    """(dll name, slots, names) of each delay-load descriptor, as RVAs."""
    rva, _ = image.directory(DIR_DELAY_IMPORT)
    if not rva:
        return
    at = image.offset(rva)
    for _ in range(4096):
        image.check(at, 32)
        attrs, name, _, slots, names = struct.unpack_from("<IIIII", image.data, at)
        if name == 0:
            return
        if not attrs & 1:  # old-style descriptors hold addresses, not RVAs
            name -= image.image_base
            slots -= image.image_base
            names -= image.image_base
        yield name, slots, names
        at += 32


def empty_delay_slots(image):
    """[(dll, function)] of delay-load slots that do not hold the address of
    code in the image."""
    wide = image.magic == PE32_PLUS
    empty = []
    for name, slots, names in delay_descriptors(image):
        dll = image.text(name)
        slot_at = image.offset(slots)
        for function in read_thunks(image, names):
            value = image.u64(slot_at) if wide else image.u32(slot_at)
            target = value - image.image_base
            if not any(start <= target < end for start, end in image.code):
                empty.append((dll, function))
            slot_at += 8 if wide else 4
    return empty


def read_def(path):
    """(dll, {function, ...}) of a .def file: its LIBRARY and its EXPORTS,
    without the stdcall argument size; ';' starts a comment."""
    dll, functions, exports = None, set(), False
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.partition(";")[0].split()
            if not words:
                continue
            if words[0].upper() == "LIBRARY" and len(words) > 1:
                dll = words[1]
            elif words[0].upper() == "EXPORTS":
                exports = True
            elif exports:
                functions.add(words[0].split("@")[0])
    if dll is None:
        raise OSError("%s: no LIBRARY line" % path)
    return dll, functions


def load_deny_list(path):
    """{pattern: note} from the list; '#' starts a comment, the rest of an
    entry's line is its note (where the fact comes from)."""
    deny = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            body, _, note = line.partition("#")
            parts = body.split()
            if parts:
                deny[parts[0]] = note.strip()
    return deny


def denied(name, deny):
    for pattern, note in deny.items():
        if name == pattern or ("*" in pattern and fnmatch.fnmatchcase(name, pattern)):
            return pattern, note
    return None


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("exe")
    ap.add_argument("--deny-list", default=DEFAULT_DENY_LIST)
    ap.add_argument("--report-only", action="store_true",
                    help="print what XP SP3 lacks but exit 0")
    ap.add_argument("--list", action="store_true", help="print every import")
    ap.add_argument("--static-only", default=None,
                    help="comma-separated DLLs the import table may name")
    ap.add_argument("--delay-loaded", default="",
                    help="comma-separated DLLs that must be delay-loaded")
    ap.add_argument("--delay-list", action="append", default=[],
                    help="a .def file of exactly the functions delay-loaded from its DLL")
    args = ap.parse_args(argv)
    static_only = None
    if args.static_only is not None:
        static_only = {d.strip().lower() for d in args.static_only.split(",") if d.strip()}
    must_delay = {d.strip().lower() for d in args.delay_loaded.split(",") if d.strip()}

    try:
        with open(args.exe, "rb") as f:
            image = Image(f.read())
        imports = read_imports(image)
        empty_slots = empty_delay_slots(image)
        lists = [read_def(path) for path in args.delay_list]
    except (OSError, PeError, struct.error) as e:
        print("check_imports: %s: %s" % (args.exe, e), file=sys.stderr)
        return 2
    deny = load_deny_list(args.deny_list)

    problems = []
    if image.machine != IMAGE_FILE_MACHINE_I386:
        problems.append("not a 32-bit x86 image (machine 0x%x)" % image.machine)
    functions = 0
    for dll, names, delayed in imports:
        how = " (delay-loaded)" if delayed else ""
        if dll.lower() not in XP_DLLS:
            problems.append("DLL not on Windows XP SP3: %s%s" % (dll, how))
        elif static_only is not None and dll.lower() not in static_only:
            problems.append("imported, not loaded by full path on first use: %s%s" % (dll, how))
        if not delayed and dll.lower() in must_delay:
            problems.append("imported with the process, not delay-loaded: %s" % dll)
        for name in names:
            functions += 1
            if isinstance(name, int):
                if args.list:
                    print("  %s!#%d (by ordinal)" % (dll, name))
                continue
            if args.list:
                print("  %s!%s%s" % (dll, name, how))
            hit = denied(name, deny)
            if hit:
                problems.append("newer than XP SP3: %s!%s%s (%s)" % (dll, name, how, hit[1] or hit[0]))
    for dll, function in empty_slots:
        problems.append("delay-load slot holds no code address: %s!%s (the first call would "
                        "jump there)" % (dll, function))
    for dll, listed in lists:
        imported = set()
        for name, names, delayed in imports:
            if delayed and name.lower() == dll.lower():
                imported.update(n for n in names if isinstance(n, str))
        for function in sorted(listed - imported):
            problems.append("on the delay-load list but not imported: %s!%s" % (dll, function))
        for function in sorted(imported - listed):
            problems.append("delay-loaded but not on its list: %s!%s" % (dll, function))
    ordinals = sum(1 for _, names, _ in imports for n in names if isinstance(n, int))
    summary = "%s: %d DLLs, %d functions (%d by ordinal)" % (
        os.path.basename(args.exe), len(imports), functions, ordinals)
    for p in problems:
        print("  " + p)
    if problems:
        verdict = "reported" if args.report_only else "FAILED"
        print("%s; %d problem(s) on Windows XP SP3: %s" % (summary, len(problems), verdict))
        return 0 if args.report_only else 1
    print("%s; all on Windows XP SP3" % summary)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
