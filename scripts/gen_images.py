#!/usr/bin/env python3
"""Draws Quietlynx's bitmaps and icons and writes them to res/images/.

    python3 scripts/gen_images.py                 # rewrite res/images/
    python3 scripts/gen_images.py --out DIR       # write somewhere else
    python3 scripts/gen_images.py --preview DIR   # also write enlarged PNGs

Standard library only. The output is the same byte for byte on every run:
no time stamps, and the drawing uses only exact arithmetic on dyadic sample
positions (no trigonometry), so no libm differences can creep in.

Pictures are described as layers of simple shapes in pixel coordinates
(pixel (i, j) covers [i, i+1) x [j, j+1), y grows downwards). Each pixel is
sampled on an S x S grid; a pixel is transparent when most of its samples hit
nothing, otherwise it gets the mean colour of the hit samples, snapped to the
nearest colour the picture is allowed to use.
"""

import argparse
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------- colours

PALETTE16 = [
    (0x00, 0x00, 0x00),  # 0 black
    (0x80, 0x00, 0x00),  # 1 dark red
    (0x00, 0x80, 0x00),  # 2 dark green
    (0x80, 0x80, 0x00),  # 3 olive
    (0x00, 0x00, 0x80),  # 4 navy
    (0x80, 0x00, 0x80),  # 5 purple
    (0x00, 0x80, 0x80),  # 6 teal
    (0xC0, 0xC0, 0xC0),  # 7 light grey
    (0x80, 0x80, 0x80),  # 8 grey
    (0xFF, 0x00, 0x00),  # 9 red
    (0x00, 0xFF, 0x00),  # 10 green
    (0xFF, 0xFF, 0x00),  # 11 yellow
    (0x00, 0x00, 0xFF),  # 12 blue
    (0xFF, 0x00, 0xFF),  # 13 magenta, the strip's transparent colour
    (0x00, 0xFF, 0xFF),  # 14 cyan
    (0xFF, 0xFF, 0xFF),  # 15 white
]
BLACK, DKRED, DKGREEN, OLIVE, NAVY, PURPLE, TEAL, LTGREY, GREY, RED, GREEN, \
    YELLOW, BLUE, MAGENTA, CYAN, WHITE = PALETTE16

# ---------------------------------------------------------------- shapes
# A shape is a function (x, y) -> bool.


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def disc(cx, cy, r):
    rr = r * r
    return lambda x, y: (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rr


def ellipse(cx, cy, rx, ry):
    def hit(x, y):
        dx, dy = (x - cx) * ry, (y - cy) * rx
        return dx * dx + dy * dy <= rx * rx * ry * ry
    return hit


def _seg_dist2(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy
    t = 0.0 if ll == 0 else ((px - ax) * dx + (py - ay) * dy) / ll
    t = 0.0 if t < 0 else 1.0 if t > 1 else t
    ex, ey = px - (ax + t * dx), py - (ay + t * dy)
    return ex * ex + ey * ey


def stroke(points, width):
    """A polyline with round joins and caps."""
    rr = (width / 2.0) ** 2
    segs = list(zip(points, points[1:])) or [(points[0], points[0])]

    def hit(x, y):
        for (ax, ay), (bx, by) in segs:
            if _seg_dist2(x, y, ax, ay, bx, by) <= rr:
                return True
        return False
    return hit


def polygon(points):
    """Even-odd filled polygon."""
    edges = list(zip(points, points[1:] + points[:1]))

    def hit(x, y):
        inside = False
        for (ax, ay), (bx, by) in edges:
            if (ay > y) != (by > y):
                if x < ax + (y - ay) * (bx - ax) / (by - ay):
                    inside = not inside
        return inside
    return hit


def rounded_rect(x0, y0, x1, y1, r):
    core = [rect(x0 + r, y0, x1 - r, y1), rect(x0, y0 + r, x1, y1 - r),
            disc(x0 + r, y0 + r, r), disc(x1 - r, y0 + r, r),
            disc(x0 + r, y1 - r, r), disc(x1 - r, y1 - r, r)]
    return union(*core)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def inter(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def edge(a, d=1.0):
    """The rim of shape a: points of a with a point d away (x or y) outside it."""
    return lambda x, y: a(x, y) and not (a(x - d, y) and a(x + d, y) and a(x, y - d) and a(x, y + d))


def quad(p0, p1, p2, steps=8):
    """Points of a quadratic Bezier curve, end points included."""
    out = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        out.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                    u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))
    return out

# ---------------------------------------------------------------- raster


def render(size, layers, ss, allowed):
    """Rasterise layers [(shape, colour)] onto size x size pixels.

    Returns rows (top first) of colours; None marks a transparent pixel.
    With allowed=None colours are kept as averaged RGB (for the 8-bit icon).
    """
    out = []
    offs = [(k + 0.5) / ss for k in range(ss)]
    for j in range(size):
        row = []
        for i in range(size):
            r = g = b = n = 0
            for oy in offs:
                y = j + oy
                for ox in offs:
                    x = i + ox
                    c = None
                    for shape, colour in reversed(layers):
                        if shape(x, y):
                            c = colour
                            break
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        n += 1
            if 2 * n <= ss * ss:
                row.append(None)
                continue
            mean = ((r + n // 2) // n, (g + n // 2) // n, (b + n // 2) // n)
            row.append(mean if allowed is None else nearest(mean, allowed))
        out.append(row)
    return out


def nearest(c, allowed):
    best = None
    for a in allowed:
        d = 2 * (c[0] - a[0]) ** 2 + 4 * (c[1] - a[1]) ** 2 + 3 * (c[2] - a[2]) ** 2
        if best is None or d < best[0]:
            best = (d, a)
    return best[1]

# ---------------------------------------------------------------- drawings
# Every drawing takes the picture size s (16 for a strip cell, 32 for an
# icon) and returns (layers, samples per pixel and axis, allowed colours).
# k = s / 16 scales the shared geometry; where 16 pixels need crisp, hand
# placed strokes the small and the large picture are drawn separately.


def box_layers(k):
    # 13 x 13 box at pixels 1..13 of a 16 cell; black frame, white inside.
    a, b = 1 * k, 14 * k
    return [(rect(a, a, b, b), BLACK), (rect(a + k, a + k, b - k, b - k), WHITE)]


def draw_check_off(s):
    k = s // 16
    layers = box_layers(k)
    if k > 1:  # a soft inner shadow on the big icon
        layers.append((rect(4, 4, 26, 5), LTGREY))
        layers.append((rect(4, 4, 5, 26), LTGREY))
    return layers, 1 if k == 1 else 4, [BLACK, GREY, LTGREY, WHITE]


def draw_check_on(s):
    k = s // 16
    layers, ss, allowed = draw_check_off(s)
    if k == 1:
        # the classic 7 x 7 tick, three pixels high, drawn pixel by pixel
        rows = ["......#", ".....##", "#...###", "##.###.",
                "#####..", ".###...", "..#...."]
        pix = [(4 + x, 4 + y) for y, line in enumerate(rows)
               for x, ch in enumerate(line) if ch == "#"]
        layers = layers + [(lambda x, y, p=frozenset(pix): (int(x), int(y)) in p, BLACK)]
        return layers, ss, allowed
    pts = [(9.0, 15.5), (13.5, 20.5), (22.5, 10.0)]
    return layers + [(stroke(pts, 5.0), BLACK)], ss, allowed


def radio_layers(k, ring, fill):
    c = 7.5 * k
    return [(disc(c, c, 6.6 * k), ring), (disc(c, c, (6.6 - (1.0 if k == 1 else 0.8)) * k), fill)]


def draw_radio_off(s):
    k = s // 16
    return radio_layers(k, BLACK, WHITE), 4, [BLACK, GREY, LTGREY, WHITE]


def draw_radio_on(s):
    k = s // 16
    c = 7.5 * k
    layers = radio_layers(k, BLACK, WHITE) + [(disc(c, c, 2.7 * k), BLACK)]
    return layers, 4, [BLACK, GREY, LTGREY, WHITE]


def draw_no_entry(s):
    k = s // 16
    c = 7.5 * k
    if k == 1:
        layers = [(disc(c, c, 6.9), DKRED), (disc(c, c, 5.9), RED),
                  (rect(3, 6, 12, 9), WHITE)]
        return layers, 1, [DKRED, RED, WHITE]
    layers = [(disc(16, 16, 15.2), DKRED), (disc(16, 16, 13.6), RED),
              (rect(6.0, 12.5, 26.0, 19.5), WHITE)]
    return layers, 4, [DKRED, RED, WHITE]


def draw_green_tick(s):
    k = s // 16
    if k == 1:
        pts = [(2.5, 8.0), (6.0, 11.5), (13.5, 3.5)]
        return [(stroke(pts, 4.6), DKGREEN), (stroke(pts, 2.4), GREEN)], 1, [DKGREEN, GREEN]
    pts = [(5.0, 16.5), (12.5, 24.0), (27.0, 7.5)]
    return [(stroke(pts, 8.5), DKGREEN), (stroke(pts, 5.5), GREEN)], 4, [DKGREEN, GREEN]


def draw_radio_crossed(s):
    k = s // 16
    layers = radio_layers(k, GREY, LTGREY)
    # a two pixel wide staircase from top left to bottom right
    c = 7.5 * k
    pts = [(2.0 * k, 2.5 * k), (13.0 * k, 13.5 * k)]
    layers.append((inter(disc(c, c, 6.6 * k), stroke(pts, 1.5 * k)), RED))
    return layers, 1, [GREY, LTGREY, RED]


def draw_raised(s):
    k = s // 16
    a, b = 1 * k, 14 * k
    return [(rect(a, a, b, b), BLACK),          # outer bottom-right
            (rect(a, a, b - 1, b - 1), LTGREY),  # outer top-left
            (rect(a + 1, a + 1, b - 1, b - 1), GREY),   # inner bottom-right
            (rect(a + 1, a + 1, b - 2, b - 2), WHITE)], 1, PALETTE16


def draw_globe(s):
    k = s // 16
    c = 7.5 * k
    r = 6.9 * k
    sea = disc(c, c, r - k)
    land = union(
        # one continent top left, one reaching down on the right
        polygon([(p[0] * k, p[1] * k) for p in
                 [(2.5, 4.0), (5.0, 2.0), (8.0, 2.5), (7.0, 5.0), (7.5, 8.5), (5.5, 10.5), (4.0, 8.0), (2.0, 7.0)]]),
        polygon([(p[0] * k, p[1] * k) for p in
                 [(9.0, 6.0), (13.5, 5.5), (14.0, 9.5), (11.5, 13.0), (10.0, 10.0)]]),
    )
    grid = inter(sea, union(rect(0, 7 * k, s, 7 * k + max(1, k // 2)),
                            edge(ellipse(c, c, 3.4 * k, r - k), 1.0)))
    shade = inter(sea, minus(disc(c, c, r), disc(c - 1.2 * k, c - 1.2 * k, r)))
    layers = [(disc(c, c, r), NAVY), (sea, BLUE), (shade, TEAL), (grid, CYAN),
              (inter(sea, land), GREEN), (inter(sea, inter(land, shade)), DKGREEN)]
    return layers, 1, [NAVY, BLUE, TEAL, GREEN, DKGREEN, CYAN]


def draw_empty(s):
    return [], 1, PALETTE16


def draw_exclaim(s):
    k = s // 16
    if k == 1:
        # four pixels wide, narrowing to two at the foot, and a 4 x 3 dot
        bar = polygon([(6.0, 1.0), (10.0, 1.0), (9.2, 11.0), (6.8, 11.0)])
        return [(union(bar, rect(6, 12, 10, 15)), RED)], 1, [RED]

    def mark(grow):
        g = grow
        bar = union(disc(16, 6.5, 4.0 + g),
                    polygon([(12.0 - g, 6.5), (20.0 + g, 6.5), (18.0 + g, 20.0 + g), (14.0 - g, 20.0 + g)]))
        return union(bar, disc(16, 26.0, 3.5 + g))
    return [(mark(1.2), DKRED), (mark(0.0), RED)], 4, [DKRED, RED]


STRIP = [draw_check_off, draw_check_on, draw_radio_off, draw_radio_on,
         draw_no_entry, draw_green_tick, draw_radio_crossed, draw_radio_crossed,
         draw_raised, draw_globe, draw_empty, draw_empty, draw_exclaim]

ICONS_4BPP = [("tick.ico", draw_green_tick), ("checked.ico", draw_check_on),
           ("unchecked.ico", draw_check_off), ("noentry.ico", draw_no_entry),
           ("exclaim.ico", draw_exclaim)]


def draw_app(s):
    """Program icon: a blue shield with lynx ears and a closed gold padlock."""
    navy, blue, light = (0x10, 0x2A, 0x6A), (0x2E, 0x5C, 0xC8), (0x8F, 0xB6, 0xF0)
    tuft = (0x1A, 0x1A, 0x22)
    gold, gold_dk, gold_lt = (0xE8, 0xB0, 0x20), (0x98, 0x66, 0x08), (0xFF, 0xE0, 0x70)
    steel, steel_dk = (0xD8, 0xDC, 0xE4), (0x5A, 0x60, 0x70)

    def shield(inset):
        i = inset
        left = quad((3.5 + i, 22.0 - i * 0.3), (4.8 + i, 26.2 - i * 0.6), (16.0, 31.0 - i * 1.2))
        right = quad((16.0, 31.0 - i * 1.2), (27.2 - i, 26.2 - i * 0.6), (28.5 - i, 22.0 - i * 0.3))
        top = [(28.5 - i, 8.0 + i), (16.0, 6.0 + i), (3.5 + i, 8.0 + i)]
        return polygon(left + right[1:] + top)

    ear_l = polygon([(3.8, 10.5), (5.5, 0.5), (13.0, 7.5)])
    ear_r = polygon([(28.2, 10.5), (26.5, 0.5), (19.0, 7.5)])
    ear_li = polygon([(6.2, 8.5), (6.8, 4.5), (10.5, 7.5)])
    ear_ri = polygon([(25.8, 8.5), (25.2, 4.5), (21.5, 7.5)])
    # the lynx's black ear tips
    tufts = inter(union(ear_l, ear_r), rect(0, 0, 32, 4.0))

    shackle_o = minus(union(disc(16, 15.5, 5.2), rect(10.8, 15.5, 21.2, 19)),
                      union(disc(16, 15.5, 2.9), rect(13.1, 15.5, 18.9, 19)))
    shackle_i = minus(union(disc(16, 15.5, 4.4), rect(11.6, 15.5, 20.4, 19)),
                      union(disc(16, 15.5, 3.7), rect(12.3, 15.5, 19.7, 19)))
    body_o = rounded_rect(9.0, 17.0, 23.0, 27.0, 1.5)
    body_i = rounded_rect(10.0, 18.0, 22.0, 26.0, 1.0)
    keyhole = union(disc(16, 21.0, 1.6), polygon([(15.2, 21.5), (16.8, 21.5), (17.3, 24.5), (14.7, 24.5)]))

    layers = [
        (union(ear_l, ear_r), navy), (union(ear_li, ear_ri), light), (tufts, tuft),
        (shield(0.0), navy), (shield(1.3), blue),
        (minus(shield(1.3), rect(0.0, 0.0, 16.0, 32.0)), (0x24, 0x4A, 0xA8)),  # shaded right half
        (shackle_o, steel_dk), (shackle_i, steel),
        (body_o, gold_dk), (body_i, gold),
        (rect(10.0, 18.0, 22.0, 19.2), gold_lt),
        (keyhole, (0x40, 0x28, 0x00)),
    ]
    return layers, 4, None

# ---------------------------------------------------------------- writers


def pack4(indices):
    out = bytearray()
    for i in range(0, len(indices), 2):
        hi = indices[i]
        lo = indices[i + 1] if i + 1 < len(indices) else 0
        out.append((hi << 4) | lo)
    return bytes(out)


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


def rgbquads(palette):
    return b"".join(struct.pack("<BBBB", c[2], c[1], c[0], 0) for c in palette)


def info_header(w, h, bpp, image_size, colours):
    return struct.pack("<IiiHHIIiiII", 40, w, h, 1, bpp, 0, image_size, 0, 0, colours, 0)


def strip_pixels():
    """The 13 cells side by side: rows of palette indices, top row first."""
    rows = [[] for _ in range(16)]
    for draw in STRIP:
        layers, ss, allowed = draw(16)
        cell = render(16, layers, ss, allowed)
        for j in range(16):
            rows[j].extend(MAGENTA if c is None else c for c in cell[j])
    return [[PALETTE16.index(c) for c in row] for row in rows]


def bmp_bytes(rows):
    w, h = len(rows[0]), len(rows)
    data = b"".join(pad4(pack4(row)) for row in reversed(rows))
    offset = 14 + 40 + 4 * 16
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return head + info_header(w, h, 4, len(data), 16) + rgbquads(PALETTE16) + data


def ico_bytes(pixels, bpp, palette):
    """One 32 x 32 image. pixels: rows (top first) of palette indices or None."""
    size = len(pixels)
    if bpp == 4:
        xor = b"".join(pad4(pack4([0 if p is None else p for p in row])) for row in reversed(pixels))
    else:
        xor = b"".join(pad4(bytes(0 if p is None else p for p in row)) for row in reversed(pixels))
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray((size + 7) // 8)
        for i, p in enumerate(row):
            if p is None:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += pad4(bytes(bits))
    ncol = 1 << bpp
    pal = list(palette) + [(0, 0, 0)] * (ncol - len(palette))
    body = info_header(size, 2 * size, bpp, len(xor) + len(mask), 0) + rgbquads(pal) + xor + bytes(mask)
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, ncol if ncol < 256 else 0, 0, 1, bpp, len(body), 6 + 16)
    return head + entry + body


def icon16(draw):
    layers, ss, allowed = draw(32)
    img = render(32, layers, ss, allowed)
    return [[None if c is None else PALETTE16.index(c) for c in row] for row in img]


def app_icon():
    layers, ss, _ = draw_app(32)
    img = render(32, layers, ss, None)
    colours = sorted({c for row in img for c in row if c is not None})
    if len(colours) > 255:
        raise SystemExit("app icon uses %d colours, more than 8 bits hold" % len(colours))
    palette = [(0, 0, 0)] + colours  # index 0 stays black for transparent pixels
    return [[None if c is None else palette.index(c) for c in row] for row in img], palette


def build():
    """All files as {name: bytes}, plus RGB(A) pictures for previews."""
    files, previews = {}, {}
    rows = strip_pixels()
    files["options.bmp"] = bmp_bytes(rows)
    previews["options"] = [[None if i == 13 else PALETTE16[i] for i in row] for row in rows]
    app_pix, app_pal = app_icon()
    files["app.ico"] = ico_bytes(app_pix, 8, app_pal)
    previews["app"] = [[None if p is None else app_pal[p] for p in row] for row in app_pix]
    for name, draw in ICONS_4BPP:
        pix = icon16(draw)
        files[name] = ico_bytes(pix, 4, PALETTE16)
        previews[name[:-4]] = [[None if p is None else PALETTE16[p] for p in row] for row in pix]
    return files, previews

# ---------------------------------------------------------------- previews


def png_bytes(rgb_rows):
    h, w = len(rgb_rows), len(rgb_rows[0])
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rgb_rows)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def enlarge(img, f, bg):
    """Scale by f; transparent pixels show bg(x, y)."""
    out = []
    for y in range(len(img) * f):
        row = img[y // f]
        out.append([row[x // f] if row[x // f] is not None else bg(x, y)
                    for x in range(len(row) * f)])
    return out


def checker(x, y):
    return (0x9A, 0x9A, 0x9A) if ((x // 8) + (y // 8)) % 2 else (0xB4, 0xB4, 0xB4)


def write_previews(previews, folder):
    os.makedirs(folder, exist_ok=True)
    for name, img in previews.items():
        for tag, bg in (("", checker), ("_white", lambda x, y: WHITE)):
            with open(os.path.join(folder, name + tag + ".png"), "wb") as f:
                f.write(png_bytes(enlarge(img, 4, bg)))
        with open(os.path.join(folder, name + "_1x.png"), "wb") as f:
            f.write(png_bytes(enlarge(img, 1, lambda x, y: WHITE)))


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "res", "images"))
    ap.add_argument("--preview", metavar="DIR", help="also write enlarged PNG previews here")
    args = ap.parse_args(argv)
    files, previews = build()
    os.makedirs(args.out, exist_ok=True)
    for name in sorted(files):
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(files[name])
    if args.preview:
        write_previews(previews, args.preview)
    return 0


if __name__ == "__main__":
    sys.exit(main())
