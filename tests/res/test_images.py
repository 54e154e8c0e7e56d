#!/usr/bin/env python3
"""Checks the committed bitmaps and icons in res/images/.

The files are parsed here independently of scripts/gen_images.py; the
generator is only run to prove that it reproduces the committed bytes.
"""

import filecmp
import os
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
IMAGES = os.path.join(ROOT, "res", "images")
GENERATOR = os.path.join(ROOT, "scripts", "gen_images.py")
FILES = ["options.bmp", "app.ico", "tick.ico", "checked.ico", "unchecked.ico",
         "noentry.ico", "exclaim.ico"]

VGA16 = [(0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
         (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
         (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
         (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF)]
MAGENTA = (0xFF, 0x00, 0xFF)
REDS = {(0xFF, 0x00, 0x00), (0x80, 0x00, 0x00)}
GREENS = {(0x00, 0xFF, 0x00), (0x00, 0x80, 0x00)}
WHITE = (0xFF, 0xFF, 0xFF)


def read(name):
    with open(os.path.join(IMAGES, name), "rb") as f:
        return f.read()


def palette(data, at, count):
    return [(data[i + 2], data[i + 1], data[i]) for i in range(at, at + 4 * count, 4)]


def info(data, at):
    """BITMAPINFOHEADER fields: (size, width, height, planes, bpp, compression, clr_used)."""
    f = struct.unpack_from("<IiiHHIIiiII", data, at)
    return f[0], f[1], f[2], f[3], f[4], f[5], f[9]


def unpack_rows(data, at, width, height, bpp):
    """Pixel indices, top row first, from a bottom-up bitmap."""
    stride = (width * bpp + 31) // 32 * 4
    rows = []
    for r in range(height):
        line = data[at + r * stride: at + (r + 1) * stride]
        if bpp == 8:
            rows.append(list(line[:width]))
        elif bpp == 4:
            rows.append([(line[i // 2] >> (4 if i % 2 == 0 else 0)) & 15 for i in range(width)])
        else:
            rows.append([(line[i // 8] >> (7 - i % 8)) & 1 for i in range(width)])
    return rows[::-1]


def load_bmp():
    data = read("options.bmp")
    magic, size, _, _, offset = struct.unpack_from("<2sIHHI", data, 0)
    hdr = info(data, 14)
    pal = palette(data, 14 + 40, 16)
    rows = unpack_rows(data, offset, hdr[1], hdr[2], hdr[4])
    return data, magic, size, hdr, pal, [[pal[i] for i in row] for row in rows]


def load_ico(name):
    """(header fields, palette, XOR rows of colours, AND mask rows)."""
    data = read(name)
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    w, h, _, _, _, bpp_entry, length, offset = struct.unpack_from("<BBBBHHII", data, 6)
    hdr = info(data, offset)
    bpp = hdr[4]
    ncol = hdr[6] or (1 << bpp)
    pal = palette(data, offset + 40, ncol)
    xor_at = offset + 40 + 4 * ncol
    width, height = hdr[1], hdr[2] // 2
    xor = unpack_rows(data, xor_at, width, height, bpp)
    and_at = xor_at + (width * bpp + 31) // 32 * 4 * height
    mask = unpack_rows(data, and_at, width, height, 1)
    end = and_at + (width + 31) // 32 * 4 * height
    return dict(reserved=reserved, kind=kind, count=count, entry=(w, h, bpp_entry),
                fits=(offset + length == len(data) == end), hdr=hdr,
                colours=[[pal[i] for i in row] for row in xor], mask=mask)


def opaque(name):
    """The colours an icon really shows."""
    ico = load_ico(name)
    return {c for row, mrow in zip(ico["colours"], ico["mask"]) for c, m in zip(row, mrow) if not m}


class StripTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data, cls.magic, cls.size, cls.hdr, cls.pal, cls.px = load_bmp()

    def cell(self, n):
        return {c for row in self.px for c in row[16 * n: 16 * n + 16]}

    def test_header_and_palette(self):
        self.assertEqual(self.magic, b"BM")
        self.assertEqual(self.size, len(self.data))
        # 40-byte header, 208 x 16 bottom-up, one plane, 4 bpp, uncompressed
        self.assertEqual(self.hdr[:6], (40, 208, 16, 1, 4, 0))
        self.assertEqual(self.pal, VGA16)

    def test_cells(self):
        for n in range(13):
            with self.subTest(cell=n):
                if n in (10, 11):
                    self.assertEqual(self.cell(n), {MAGENTA})
                else:
                    self.assertNotEqual(self.cell(n), {MAGENTA})
        tick, mark, no_entry = self.cell(5), self.cell(12), self.cell(4)
        self.assertTrue(tick & GREENS and not tick & REDS, "cell 5 must be a green tick")
        self.assertTrue(mark & REDS and not mark & GREENS, "cell 12 must be a red mark")
        self.assertTrue(no_entry & REDS and WHITE in no_entry, "cell 4 must be red and white")
        # the mark stands upright: its dot is below the bar, so the rows are
        # stored bottom-up as a BMP wants them
        red_rows = [y for y, row in enumerate(self.px) if set(row[192:208]) & REDS]
        gaps = [y for y in range(red_rows[0], red_rows[-1]) if y not in red_rows]
        self.assertTrue(gaps and min(gaps) > 8, "exclamation mark upside down? gap rows %s" % gaps)
        # 7 repeats 6 pixel for pixel
        self.assertEqual([row[96:112] for row in self.px], [row[112:128] for row in self.px])


class IconTest(unittest.TestCase):
    def test_icons(self):
        for name, bpp in [("app.ico", 8), ("tick.ico", 4), ("checked.ico", 4),
                          ("unchecked.ico", 4), ("noentry.ico", 4), ("exclaim.ico", 4)]:
            with self.subTest(icon=name):
                ico = load_ico(name)
                self.assertEqual((ico["reserved"], ico["kind"], ico["count"]), (0, 1, 1))
                self.assertEqual(ico["entry"], (32, 32, bpp))
                self.assertEqual(ico["hdr"][:6], (40, 32, 64, 1, bpp, 0))
                self.assertTrue(ico["fits"], "image data does not end where the file does")
                flat = [m for row in ico["mask"] for m in row]
                self.assertTrue(0 < flat.count(1) < len(flat), "needs opaque and clear parts")
                # transparent pixels must be black in the XOR image or they show through
                for row, mrow in zip(ico["colours"], ico["mask"]):
                    for c, m in zip(row, mrow):
                        if m:
                            self.assertEqual(c, (0, 0, 0))
        tick, mark, no_entry = (opaque(n) for n in ("tick.ico", "exclaim.ico", "noentry.ico"))
        self.assertTrue(tick & GREENS and not tick & REDS)
        self.assertTrue(mark & REDS and not mark & GREENS)
        self.assertTrue(no_entry & REDS and WHITE in no_entry)


class ReproducibleTest(unittest.TestCase):
    def test_generator_reproduces_committed_files(self):
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run([sys.executable, GENERATOR, "--out", tmp], check=True)
            self.assertEqual(sorted(f for f in os.listdir(tmp)), sorted(FILES))
            for name in FILES:
                with self.subTest(file=name):
                    self.assertTrue(filecmp.cmp(os.path.join(tmp, name),
                                                os.path.join(IMAGES, name), shallow=False))


if __name__ == "__main__":
    unittest.main()
