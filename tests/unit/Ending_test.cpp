// The ending path: every ending runs the exit procedure once, and a
// run-time error's number becomes the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/Fakes.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "run/RunProgram.h"

namespace torvex {
namespace {

class EndingTest : public testing::KitTest {};

// Call sites of known file names and lines (at the end of this file).
CallSite SiteInDropFile();
CallSite SiteInDropFileElsewhere();
CallSite SiteInMultiNode();

// Raises the error at the bottom of the recursion: with Depth 5, six calls are open when
// CheckIo(2) is reached. If CheckIo returned, the sum 5 would be dropped by the caller and the
// program would end with 0, not 2.
int Nested(int Depth) {
  if (Depth == 0) {
    CheckIo(2);
    return 0;
  }
  return Nested(Depth - 1) + 1;
}

TEST_F(EndingTest, RunTimeErrorInANestedCallBecomesTheExitCode) {
  int HookRuns = 0;
  ExitHook = [&] {
    ++HookRuns;
    // The flag and the code must be set before the hook runs, so that a hook can tell a run-time
    // error from a chosen ending.
    EXPECT_TRUE(ExitState.ErrorPending);
    EXPECT_EQ(ExitState.ExitCode, 2);
  };
  EXPECT_EQ(testing::RunAsProgram([] { Nested(5); }), 2);
  EXPECT_EQ(HookRuns, 1);
}

TEST_F(EndingTest, EndProgramRunsTheExitProcedureOnce) {
  int HookRuns = 0;
  ExitHook = [&] { ++HookRuns; EXPECT_FALSE(ExitState.ErrorPending); };
  EXPECT_EQ(testing::RunAsProgram([] { EndProgram(77); }), 77);
  EXPECT_EQ(HookRuns, 1);
  // A normal return is code 0, still through the exit procedure.
  HookRuns = 0;
  EXPECT_EQ(testing::RunAsProgram([] {}), 0);
  EXPECT_EQ(HookRuns, 1);
}

TEST_F(EndingTest, AnEndingInsideTheExitProcedureDoesNotRunItAgain) {
  int HookRuns = 0;
  // The hook asks for code 3 while the ending with code 1 is under way; the first code stands and
  // the hook is not entered again.
  ExitHook = [&] {
    ++HookRuns;
    EndProgram(3);
  };
  // The board is told why the door ended first, as the log entry says.
  EXPECT_EQ(testing::RunAsProgram([] { EndProgram(1); }), 1);
  EXPECT_EQ(HookRuns, 1);
  // Called again by hand, it does nothing.
  KitExitProc();
  EXPECT_EQ(HookRuns, 1);
}

TEST_F(EndingTest, ExitCodesAreTheLowByte) {
  // 264 is 0x108, and its low byte is 8.
  EXPECT_EQ(testing::RunAsProgram([] { EndProgram(256 + 8); }), 8);
}

TEST_F(EndingTest, SameCallSiteSameAddress) {
  std::uint16_t S1 = 0, O1 = 0, S2 = 0, O2 = 0;
  // Both runs go through the one RunError call in this lambda, so their addresses must match.
  auto Site = [](std::uint16_t& S, std::uint16_t& O) {
    try {
      RunError(101);
    } catch (const RunTimeError& E) {
      S = E.Segment;
      O = E.Offset;
    }
  };
  Site(S1, O1);
  Site(S2, O2);
  EXPECT_EQ(S1, S2);
  EXPECT_EQ(O1, O2);
  std::uint16_t S3 = 0, O3 = 0;
  try { RunError(101); } catch (const RunTimeError& E) { S3 = E.Segment; O3 = E.Offset; }
  // Another call site must differ in at least one half of the address; the other half may be
  // equal.
  EXPECT_FALSE(S3 == S1 && O3 == O1);
}

// A call site's address is the same in every build, wherever it was built:
// a sysop's log entry names the place for the developer. Pinned here.
TEST(EndingTextsTest, ACallSitesAddressIsTheSameInEveryBuild) {
  const struct {
    const char* Name;
    CallSite Site;
    std::uint16_t Segment, Offset;
  } Cases[] = {
      {"DropFile.cpp:149", SiteInDropFile(), 0x9715, 0x50C0},
      {"the same in another directory", SiteInDropFileElsewhere(), 0x9715, 0x50C0},
      {"MultiNode.cpp:66", SiteInMultiNode(), 0x79DA, 0xDDF3},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::uint16_t Segment = 0, Offset = 0;
    SiteAddress(C.Site, Segment, Offset);
    EXPECT_EQ(HexWord(Segment), HexWord(C.Segment));
    EXPECT_EQ(HexWord(Offset), HexWord(C.Offset));
  }
}

// A run-time error keeps its call site: the debug log and the sysop's
// notice name the file and line with the address; the board's log entry
// (the exit hook's) is the DOS-style one, the address alone.
TEST_F(EndingTest, ARunTimeErrorNamesItsPlaceToTheSysopAndTheDebugLog) {
  DebugOn = true;
  std::vector<std::string> Notices;
  SysopNotice = [&](const std::string& Line) { Notices.push_back(Line); };
  std::string Pending;
  ExitHook = [&] { Pending = ExitState.ErrorPending ? HexWord(ExitState.ErrorSegment) : "none"; };
  for (auto Site : {SiteInDropFile(), SiteInDropFileElsewhere()}) {
    ResetExitState();
    Notices.clear();
    EXPECT_EQ(testing::RunAsProgram([&] { RunError(2, Site); }), 2);
    const std::string Note = "Run-time error 2 (File not found) at DropFile.cpp:149, address 9715:50C0";
    EXPECT_EQ(Notices, std::vector<std::string>{Note});
    const std::string Log = Dir->Read("QZ_Debug.Log");
    EXPECT_EQ(Log.substr(Log.size() - Note.size() - 2), Note + "\r\n");
    EXPECT_EQ(Pending, "9715");  // still pending for the hook, which writes the board's entry
  }
  // Without the debug log, the notice alone; the log stays as it was.
  ResetExitState();
  Notices.clear();
  DebugOn = false;
  const std::string Before = Dir->Read("QZ_Debug.Log");
  EXPECT_EQ(testing::RunAsProgram([] { RunError(103, SiteInMultiNode()); }), 103);
  EXPECT_EQ(Notices,
            std::vector<std::string>{"Run-time error 103 (File not open) at MultiNode.cpp:66, address 79DA:DDF3"});
  EXPECT_EQ(Dir->Read("QZ_Debug.Log"), Before);
}

TEST(EndingTextsTest, ErrorText) {
  const std::pair<int, const char*> Cases[] = {
      {2, "DOS ERROR      :File not found"},
      {103, "I/O ERROR      :File not open"},
      {152, "CRITICAL ERROR :Drive not ready"},
      {203, "FATAL ERROR    :Heap overflow (Not enough memory to run)"},
      {300, "UNKNOWN ERROR  :300"},
      {0, "UNKNOWN ERROR  :0"},
      {-1, "UNKNOWN ERROR  :-1"},
      {99, "DOS ERROR      :99"},
      {149, "I/O ERROR      :149"},
      // The first code of each kind.
      {1, "DOS ERROR      :1"},
      {100, "I/O ERROR      :Disk read error, read past eof on Typed File"},
      {150, "CRITICAL ERROR :Disk is write-protected"},
      {200, "FATAL ERROR    :Division by zero"},
      {249, "FATAL ERROR    :249"},
      {250, "UNKNOWN ERROR  :250"},
  };
  for (const auto& [Code, Want] : Cases) EXPECT_EQ(ErrorText(static_cast<std::int16_t>(Code)), Want);
}

TEST(EndingTextsTest, ReasonTextAndHexWord) {
  EXPECT_EQ(ReasonText(1), "Carrier Lost");
  EXPECT_EQ(ReasonText(9), "Cannot Find Door.Sys");
  EXPECT_EQ(ReasonText(10), "10");
  EXPECT_EQ(ReasonText(75), "75");
  EXPECT_EQ(ReasonText(-3), "-3");
  EXPECT_EQ(HexWord(255), "00FF");
  EXPECT_EQ(HexWord(0), "0000");
  EXPECT_EQ(HexWord(0xBEEF), "BEEF");
}

// The sites of the address test: from here on the lines are numbered as
// those files' own.
#line 149 "DropFile.cpp"
CallSite SiteInDropFile() { return CallSite::current(); }
#line 149 "/home/sysop/build/vistorin/src/session/DropFile.cpp"
CallSite SiteInDropFileElsewhere() { return CallSite::current(); }
#line 66 "MultiNode.cpp"
CallSite SiteInMultiNode() { return CallSite::current(); }

}  // namespace
}  // namespace torvex
