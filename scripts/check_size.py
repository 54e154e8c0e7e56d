#!/usr/bin/env python3
"""Holds the program's size budget: strips a copy of the image, fails when it
is larger than --limit bytes, and prints where the bytes go (the largest
contributors of code, read-only data and unwind tables, from the link map) so
that a failure says what grew.

    check_size.py --strip i686-w64-mingw32-strip --limit 296960 \
        --map build/win/app/quietlynx.map build/win/app/quietlynx.exe
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

# " .text.name   0xADDR   0xSIZE  file" on one line, or the name alone with
# address, size and file on the next.
ONE_LINE = re.compile(r"^ (\.(?:text|rdata|eh_frame|data)\S*)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)")
NAME_ONLY = re.compile(r"^ (\.(?:text|rdata|eh_frame|data)\S*)\s*$")
CONTINUED = re.compile(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)")


def contributors(map_path):
    """Bytes per input file (an archive member counts under its archive)."""
    sizes = collections.Counter()
    pending = False
    in_memory_map = False
    with open(map_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("Linker script and memory map"):
                in_memory_map = True
            if not in_memory_map:
                continue
            m = ONE_LINE.match(line)
            if m:
                size, origin = int(m.group(2), 16), m.group(3)
                pending = False
            elif NAME_ONLY.match(line):
                pending = True
                continue
            elif pending and CONTINUED.match(line):
                m = CONTINUED.match(line)
                size, origin = int(m.group(1), 16), m.group(2)
                pending = False
            else:
                pending = False
                continue
            if "(" in origin:
                archive, member = origin.rstrip(")").split("(", 1)
                name = "%s(%s)" % (os.path.basename(archive), member)
            else:
                name = os.path.basename(origin)
            sizes[name] += size
    return sizes


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--strip", required=True)
    p.add_argument("--limit", type=int, required=True)
    p.add_argument("--map")
    p.add_argument("--top", type=int, default=15)
    p.add_argument("image")
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        stripped = os.path.join(tmp, "stripped.exe")
        subprocess.run([a.strip, "-o", stripped, a.image], check=True)
        size = os.path.getsize(stripped)
    print("%s: %d bytes stripped, budget %d bytes (%d left)" % (
        os.path.basename(a.image), size, a.limit, a.limit - size))
    if a.map:
        print("largest contributors (code, read-only data, unwind tables, data):")
        for name, n in contributors(a.map).most_common(a.top):
            print("  %7d  %s" % (n, name))
    if size > a.limit:
        print("over budget by %d bytes" % (size - a.limit))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
