#!/usr/bin/env python3
"""demo/art/view.py, the sysop's look at a screen file: it shows what the
door shows of a file (up to Ctrl-Z, no SAUCE or COMNT), control bytes as
their code page 437 glyphs, and its preview reads the codes of real art
(iCE colours, private modes) on an 80-column screen."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "demo", "art"))
import view  # noqa: E402


def sauce(ice=False, comments=0):
    record = bytearray(b"SAUCE00" + b" " * 121)
    record[104] = comments
    record[105] = 1 if ice else 0
    return bytes(record)


class ArtViewTest(unittest.TestCase):
    def test_what_the_door_shows_of_a_file(self):
        art = b"\x1b[0;31mA\x01B\r\n"
        comnt = b"COMNT" + b"a comment line".ljust(64)
        cases = [
            ("plain", art, art),
            ("Ctrl-Z, COMNT and SAUCE", art + b"\x1a" + comnt + sauce(comments=1), art),
            ("SAUCE without Ctrl-Z", art + sauce(), art),
            ("text after a Ctrl-Z", art + b"\x1ahidden", art),
        ]
        for name, data, want in cases:
            with self.subTest(name):
                self.assertEqual(want, view.shown_part(data)[0])
        self.assertTrue(view.shown_part(art + sauce(ice=True))[1])

    def test_the_terminal_gets_utf8_glyphs_and_the_codes(self):
        with tempfile.NamedTemporaryFile(suffix=".ans") as f:
            f.write(b"\x1b[1;33m\xdb\x01\x7f\r\n\x1aSAUCE")
            f.flush()
            out = subprocess.run([sys.executable, os.path.join(ROOT, "demo", "art", "view.py"), f.name],
                                 capture_output=True, check=True).stdout
        self.assertEqual("\x1b[1;33m\u2588\u263a\u2302\r\n\x1b[0m\r\n".encode(), out)

    def test_the_preview_reads_real_art(self):
        with open(os.path.join(ROOT, "tests", "data", "ansi", "cx-moonlit_dance.ans"), "rb") as f:
            data, ice = view.shown_part(f.read())
        cells = view.interpret(data, ice)  # ESC[7h, ESC[?33h and SGR 5 among its codes
        self.assertTrue(any(bg >= 8 for _, _, bg in cells.values()))
        self.assertTrue(all(0 <= c < 80 for _, c in cells))
        cases = [
            ("a row of 81 cells wraps", b"x" * 81, {(1, 0): "x"}),
            ("a clear empties the screen", b"old\x1b[2Jn", {(0, 0): "n"}),
            ("SGR 5 with iCE is a bright background", b"\x1b[?33h\x1b[5;44mi", {(0, 0): "i"}),
        ]
        for name, data, want in cases:
            with self.subTest(name):
                cells = view.interpret(data)
                for place, ch in want.items():
                    self.assertEqual(ch, cells[place][0])
        self.assertEqual(12, view.interpret(b"\x1b[?33h\x1b[5;44mi")[(0, 0)][2])
        self.assertEqual(4, view.interpret(b"\x1b[5;44mi")[(0, 0)][2])
        with tempfile.TemporaryDirectory() as d:
            png = os.path.join(d, "out.png")
            view.write_png(view.interpret(b"\x1b[44m \r\n"), png)
            with open(png, "rb") as f:
                head = f.read(24)
        self.assertEqual(b"\x89PNG\r\n\x1a\n", head[:8])
        self.assertEqual((640, 400), (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")))


if __name__ == "__main__":
    unittest.main()
