#!/usr/bin/env python3
"""Reads the manifest embedded in a 32-bit Windows executable (resource type
24, id 1) and checks what it declares.

    check_manifest.py PATH.exe --level LEVEL [--common-controls] [--print]

Checks: the manifest is well-formed XML in the assembly namespace; it asks
for the execution level LEVEL (asInvoker, requireAdministrator, ...) with
uiAccess false, in a trustInfo element that declares the
urn:schemas-microsoft-com:asm.v3 namespace as its own default namespace (the
form Windows XP SP2 and SP3 read without complaint, where a prefixed form
is not); and, with --common-controls, that it depends on version 6.0.0.0
of Microsoft.Windows.Common-Controls.

Exit status: 0 as declared, 1 a check failed, 2 no manifest could be read.
Python standard library only.
"""
import argparse
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_imports import Image, PeError  # noqa: E402

DIR_RESOURCE = 2
RT_MANIFEST = 24
ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMMON_CONTROLS = ("Microsoft.Windows.Common-Controls", "6.0.0.0", "6595b64144ccf1df")


def resource_entries(image, base, at):
    """[(id or None for named entries, is_directory, offset or data RVA)]."""
    image.check(at, 16)
    named, ids = struct.unpack_from("<HH", image.data, at + 12)
    out = []
    for i in range(named + ids):
        name, target = struct.unpack_from("<II", image.data, at + 16 + 8 * i)
        ident = None if name & 0x80000000 else name
        out.append((ident, bool(target & 0x80000000), target & 0x7FFFFFFF))
    return out


def read_manifest(image):
    rva, _ = image.directory(DIR_RESOURCE)
    if not rva:
        raise PeError("no resources")
    base = image.offset(rva)
    for ident, is_dir, off in resource_entries(image, base, base):
        if ident != RT_MANIFEST or not is_dir:
            continue
        for name, is_dir2, off2 in resource_entries(image, base, base + off):
            if name != 1 or not is_dir2:
                continue
            for _, is_dir3, off3 in resource_entries(image, base, base + off2):
                if is_dir3:
                    continue
                image.check(base + off3, 16)
                data_rva, size = struct.unpack_from("<II", image.data, base + off3)
                start = image.offset(data_rva)
                image.check(start, size)
                return image.data[start:start + size]
    raise PeError("no manifest resource 1")


def check(text, level, common_controls):
    """The problems found in a manifest's bytes."""
    problems = []
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        return ["not well-formed XML: %s" % e]
    if root.tag != "{%s}assembly" % ASM_V1:
        problems.append("root element is %s, not assembly in %s" % (root.tag, ASM_V1))
    trust = root.findall("{%s}trustInfo" % ASM_V3)
    if len(trust) != 1:
        problems.append("%d trustInfo elements in %s (want 1)" % (len(trust), ASM_V3))
    else:
        # The namespace must be the element's own default one, not a prefix.
        decoded = text.decode("utf-8", "replace")
        if not re.search(r'<trustInfo\s+xmlns="%s"' % re.escape(ASM_V3), decoded):
            problems.append("trustInfo does not declare %s as its own default namespace" % ASM_V3)
        levels = trust[0].findall("{0}security/{0}requestedPrivileges/{0}requestedExecutionLevel".format(
            "{%s}" % ASM_V3))
        if len(levels) != 1:
            problems.append("%d requestedExecutionLevel elements (want 1)" % len(levels))
        else:
            got = levels[0].get("level")
            if got != level:
                problems.append("execution level %r, not %r" % (got, level))
            if levels[0].get("uiAccess", "false") != "false":
                problems.append("uiAccess is %r, not 'false'" % levels[0].get("uiAccess"))
    if common_controls:
        found = False
        for ident in root.iter("{%s}assemblyIdentity" % ASM_V1):
            if (ident.get("name"), ident.get("version"), ident.get("publicKeyToken")) == COMMON_CONTROLS:
                found = ident.get("type") == "win32" and ident.get("processorArchitecture") in ("X86", "x86", "*")
        if not found:
            problems.append("no dependency on %s %s" % COMMON_CONTROLS[:2])
    return problems


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("exe")
    ap.add_argument("--level", required=True)
    ap.add_argument("--common-controls", action="store_true")
    ap.add_argument("--print", action="store_true", help="print the manifest")
    args = ap.parse_args(argv)
    try:
        with open(args.exe, "rb") as f:
            text = read_manifest(Image(f.read()))
    except (OSError, PeError, struct.error) as e:
        print("check_manifest: %s: %s" % (args.exe, e), file=sys.stderr)
        return 2
    if args.print:
        print(text.decode("utf-8", "replace"))
    problems = check(text, args.level, args.common_controls)
    name = os.path.basename(args.exe)
    for p in problems:
        print("  " + p)
    if problems:
        print("%s: manifest FAILED" % name)
        return 1
    print("%s: manifest asks for %s%s" % (name, args.level,
                                          ", common controls 6.0" if args.common_controls else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
