#!/usr/bin/env python3
"""A trial telnet board: call the door as a caller would, from any terminal.

    make board                  # then, from another terminal:
    telnet 127.0.0.1 2323

For each call it negotiates like a telnet board (WILL ECHO and WILL
SUPPRESS-GO-AHEAD put the client into character mode; the client's own
requests are answered, so none of it reaches the door as keys), writes a
fresh DOOR.SYS for the call in a node directory of its own (a remote caller
on COM1, node numbers counting up), starts the door with the socket as
FOSSIL_COM1=telnet:N, CALLER_CHARSET=auto and CALLER_WRAP=auto, and reports each call's exit
code and its meaning here. It is a test harness, not a BBS: it listens on
the loopback address unless told otherwise, takes a bounded number of calls
at once, and Ctrl-C stops it (calls still running end as carrier lost).

Python 3 standard library only.
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA = 1, 3

def door_sys(node, minutes):
    """A DOOR.SYS for a remote caller on COM1 (line 20 GR: ANSI)."""
    lines = [
        "COM1:", "38400", "8", str(node), "38400", "Y", "Y", "Y", "Y",
        "TRIAL CALLER", "Loopback, Localhost", "555 555-0100", "555 555-0101",
        "", "100", "1", time.strftime("%m-%d-%y"), str(minutes * 60), str(minutes),
        "GR", "24", "Y", "", "", "", "12-31-99", "1", "Y", "0", "0",
    ]
    return "".join(l + "\r\n" for l in lines).encode("ascii")


def is_screen_file(name):
    """The title (!VIST10.ASC), the menu and the pictures (*.ans): the door
    finds them whatever their case."""
    lower = name.lower()
    return lower == "!vist10.asc" or lower.endswith(".ans")


class Negotiation:
    """The board's side of telnet option negotiation before the door starts.

    The board offers ECHO and SUPPRESS-GO-AHEAD and accepts the client's
    SUPPRESS-GO-AHEAD; every other option is refused. A request that only
    confirms the state an option is in gets no answer, so the two sides
    never loop.
    """

    def __init__(self):
        self.ours = {ECHO: True, SGA: True}   # options the board performs
        self.theirs = {SGA: False}            # options the client performs
        self.answered = set()                 # our offers the client has answered
        self.state = "data"
        self.command = 0

    def offer(self):
        return bytes([IAC, WILL, ECHO, IAC, WILL, SGA])

    def done(self):
        return {ECHO, SGA} <= self.answered

    def feed(self, data):
        """Bytes from the client; returns what the board answers."""
        out = bytearray()
        for b in data:
            if self.state == "data":
                if b == IAC:
                    self.state = "iac"
                # Keys typed before the door runs are not the door's.
            elif self.state == "iac":
                if b in (WILL, WONT, DO, DONT):
                    self.command, self.state = b, "option"
                elif b == SB:
                    self.state = "sb"
                else:
                    self.state = "data"  # IAC IAC, NOP, AYT...: nothing to do before the door
            elif self.state == "option":
                out += self.answer(self.command, b)
                self.state = "data"
            elif self.state == "sb":
                if b == IAC:
                    self.state = "sb-iac"
            elif self.state == "sb-iac":
                self.state = "sb" if b == IAC else "data"
        return bytes(out)

    def answer(self, command, option):
        if command in (DO, DONT):
            want = command == DO
            if option in self.ours:
                self.answered.add(option)
            have = self.ours.get(option, False)
            if want == have:
                return b""
            if want:  # asked for an option the board does not do
                return bytes([IAC, WONT, option])
            self.ours[option] = False
            return bytes([IAC, WONT, option])
        want = command == WILL
        have = self.theirs.get(option, False)
        if want == have:
            return b""
        if want and option in self.theirs:
            self.theirs[option] = True
            return bytes([IAC, DO, option])
        if want:
            return bytes([IAC, DONT, option])
        self.theirs[option] = False
        return bytes([IAC, DONT, option])


class Board:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.calls = {}        # node -> Popen of the door, while it runs
        self.threads = []
        self.taken = 0         # nodes in use: from the call's accept until its door has ended
        self.next_node = args.first_node
        self.stopping = False

    def meaning(self, code):
        """What the door's exit code means, in the door's own words."""
        if code < 0:
            return "ended by signal %d" % -code
        try:
            out = subprocess.run([self.args.door, "--exit-code", str(code)], capture_output=True, text=True,
                                 timeout=10).stdout.strip()
        except (OSError, subprocess.SubprocessError):
            out = ""
        return out or "exit code %d" % code

    def say(self, text):
        with self.lock:
            print(text, flush=True)

    def negotiate(self, conn):
        n = Negotiation()
        conn.sendall(n.offer())
        # Until the client has answered both offers, then until it has been
        # quiet a moment (clients send their own requests after the answers);
        # never longer than a few seconds.
        deadline = time.monotonic() + self.args.negotiate_seconds
        quiet_after = None
        while time.monotonic() < deadline:
            if n.done() and quiet_after is None:
                quiet_after = time.monotonic() + 0.2
            limit = deadline if quiet_after is None else min(deadline, quiet_after)
            conn.settimeout(max(0.0, limit - time.monotonic()))
            try:
                data = conn.recv(4096)
            except socket.timeout:
                if quiet_after is not None:
                    break
                continue
            if not data:
                return False
            reply = n.feed(data)
            if reply:
                conn.sendall(reply)
            if quiet_after is not None:
                quiet_after = time.monotonic() + 0.2
        conn.settimeout(None)
        return True

    def prepare_node(self, node):
        home = os.path.join(self.args.nodes, "node%d" % node)
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        # The door reads its screens from its current directory and writes
        # PROG_ERR.LOG there: each node gets its own copy of the screen
        # files, and only of them. A log, a configuration or a drop file
        # left in the screens' directory (make demo runs the door in demo/)
        # belongs to another node's run.
        for name in os.listdir(self.args.screens):
            source = os.path.join(self.args.screens, name)
            if is_screen_file(name) and os.path.isfile(source):
                shutil.copyfile(source, os.path.join(home, name))
        with open(os.path.join(home, "DOOR.SYS"), "wb") as f:
            f.write(door_sys(node, self.args.minutes))
        with open(os.path.join(home, "door.cfg"), "wb") as f:
            f.write(("%d\r\n%s\r\nDOOR.SYS\r\n" % (node, home)).encode())
        return home

    def call(self, conn, peer, node):
        held = [True]

        def free_node():
            # Before the caller hears that the door ended, so a call made
            # right after it finds the node free.
            with self.lock:
                if held[0]:
                    held[0] = False
                    self.taken -= 1

        try:
            self.say("node %d: call from %s:%d" % (node, peer[0], peer[1]))
            if not self.negotiate(conn):
                self.say("node %d: the caller hung up during negotiation" % node)
                return
            home = self.prepare_node(node)
            env = {k: v for k, v in os.environ.items() if not k.startswith("FOSSIL_COM") and k != "LOCAL_TTY"}
            env["FOSSIL_COM1"] = "telnet:%d" % conn.fileno()
            env["CALLER_CHARSET"] = self.args.charset
            env["CALLER_WRAP"] = self.args.wrap
            with open(os.path.join(home, "door.log"), "wb") as log:
                with self.lock:
                    if self.stopping:
                        return
                    door = subprocess.Popen([self.args.door, "door.cfg"], cwd=home, env=env, stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=subprocess.STDOUT, pass_fds=(conn.fileno(),),
                                            start_new_session=True)
                    self.calls[node] = door
                code = door.wait()
            with self.lock:
                del self.calls[node]
            free_node()
            why = self.meaning(code)
            self.say("node %d: exit code %d: %s" % (node, code, why))
            with open(os.path.join(home, "door.log"), "rb") as log:
                for line in log.read().decode("utf-8", "replace").splitlines():
                    self.say("node %d:   %s" % (node, line))
            try:
                conn.sendall(("\r\n\r\nBack at the trial board: the door ended with exit code %d: %s.\r\n"
                              % (code, why)).encode())
            except OSError:
                pass  # the door hung up on the caller
        except OSError as e:
            self.say("node %d: %s" % (node, e))
        finally:
            free_node()
            conn.close()

    def busy(self, conn):
        try:
            conn.sendall(b"\r\nAll %d nodes are busy; call again later.\r\n" % self.args.max_calls)
        except OSError:
            pass
        conn.close()

    def serve(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((self.args.bind, self.args.port))
        listener.listen(8)
        host, port = listener.getsockname()
        self.say("trial board on %s port %d: call it with  telnet %s %d   (Ctrl-C stops the board)"
                 % (host, port, host, port))
        self.say("door %s, screens from %s, nodes in %s, CALLER_CHARSET=%s, CALLER_WRAP=%s"
                 % (self.args.door, self.args.screens, self.args.nodes, self.args.charset, self.args.wrap))
        try:
            while True:
                conn, peer = listener.accept()
                with self.lock:
                    if self.taken >= self.args.max_calls:
                        conn_busy = True
                    else:
                        conn_busy = False
                        self.taken += 1
                        node = self.next_node
                        self.next_node += 1
                if conn_busy:
                    self.say("a call from %s:%d: all %d nodes busy" % (peer[0], peer[1], self.args.max_calls))
                    self.busy(conn)
                    continue
                t = threading.Thread(target=self.call, args=(conn, peer, node), daemon=True)
                with self.lock:
                    self.threads = [x for x in self.threads if x.is_alive()] + [t]
                t.start()
        except KeyboardInterrupt:
            pass
        finally:
            listener.close()
            self.stop()

    def stop(self):
        with self.lock:
            self.stopping = True
            doors = list(self.calls.items())
        if doors:
            self.say("stopping: %d call(s) still running end as carrier lost" % len(doors))
        for node, door in doors:
            try:
                door.terminate()  # SIGTERM: the door ends as carrier lost (1)
            except OSError:
                pass
        deadline = time.monotonic() + 10
        for t in list(self.threads):
            t.join(max(0.0, deadline - time.monotonic()))
        with self.lock:
            left = list(self.calls.items())
        for node, door in left:
            door.kill()
            self.say("node %d: the door did not end; killed" % node)
        self.say("trial board stopped")


def stop_as_ctrl_c(signum, frame):
    """SIGTERM stops the board as Ctrl-C does."""
    raise KeyboardInterrupt


def main():
    p = argparse.ArgumentParser(description="A trial telnet board that runs the door for each call.")
    p.add_argument("--port", type=int, default=2323, help="TCP port to listen on (default 2323; 0 picks a free one)")
    p.add_argument("--bind", default="127.0.0.1", help="address to listen on (default 127.0.0.1, loopback only)")
    p.add_argument("--max-calls", type=int, default=4, help="calls at once; more are told the nodes are busy (default 4)")
    p.add_argument("--door", default=os.path.join(ROOT, "build", "vistorin"), help="the door program (default build/vistorin)")
    p.add_argument("--screens", default=os.path.join(ROOT, "demo"), help="directory of the screen files (default demo/)")
    p.add_argument("--nodes", default=os.path.join(ROOT, "build", "board"),
                   help="where the node directories go (default build/board)")
    p.add_argument("--first-node", type=int, default=1, help="number of the first call's node (default 1)")
    p.add_argument("--minutes", type=int, default=30, help="minutes each caller has (default 30)")
    p.add_argument("--charset", default="auto", choices=["auto", "cp437", "utf-8"],
                   help="CALLER_CHARSET for the door (default auto: the terminal is asked)")
    p.add_argument("--wrap", default="auto", choices=["auto", "bbs", "xterm"],
                   help="CALLER_WRAP for the door (default auto: the terminal is asked)")
    p.add_argument("--negotiate-seconds", type=float, default=2.0, help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.max_calls < 1:
        p.error("--max-calls must be at least 1")
    if not os.access(args.door, os.X_OK):
        p.error("no door program at %s (run make first)" % args.door)
    args.door = os.path.abspath(args.door)
    args.screens = os.path.abspath(args.screens)
    args.nodes = os.path.abspath(args.nodes)
    os.makedirs(args.nodes, exist_ok=True)
    signal.signal(signal.SIGTERM, stop_as_ctrl_c)
    try:
        Board(args).serve()
    except OSError as e:
        print("trialboard: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
