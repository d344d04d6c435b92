#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed starts with the bytes the target takes for its options (see the
target's source), followed by a real file from tests/data/ or a
hand-made one. Run from the repository: python3 fuzz/make_seeds.py
"""
import os
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parent
SHARED = ROOT.parent / "tests" / "data"
OUT = ROOT / "corpus"

# The smaller pieces of the ANSI corpus (the big ones add size, not shapes).
ANSI = ["ELM.ANS", "ave-love.ans", "andyh-ansilove.ans", "bs-ansilove.ans", "cl-al05.ans",
        "cbn-ansilove.ans", "enigma-WELCOME1.ANS", "enigma-WELCOME2.ANS", "enigma-test.ans"]


def put(target, name, data):
    d = OUT / target
    d.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(data)


def lines(values, end=b"\r\n"):
    return b"".join(v.encode("latin-1") + end for v in values)


def main():
    for name in ANSI:
        art = (SHARED / "ansi" / name).read_bytes()
        stem = name.rsplit(".", 1)[0]
        put("ansi", stem, bytes([0, 0x7F]) + art)
        put("showfile", stem, bytes([0]) + art)
    put("ansi", "deferred-small-pieces", bytes([3, 2]) + (SHARED / "ansi" / "ELM.ANS").read_bytes()[:1500])
    put("ansi", "codes", bytes([0, 15]) + b"\x1b[2J\x1b[1;33;44mA\x1b[s\x1b[25;80Hz\x1b[u\x1b[K\x1b[99B\x1b[99A"
        b"\x1b[0;5;7;8m\x1b[J\x1b[1J\x1b[2K\x1b[;H\x1b[=7h\x1b[?33h\t\b\r\n\x07\x00")
    put("showfile", "clear-codes", bytes([4]) + b"ab\x1b[2Jcd\r\n\x1b[2j\r\n" + b"x" * 300 + b"\r\n\x1a")

    drops = SHARED / "dropfiles"
    for sub in sorted(os.listdir(drops)):
        p = drops / sub
        if not p.is_dir():
            continue
        for f in sorted(os.listdir(p)):
            data = (p / f).read_bytes()
            upper = f.upper()
            if upper == "DOOR.SYS":
                put("doorsys", sub, bytes([0]) + data)
            elif upper == "DORINFO1.DEF":
                put("dorinfo", sub, bytes([0]) + data)
            elif upper == "CHAIN.TXT":
                put("doorconfig", "chain-" + sub, bytes([3]) + data)

    # The foreign files without real samples, by the lines the conversion reads.
    sfdoors = ["1", "JOHN DOE", "JOHN", "DOE", "", "2400", "1", "45", "", "", "TRUE", "50"] + [""] * 19 + ["SPRINGFIELD, USA"]
    put("doorconfig", "sfdoors", bytes([0]) + lines(sfdoors))
    curruser = ["JOHN DOE", "50", "", "", "SPRINGFIELD, USA", "1", "2400", "", "", "", "", "", "45", "ANSI"]
    put("doorconfig", "curruser", bytes([1]) + lines(curruser))
    callinfo = ["JOHN DOE", "3", "SPRINGFIELD, USA", "50", "45"] + [""] * 23 + ["COM2", "", "2400", "TRUE", "", "", "", ""]
    put("doorconfig", "callinfo", bytes([2]) + lines(callinfo, b"\n"))
    door32 = ["2", "5", "38400", "Board 1.0", "12", "JOHN DOE", "JD", "50", "45", "1", "3"]
    put("doorconfig", "door32", bytes([0x10 | 4]) + lines(door32, b"\n"))
    put("doorconfig", "config-doorsys", bytes([0x80]) + b"3\r\nDOOR.SYS\r\n")
    put("doorconfig", "config-dorinfo", bytes([0x80]) + b"12\nDORINFOX.DEF\n")

    # DORINFO1.DEF with an EXITINFO.BBS beside it of the three sizes.
    dorinfo = (drops / "ra-olms-1995" / "DORINFO1.DEF").read_bytes()
    for size in (476, 644, 1493):
        rec = bytes((i * 7 + 1) & 0xFF for i in range(size))
        put("dorinfo", "exitinfo-%d" % size, bytes([2]) + struct.pack(">H", len(dorinfo)) + dorinfo + rec)

    # EXITINFO.BBS records: flags, the record with its length, a kept copy,
    # the 1.xx record the ending finds.
    def rec(size, seed):
        r = bytearray((i * seed + 3) & 0xFF for i in range(size))
        for off, cap in ((0, 35), (241, 35), (277, 35)):
            if off + 1 < size:
                r[off] = min(cap - 2, 20)
        return bytes(r)

    for flags, size in ((0, 476), (1, 644), (2, 476), (3, 644), (0x0C, 476), (0x1D, 644), (0x20, 476), (0x21, 644)):
        later = rec(1493, 5)
        kept = rec(644 if flags & 1 else 476, 9)
        put("exitinfo", "flags%02x-%d" % (flags, size),
            bytes([flags]) + struct.pack(">H", size) + rec(size, 3) + struct.pack(">H", len(kept)) + kept
            + struct.pack(">H", len(later)) + later)

    # Key bytes: xterm and VT220 keys, Alt keys, a lone ESC, split sequences.
    keys = [b"\x1b[A\x1b[B\x1bOP\x1b[15~\x1b[1;5A", b"\x1ba\x1b1\x1b\x1b[", b"abc\x1b[2", b"\x1bO", b"\x1b[200~x\x1b[201~"]
    for i, k in enumerate(keys):
        body = b"".join(bytes([i * 20, len(k) - 1]) + k for _ in range(2))
        put("keydecoder", "keys%d" % i, bytes([0]) + body)
    put("keydecoder", "own-table", bytes([1, 2, 3]) + b"\x1bXY" + bytes([0x47, 2]) + b"\x1bZ" + bytes([0x48])
        + bytes([0, 5]) + b"\x1bXY\x1bZ\x1b")

    # Telnet: negotiation, subnegotiation, IAC IAC, CR NUL and CR LF, compression offered.
    tel = [b"\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18hello\r\x00world\r\n",
           b"\xff\xfa\x18\x00ANSI\xff\xf0ab\xff\xffcd",
           b"\xff\xfa\x56\xff\xf0\x78\x9c\x4b\x4c\x4a\x06\x00",
           b"\xff\xf4\xff\xfd\x06\xff\xf1\xff\xf9x\r",
           b"\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0\xff"]
    for i, t in enumerate(tel):
        put("telnet", "telnet%d" % i, bytes([i * 3]) + t)

    # The caller's character set: UTF-8 keys (whole, cut, broken), Enter as
    # CR LF and CR NUL, and the terminal's answers to the charset question.
    cs = [(0x41, "\u00e9\u2588\u2591 ok\r\n".encode() + b"\xc3\xe2\x96 \x80\xed\xa0\x80\xf0\x9f\x98\x80\r\x00"),
          (0x40, b"\x1b[24;2Rk\r\n"),
          (0x02, b"y\x1b[1;3R\x1b[A\x1b\r"),
          (0x03, b"\x1b[12345;2R\x1b[9999;9999R" + bytes(range(0x80, 0x100))),
          # The door's iCE colours: switched on and off around blink and backgrounds.
          (0x47, b"\x1b[5;46mx\x1b[?33h\x1b[1mx\x1b[5;44mx\x1b[0;1;5;33;41m\xdb\x1b[25my\x1b[;5mx\x1b[42mx"
                 b"\x1b[5\x1b[0mx\x1b[5m\x1b[?33lz\x1b[44mx\x1b[?33h\x1b[49mx")]
    for i, (flags, body) in enumerate(cs):
        put("callercharset", "charset%d" % i, bytes([flags]) + body)

    # The wrap step: art in pieces of 7 and whole, in code page 437 and in
    # UTF-8, wrapping and following; and the sequences it follows.
    for i, (flags, name) in enumerate([(0x06, "ELM.ANS"), (0x40, "ave-love.ans"), (0x81, "cl-al05.ans"),
                                       (0x3F, "andyh-ansilove.ans")]):
        put("callerwrap", "wrap%d" % i, bytes([flags]) + (SHARED / "ansi" / name).read_bytes())
    put("callerwrap", "codes", bytes([0x02]) + b"x" * 79 + b"\x1b[79Cy\x1b[s\x1b[5;80Hz\x1b[u\t\t\x1b[2J\x1b[K"
        b"\x1b[3I\x1b[Z\x1b[10`\x1b[5a\x1b[2E\x1b[F\x1b7\x1b8\x1bE\x1bc\x1b]0;t\x07\x1bPq\x1b\\\x1b[7\x18\x1b[?5C"
        b"\x1b(0\x0c\x01\x7f\xdb\x1b[7\xdb\r\n\b")

    # Line input: options, length, mask, then pieces for either side.
    def li(flags, maxlen, mask, pieces):
        out = bytes([flags, maxlen, mask])
        for side, data in pieces:
            for j in range(0, len(data), 8):
                part = data[j:j + 8]
                out += bytes([(0x80 if side else 0) | (len(part) - 1)]) + part
        return out

    put("lineinput", "caller", li(0x42, 20, 0, [(0, b"hello\x08\x08p\r"), (0, b"second\r"), (0, b"abcdefghijklmnopqrstuvwxyz0123\r")]))
    put("lineinput", "masked", li(0x46, 8, ord("*"), [(0, b"secret\x7f!\r"), (1, b"\x00\x3b\x00\x20x")]))
    put("lineinput", "local", li(0x41, 10, 0, [(1, b"local one\rlocal two\r"), (1, b"\x00\x48\x00\x3c\r")]))
    put("lineinput", "special", li(0x4A | 0x80, 40, 0, [(0, bytes(range(1, 32)) + bytes(range(0x80, 0x100, 7)) + b"\r")]))

    # The watch protocol: a type byte, a 32-bit little-endian length, the
    # bytes. A watcher's session, a listing, a flood of questions, keys
    # before and after attaching, broken messages; and what a door sends.
    def msg(kind, payload=b""):
        return kind + struct.pack("<I", len(payload)) + payload

    frame = bytes([1, 1, 1]) + b"".join(bytes([c, 7]) for c in b"MENU".ljust(80 * 25))
    put("watch", "session", bytes([0x45, 0x05]) + msg(b"A") + msg(b"K", b"1\r") + msg(b"K", b"\x00\x3b") + msg(b"Q"))
    put("watch", "listing", bytes([0x03, 0x01]) + msg(b"Q"))
    put("watch", "flood", bytes([0x7F, 0x00]) + msg(b"Q") * 4000)
    put("watch", "keys-before-attach", bytes([0x10, 0x04]) + msg(b"K", b"no") + msg(b"A") + msg(b"K", b"yes"))
    put("watch", "broken", bytes([0x01, 0x05]) + msg(b"A") + msg(b"K", b"ok") + b"Z\x00\x00\x00\x00" + msg(b"K", b"late"))
    put("watch", "overlong", bytes([0x02, 0x00]) + b"K\xff\xff\xff\x7f" + b"x" * 100)
    put("watch", "idle", bytes([0x00, 0x02]) + b"A\x00")
    put("watch", "door", bytes([0x7F, 0x01]) + msg(b"F", frame) + msg(b"I", b"3\t\x1b]0;title\x07\xc2\x9b\t9\t00:00:00")
        + msg(b"E", b"\x4d\x00\x1bcF9") + msg(b"R", b"\x1b]52;c;eA==\x07\x9b2J"))


if __name__ == "__main__":
    main()
