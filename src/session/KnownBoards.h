// Boards the door knows by name, and the rules that hold for each: one row
// per board, keyed on what the board writes about itself on DOOR32.SYS
// line 4 (its name and version). Each rule is what that board's own drop-
// file code does, and the row says where that is seen. The DOOR32.SYS
// conversion, the choice of the caller's line and `vistorin --check` all
// read this table; a board not in it gets the drop file's rules as written.
#pragma once

#include <span>
#include <string_view>

namespace torvex {

struct KnownBoard {
  /// The board's name, as reports give it ("Synchronet").
  std::string_view Name;
  /// DOOR32.SYS line 4 starts with this (spaces and tabs around the line
  /// set aside, letters in any case) ...
  std::string_view Starts;
  /// ... and, right after it, a digit, when this is set: "WWIV 5.9.0" is
  /// WWIV's own line, "WWIV fans' board" a sysop's board name on another
  /// board.
  bool DigitNext = false;
  /// ... and holds this somewhere after it (empty: no such condition).
  std::string_view Holds;
  /// Comm type 2's socket carries the caller's bytes as they are: the board
  /// does the telnet itself, so the door escapes nothing (as FOSSIL_COM1=fd:N).
  bool RawSocket = false;
  /// Line 9 holds the seconds left, not the minutes.
  bool MinutesInSeconds = false;
  /// The rules in words, for --check.
  std::string_view Rules;
  /// The fact each rule rests on, and where it is seen.
  std::string_view Fact;
};

/// Every row, in the order they are tried.
std::span<const KnownBoard> KnownBoards();

/// The row for a DOOR32.SYS line 4, or null when it names no board the
/// door knows.
const KnownBoard* FindKnownBoard(std::string_view Line4);

}  // namespace torvex
