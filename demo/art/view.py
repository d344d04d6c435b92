#!/usr/bin/env python3
"""Shows a code page 437 screen file on a UTF-8 terminal.

    python3 demo/art/view.py demo/1.ans            # to the terminal
    python3 demo/art/view.py demo/1.ans out.png    # a rough colour preview

Only the glyph bytes are converted; ESC, CR and LF pass through unchanged.
"""

import struct
import sys
import zlib

PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def to_utf8(data):
    out = []
    for b in data:
        out.append(chr(b) if b < 0x20 or b == 0x7F else bytes([b]).decode("cp437"))
    return "".join(out)


def interpret(data, rows=25):
    """Cells (char, fg, bg) of the screen the bytes leave, growing as it scrolls."""
    screen = {}
    row = col = 0
    fg, bg, bold = 7, 0, False
    i = 0
    while i < len(data):
        b = data[i]
        if b == 0x1B and i + 1 < len(data) and data[i + 1] == 0x5B:
            j = i + 2
            while not (0x40 <= data[j] <= 0x7E):
                j += 1
            params = [int(p) if p else 0 for p in data[i + 2:j].decode().split(";")]
            final, n = chr(data[j]), (params[0] or 1)
            if final == "m":
                for p in params:
                    if p == 0:
                        fg, bg, bold = 7, 0, False
                    elif p == 1:
                        bold = True
                    elif 30 <= p <= 37:
                        fg = p - 30
                    elif 40 <= p <= 47:
                        bg = p - 40
            elif final == "H":
                row, col = (params[0] or 1) - 1, (params[1] if len(params) > 1 else 1) - 1
            elif final == "C":
                col += n
            elif final == "D":
                col = max(0, col - n)
            elif final == "A":
                row = max(0, row - n)
            elif final == "B":
                row += n
            i = j + 1
            continue
        if b == 0x0D:
            col = 0
        elif b == 0x0A:
            row += 1
        else:
            screen[(row, col)] = (bytes([b]).decode("cp437"), fg + (8 if bold else 0), bg)
            col += 1
        i += 1
    return screen


def write_png(screen, path, cw=8, ch=16):
    rows = max([r for r, _ in screen] + [24]) + 1
    width, height = 80 * cw, rows * ch
    img = [bytearray(width * 3) for _ in range(height)]
    shade = {"\u2591": 0.25, "\u2592": 0.5, "\u2593": 0.75}
    for (r, c), (g, fg, bg) in screen.items():
        f, b = PALETTE[fg], PALETTE[bg]
        for y in range(ch):
            line = img[r * ch + y]
            for x in range(cw):
                if g == "\u2588":
                    px = f
                elif g == "\u2580":
                    px = f if y < ch // 2 else b
                elif g == "\u2584":
                    px = f if y >= ch // 2 else b
                elif g == "\u258c":
                    px = f if x < cw // 2 else b
                elif g == "\u2590":
                    px = f if x >= cw // 2 else b
                elif g in shade:
                    d = shade[g]
                    px = f if ((x * 7 + y * 13) % 16) / 16 < d else b
                elif g == " ":
                    px = b
                else:   # any other glyph: a small mark in the foreground colour
                    px = f if 2 <= x <= 5 and 5 <= y <= 11 and (x + y) % 2 else b
                o = (c * cw + x) * 3
                line[o:o + 3] = bytes(px)
    raw = b"".join(b"\x00" + bytes(l) for l in img)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    data = open(sys.argv[1], "rb").read()
    if len(sys.argv) > 2:
        write_png(interpret(data), sys.argv[2])
    else:
        sys.stdout.write(to_utf8(data))
        sys.stdout.flush()
