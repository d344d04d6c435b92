#!/usr/bin/env python3
"""Draws the demo board's screen files: the title, the menu and the pictures.

Run from the repository top:  python3 demo/art/make_art.py
It writes demo/!VIST10.ASC, demo/menu.ans and demo/1.ans ... demo/6.ans, then
reads every file back and checks it (code page 437 bytes, CR LF line ends,
at most 79 columns, title and menu within 21 rows, reset at both ends).
`--check` only checks that the files in demo/ are what this script writes.

Everything is drawn on a grid of cells (character, foreground 0-15,
background 0-7, blink). Colours are the sixteen of the PC text screen:
"""

import math
import sys
from pathlib import Path

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

FULL, UPPER, LOWER = "\u2588", "\u2580", "\u2584"      # DBh DFh DCh
LIGHT, MEDIUM, DARK = "\u2591", "\u2592", "\u2593"     # B0h B1h B2h
LEFTH, RIGHTH = "\u258c", "\u2590"                      # DDh DEh
SQUARE, DOT = "\u25a0", "\u00b7"                       # FEh FAh
SHADE = {LIGHT: 0.25, MEDIUM: 0.5, DARK: 0.75}

W, H = 79, 21          # a picture that fits above the door's prompt row
ESC = "\x1b"
DEMO = Path(__file__).resolve().parent.parent


# --------------------------------------------------------------------------
# Deterministic noise, so every run writes the same bytes.

def hash01(x, y, seed=0):
    n = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65535.0


def smooth_noise(x, y, seed=0):
    x0, y0 = math.floor(x), math.floor(y)
    fx, fy = x - x0, y - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a = hash01(x0, y0, seed) + (hash01(x0 + 1, y0, seed) - hash01(x0, y0, seed)) * fx
    b = hash01(x0, y0 + 1, seed) + (hash01(x0 + 1, y0 + 1, seed) - hash01(x0, y0 + 1, seed)) * fx
    return a + (b - a) * fy


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


# --------------------------------------------------------------------------
# Colour blending with the shade characters.

def mix(a, b, t):
    """The cell that looks most like colour a blended toward b by t (0..1)."""
    cands = [(0.0, cell_solid(a)), (1.0, cell_solid(b))]
    for ch, d in SHADE.items():
        if a < 8:
            cands.append((d, (ch, b, a)))
        if b < 8:
            cands.append((1.0 - d, (ch, a, b)))
    return min(cands, key=lambda c: abs(c[0] - t))[1]


def ramp(colours, t):
    t = clamp(t) * (len(colours) - 1)
    i = min(int(t), len(colours) - 2)
    return mix(colours[i], colours[i + 1], t - i)


def cell_solid(c):
    return (" ", GREY, c) if c < 8 else (FULL, c, BLACK)


def cell_colour(cell, lower):
    """Roughly the colour of the top (lower=False) or bottom half of a cell."""
    ch, fg, bg = cell[:3]
    if ch == FULL:
        return fg
    if ch == UPPER:
        return bg if lower else fg
    if ch == LOWER:
        return fg if lower else bg
    if ch == DARK:
        return fg
    return bg


def halves(top, bottom):
    """One cell showing two stacked colours."""
    if top == bottom:
        return cell_solid(top)
    if bottom < 8:
        return (UPPER, top, bottom)
    if top < 8:
        return (LOWER, bottom, top)
    return (UPPER, top, bottom & 7)


# --------------------------------------------------------------------------
# The canvas.

class Canvas:
    def __init__(self, w=W, h=H, bg=BLACK):
        self.w, self.h = w, h
        self.cells = [[(" ", GREY, bg, False) for _ in range(w)] for _ in range(h)]

    def inside(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h

    def put(self, x, y, cell, blink=False):
        if self.inside(x, y):
            self.cells[y][x] = (cell[0], cell[1], cell[2], blink)

    def get(self, x, y):
        return self.cells[y][x]

    def over(self, x, y, ch, fg, blink=False):
        """A character in fg over whatever background the cell shows."""
        if self.inside(x, y):
            old = self.cells[y][x]
            bg = cell_colour(old, False) if old[0] in (FULL, UPPER, LOWER, DARK) else old[2]
            self.cells[y][x] = (ch, fg, bg & 7, blink)

    def text(self, x, y, s, fg, bg=None, blink=False):
        for i, ch in enumerate(s):
            if bg is None:
                self.over(x + i, y, ch, fg, blink)
            else:
                self.put(x + i, y, (ch, fg, bg), blink)

    def fill(self, x0, y0, x1, y1, cell):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, cell)

    # Half-block "pixels": pixel row py is the top (even) or bottom (odd)
    # half of text row py // 2, so a pixel is about square.
    def pixel(self, x, py, colour):
        y = py // 2
        if not self.inside(x, y):
            return
        old = self.cells[y][x]
        top, bottom = cell_colour(old, False), cell_colour(old, True)
        if py % 2:
            bottom = colour
        else:
            top = colour
        self.put(x, y, halves(top, bottom))

    def pixels(self, pred, colour_of):
        """Sets every pixel for which pred(x, py) holds to colour_of(x, py)."""
        for py in range(self.h * 2):
            for x in range(self.w):
                if pred(x, py):
                    self.pixel(x, py, colour_of(x, py))

    def box(self, x0, y0, x1, y1, fg, bg=BLACK, double=True):
        h, v, tl, tr, bl, br = ("\u2550\u2551\u2554\u2557\u255a\u255d" if double
                                else "\u2500\u2502\u250c\u2510\u2514\u2518")
        for x in range(x0 + 1, x1):
            self.put(x, y0, (h, fg, bg))
            self.put(x, y1, (h, fg, bg))
        for y in range(y0 + 1, y1):
            self.put(x0, y, (v, fg, bg))
            self.put(x1, y, (v, fg, bg))
        self.put(x0, y0, (tl, fg, bg))
        self.put(x1, y0, (tr, fg, bg))
        self.put(x0, y1, (bl, fg, bg))
        self.put(x1, y1, (br, fg, bg))


# --------------------------------------------------------------------------
# Rendering to ANSI.

def sgr_full(fg, bg, blink):
    parts = ["0"]
    if fg >= 8:
        parts.append("1")
    if blink:
        parts.append("5")
    parts += [str(30 + (fg & 7)), str(40 + bg)]
    return ESC + "[" + ";".join(parts) + "m"


class Pen:
    """Tracks the attribute the terminal is using and emits the least SGR."""

    def __init__(self):
        self.fg, self.bg, self.blink = GREY, BLACK, False

    def reset(self):
        self.fg, self.bg, self.blink = GREY, BLACK, False

    def to(self, cell):
        ch, fg, bg, blink = cell
        need_fg = ch != " "
        need_bg = ch != FULL
        want_fg = fg if need_fg else self.fg
        want_bg = bg if need_bg else self.bg
        if blink != self.blink or (need_fg and (fg >= 8) != (self.fg >= 8)):
            if not need_fg:
                want_fg = self.fg
            out = sgr_full(want_fg, want_bg, blink)
        else:
            codes = []
            if need_fg and fg != self.fg:
                codes.append(str(30 + (fg & 7)))
            if need_bg and bg != self.bg:
                codes.append(str(40 + bg))
            out = ESC + "[" + ";".join(codes) + "m" if codes else ""
        self.fg, self.bg, self.blink = want_fg, want_bg, blink
        return out


def blank(cell):
    return cell[0] == " " and cell[2] == BLACK and not cell[3]


# The door reads a screen file a line at a time into a 255-character text
# and appends CR LF within those 255, so a line of 254 bytes loses its LF
# and one of 255 its whole line end. Rows that need more bytes than that are
# drawn as several lines: each piece after the first steps back up a row
# and right to where the last one stopped.
LINE_LIMIT = 250


def render_row(row, pen, skip=False):
    """One row of cells as lines; skip=True jumps over black gaps with ESC[nC."""
    end = len(row)
    while end and blank(row[end - 1]):
        end -= 1
    pieces, cur, x = [], "", 0
    while x < end:
        if skip and blank(row[x]):
            run = x
            while run < end and blank(row[run]):
                run += 1
            if run - x >= 4:
                tok, step = f"{ESC}[{run - x}C", run - x
            else:
                tok, step = None, 1
        else:
            tok, step = None, 1
        saved = (pen.fg, pen.bg, pen.blink)
        if tok is None:
            tok = pen.to(row[x]) + row[x][0]
        if len((cur + tok).encode("cp437")) > LINE_LIMIT - len(ESC + "[0m"):
            pen.fg, pen.bg, pen.blink = saved
            pieces.append(cur + ESC + "[0m")
            pen.reset()
            cur = f"{ESC}[A" + (f"{ESC}[{x}C" if x else "")
            if not tok.startswith(ESC + "[") or not tok.endswith("C"):
                tok = pen.to(row[x]) + row[x][0]
        cur += tok
        x += step
    if (pen.fg, pen.bg, pen.blink) != (GREY, BLACK, False):
        cur += ESC + "[0m"
        pen.reset()
    pieces.append(cur)
    return pieces


def render(canvas, skip=False, tail=""):
    pen = Pen()
    lines = [piece for r in canvas.cells for piece in render_row(r, pen, skip)]
    return (ESC + "[0m" + "".join(l + "\r\n" for l in lines) + tail + ESC + "[0m").encode("cp437")


# --------------------------------------------------------------------------
# Big letters for the title, drawn in half-block pixels (10 pixels tall).

FONT = {
    "V": ["##....##", "##....##", "##....##", "##....##", "##....##",
          "###..###", ".##..##.", ".######.", "..####..", "...##..."],
    "I": ["######", "######", "..##..", "..##..", "..##..",
          "..##..", "..##..", "..##..", "######", "######"],
    "S": [".#######", "########", "##......", "##......", "#######.",
          ".#######", "......##", "......##", "########", "#######."],
    "T": ["########", "########", "...##...", "...##...", "...##...",
          "...##...", "...##...", "...##...", "...##...", "...##..."],
    "O": [".######.", "########", "##....##", "##....##", "##....##",
          "##....##", "##....##", "##....##", "########", ".######."],
    "R": ["#######.", "########", "##....##", "##....##", "########",
          "#######.", "##..###.", "##...###", "##....##", "##....##"],
    "N": ["##....##", "###...##", "####..##", "##.#..##", "##.##.##",
          "##.##.##", "##..#.##", "##..####", "##...###", "##....##"],
}


def big_word(word, gap=2):
    """The set of lit pixels (x, py) of word, and its width."""
    lit, x = set(), 0
    for ch in word:
        rows = FONT[ch]
        for py, row in enumerate(rows):
            for dx, c in enumerate(row):
                if c == "#":
                    lit.add((x + dx, py))
        x += len(rows[0]) + gap
    return lit, x - gap


# --------------------------------------------------------------------------
# The title screen.

def draw_title():
    c = Canvas(W, 21)
    # A band of dusk sky at the top, fading down into black.
    for y in range(0, 4):
        for x in range(W):
            t = 1.0 - y / 4.0 - 0.15 * smooth_noise(x / 6.0, y, 3)
            c.put(x, y, ramp([BLACK, BLUE, MAGENTA], t * 0.9))
    # A thin horizon and a band of water at the bottom.
    for y in range(18, 21):
        for x in range(W):
            t = (y - 17) / 4.0 + 0.25 * smooth_noise(x / 4.0, y * 2, 5)
            c.put(x, y, ramp([BLACK, BLUE, CYAN], t * 0.7))
    lit, width = big_word("VISTORIN")
    ox, oy = (W - width) // 2, 10          # pixel row 10 = text row 5
    # Shadow first: one column right, one pixel row down.
    for (x, py) in lit:
        if (x + 1, py + 1) not in lit:
            c.pixel(ox + x + 1, oy + py + 2, DGREY)
    # Letters: a gradient from white at the top to blue at the bottom.
    grad = [WHITE, WHITE, YELLOW, YELLOW, LRED, LRED, RED, RED, MAGENTA, MAGENTA]
    for (x, py) in lit:
        c.pixel(ox + x, oy + py, grad[py])
    # Under the word: a rule and the line that says what this is.
    rule_y = 12
    for x in range(ox, ox + width):
        d = abs(x - (ox + width / 2)) / (width / 2)
        c.put(x, rule_y, ("\u2500", WHITE if d < 0.3 else GREY if d < 0.7 else DGREY, BLACK))
    line = "a picture viewer door"
    c.text((W - len(line)) // 2, 13, line, LCYAN, BLACK)
    sub = "ANSI pictures for callers on Linux boards"
    c.text((W - len(sub)) // 2, 15, sub, GREY, BLACK)
    ver = "version 1.0"
    c.text((W - len(ver)) // 2, 16, ver, DGREY, BLACK)
    # Two small framed pictures either side of the tag line.
    def frame(fx0, fy0, fx1, fy1, inside):
        for y in range(fy0 + 1, fy1):
            for x in range(fx0 + 1, fx1):
                c.put(x, y, inside(x - fx0 - 1, y - fy0 - 1))
        c.box(fx0, fy0, fx1, fy1, BROWN, BLACK, double=False)

    def sunset(x, y):
        if y < 2:
            return ramp([BLUE, MAGENTA, RED, LRED], (y * 2 + 1) / 4 + 0.15 * (abs(x - 4) < 2))
        return mix(BLUE, CYAN, 0.25 if hash01(x, y, 9) < 0.6 else 0.5)
    frame(5, 13, 15, 17, sunset)
    c.pixels(lambda x, py: 6 <= x <= 14 and 28 <= py <= 31 and (x - 10) ** 2 + (py - 32) ** 2 <= 9,
             lambda x, py: YELLOW)

    def skyline(x, y):
        h = [1, 2, 2, 1, 3, 3, 1, 2, 1][x]
        if 3 - y <= h:
            return (SQUARE, YELLOW, BLACK) if hash01(x, y, 8) < 0.35 else (FULL, DGREY, BLACK)
        return ramp([BLACK, BLUE], 0.5 - y * 0.15)
    frame(64, 13, 74, 17, skyline)
    c.put(71, 14, (LOWER, WHITE, BLACK))
    return c


# --------------------------------------------------------------------------
# The menu.

PICTURES = [
    ("Harbour at dusk", "a lighthouse, boats and a low red sun"),
    ("Mountains at sunset", "snow peaks over a still lake"),
    ("City at night", "lit windows under a full moon"),
    ("The ringed planet", "a gas giant in deep space"),
    ("The tall tower", "a long climb: it scrolls"),
    ("Winter cabin", "snow, pines and a warm window"),
]


def draw_menu():
    c = Canvas(W, 21)
    x0, x1, y0, y1 = 2, 76, 1, 19
    # A soft shadow under the frame.
    for y in range(y0 + 1, y1 + 2):
        c.put(x1 + 1, y, (MEDIUM, DGREY, BLACK))
    for x in range(x0 + 1, x1 + 2):
        c.put(x, y1 + 1, (MEDIUM, DGREY, BLACK))
    for y in range(y0 + 1, y1):
        for x in range(x0 + 1, x1):
            c.put(x, y, (" ", GREY, BLUE))
    c.box(x0, y0, x1, y1, LCYAN, BLUE)
    title = " VISTORIN \u00b7 the picture gallery "
    tx = (x0 + x1 - len(title)) // 2 + 1
    c.text(tx, y0, title, YELLOW, BLUE)
    # The heading band inside the frame.
    for x in range(x0 + 1, x1):
        t = 1 - abs(x - (x0 + x1) / 2) / ((x1 - x0) / 2)
        c.put(x, y0 + 2, ramp([BLUE, CYAN, LCYAN], t))
    head = " Choose a picture "
    c.text((x0 + x1 - len(head)) // 2 + 1, y0 + 2, head, WHITE, BLUE)
    for i, (name, about) in enumerate(PICTURES):
        y = y0 + 4 + i * 2
        c.text(x0 + 4, y, "[", CYAN, BLUE)
        c.text(x0 + 5, y, str(i + 1), WHITE, BLUE)
        c.text(x0 + 6, y, "]", CYAN, BLUE)
        c.text(x0 + 9, y, name, YELLOW, BLUE)
        dots_from = x0 + 9 + len(name) + 1
        for x in range(dots_from, x0 + 33):
            c.put(x, y, (DOT, CYAN, BLUE))
        c.text(x0 + 34, y, about, GREY, BLUE)
    for x in range(x0 + 1, x1):
        c.put(x, y1 - 3, ("\u2500", CYAN, BLUE))
    c.put(x0, y1 - 3, ("\u255f", LCYAN, BLUE))
    c.put(x1, y1 - 3, ("\u2562", LCYAN, BLUE))
    hint = "Type a number and press Enter.  An empty line leaves."
    c.text((x0 + x1 - len(hint)) // 2 + 1, y1 - 2, hint, LCYAN, BLUE)
    return c


# --------------------------------------------------------------------------
# 1: Harbour at dusk.

def sky_dusk(c, horizon, sun_x, colours, seed):
    for y in range(horizon):
        for x in range(c.w):
            d = math.hypot((x - sun_x) / 2.0, (y - horizon) * 1.2)
            glow = clamp(1 - d / 16.0)
            t = 0.08 + 0.62 * (y / horizon) ** 1.4 + 0.35 * glow
            t += 0.06 * (smooth_noise(x / 9.0, y / 2.0, seed) - 0.5)
            c.put(x, y, ramp(colours, t))


def draw_harbour():
    c = Canvas()
    horizon, sun_x = 11, 54
    sky_dusk(c, horizon, sun_x, [BLACK, BLUE, MAGENTA, RED, LRED, YELLOW], 1)
    # Long thin clouds lit from below.
    for cy, cx0, cx1 in [(5, 30, 47), (6, 41, 70), (7, 60, 77), (3, 50, 62), (4, 8, 24)]:
        for x in range(cx0, cx1 + 1):
            edge = min(x - cx0, cx1 - x)
            if edge == 0 and hash01(x, cy, 2) < 0.5:
                continue
            c.pixel(x, cy * 2 + 1, MAGENTA if abs(x - sun_x) > 10 else LRED)
            if edge > 2 and hash01(x, cy, 4) < 0.7:
                c.pixel(x, cy * 2, MAGENTA if cy < 5 else RED)
    # The sun, half down behind the sea.
    sp = horizon * 2
    c.pixels(lambda x, py: py < sp and (x - sun_x) ** 2 + (py - sp) ** 2 <= 36,
             lambda x, py: WHITE if (x - sun_x) ** 2 + (py - sp) ** 2 <= 10 else YELLOW)
    # Far shore: low hills and a town with its first lights.
    for x in range(57, W):
        h = 1 + int(2.5 * smooth_noise(x / 5.0, 0, 7) + (x - 57) / 12)
        for py in range(sp - h, sp):
            c.pixel(x, py, BLUE if x < 64 else BLACK)
    for bx, bw, bh in [(64, 3, 4), (68, 2, 6), (71, 4, 3), (76, 3, 5)]:
        for x in range(bx, bx + bw):
            for py in range(sp - bh, sp):
                c.pixel(x, py, BLACK)
    for lx, ly in [(65, 10), (69, 9), (72, 10), (77, 9), (78, 10)]:
        c.over(lx, ly, DOT, YELLOW)
    # Water: dark blue, calmer and darker toward the front, with ripples.
    for y in range(horizon, H):
        depth = (y - horizon) / (H - horizon)
        for x in range(W):
            n = smooth_noise(x / 5.0, y * 1.3, 11)
            c.put(x, y, ramp([BLACK, BLUE], 0.95 - 0.7 * depth + 0.25 * (n - 0.5)))
            r = hash01(x, y, 14)
            if r < 0.12 - 0.06 * depth:
                c.over(x, y, "\u2500", MAGENTA if y < horizon + 3 else LBLUE)
            elif r < 0.16 - 0.06 * depth:
                c.over(x, y, LOWER, MAGENTA if y < horizon + 2 else BLUE)
            near = abs(x - sun_x) / (2.5 + 5 * depth)
            if near < 1 and hash01(x, y, 12) > 0.25 + near * 0.6:
                bright = hash01(x, y, 13)
                ch = "\u2500" if bright < 0.5 else LOWER if bright < 0.75 else UPPER
                col = YELLOW if near < 0.45 else LRED if near < 0.8 else RED
                c.over(x, y, ch, col)
    # The quay: a stone wall from the left edge.
    qx1, qtop = 24, 13
    for y in range(qtop, H):
        for x in range(0, qx1 + 1):
            joint = (x + (3 if y % 2 else 0)) % 6 == 0
            lit = x >= qx1 - 1
            if joint:
                c.put(x, y, (LIGHT, DGREY, BLACK))
            else:
                c.put(x, y, (DARK, RED if lit else DGREY, BLACK))
    for x in range(0, qx1 + 1):
        c.put(x, qtop - 1, (LOWER, DGREY, c.get(x, qtop - 1)[2] & 7))
    # Bollards and a coil of rope on the quay top.
    for bx in (21, 10):
        c.put(bx, qtop - 1, (LOWER, GREY, BLACK if bx < 20 else cell_colour(c.get(bx, qtop - 2), True) & 7))
    # The lighthouse.
    lx = 15
    for y in range(3, qtop - 1):
        half = 1 + (y - 3) // 4
        red = ((y - 3) // 2) % 2 == 0
        for x in range(lx - half, lx + half + 1):
            f = (x - (lx - half)) / (2 * half)         # 0 = shadow side
            col = ramp([BLACK, RED, LRED] if red else [DGREY, GREY, WHITE], 0.35 + 0.65 * f)
            c.put(x, y, col)
    c.put(lx - 1, 2, (LOWER, DGREY, BLACK))
    c.put(lx, 2, (FULL, YELLOW, BLACK), blink=False)
    c.put(lx + 1, 2, (LOWER, DGREY, BLACK))
    for x in range(lx - 2, lx + 3):
        c.put(x, 3, ("\u2550", GREY, BLACK))
    c.put(lx, 1, (LOWER, RED, c.get(lx, 1)[2]))
    c.put(lx, 0, (LOWER, DGREY, c.get(lx, 0)[2]))
    c.put(lx - 1, 1, (LOWER, RED, c.get(lx - 1, 1)[2]))
    c.put(lx + 1, 1, (LOWER, RED, c.get(lx + 1, 1)[2]))
    c.put(lx, 7, (SQUARE, YELLOW, RED) if False else (SQUARE, YELLOW, c.get(lx, 7)[2] & 7))
    c.put(lx, 9, ("\u2229", BLACK, c.get(lx, 9)[2] & 7))
    # Beams of light to both sides.
    for i in range(1, 12):
        for dy in (-1, 0, 1) if i > 5 else (0,):
            y = 2 + dy + (i // 6 if dy else 0) * dy
            for side in (-1, 1):
                x = lx + side * (i + 1)
                if c.inside(x, y) and (x < 29 or side < 0):
                    c.over(x, y, LIGHT if i > 4 else MEDIUM, YELLOW)
    # A sailing boat, a dark shape against the sun's glow.
    mx = 40
    hull_py = horizon * 2 + 1
    c.pixels(lambda x, py: hull_py <= py <= hull_py + 1 and mx - 6 + (py - hull_py) <= x <= mx + 7 - (py - hull_py),
             lambda x, py: BLACK)
    c.pixels(lambda x, py: 8 <= py < hull_py and x == mx, lambda x, py: BLACK)
    c.pixels(lambda x, py: 9 <= py < hull_py - 1 and mx - (py - 9) * 6 // 12 - 1 <= x < mx,
             lambda x, py: BLACK if x < mx - 1 else DGREY)
    c.pixels(lambda x, py: 11 <= py < hull_py - 1 and mx < x <= mx + (py - 10) * 4 // 11 + 1,
             lambda x, py: BLACK)
    c.put(mx, 3, (LOWER, YELLOW if False else RED, c.get(mx, 3)[2] & 7))
    # A fishing boat tied to the quay.
    by = 14
    for x in range(qx1 + 1, qx1 + 12):
        c.put(x, by, (FULL, BROWN, BLACK) if x < qx1 + 11 else (LOWER, BROWN, BLUE))
        c.put(x, by + 1, (UPPER, RED, BLUE) if x > qx1 + 1 else (" ", GREY, BLUE))
    c.put(qx1 + 1, by, (RIGHTH, BROWN, BLUE))
    for x in range(qx1 + 3, qx1 + 7):
        c.put(x, by - 1, (FULL, WHITE, BLACK))
    c.put(qx1 + 4, by - 1, (SQUARE, YELLOW, GREY))
    c.put(qx1 + 5, by - 1, (SQUARE, YELLOW, GREY))
    c.put(qx1 + 3, by - 2, (LOWER, GREY, c.get(qx1 + 3, by - 2)[2] & 7))
    for y in range(by - 6, by - 1):
        c.over(qx1 + 8, y, "\u2502", DGREY if y > by - 4 else BLACK)
    c.over(qx1 + 1, by - 1, "\u2510", GREY)
    c.text(qx1 + 2, by + 2, "~ ~", BLUE)
    # Gulls.
    for gx, gy in [(33, 2), (36, 1), (60, 2), (27, 4)]:
        c.over(gx, gy, "v", BLACK)
    return c


# --------------------------------------------------------------------------
# 2: Mountains at sunset.

def pine(c, tx, base, hgt, colour):
    """A fir tree in pixels: tiers of branches narrowing to a point."""
    for py in range(base - hgt, base + 1):
        k = py - (base - hgt)
        w = k * 0.35 - (1.2 if k % 4 == 3 else 0)
        for x in range(int(tx - w), int(tx + w) + 1):
            c.pixel(x, py, colour(x, py, x - (tx - w) < 1.2))
    c.pixel(tx, base + 1, BROWN)
    c.pixel(tx, base + 2, BROWN)

def draw_mountains():
    c = Canvas()
    shore, sun_x = 16, 50                   # the lake starts on row 17
    sky_dusk(c, 14, sun_x, [BLACK, BLUE, MAGENTA, RED, LRED, YELLOW, WHITE], 21)
    # The sun, sinking behind the far range.
    c.pixels(lambda x, py: (x - sun_x) ** 2 + (py - 21) ** 2 <= 30,
             lambda x, py: WHITE if (x - sun_x) ** 2 + (py - 21) ** 2 <= 9 else YELLOW)

    def far(x):          # the far range's ridge, in pixel rows
        return 23.0 - 4.0 * smooth_noise(x / 6.0, 1, 31) - 1.5 * smooth_noise(x / 2.5, 2, 32) + (2.0 if abs(x - sun_x) < 8 else 0)

    peaks = [(12, 5.0), (29, 9.0), (67, 3.0)]

    def near(x):         # the near range's ridge and the peak it belongs to
        best, which = 99.0, 0
        for i, (px, ph) in enumerate(peaks):
            v = ph + abs(x - px) * 1.05 + 1.6 * smooth_noise(x / 2.0, i, 33)
            if v < best:
                best, which = v, i
        return best, which

    last = (shore + 1) * 2
    for x in range(W):
        for py in range(int(far(x)), last):
            c.pixel(x, py, MAGENTA if py < far(x) + 3 else BLUE)
    for y in range(shore + 1):
        for x in range(W):
            ridge, which = near(x)
            if y * 2 + 1 < ridge:
                continue
            px = peaks[which][0]
            lit = x > px if px < sun_x else x < px          # faces the sun
            below = y * 2 + 1 - ridge                        # pixels under the crest
            gully = smooth_noise(x / 1.1, y / 5.0, 35 + which) - 0.5
            if below < 4 and ridge < 16:
                cell = cell_solid(WHITE if lit else GREY) if below < 2.5 or gully > 0 else \
                    (mix(RED, WHITE, 0.75) if lit else mix(BLUE, GREY, 0.75))
            elif lit:
                cell = ramp([BLACK, RED, LRED, YELLOW], 0.8 - 0.028 * below + 0.45 * gully)
            else:
                cell = ramp([BLACK, BLUE, MAGENTA], 0.62 - 0.016 * below + 0.35 * gully)
            if y * 2 < ridge:             # the crest runs through this cell
                above = cell_colour(c.get(x, y), False)
                cell = halves(above, cell_colour(cell, False))
            c.put(x, y, cell)
    # The lake: the scene turned over, darker, broken by ripples.
    darker = {WHITE: GREY, GREY: CYAN, YELLOW: BROWN, LRED: RED, RED: MAGENTA,
              MAGENTA: BLUE, BROWN: RED, BLUE: BLUE, DGREY: BLACK, BLACK: BLACK}
    for y in range(shore + 1, H):
        for x in range(W):
            src = c.get(x, 2 * shore + 1 - y)
            col = darker.get(cell_colour(src, False), BLUE)
            cell = cell_solid(col)
            r = hash01(x, y, 40)
            if r < 0.3:
                cell = ("\u2500", BLUE if col != BLUE else LBLUE, col & 7)
            elif r < 0.45 and col < 8:
                cell = (LIGHT, BLUE if col != BLUE else BLACK, col)
            c.put(x, y, cell)
    for y in range(shore + 1, H):
        for x in range(sun_x - 4, sun_x + 5):
            if hash01(x, y, 41) < 0.8 - abs(x - sun_x) * 0.17:
                c.over(x, y, "\u2500" if hash01(x, y, 42) < 0.5 else LOWER,
                       YELLOW if abs(x - sun_x) < 2 else LRED)
    # The shore line.
    for x in range(W):
        c.put(x, shore + 1, (UPPER, BLACK, c.get(x, shore + 1)[2]))
    return c


# --------------------------------------------------------------------------
# 3: City at night.  The skyline is sent row by row with ESC[nC over the
# dark gaps; the stars, the moon and a falling star are then placed with
# cursor movement.

def draw_city():
    c = Canvas()
    ground = 17
    buildings = [  # x, width, height in rows, body colour, window colour
        (0, 5, 6, DGREY, YELLOW), (5, 7, 10, BLUE, YELLOW), (12, 4, 7, DGREY, BROWN),
        (16, 8, 12, BLUE, LCYAN), (24, 5, 8, DGREY, YELLOW), (29, 3, 5, BLUE, BROWN),
        (32, 9, 14, DGREY, YELLOW), (41, 6, 9, BLUE, YELLOW), (47, 5, 11, DGREY, LCYAN),
        (52, 7, 7, BLUE, YELLOW), (59, 4, 10, DGREY, BROWN), (63, 8, 13, BLUE, YELLOW),
        (71, 4, 6, DGREY, YELLOW), (75, 4, 9, BLUE, LCYAN),
    ]
    for i, (bx, bw, bh, body, win) in enumerate(buildings):
        top = ground - bh
        for y in range(top, ground):
            for x in range(bx, bx + bw):
                edge = x == bx + bw - 1
                c.put(x, y, (DARK, body, BLACK) if edge else
                      (MEDIUM, body, BLACK) if body == BLUE else (LIGHT, GREY, BLACK))
                inner = bx < x < bx + bw - 1 and y > top and (y - top) % 2 == 1
                if inner and (x - bx) % 2 == 1 and hash01(x, y, 50 + i) < 0.55:
                    c.put(x, y, (SQUARE, win, BLACK))
        c.put(bx, top, (LOWER, body if body >= 8 else DGREY, BLACK))
        for x in range(bx + 1, bx + bw):
            c.put(x, top, (LOWER, GREY if body == DGREY else LBLUE, BLACK))
    # The tall tower gets a spire with a red light that blinks.
    c.fill(36, 0, 36, 2, ("\u2502", GREY, BLACK))
    c.put(36, 0, (SQUARE, LRED, BLACK), blink=True)
    c.put(36, 3, (LOWER, GREY, BLACK))
    c.put(35, 3, (LOWER, DGREY, BLACK))
    c.put(37, 3, (LOWER, DGREY, BLACK))
    c.fill(67, 2, 67, 3, ("\u2502", DGREY, BLACK))
    c.put(67, 1, (DOT, RED, BLACK))
    # The embankment and the river with the lights' reflections.
    for x in range(W):
        c.put(x, ground, (UPPER, DGREY, BLUE))
    for x in range(2, W, 9):
        c.put(x, ground - 1, ("\u00a5" if False else "\u2502", GREY, c.get(x, ground - 1)[2]))
    for y in range(ground + 1, H):
        for x in range(W):
            n = smooth_noise(x / 4.0, y * 2.0, 55)
            c.put(x, y, ramp([BLACK, BLUE], 0.3 + 0.5 * n))
            above = [b for b in buildings if b[0] <= x < b[0] + b[1]]
            if above and hash01(x, y, 56) < 0.25 and (x - above[0][0]) % 2 == 1:
                c.over(x, y, "\u2500" if y % 2 else "-", above[0][4] if y < H - 1 else BROWN)

    # Overlay: stars in absolute positions where the sky is empty.
    moves = []
    for i in range(40):
        x = int(hash01(i, 1, 60) * W)
        y = int(hash01(i, 2, 60) * 10)
        if blank(c.get(x, y)) and not (54 <= x <= 62 and y <= 5):
            star = "*" if i % 7 == 0 else "+" if i % 5 == 0 else DOT if i % 2 else "."
            col = WHITE if i % 3 == 0 else LCYAN if i % 3 == 1 else GREY
            moves.append(f"{ESC}[{y + 1};{x + 1}H{sgr_full(col, BLACK, False)}{star}")
    # The moon, drawn from its top row down with relative moves.
    moon = [" \u2584\u2588\u2588\u2584 ",
            "\u2588\u2588\u2588\u2588\u2588\u2588",
            "\u2580\u2588\u2588\u2588\u2588\u2580"]
    mx, my = 55, 1
    seq = f"{ESC}[{my + 1};{mx + 1}H{sgr_full(WHITE, BLACK, False)}"
    for r, row in enumerate(moon):
        if r:
            seq += f"{ESC}[1B{ESC}[{len(moon[r - 1])}D"
        for k, ch in enumerate(row):
            if ch == " ":
                seq += f"{ESC}[1C"
            elif (r, k) in ((1, 1), (1, 2), (2, 2)):
                seq += sgr_full(GREY, BLACK, False) + ch + sgr_full(WHITE, BLACK, False)
            else:
                seq += ch
    moves.append(seq)
    # A falling star: start low, then climb back up with ESC[A.
    fx, fy = 26, 4
    seq = f"{ESC}[{fy + 1};{fx + 1}H{sgr_full(WHITE, BLACK, False)}*{sgr_full(LCYAN, BLACK, False)}"
    for k in range(1, 4):
        seq += f"{ESC}[1A" + ("\u2500" if k < 3 else DOT)
    moves.append(seq)
    # Each move places itself absolutely, so the moves can be packed into
    # lines short enough for the door; each line ends high on the screen,
    # where the door's line end cannot scroll it.
    lines, cur = [], ""
    for m in moves:
        if cur and len((cur + m).encode("cp437")) > LINE_LIMIT:
            lines.append(cur)
            cur = ""
        cur += m
    lines.append(cur + f"{ESC}[0m{ESC}[{H + 1};1H")
    tail = "\r\n".join(lines)
    return c, tail


# --------------------------------------------------------------------------
# 4: The ringed planet.

def draw_planet():
    c = Canvas()
    for i in range(120):
        x, y = int(hash01(i, 3, 70) * W), int(hash01(i, 4, 70) * H)
        b = hash01(i, 5, 70)
        c.put(x, y, ("." if b < 0.5 else DOT if b < 0.8 else "*" if b < 0.93 else "+",
                     DGREY if b < 0.3 else GREY if b < 0.7 else WHITE, BLACK))
    # A faint nebula drifting down the left side.
    for y in range(H):
        for x in range(0, 30):
            n = smooth_noise(x / 7.0, y / 3.5, 71) * (1.1 - x / 30) + 0.15 * math.sin((x - y * 1.5) / 5)
            if n > 0.55:
                c.put(x, y, (LIGHT if n < 0.7 else MEDIUM, MAGENTA if y < 11 else BLUE, BLACK))
    cx, cy, r = 40.0, 21.0, 12.5         # the planet, in pixels
    cos_t, sin_t = math.cos(0.18), math.sin(0.18)
    ring_in, ring_out, flat = 17.0, 27.0, 0.27
    light = (-0.6, -0.5, 0.62)

    def frame(x, py):                    # rotated into the ring's plane
        dx, dy = x - cx, py - cy
        return dx * cos_t + dy * sin_t, -dx * sin_t + dy * cos_t

    def sample(x, py):
        """What a point shows: ('planet', lum, band), ('ring', u, front) or None."""
        u, v = frame(x, py)
        ring_d = math.hypot(u, v / flat)
        on_ring = ring_in <= ring_d <= ring_out and not 0.58 < (ring_d - ring_in) / (ring_out - ring_in) < 0.66
        front = v > 0
        if on_ring and front:
            return ("ring", (ring_d - ring_in) / (ring_out - ring_in), True)
        dx, dy = (x - cx) / r, (py - cy) / r
        rr = dx * dx + dy * dy
        if rr <= 1:
            dz = math.sqrt(1 - rr)
            lum = clamp(dx * light[0] + dy * light[1] + dz * light[2])
            # The ring's shadow: a dark stripe just below the ring's front edge.
            _, vv = frame(x, py)
            band = math.sin((vv / r) * 8.5 + 0.5 * math.sin(dx * 4)) * 0.5 + 0.5
            return ("planet", lum, band)
        if on_ring:
            return ("ring", (ring_d - ring_in) / (ring_out - ring_in), False)
        return None

    def ring_ramp(u, front):
        stripe = 0.75 if u < 0.3 else 1.0 if u < 0.58 else 0.6
        return [BLACK, BROWN, GREY, WHITE], clamp(stripe * (0.95 if front else 0.7))

    def planet_ramp(lum, band):
        cols = [BLACK, RED, LRED, YELLOW] if band > 0.5 else [BLACK, BROWN, YELLOW, WHITE]
        return cols, clamp(lum * 1.1 - 0.05)

    def colour_of(s):
        cols, t = ring_ramp(s[1], s[2]) if s[0] == "ring" else planet_ramp(s[1], s[2])
        return cols[min(len(cols) - 1, int(t * (len(cols) - 1) + 0.5))]

    for y in range(H):
        for x in range(W):
            top, bottom = sample(x + 0.5, y * 2 + 0.5), sample(x + 0.5, y * 2 + 1.5)
            if top is None and bottom is None:
                continue
            if top and bottom and top[0] == bottom[0]:
                mid = sample(x + 0.5, y * 2 + 1.0) or top
                cols, t = ring_ramp(mid[1], mid[2]) if mid[0] == "ring" else planet_ramp(mid[1], mid[2])
                c.put(x, y, ramp(cols, t))
            else:
                bg = cell_colour(c.get(x, y), False) if c.get(x, y)[0] == " " else BLACK
                c.put(x, y, halves(colour_of(top) if top else bg, colour_of(bottom) if bottom else bg))
    # A small grey moon up to the right, lit from the same side.
    c.pixels(lambda x, py: (x - 68) ** 2 + (py - 7) ** 2 <= 16,
             lambda x, py: WHITE if (x - 68) + (py - 7) < -2 else GREY if (x - 68) + (py - 7) < 2 else DGREY)
    return c


# --------------------------------------------------------------------------
# 5: The tall tower: 112 rows, so it scrolls.

def draw_tower():
    TH = 112
    c = Canvas(W, TH)
    # The sky goes from night at the top to a pale morning at the ground.
    for y in range(TH):
        for x in range(W):
            t = y / (TH - 1)
            t += 0.05 * (smooth_noise(x / 8.0, y / 4.0, 80) - 0.5)
            c.put(x, y, ramp([BLACK, BLUE, CYAN, LCYAN], t * 0.95))
    for i in range(70):
        x, y = int(hash01(i, 1, 81) * W), int(hash01(i, 2, 81) * 30)
        c.over(x, y, DOT if i % 3 else "*", WHITE if i % 2 else GREY)
    c.pixels(lambda x, py: (x - 12) ** 2 + (py - 8) ** 2 <= 20 and (x - 14) ** 2 + (py - 6) ** 2 > 14,
             lambda x, py: YELLOW)
    # Drifting clouds at several heights.
    for (ccx, ccy, cw) in [(58, 34, 16), (14, 46, 12), (66, 62, 12), (20, 78, 18), (60, 90, 10)]:
        for y in range(ccy - 2, ccy + 3):
            for x in range(ccx - cw, ccx + cw):
                d = ((x - ccx) / cw) ** 2 + ((y - ccy) / 2.5) ** 2
                d += 0.5 * (smooth_noise(x / 3.0, y, 82) - 0.5)
                if d < 1:
                    c.put(x, y, ramp([GREY, WHITE], 1.2 - d) if d < 0.7 else mix(c.get(x, y)[2], GREY, 0.5))
    mid = 39
    # Flag and spire.
    for y in range(2, 8):
        c.over(mid, y, "\u2502", GREY)
    for y, w in [(2, 6), (3, 5), (4, 3)]:
        for x in range(mid + 1, mid + 1 + w):
            c.put(x, y, (FULL, LRED if (x + y) % 5 else RED, BLACK))
    spire_top, spire_bot = 8, 24
    for y in range(spire_top, spire_bot):
        half = (y - spire_top) * 0.5 + 0.5
        for x in range(int(mid - half), int(mid + half) + 1):
            f = (x - (mid - half)) / (2 * half + 0.01)
            c.put(x, y, ramp([BLACK, BLUE, LBLUE, LCYAN], 0.95 - f * 0.8) if (y + x // 2) % 3 else
                  ramp([BLACK, MAGENTA, LMAGENTA], 0.9 - f * 0.7))
    # The battlements.
    body_half = 12
    for y in (spire_bot, spire_bot + 1):
        for x in range(mid - body_half - 2, mid + body_half + 3):
            if y == spire_bot and (x - mid) % 4 in (2, 3):
                continue
            c.put(x, y, ramp([DGREY, GREY, WHITE], 1 - (x - mid + body_half + 2) / (2 * body_half + 4)))
    c.put(mid - body_half - 2, spire_bot + 2, (UPPER, DGREY, c.get(0, spire_bot + 2)[2]))
    # The body: stone courses, shaded from the lit left to the dark right.
    body_top, ground = spire_bot + 2, TH - 8
    for y in range(body_top, ground):
        for x in range(mid - body_half, mid + body_half + 1):
            f = (x - (mid - body_half)) / (2 * body_half)
            n = hash01(x // 3 + (y % 2), y, 83)
            cell = ramp([BLACK, DGREY, GREY, WHITE], 0.92 - f * 0.8 + 0.1 * (n - 0.5))
            if (x + 2 * (y % 2)) % 5 == 0:
                cell = mix(cell_colour(cell, False), BLACK, 0.25) if cell_colour(cell, False) < 8 else (DARK, cell_colour(cell, False), DGREY & 7)
            c.put(x, y, cell)
    # Windows every so often; some lit.
    for i, wy in enumerate(range(body_top + 4, ground - 10, 9)):
        for k, wx in enumerate((mid - 6, mid + 4) if i % 2 else (mid - 1,)):
            lit = (i + k) % 3 != 1
            c.put(wx, wy, (LOWER, BLACK, cell_colour(c.get(wx, wy), False) & 7))
            c.put(wx + 1, wy, (LOWER, BLACK, cell_colour(c.get(wx + 1, wy), False) & 7))
            for y in range(wy + 1, wy + 4):
                c.put(wx, y, (FULL, YELLOW if lit else BLACK, BLACK) if y < wy + 3 else (FULL, BROWN if lit else BLACK, BLACK))
                c.put(wx + 1, y, (DARK, YELLOW, BROWN) if lit else (FULL, BLACK, BLACK))
            c.put(wx - 1, wy + 4, (UPPER, DGREY, c.get(wx - 1, wy + 4)[2]))
            c.put(wx, wy + 4, (UPPER, GREY, BLACK))
            c.put(wx + 1, wy + 4, (UPPER, GREY, BLACK))
            c.put(wx + 2, wy + 4, (UPPER, DGREY, c.get(wx + 2, wy + 4)[2]))
    # A clock face a third of the way down.
    ccx, ccy = mid, body_top + 18
    c.pixels(lambda x, py: (x - ccx) ** 2 + (py - ccy * 2) ** 2 <= 26,
             lambda x, py: BLACK if (x - ccx) ** 2 + (py - ccy * 2) ** 2 > 16 else WHITE)
    c.put(ccx, ccy - 1, ("\u2502", BLACK, GREY))
    c.put(ccx + 1, ccy, ("\u2500", BLACK, GREY))
    c.put(ccx, ccy, ("\u253c", BLACK, GREY))
    # Two balconies.
    for by in (body_top + 40, body_top + 62):
        for x in range(mid - body_half - 3, mid + body_half + 4):
            c.put(x, by, (UPPER, GREY if x < mid + 6 else DGREY, BLACK))
            if (x - mid) % 2 == 0:
                c.put(x, by - 1, ("\u2502", GREY if x < mid + 6 else DGREY, c.get(x, by - 1)[2]))
        for x in range(mid - body_half - 3, mid + body_half + 4):
            c.put(x, by - 2, ("\u2500", GREY, c.get(x, by - 2)[2]) if not (mid - body_half <= x <= mid + body_half)
                  else c.get(x, by - 2))
    # Ivy climbing the lit side from the ground.
    vx = mid - body_half + 2
    for y in range(ground - 1, ground - 46, -1):
        vx += (1 if hash01(0, y, 84) > 0.55 else -1 if hash01(0, y, 84) < 0.35 else 0)
        vx = max(mid - body_half, min(mid - 2, vx))
        c.put(vx, y, ("\u2502" if y % 3 else "\u00f4" if False else DARK, GREEN, c.get(vx, y)[2] & 7))
        if y % 2:
            c.put(vx + 1, y, (LOWER, LGREEN, cell_colour(c.get(vx + 1, y), False) & 7))
        if y % 3 == 0:
            c.put(vx - 1, y, (UPPER, GREEN, cell_colour(c.get(vx - 1, y), True) & 7))
    # Birds.
    for bx, by in [(60, 40), (63, 39), (66, 41), (18, 70), (21, 69)]:
        c.over(bx, by, "v", BLACK)
    # The door at the foot.
    for y in range(ground - 6, ground):
        for x in range(mid - 3, mid + 4):
            if y == ground - 6 and abs(x - mid) == 3:
                continue
            c.put(x, y, (FULL, BROWN, BLACK) if abs(x - mid) < 3 else (FULL, DGREY, BLACK))
    for y in range(ground - 5, ground):
        c.put(mid, y, ("\u2551", BLACK, BROWN))
    c.put(mid - 1, ground - 3, (DOT, YELLOW, BROWN))
    c.put(mid + 1, ground - 3, (DOT, YELLOW, BROWN))
    # Steps, grass, a path and flowers.
    for k, y in enumerate(range(ground, ground + 2)):
        for x in range(mid - 5 - k * 2, mid + 6 + k * 2):
            c.put(x, y, (UPPER, GREY if k == 0 else DGREY, DGREY & 7 if k else BLACK))
    for y in range(ground, TH):
        for x in range(W):
            if abs(x - mid) <= 5 + (y - ground) * 2 and y < ground + 2:
                continue
            pathw = 4 + (y - ground) * 2
            if abs(x - mid) < pathw and y >= ground + 2:
                c.put(x, y, ramp([BROWN, YELLOW], 0.2 + 0.3 * hash01(x, y, 85)))
                continue
            n = hash01(x, y, 86)
            c.put(x, y, (LIGHT if n < 0.5 else MEDIUM, LGREEN, GREEN) if n < 0.8 else (" ", GREY, GREEN))
            if n > 0.96:
                c.put(x, y, ("*", LRED if x % 2 else YELLOW, GREEN))
            elif n > 0.93:
                c.put(x, y, ("\u00b7", WHITE, GREEN))
    for x in range(W):
        c.put(x, ground - 1, (LOWER, GREEN, cell_colour(c.get(x, ground - 1), False) & 7)) \
            if not (mid - body_half <= x <= mid + body_half) else None
    return c


# --------------------------------------------------------------------------
# 6: Winter cabin.

def draw_cabin():
    c = Canvas()
    for y in range(H):
        for x in range(W):
            t = y / 12.0 + 0.08 * (smooth_noise(x / 10.0, y / 3.0, 90) - 0.5)
            c.put(x, y, ramp([BLACK, BLUE, CYAN], t * 0.8))
    # Snowy hills.
    for y in range(H):
        for x in range(W):
            h1 = 12 + 2.5 * math.sin(x / 11.0) + 1.2 * smooth_noise(x / 4.0, 0, 91)
            h2 = 15.5 + 1.5 * math.sin(x / 7.0 + 2)
            yy = y + 0.5
            if yy > h2:
                c.put(x, y, ramp([CYAN, GREY, WHITE], 0.9 - (x / W) * 0.4 + 0.1 * hash01(x, y, 92)))
            elif yy > h1:
                c.put(x, y, ramp([BLUE, CYAN, GREY], 0.8 - (x / W) * 0.3 - (yy - h1) * 0.03))
    # Pines: dark green with snow on their left edges.
    def snowy(x, py, left, tx):
        return WHITE if left and py % 2 == 0 else GREEN if x < tx else BLACK
    for tx, base, hgt in [(6, 30, 16), (13, 28, 11), (60, 29, 12), (68, 31, 18), (75, 30, 13), (20, 27, 8)]:
        pine(c, tx, base, hgt, lambda x, py, left, tx=tx: snowy(x, py, left, tx))
    # The cabin.
    cx0, cx1, roof_y, wall_y, floor_y = 32, 50, 8, 12, 17
    for y in range(wall_y, floor_y):
        for x in range(cx0, cx1 + 1):
            log = (" ", GREY, BROWN) if y % 2 else (DARK, BROWN, RED)
            c.put(x, y, log if x < cx1 - 1 else (MEDIUM, BROWN, BLACK))
    for y in range(roof_y, wall_y):
        k = y - roof_y
        for x in range(cx0 - 2 - k + 3, cx1 + 3 + k - 3):
            c.put(x, y, (FULL, WHITE, BLACK) if k < 2 or x < (cx0 + cx1) // 2 else (FULL, GREY, BLACK))
        c.put(cx0 - 2 - k + 2, y, (LOWER, WHITE, cell_colour(c.get(cx0 - k, y), False) & 7))
        c.put(cx1 + 3 + k - 3, y, (LOWER, GREY, cell_colour(c.get(cx1 + k, y), False) & 7))
    for x in range(cx0 - 1, cx1 + 2):
        c.put(x, wall_y, (UPPER, WHITE if x < 44 else GREY, BROWN))
    # Chimney and smoke.
    c.fill(45, 6, 46, 8, (FULL, RED, BLACK))
    c.put(45, 6, (LOWER, WHITE, c.get(45, 5)[2]))
    c.put(46, 6, (LOWER, WHITE, c.get(46, 5)[2]))
    for k, (sx, sy) in enumerate([(46, 5), (47, 4), (47, 3), (49, 2), (51, 1), (54, 0)]):
        c.over(sx, sy, MEDIUM if k < 3 else LIGHT, GREY)
        c.over(sx + 1, sy, LIGHT, GREY)
    # Warm windows and the door.
    for wx in (35, 45):
        for y in (13, 14):
            for x in (wx, wx + 1, wx + 2):
                c.put(x, y, (FULL, YELLOW, BLACK) if x != wx + 1 else ("\u2502", BROWN, BROWN) if False else (DARK, YELLOW, BROWN))
        c.put(wx - 1, 13, (RIGHTH, BROWN, c.get(wx - 1, 13)[2]))
    for y in range(13, floor_y):
        for x in (40, 41):
            c.put(x, y, (FULL, RED, BLACK) if y > 13 else (LOWER, RED, BROWN))
    c.put(41, 15, (DOT, YELLOW, RED))
    # Light spilling on the snow.
    for x, y in [(35, 17), (36, 17), (37, 17), (45, 17), (46, 17), (47, 17), (36, 18), (46, 18)]:
        c.put(x, y, (LIGHT, YELLOW, c.get(x, y)[2]) if c.get(x, y)[0] == " " else (MEDIUM, YELLOW, GREY))
    for x in range(cx0 - 1, cx1 + 2):
        c.put(x, floor_y, (UPPER, WHITE, c.get(x, floor_y)[2]) if c.get(x, floor_y)[0] == " " else c.get(x, floor_y))
    # Snow falling.
    for i in range(70):
        x, y = int(hash01(i, 1, 93) * W), int(hash01(i, 2, 93) * 12)
        if c.get(x, y)[0] == " ":
            c.over(x, y, "*" if i % 6 == 0 else DOT, WHITE if i % 2 else GREY)
    # A path of footprints to the door.
    for k, (x, y) in enumerate([(40, 18), (39, 19), (41, 19), (38, 20), (40, 20)]):
        c.over(x, y, "\u2219" if False else DOT, DGREY)
    return c


# --------------------------------------------------------------------------
# Checking the files: a small interpreter of the codes the files use.

def check_file(name, data, max_rows):
    problems = []
    if not data.startswith(b"\x1b[0m"):
        problems.append("does not start with ESC[0m")
    if not data.endswith(b"\x1b[0m"):
        problems.append("does not end with ESC[0m")
    for b in set(data):
        if b < 0x20 and b not in (0x1B, 0x0D, 0x0A):
            problems.append(f"control byte {b:02X}")
    if b"\n" in data.replace(b"\r\n", b""):
        problems.append("LF without CR")
    if b"\x1b[2J" in data:
        problems.append("clears the screen")
    if any(len(line.lstrip(b"\n")) > LINE_LIMIT for line in data.split(b"\r")):
        problems.append(f"a line longer than {LINE_LIMIT} bytes")
    row = col = 0
    rows_used = 0
    i = 0
    while i < len(data):
        b = data[i]
        if b == 0x1B:
            j = i + 2
            while not (0x40 <= data[j] <= 0x7E):
                j += 1
            params = [int(p) if p else 0 for p in data[i + 2:j].decode().split(";")]
            final = chr(data[j])
            n = params[0] or 1
            if final == "H":
                row, col = (params[0] or 1) - 1, (params[1] if len(params) > 1 else 1) - 1
            elif final == "C":
                col += n
            elif final == "D":
                col -= n
            elif final == "A":
                row -= n
            elif final == "B":
                row += n
            elif final != "m":
                problems.append(f"unexpected code {final}")
            i = j + 1
            continue
        if b == 0x0D:
            col = 0
        elif b == 0x0A:
            row += 1
        else:
            col += 1
            rows_used = max(rows_used, row + 1)
            if col > 79:
                problems.append(f"row {row + 1} runs past column 79")
        if row < 0 or col < 0:
            problems.append("cursor moved off the screen")
        i += 1
    if max_rows and rows_used > max_rows:
        problems.append(f"{rows_used} rows, more than {max_rows}")
    return sorted(set(problems)), rows_used


def build():
    files = {}
    files["!VIST10.ASC"] = (render(draw_title()), 21)
    files["menu.ans"] = (render(draw_menu()), 21)
    files["1.ans"] = (render(draw_harbour()), 21)
    files["2.ans"] = (render(draw_mountains()), 21)
    city, tail = draw_city()
    files["3.ans"] = (render(city, skip=True, tail=tail), 21)
    files["4.ans"] = (render(draw_planet()), 21)
    files["5.ans"] = (render(draw_tower()), 0)
    files["6.ans"] = (render(draw_cabin()), 21)
    return files


def main(argv):
    files = build()
    bad = False
    for name, (data, max_rows) in files.items():
        problems, rows = check_file(name, data, max_rows)
        if problems:
            bad = True
            print(f"{name}: " + "; ".join(problems), file=sys.stderr)
        path = DEMO / name
        if "--check" in argv:
            if not path.exists() or path.read_bytes() != data:
                bad = True
                print(f"{name}: differs from what make_art.py draws", file=sys.stderr)
        else:
            path.write_bytes(data)
            print(f"wrote demo/{name}: {len(data)} bytes, {rows} rows")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
