// Every signal a board (or a timer, or a sysop's kill) may send that would
// end the process: the door ends the way SIGTERM ends it, the sysop's
// terminal given back and a whole entry in PROG_ERR.LOG, or, for SIGINT and
// SIGQUIT, the same and then death by the signal itself. The sysop's
// terminal is a pty named by LOCAL_TTY, painted in raw mode while the door
// runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "e2e/DoorBoard.h"
#include "e2e/DoorProcess.h"

namespace {

using Steady = std::chrono::steady_clock;

/// Whether the process has ended, without reaping it.
bool Ended(int Pid) {
  siginfo_t Info{};
  return waitid(P_PID, static_cast<id_t>(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == Pid;
}

TEST(SignalsTest, EachSignalThatWouldEndTheDoorEndsItWhole) {
  const struct {
    const char* Name;
    int Sig;
    int Status;          // what the board sees: an exit code, or 128 + the signal it died by
    const char* Reason;  // the entry's last line
  } Cases[] = {
      {"SIGTERM", SIGTERM, 1, "Carrier Lost"},
      {"SIGHUP", SIGHUP, 1, "Carrier Lost"},
      {"SIGUSR1", SIGUSR1, 1, "Carrier Lost"},
      {"SIGUSR2", SIGUSR2, 1, "Carrier Lost"},
      {"SIGALRM", SIGALRM, 1, "Carrier Lost"},
      {"SIGVTALRM", SIGVTALRM, 1, "Carrier Lost"},
      {"SIGPROF", SIGPROF, 1, "Carrier Lost"},
      {"SIGIO", SIGIO, 1, "Carrier Lost"},
      {"SIGPWR", SIGPWR, 1, "Carrier Lost"},
      {"SIGXCPU", SIGXCPU, 1, "Carrier Lost"},
      {"SIGRTMIN", SIGRTMIN, 1, "Carrier Lost"},
      {"SIGRTMAX", SIGRTMAX, 1, "Carrier Lost"},
      {"SIGINT", SIGINT, 128 + SIGINT, "130"},
      {"SIGQUIT", SIGQUIT, 128 + SIGQUIT, "131"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    e2e::DoorBoard Board;
    int Master = -1, Slave = -1;
    ASSERT_EQ(openpty(&Master, &Slave, nullptr, nullptr, nullptr), 0);
    fcntl(Master, F_SETFD, FD_CLOEXEC);
    fcntl(Slave, F_SETFD, FD_CLOEXEC);
    fcntl(Master, F_SETFL, O_NONBLOCK);
    struct termios Before {};
    ASSERT_EQ(tcgetattr(Slave, &Before), 0);
    e2e::DoorOptions O = Board.Options();
    O.Env["LOCAL_TTY"] = ttyname(Slave);
    O.Env["TERM"] = "xterm";
    // SIGQUIT's default action dumps core: none here.
    O.Args.insert(O.Args.begin(), {"--core=0", O.Program});
    O.Program = "/usr/bin/prlimit";
    std::string Screen;
    auto Drain = [&] {
      char Buf[4096];
      for (ssize_t N; (N = read(Master, Buf, sizeof Buf)) > 0;) Screen.append(Buf, static_cast<std::size_t>(N));
    };
    e2e::DoorProcess Door(O);
    for (auto Until = Steady::now() + std::chrono::seconds(20);
         Door.Received.find("[Y/N] ? ") == std::string::npos && Steady::now() < Until;) {
      Drain();
      Door.ReadUntil("[Y/N] ? ", 20);
    }
    ASSERT_NE(Door.Received.find("[Y/N] ? "), std::string::npos) << e2e::Visible(Door.Received);
    // The door paints the sysop's terminal in raw mode meanwhile.
    struct termios During {};
    tcgetattr(Slave, &During);
    EXPECT_NE(During.c_lflag, Before.c_lflag) << "the terminal was never made raw";
    Door.Signal(C.Sig);
    // The sysop's terminal is read all along: the door's last paint and
    // the restoring codes never wait for room.
    for (auto Until = Steady::now() + std::chrono::seconds(20); !Ended(Door.Pid()) && Steady::now() < Until;) {
      Drain();
      usleep(5000);
    }
    const int Status = Door.Wait(1000);
    Drain();
    EXPECT_EQ(Status, C.Status) << Door.LocalOut;
    const auto Lines = e2e::LogLines(Board.Read("PROG_ERR.LOG"));
    EXPECT_EQ(Lines.size(), 4u) << Board.Read("PROG_ERR.LOG");
    EXPECT_TRUE(e2e::IsTerminationEntry(Lines, 0, e2e::NodeLine, C.Reason));
    // The terminal back as it was: its modes, and the screen left (off the
    // alternate screen, or on a line of its own below the last screen where
    // the terminal has none; the pty turns the line end into CR LF).
    struct termios After {};
    tcgetattr(Slave, &After);
    EXPECT_EQ(After.c_lflag, Before.c_lflag);
    EXPECT_EQ(After.c_iflag, Before.c_iflag);
    EXPECT_EQ(After.c_oflag, Before.c_oflag);
    EXPECT_TRUE(Screen.find("\x1b[?1049l") != std::string::npos || Screen.ends_with("\x1b[0m\x1b[r\x1b[25;1H\r\r\n"))
        << e2e::Visible(Screen.substr(Screen.size() > 300 ? Screen.size() - 300 : 0));
    close(Slave);
    close(Master);
  }
}

}  // namespace
