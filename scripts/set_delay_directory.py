#!/usr/bin/env python3
"""Points a linked image's delay-load directory at its delay-load descriptors.

GNU ld links dlltool's delay-load import libraries but leaves the image's
delay-load data directory empty; the program runs without it (each stub
hands its descriptor to the loader helper itself), but nothing that reads
the image can find those imports. This reads the descriptors' addresses
from the link map, checks that they form one table closed by an all-zero
entry (app/delay_load.cpp), writes the directory and reads it back.

    set_delay_directory.py --map FILE.map FILE.exe

Exit status: 0 done (or nothing delay-loaded), 1 the descriptors do not form
a table, 2 the image or the map could not be read. Python standard library
only.
"""
import argparse
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_imports  # noqa: E402

DESCRIPTOR = 32
END_SYMBOL = "ql_delayed_table_end"
MAP_LINE = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+_*(DELAY_IMPORT_DESCRIPTOR_\w+|%s)\s*$" % END_SYMBOL)


def read_map(path):
    """({descriptor symbol: address}, address of the closing entry or None)."""
    descriptors, end = {}, None
    with open(path, encoding="latin-1") as f:
        for line in f:
            m = MAP_LINE.match(line)
            if not m:
                continue
            address = int(m.group(1), 16)
            if m.group(2) == END_SYMBOL:
                end = address
            else:
                descriptors[m.group(2)] = address
    return descriptors, end


def directory_entry_offset(image, index):
    if image.dirs_count <= index:
        raise check_imports.PeError("no room for data directory %d" % index)
    return image.dirs_at + 8 * index, image.checksum_at  # the entry, the checksum


def pe_checksum(data, checksum_at):
    total = 0
    padded = data + b"\0" * (len(data) % 2)
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    # The checksum field itself counts as zero.
    for (word,) in struct.iter_unpack("<H", data[checksum_at:checksum_at + 4]):
        total -= word
        if total < 0:
            total += 0xFFFF
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def plan(image, descriptors, end):
    """(rva, size) for the directory, or (0, 0) when nothing is delay-loaded."""
    if not descriptors:
        return 0, 0
    if end is None:
        raise ValueError("the link map names no %s: the table has no closing entry" % END_SYMBOL)
    rvas = sorted(address - image.image_base for address in descriptors.values())
    end_rva = end - image.image_base
    for a, b in zip(rvas, rvas[1:] + [end_rva]):
        if b != a + DESCRIPTOR:
            raise ValueError("delay-load descriptors at RVA 0x%x and 0x%x are not one table" % (a, b))
    for rva in rvas:
        attrs, name = struct.unpack_from("<II", image.data, image.offset(rva))
        if attrs != 1 or name == 0:
            raise ValueError("no delay-load descriptor at RVA 0x%x" % rva)
    at = image.offset(end_rva)
    image.check(at, DESCRIPTOR)
    if any(image.data[at:at + DESCRIPTOR]):
        raise ValueError("the closing entry at RVA 0x%x is not all zero" % end_rva)
    return rvas[0], DESCRIPTOR * (len(rvas) + 1)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--map", required=True)
    ap.add_argument("exe")
    args = ap.parse_args(argv)
    try:
        with open(args.exe, "rb") as f:
            data = bytearray(f.read())
        image = check_imports.Image(bytes(data))
        descriptors, end = read_map(args.map)
        entry_at, checksum_at = directory_entry_offset(image, check_imports.DIR_DELAY_IMPORT)
    except (OSError, check_imports.PeError, struct.error) as e:
        print("set_delay_directory: %s" % e, file=sys.stderr)
        return 2
    try:
        rva, size = plan(image, descriptors, end)
    except (ValueError, check_imports.PeError) as e:
        print("set_delay_directory: %s: %s" % (args.exe, e), file=sys.stderr)
        return 1
    struct.pack_into("<II", data, entry_at, rva, size)
    if struct.unpack_from("<I", data, checksum_at)[0]:
        struct.pack_into("<I", data, checksum_at, pe_checksum(bytes(data), checksum_at))
    with open(args.exe, "r+b") as f:
        f.write(data)
    # Read back: the directory as written, and the libraries behind it.
    with open(args.exe, "rb") as f:
        back = check_imports.Image(f.read())
    delayed = [dll for dll, _, is_delayed in check_imports.read_imports(back) if is_delayed]
    if back.directory(check_imports.DIR_DELAY_IMPORT) != (rva, size) or len(delayed) != len(descriptors):
        print("set_delay_directory: %s: the directory did not read back" % args.exe, file=sys.stderr)
        return 1
    print("%s: delay-load directory at RVA 0x%x, %d librar%s: %s" % (
        os.path.basename(args.exe), rva, len(delayed), "y" if len(delayed) == 1 else "ies",
        ", ".join(delayed) or "none"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
