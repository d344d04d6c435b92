#include "session/KnownBoards.h"

#include <array>

#include "kit/TextHelpers.h"

namespace torvex {

namespace {

constexpr std::array<KnownBoard, 2> Rows{{
    {
        .Name = "Synchronet",
        .Starts = "Synchronet BBS for ",
        .DigitNext = false,
        .Holds = "Version ",
        .RawSocket = true,
        .MinutesInSeconds = false,
        .Rules = "comm type 2's socket carries raw bytes (as fd:N): the door escapes no 0xFF and reads no telnet",
        .Fact = "Synchronet writes DOOR32.SYS line 4 as \"Synchronet BBS for \" and its platform, \"  Version \" and "
                "its version and revision, and on line 2 of a socket door the node's pass-through socket "
                "(client_socket_dup), whose bytes the board runs through its own telnet layer both ways "
                "(SynchronetBBS/sbbs src/sbbs3/xtrn_sec.cpp and main.cpp, passthru_thread)",
    },
    {
        .Name = "WWIV",
        .Starts = "WWIV ",
        .DigitNext = true,
        .Holds = "",
        .RawSocket = false,
        .MinutesInSeconds = true,
        .Rules = "line 9 holds seconds: the minutes left are its sixtieth",
        .Fact = "WWIV writes DOOR32.SYS line 4 as \"WWIV \" and its release number and line 9 as 60 times the minutes "
                "left; on Linux line 1 is comm type 0 with the caller's telnet socket on line 2 (wwivbbs/wwiv "
                "bbs/dropfile.cpp, CreateDoor32SysDropFile)",
    },
}};

}  // namespace

std::span<const KnownBoard> KnownBoards() { return Rows; }

const KnownBoard* FindKnownBoard(std::string_view Line4) {
  const std::string Trimmed = TrimBlanks(Line4);
  const std::string_view Line = Trimmed;
  for (const KnownBoard& B : Rows) {
    if (Line.size() < B.Starts.size() || !EqualNoCase(Line.substr(0, B.Starts.size()), B.Starts)) continue;
    const std::string_view Rest = Line.substr(B.Starts.size());
    if (B.DigitNext && (Rest.empty() || Rest.front() < '0' || Rest.front() > '9')) continue;
    if (!B.Holds.empty() && UpperCase(Rest).find(UpperCase(B.Holds)) == std::string::npos) continue;
    return &B;
  }
  return nullptr;
}

}  // namespace torvex
