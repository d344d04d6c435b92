#!/usr/bin/env python3
"""Shows a code page 437 screen file on a UTF-8 terminal, or draws a preview.

    python3 demo/art/view.py demo/1.ans            # to this terminal
    python3 demo/art/view.py demo/1.ans out.png    # a rough colour preview

What is shown ends where the door stops showing a file: at the first
Ctrl-Z, or before a SAUCE record (the art's title and author, with its
COMNT lines) at the end. The glyph bytes become UTF-8; ESC, CR and LF pass
through, so the terminal draws the colour and cursor codes, and the other
control bytes show as the glyphs code page 437 gives them. The preview
interprets the colour and cursor codes itself on an 80-column screen, 8 x 16
pixels a cell: block and shade characters are drawn, any other character
as a small mark in its colour. With iCE colours (SAUCE flag or ESC[?33h)
SGR 5 is a bright background; otherwise blinking is not drawn.

Python 3 standard library only.
"""

import struct
import sys
import zlib

PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]

# The glyphs of code page 437's control range (0x00-0x1F) and of 0x7F.
CONTROL_GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
                  "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")
HOUSE = "\u2302"


def shown_part(data):
    """The bytes the door shows: up to the first Ctrl-Z, without a SAUCE
    record (and its COMNT block) at the end. Also whether it asks for iCE
    colours (SAUCE TFlags bit 0)."""
    ice = False
    if len(data) >= 128 and data[-128:-121] == b"SAUCE00":
        sauce = data[-128:]
        ice = bool(sauce[105] & 1)
        comments = sauce[104]
        data = data[:-128]
        block = 5 + 64 * comments
        if comments and len(data) >= block and data[-block:-block + 5] == b"COMNT":
            data = data[:-block]
    cut = data.find(b"\x1a")
    return (data if cut < 0 else data[:cut]), ice


def glyph(b):
    if b < 0x20:
        return CONTROL_GLYPHS[b]
    if b == 0x7F:
        return HOUSE
    return bytes([b]).decode("cp437")


def to_utf8(data):
    out = []
    for b in data:
        out.append(chr(b) if b in (0x1B, 0x0D, 0x0A) else glyph(b))
    return "".join(out)


def numbers(text):
    """The numeric parameters of a code: private marks (?, =) and anything
    else that is no digit are left out; an empty one is 0."""
    out = []
    for p in text.split(";"):
        digits = "".join(c for c in p if c.isdigit())
        out.append(int(digits) if digits else 0)
    return out


def interpret(data, ice=False, columns=80):
    """Cells (char, fg, bg) of the screen the bytes leave, growing as it scrolls."""
    screen = {}
    row = col = 0
    saved = (0, 0)
    fg, bg, bold, blink = 7, 0, False, False
    i = 0
    while i < len(data):
        b = data[i]
        if b == 0x1B and i + 1 < len(data) and data[i + 1] == 0x5B:
            j = i + 2
            while j < len(data) and not (0x40 <= data[j] <= 0x7E):
                j += 1
            if j >= len(data):
                break
            body = data[i + 2:j].decode("latin-1")
            params = numbers(body)
            final, n = chr(data[j]), (params[0] or 1)
            if final == "h" and body == "?33":
                ice = True
            elif final == "l" and body == "?33":
                ice = False
            elif final == "m":
                for p in params:
                    if p == 0:
                        fg, bg, bold, blink = 7, 0, False, False
                    elif p == 1:
                        bold = True
                    elif p == 5:
                        blink = True
                    elif p in (22, 25):
                        bold, blink = (False, blink) if p == 22 else (bold, False)
                    elif 30 <= p <= 37:
                        fg = p - 30
                    elif 40 <= p <= 47:
                        bg = p - 40
            elif final in "Hf":
                row = max(0, (params[0] or 1) - 1)
                col = min(columns - 1, max(0, (params[1] if len(params) > 1 else 1) - 1))
            elif final == "C":
                col = min(columns - 1, col + n)
            elif final == "D":
                col = max(0, col - n)
            elif final == "A":
                row = max(0, row - n)
            elif final == "B":
                row += n
            elif final == "J" and params[0] == 2:
                screen.clear()
                row = col = 0
            elif final == "s":
                saved = (row, col)
            elif final == "u":
                row, col = saved
            i = j + 1
            continue
        if b == 0x0D:
            col = 0
        elif b == 0x0A:
            row += 1
        else:
            if col >= columns:  # the cell after column 80 is on the next row
                row, col = row + 1, 0
            back = bg + (8 if ice and blink else 0)
            screen[(row, col)] = (glyph(b), fg + (8 if bold else 0), back)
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


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: view.py FILE [OUT.png]", file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        data, ice = shown_part(f.read())
    if len(argv) == 3:
        write_png(interpret(data, ice), argv[2])
    else:
        # Back to the terminal's own colours afterwards, on a line of its own.
        sys.stdout.write(to_utf8(data) + "\x1b[0m\r\n")
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
