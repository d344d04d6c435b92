// A small board for running the built door end to end: a door.cfg, a
// GAP-style DOOR.SYS for a caller on COM1, tiny screen files (so that the
// bytes a caller must receive can be written out in full), and the exact
// colour and screen codes the door sends.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/DoorProcess.h"

namespace e2e {

/// Bytes made readable in a failure message.
inline std::string Visible(const std::string& S) {
  std::string Out;
  for (unsigned char C : S) {
    if (C == 27) Out += "\\e";
    else if (C == '\r') Out += "\\r";
    else if (C == '\n') Out += "\\n\n";
    else if (C < 32 || C > 126) { char B[8]; std::snprintf(B, sizeof B, "\\x%02X", C); Out += B; }
    else Out += static_cast<char>(C);
  }
  return Out;
}

#define EXPECT_BYTES(Want, Got) EXPECT_EQ(::e2e::Visible(Want), ::e2e::Visible(Got))

/// The door's colour codes: PC colour on black, steady.
inline const std::string White = "\x1b[0;1;37;40m";       // 15
inline const std::string Yellow = "\x1b[0;1;33;40m";      // 14
inline const std::string LightRed = "\x1b[0;1;31;40m";    // 12
inline const std::string LightGreen = "\x1b[0;1;32;40m";  // 10
inline const std::string Clear = "\x1b[2J\x1b[H";  // the kit's clear for an ANSI caller

/// A line the kit writes to the local screen only still sends the caller its
/// three colour codes in ANSI mode (before, again, and the one restored).
inline std::string LocalLines(int Count, const std::string& Color) {
  std::string S;
  for (int I = 0; I < Count * 3; ++I) S += Color;
  return S;
}

/// What the caller gets from the door's start-up to the ANSI question: the
/// start-up lines are local, their colour codes are not; then light red.
inline std::string Opening() {
  return LocalLines(1, White) + LightRed + Clear + "\x1b[1;1H" + "[Must have ANSI color for this game] \r\n" +
         "Do you have ANSI.SYS installed [Y/N] ? ";
}

/// The title screen (the fixture "TITLE") and its key prompt, after the
/// answer to the ANSI question was echoed in white.
inline std::string TitleScreen() {
  return Clear + "TITLE\r\n" + "\x1b[22;1H" + Yellow + "Press [" + White + "ANY KEY" + Yellow + "] to continue..";
}

inline std::string PicturePrompt() {
  return Yellow + " Enter number of picture you'd like to view, [" + White + "ENTER" + Yellow + "] to quit ? ";
}

/// The menu (the fixture "MENU") shown while the current colour is yellow.
inline std::string MenuAfterYellow() { return Clear + White + "MENU\r\n" + PicturePrompt(); }
/// The menu right after a screen file left the colour white.
inline std::string MenuAfterWhite() { return Clear + "MENU\r\n" + PicturePrompt(); }

/// The farewell of an ending with code 0; no line end after "..".
inline std::string FarewellZero(const std::string& BoardName = "BBS") {
  return LightGreen + " \r\n" + "  \r\n" + "                   - Thanks for using Vistorin -\r\n" + " \r\n" + Yellow +
         "Now Returning to " + White + BoardName + Yellow + "..";
}

/// Everything the caller gets up to the picture prompt after answering "y"
/// and a key (ToPicturePrompt).
inline std::string ToPicturePromptBytes() { return Opening() + "y\r\n" + TitleScreen() + MenuAfterYellow(); }

/// Runs the door up to the picture prompt, answering the two questions.
inline void ToPicturePrompt(DoorProcess& Door) {
  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
  Door.Type("y\r");
  ASSERT_TRUE(Door.ReadUntil("to continue..")) << Visible(Door.Received);
  Door.Type("x");
  ASSERT_TRUE(Door.ReadUntil("to quit ? ")) << Visible(Door.Received);
}

/// A GAP-style DOOR.SYS: line 1 the port, 10 the caller, 19 minutes left, 20 GR.
inline std::string DoorSys(const std::string& Port = "COM1:", int Minutes = 60) {
  const std::vector<std::string> L = {Port,  "2400", "8",      "3", "2400",  "Y", "Y", "Y",
                                      "Y",   "JOHN DOE", "Springfield", "555", "555", "Y",
                                      "100", "1",    "12-22-26", "3600",   std::to_string(Minutes), "GR",
                                      "24",  "Y"};
  std::string S;
  for (const auto& Line : L) S += Line + "\r\n";
  return S;
}

/// The node the boards below run as; its log entries read "Node : 3".
inline const char NodeLine[] = "3";

class DoorBoard {
 public:
  /// A board in Sub (a directory below the temporary one, so that its
  /// parent is known too) with the configuration, DOOR.SYS and the screens.
  explicit DoorBoard(const std::string& SubDir = "board") : Sub(SubDir) {
    Write("door.cfg", std::string(NodeLine) + "\r\n" + Dir().string() + "\r\nDOOR.SYS\r\n");
    Write("DOOR.SYS", DoorSys());
    Write("!VIST10.ASC", "TITLE\r\n");
    Write("menu.ans", "MENU\r\n");
    Write("1.ans", "ONE\r\n");
  }

  std::filesystem::path Dir() const { return Root.Path() / Sub; }
  void Write(const std::string& Name, const std::string& Bytes) const { Root.Write(Sub + "/" + Name, Bytes); }
  std::string Read(const std::string& Name) const { return Root.Read(Sub + "/" + Name); }
  bool Has(const std::string& Name) const { return Root.Has(Sub + "/" + Name); }
  void Remove(const std::string& Name) const { std::filesystem::remove(Dir() / Name); }

  /// The names in the board directory, so that a test can tell that the
  /// door left nothing behind but what it should.
  std::set<std::string> Files() const {
    std::set<std::string> Names;
    for (const auto& E : std::filesystem::directory_iterator(Dir())) Names.insert(E.path().filename().string());
    return Names;
  }

  DoorOptions Options(std::vector<std::string> Args = {"door.cfg"}) const {
    DoorOptions O;
    O.Program = BuildPath("vistorin");
    O.Args = std::move(Args);
    O.Cwd = Dir();
    O.Env = {{"FOSSIL_COM1", "fd:3"}};
    return O;
  }

  Board Root;

 private:
  std::string Sub;
};

/// The lines of PROG_ERR.LOG (CR LF ended; a last line without one fails the match).
inline std::vector<std::string> LogLines(const std::string& Log) {
  std::vector<std::string> Lines;
  std::size_t At = 0;
  while (At < Log.size()) {
    std::size_t End = Log.find("\r\n", At);
    if (End == std::string::npos) { Lines.push_back(Log.substr(At) + "<no line end>"); break; }
    Lines.push_back(Log.substr(At, End - At));
    At = End + 2;
  }
  return Lines;
}

inline bool IsDateLine(const std::string& Line) {
  static const std::regex Pattern(R"(Date : \d\d-\d\d-\d\d At \d\d:\d\d:\d\d)");
  return std::regex_match(Line, Pattern);
}

/// A normal-termination entry of four lines starting at Lines[From].
inline ::testing::AssertionResult IsTerminationEntry(const std::vector<std::string>& Lines, std::size_t From,
                                                     const std::string& Node, const std::string& Reason) {
  if (Lines.size() < From + 4) return ::testing::AssertionFailure() << "only " << Lines.size() << " lines";
  if (!IsDateLine(Lines[From])) return ::testing::AssertionFailure() << "date line: " << Lines[From];
  std::vector<std::string> Rest(Lines.begin() + From + 1, Lines.begin() + From + 4);
  std::vector<std::string> Want = {"Program Termination", "Node : " + Node, Reason};
  if (Rest != Want)
    return ::testing::AssertionFailure() << "entry: " << Rest[0] << " | " << Rest[1] << " | " << Rest[2];
  return ::testing::AssertionSuccess();
}

/// A `vistorin --check` report's line for Item ("drop file"), without
/// "Item: "; "" when there is none.
inline std::string ItemLine(const std::string& Report, const std::string& Item) {
  std::istringstream In(Report);
  std::string Line;
  while (std::getline(In, Line))
    if (Line.rfind(Item + ": ", 0) == 0) return Line.substr(Item.size() + 2);
  return "";
}

}  // namespace e2e
