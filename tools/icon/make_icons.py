#!/usr/bin/env python3
"""Draws the editor's application icon from the demo game's own art and writes it in sizes.

make_icons.py GAME_DIR OUT_DIR SIZE...: OUT_DIR/SIZE.png for each SIZE, an RGBA picture of
SIZE x SIZE pixels. The icon is a 4 x 4-tile scene of the Wood tileset, the hero standing on
its grass, with rounded corners; it is drawn once at the tiles' own scale (56 pixels) and
resampled to each size by area, so small sizes stay clean and large ones keep the pixels crisp.
"""
import os
import struct
import sys
import zlib

TILE = 14
SIDE = 4 * TILE
SEE_THROUGH = 31
HERO_WIDTH, HERO_HEIGHT = 29, 40
# Tile numbers in wood.til: the dark wood behind, grass over earth, earth.
BACK, GRASS = 0, 5


def read(path, size):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < size:
        sys.exit(f"make_icons.py: {path} holds {len(data)} bytes, fewer than the {size} needed")
    return data


def find(folder, name):
    """The file NAME in FOLDER, matched without regard to case as the editor does."""
    for entry in os.listdir(folder):
        if entry.lower() == name:
            return os.path.join(folder, entry)
    sys.exit(f"make_icons.py: no {name} in {folder}")


def scene(game):
    pal = read(find(find(game, "data"), "ulvane.pal"), 768)
    tiles = read(find(find(game, "graphics"), "wood.til"), (GRASS + 1) * TILE * TILE)
    hero = read(find(find(game, "graphics"), "hero.spr"), HERO_WIDTH * HERO_HEIGHT)
    colour = [tuple(pal[3 * i + k] * 255 // 63 for k in range(3)) for i in range(256)]
    index = [[0] * SIDE for _ in range(SIDE)]
    for row in range(4):
        tile = GRASS if row == 3 else BACK
        for col in range(4):
            for y in range(TILE):
                for x in range(TILE):
                    index[row * TILE + y][col * TILE + x] = tiles[tile * TILE * TILE + y * TILE + x]
    # The hero's feet a few pixels into the grass, in the middle.
    left, top = (SIDE - HERO_WIDTH) // 2, 3 * TILE + 4 - HERO_HEIGHT
    for y in range(HERO_HEIGHT):
        for x in range(HERO_WIDTH):
            c = hero[y * HERO_WIDTH + x]
            if c != SEE_THROUGH:
                index[top + y][left + x] = c
    # Premultiplied RGBA, the corners rounded off (a pixel is kept when its centre is inside).
    radius = 9
    pixels = []
    for y in range(SIDE):
        line = []
        for x in range(SIDE):
            dx = max(radius - x - 0.5, x + 0.5 - (SIDE - radius), 0)
            dy = max(radius - y - 0.5, y + 0.5 - (SIDE - radius), 0)
            if dx * dx + dy * dy > radius * radius:
                line.append((0.0, 0.0, 0.0, 0.0))
            else:
                r, g, b = colour[index[y][x]]
                line.append((r, g, b, 255.0))
        pixels.append(line)
    return pixels


def weights(source, target):
    """For each target pixel, the source pixels it covers and how much of each."""
    scale = source / target
    out = []
    for t in range(target):
        lo, hi = t * scale, (t + 1) * scale
        cover = []
        s = int(lo)
        while s < hi and s < source:
            part = min(hi, s + 1) - max(lo, s)
            if part > 1e-9:
                cover.append((s, part / scale))
            s += 1
        out.append(cover)
    return out


def resample(pixels, size):
    w = weights(SIDE, size)
    rows = [[tuple(sum(line[s][k] * f for s, f in w[x]) for k in range(4)) for x in range(size)]
            for line in pixels]
    return [[tuple(sum(rows[s][x][k] * f for s, f in w[y]) for k in range(4)) for x in range(size)]
            for y in range(size)]


def png(path, pixels):
    size = len(pixels)
    raw = bytearray()
    for line in pixels:
        raw.append(0)
        for r, g, b, a in line:
            if a < 0.5:
                raw += b"\0\0\0\0"
            else:
                raw += bytes(min(255, round(c * 255 / a)) for c in (r, g, b)) + bytes([round(a)])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
    temp = path + ".part"
    with open(temp, "wb") as f:
        f.write(data)
    os.replace(temp, path)


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: make_icons.py GAME_DIR OUT_DIR SIZE...")
    game, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    pixels = scene(game)
    for size in sys.argv[3:]:
        png(os.path.join(out, f"{int(size)}.png"), resample(pixels, int(size)))


if __name__ == "__main__":
    main()
