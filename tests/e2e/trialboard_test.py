#!/usr/bin/env python3
"""End to end: the trial board (tools/trialboard.py) running the built door,
called by a scripted telnet client in character mode and in line mode.

    trialboard_test.py --door build/vistorin [unittest arguments]

Each test starts its own board on a free port with its own node and screen
directories, so runs in parallel do not meet.
"""

import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BOARD = os.path.join(ROOT, "tools", "trialboard.py")
DATA = os.path.join(ROOT, "tests", "data")
DOOR = None  # set from --door

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, LINEMODE = 1, 3, 34

# The charset question (CR, U+00E9, cursor-position request), then the wrap
# question (CR, to column 80, a space, cursor-position request).
QUESTION = b"\r\xc3\xa9\x1b[6n" + b"\r\x1b[79C \x1b[6n"
ERASE = b"\r          \r"                # the cursor stayed on the question's row
ERASE_WRAPPED = b"\x1b[A" + ERASE      # it went on to the next
# The kit's clear for an ANSI caller, in either character set.
CLEAR = b"\x1b[2J\x1b[H"

# A door of the sanitizer build that finds a fault ends with one of these,
# not with the 1 of "carrier lost" (as tests/e2e/DoorProcess.h sets them).
ASAN_EXIT, UBSAN_EXIT = 86, 87
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "AddressSanitizer:DEADLYSIGNAL",
                   ": runtime error: ", "SUMMARY: UndefinedBehaviorSanitizer")


def sanitizer_options(given, code):
    """The options already set (kept), then ours, which count where both name one."""
    return (given + ":" if given and not given.endswith(":") else given or "") + "halt_on_error=1:exitcode=%d" % code


class Client:
    """A telnet client: keeps the data it receives (commands taken out) and
    the commands apart; answers the board's offers as a character-mode
    client does (or refuses them as one kept in line mode); answers the
    cursor-position requests with the columns it is told, one each, in
    turn."""

    def __init__(self, port, answer_columns=(), line_mode=False):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.data = bytearray()
        self.commands = []
        self.answer_columns = list(answer_columns)
        self.line_mode = line_mode
        self.asked = 0
        self.state = "data"
        self.closed = False
        self.seen = 0  # where the data after the last expected bytes starts

    def send(self, b):
        self.sock.sendall(b)

    def _feed(self, chunk):
        for b in chunk:
            if self.state == "data":
                if b == IAC:
                    self.state = "iac"
                else:
                    self.data.append(b)
            elif self.state == "iac":
                if b in (WILL, WONT, DO, DONT):
                    self.cmd, self.state = b, "opt"
                elif b == IAC:
                    self.data.append(IAC)
                    self.state = "data"
                else:
                    self.state = "data"
            elif self.state == "opt":
                self.commands.append((self.cmd, b))
                if self.cmd == WILL and b in (ECHO, SGA):
                    self.send(bytes([IAC, DONT if self.line_mode else DO, b]))
                self.state = "data"
        while self.asked < len(self.answer_columns) and self.data.count(b"\x1b[6n") > self.asked:
            self.send(b"\x1b[24;%dR" % self.answer_columns[self.asked])
            self.asked += 1

    def pump(self, timeout):
        r, _, _ = select.select([self.sock], [], [], timeout)
        if not r:
            return
        chunk = self.sock.recv(65536)
        if not chunk:
            self.closed = True
            return
        self._feed(chunk)

    def until(self, want, timeout=15):
        """Reads until want is in the data after the last bytes found."""
        deadline = time.monotonic() + timeout
        while True:
            at = self.data.find(want, self.seen)
            if at >= 0:
                self.seen = at + len(want)
                return True
            if self.closed or time.monotonic() >= deadline:
                return False
            self.pump(0.1)

    def to_end(self, timeout=15):
        deadline = time.monotonic() + timeout
        while not self.closed and time.monotonic() < deadline:
            self.pump(0.1)
        return self.closed

    def close(self):
        self.sock.close()


class BoardProcess:
    def __init__(self, screens, *options, env=None):
        self.nodes = tempfile.mkdtemp(prefix="vistorin-trialboard-")
        # The doors offer no watch socket: the watch directory is the user's own,
        # shared with real doors and with test runs in other checkouts.
        self.proc = subprocess.Popen(
            [sys.executable, BOARD, "--port", "0", "--door", DOOR, "--screens", screens, "--nodes", self.nodes]
            + list(options), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            env=dict(os.environ, **dict({"VISTORIN_WATCH": "off",
                                         "ASAN_OPTIONS": sanitizer_options(os.environ.get("ASAN_OPTIONS"), ASAN_EXIT),
                                         "UBSAN_OPTIONS": sanitizer_options(os.environ.get("UBSAN_OPTIONS"),
                                                                            UBSAN_EXIT)},
                                        **(env or {}))))
        self.lines = []
        self.partial = ""
        m = self.read_until(r"port (\d+)")
        if not m:
            raise RuntimeError("the board did not start: " + "".join(self.lines) + self.partial)
        self.port = int(m.group(1))

    def _read(self, timeout):
        """What the board printed within timeout, read unbuffered so that
        select tells the truth: True for bytes, None for none, False once
        the board's output has ended."""
        fd = self.proc.stdout.fileno()
        if not select.select([fd], [], [], timeout)[0]:
            return None
        chunk = os.read(fd, 65536)
        if not chunk:
            return False
        self.partial += chunk.decode()
        *done, self.partial = self.partial.split("\n")
        self.lines += [l + "\n" for l in done]
        return True

    def read_until(self, pattern, timeout=15):
        """Board output lines until one matches pattern; the match or None."""
        deadline = time.monotonic() + timeout
        ended = False
        while True:
            for line in self.lines:
                m = re.search(pattern, line)
                if m:
                    return m
            if ended or time.monotonic() >= deadline:
                return None
            ended = self._read(0.1) is False

    def sanitizer_report(self):
        """The board's lines from the first of a door's sanitizer report (the
        board prints each door's output), or of a door that ended with a
        sanitizer's exit code; empty when there is none."""
        lines = self.lines + [self.partial]
        ended = re.compile(r"node \d+: exit code (%d|%d):" % (ASAN_EXIT, UBSAN_EXIT))
        for i, line in enumerate(lines):
            if any(mark in line for mark in SANITIZER_MARKS) or ended.search(line):
                return "".join(lines[i:i + 80])
        return ""

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
        try:
            code = self.proc.wait(15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
        deadline = time.monotonic() + 5
        while self._read(0.1) is not False and time.monotonic() < deadline:
            pass
        self.proc.stdout.close()
        return code


def screens(title=b"TITLE \xdb\xb0\r\n", picture=b"ONE \xb1\r\n", others=()):
    d = tempfile.mkdtemp(prefix="vistorin-screens-")
    for name, body in (("!VIST10.ASC", title), ("menu.ans", b"MENU\r\n"), ("1.ans", picture)) + tuple(others):
        with open(os.path.join(d, name), "wb") as f:
            f.write(body)
    return d


class TrialBoardTest(unittest.TestCase):
    def setUp(self):
        self.boards = []  # those still to be stopped
        self.made = []
        self.clients = []

    def tearDown(self):
        for c in self.clients:
            c.close()
        for b in self.boards:
            b.stop()
        # Every door of every board ended without a sanitizer's report.
        for b in self.made:
            report = b.sanitizer_report()
            if report:
                self.fail("a door ended on a sanitizer's report:\n" + report)

    def board(self, *options, env=None, **screen_files):
        b = BoardProcess(screens(**screen_files), *options, env=env)
        self.boards.append(b)
        self.made.append(b)
        return b

    def call(self, board, answer_columns=(), line_mode=False):
        c = Client(board.port, answer_columns, line_mode)
        self.clients.append(c)
        return c

    def expect(self, client, want):
        self.assertTrue(client.until(want), "no %r in %r" % (want, bytes(client.data[-300:])))

    def test_character_mode_through_the_whole_dialogue(self):
        board = self.board()
        c = self.call(board, answer_columns=(2, 80))  # a UTF-8 terminal that defers the wrap
        self.expect(c, b"[Y/N] ? ")
        # The door asked before anything else and took the questions off
        # the screen again; the board offered ECHO and SGA and the client
        # took them.
        self.assertTrue(bytes(c.data).startswith(QUESTION + ERASE), bytes(c.data[:40]))
        self.assertIn((WILL, ECHO), c.commands)
        self.assertIn((WILL, SGA), c.commands)
        # Each key alone, Enter as CR NUL; a character-mode switch's
        # IAC DO SGA on the way is not Ctrl-C.
        for key in (b"y", bytes([IAC, DO, SGA]), b"\r\0"):
            c.send(key)
        self.expect(c, b"to continue..")
        self.assertIn(b"TITLE \xe2\x96\x88\xe2\x96\x91", c.data)  # the title's blocks in UTF-8
        self.assertNotIn(b"\f", c.data)                          # an ANSI caller's clear is clear and home
        self.assertIn(CLEAR, c.data)
        c.send(b"x")
        self.expect(c, b"to quit ? ")
        c.send(b"1")
        c.send(b"\r\0")
        self.expect(c, b"ONE \xe2\x96\x92\r\n")
        c.send(b" ")  # any key after the picture
        self.expect(c, b"to quit ? ")
        c.send(b"\r\0")  # the empty answer
        self.expect(c, b"Thanks for using Vistorin")
        self.expect(c, b"exit code 0")
        self.assertTrue(c.to_end())
        self.assertIsNotNone(board.read_until(r"node 1: exit code 0: normal end"))

    def test_line_mode_through_the_whole_dialogue(self):
        board = self.board()
        c = self.call(board)  # never answers the cursor-position request
        self.expect(c, b"[Y/N] ? ")
        # No answer: code page 437, the question still erased.
        self.assertTrue(bytes(c.data).startswith(QUESTION + ERASE), bytes(c.data[:40]))
        # The user switches the client to line mode: it asks the board to
        # stop echoing and offers LINEMODE, all of which reaches the door.
        c.send(bytes([IAC, DONT, SGA, IAC, WILL, LINEMODE, IAC, DONT, ECHO]))
        # Whole lines, each ended with CR LF: one Enter is one key.
        c.send(b"y\r\n")
        self.expect(c, b"to continue..")
        self.assertIn(CLEAR + b"TITLE \xdb\xb0", c.data)  # the bytes as they are
        c.send(b"\r\n")  # "press a key" in line mode is Enter
        self.expect(c, b"to quit ? ")
        c.send(b"1\r\n")
        self.expect(c, b"ONE \xb1\r\n")
        c.send(b"\r\n")  # any key after the picture
        self.expect(c, b"to quit ? ")
        # The LF of the last Enter was not taken as a key: the door waits for
        # an answer instead of having shown a picture for "\n".
        self.assertEqual(b"", bytes(c.data).split(b"to quit ? ")[-1])
        c.send(b"\r\n")
        self.expect(c, b"Thanks for using Vistorin")
        self.assertTrue(c.to_end())
        self.assertIsNotNone(board.read_until(r"node 1: exit code 0: normal end"))

    def test_a_pc_terminal_that_answers_gets_code_page_437(self):
        board = self.board()
        c = self.call(board, answer_columns=(3, 1))  # two glyphs for two bytes, and the wrap at once
        self.expect(c, b"[Y/N] ? ")
        c.send(b"n\r")
        self.expect(c, b"exit code 75")
        self.assertTrue(bytes(c.data).startswith(QUESTION + ERASE_WRAPPED))
        self.assertIn(CLEAR, c.data)
        self.assertIsNotNone(board.read_until(r"node 1: exit code 75: the caller answered N"))

    def test_a_late_answer_in_line_mode_is_no_key(self):
        # A client kept in line mode: its terminal answers the request at
        # once, but the answer waits in the client's line in front of what
        # the caller types, and leaves only with the caller's Enter.
        board = self.board(env={"QZ_DEBUG": "ON"})
        c = self.call(board, line_mode=True)
        self.expect(c, b"[Y/N] ? ")
        self.assertTrue(bytes(c.data).startswith(QUESTION + ERASE), bytes(c.data[:40]))
        c.send(b"\x1b[24;2R\x1b[24;80Rn\r\n")
        self.expect(c, b"exit code 75")
        self.assertIsNotNone(board.read_until(r"node 1: exit code 75: the caller answered N"))
        with open(os.path.join(board.nodes, "node1", "QZ_Debug.Log"), "rb") as f:
            log = f.read().decode("cp437")
        self.assertIn("CALLER_CHARSET=auto on COM1: no answer within 1500 ms: cp437\r\n", log)
        self.assertIn("CALLER_WRAP=auto on COM1: no answer within 1500 ms: bbs\r\n", log)
        self.assertIn("CALLER_CHARSET=auto on COM1: a late answer, column 2: utf-8 from now on\r\n", log)
        self.assertIn("CALLER_WRAP=auto on COM1: a late answer, column 80: xterm from now on\r\n", log)

    def test_utf8_caller_gets_a_real_picture_as_utf8(self):
        with open(os.path.join(DATA, "charset", "ELM.ANS"), "rb") as f:
            picture = f.read()
        # The bytes as they are but for the character set: a terminal that
        # wraps at once (the picture with the wrap step: tests/e2e/CallerWrap_test.cpp).
        board = self.board("--charset", "utf-8", "--wrap", "bbs", picture=picture)
        c = self.call(board)
        self.expect(c, b"[Y/N] ? ")
        c.send(b"y\r")
        self.expect(c, b"to continue..")
        c.send(b"x")
        self.expect(c, b"to quit ? ")
        before = len(c.data)
        c.send(b"1\r")
        self.expect(c, b"\x1b[22H\r\n")  # the picture's last bytes
        shown = bytes(c.data[before:])
        text = shown.decode("utf-8")  # strict: every byte is valid UTF-8
        as_pc = text.encode("cp437")
        # The picture's own bytes came whole, but for its ESC[2J: the door
        # sends its own clear for it, which leaves as clear and home.
        cut = picture.index(b"\x1b[2J")
        before, after = picture[:cut], picture[cut + 4:]
        self.assertTrue(before in as_pc and after in as_pc, "the picture did not come whole")
        between = as_pc[as_pc.index(before) + len(before):as_pc.index(after)]
        self.assertIn(CLEAR, between)
        self.assertNotIn(b"\xdb", shown)
        c.send(b" ")
        self.expect(c, b"to quit ? ")
        c.send(b"\r")
        self.expect(c, b"exit code 0")
        self.assertIsNotNone(board.read_until(r"node 1: exit code 0"))

    def test_nodes_count_up_calls_are_bounded_and_ctrl_c_stops_the_board(self):
        # The screens' directory as make demo leaves demo/: a node gets the
        # screen files (whatever their case) and not the other run's files.
        leftovers = (("PROG_ERR.LOG", b"Date : 12-22-26 At 06:53:03\r\n"), ("QZ_Debug.Log", b"old\r\n"),
                     ("demo.cfg", b"1\r\n.\r\nDOOR.SYS\r\n"), ("DOOR.SYS", b"COM0:\r\n"), ("2.ANS", b"TWO\r\n"))
        board = self.board("--max-calls", "1", others=leftovers)
        first = self.call(board)
        self.expect(first, b"[Y/N] ? ")
        second = self.call(board)
        self.expect(second, b"busy")
        self.assertTrue(second.to_end())
        first.send(b"\r")
        self.expect(first, b"to continue..")
        first.send(b"\x03")  # Ctrl-C: the door's quick exit
        self.expect(first, b"exit code 0")
        self.assertIsNotNone(board.read_until(r"node 1: exit code 0"))
        third = self.call(board)
        self.expect(third, b"[Y/N] ? ")
        self.assertIsNotNone(board.read_until(r"node 2: call from"))
        with open(os.path.join(board.nodes, "node2", "DOOR.SYS"), "rb") as f:
            lines = f.read().split(b"\r\n")
        self.assertEqual([b"COM1:", b"2", b"GR"], [lines[0], lines[3], lines[19]])
        # Node 2 starts from the screens; its door has written nothing yet
        # but its output file.
        self.assertEqual(["!VIST10.ASC", "1.ans", "2.ANS", "DOOR.SYS", "door.cfg", "door.log", "menu.ans"],
                         sorted(os.listdir(os.path.join(board.nodes, "node2"))))
        self.assertEqual(0, board.stop())  # SIGINT, as Ctrl-C on its terminal
        self.assertIsNotNone(board.read_until(r"node 2: exit code 1: carrier lost"))
        self.assertIsNotNone(board.read_until(r"trial board stopped"))
        self.boards.remove(board)


class NegotiationTest(unittest.TestCase):
    """The board's answers to a client's option requests before the door runs."""

    def test_answers_requests_once_and_never_an_answer(self):
        sys.path.insert(0, os.path.dirname(BOARD))
        import trialboard
        TTYPE, NAWS = 24, 31
        n = trialboard.Negotiation()
        cases = [
            ("its offers taken", [IAC, DO, ECHO, IAC, DO, SGA], b""),
            ("an option it does not do", [IAC, DO, TTYPE], bytes([IAC, WONT, TTYPE])),
            ("a client's offer refused", [IAC, WILL, NAWS], bytes([IAC, DONT, NAWS])),
            ("the client's SGA accepted", [IAC, WILL, SGA], bytes([IAC, DO, SGA])),
            ("and not again", [IAC, WILL, SGA], b""),
            ("echo turned off", [IAC, DONT, ECHO], bytes([IAC, WONT, ECHO])),
            ("and not again", [IAC, DONT, ECHO], b""),
            ("a refusal of what is off", [IAC, WONT, NAWS], b""),
            ("keys, a subnegotiation, IAC IAC", list(b"abc") + [IAC, SB, TTYPE, 0] + list(b"VT100")
             + [IAC, IAC, IAC, SE, IAC, IAC, 3], b""),
            ("a request cut in two", [IAC, DO], b""),
            ("its second half", [NAWS], bytes([IAC, WONT, NAWS])),
        ]
        for name, data, want in cases:
            with self.subTest(name):
                self.assertEqual(want, n.feed(bytes(data)))
        self.assertTrue(n.done())


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "--door":
        DOOR = os.path.abspath(args[1])
        args = args[2:]
    else:
        DOOR = os.path.join(ROOT, "build", "vistorin")
    unittest.main(argv=[sys.argv[0]] + args)
