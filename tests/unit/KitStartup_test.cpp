// Kit start-up: the environment options, every start value whatever ran
// before, and the banner the sysop sees.
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/TermFixture.h"
#include "host/term/BufferedScreen.h"
#include "kit/DebugLog.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "run/KitReset.h"
#include "run/KitStartup.h"

namespace torvex::testing {
namespace {

class KitStartupTest : public TermTest {
 protected:
  bool FlowControlOnComOne() const {
    for (const FossilRegs& R : Port.Calls)
      if (R.AX == 0x0F02 && R.DX == 0) return true;
    return false;
  }
};

TEST_F(KitStartupTest, OutbuffAndQzDebug) {
  struct Case { const char* Outbuff; const char* Debug; bool Buffered; bool On; };
  const Case Cases[] = {
      {nullptr, nullptr, false, false},
      {"ON", "ON", true, true},
      {"on", "on", true, true},
      {"ONE", "YES", false, false},
      {"ON ", "ON ", false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Outbuff ? C.Outbuff : "(unset)") + " / " + (C.Debug ? C.Debug : "(unset)"));
    Env.Vars.clear();
    if (C.Outbuff) Env.Vars["OUTBUFF"] = C.Outbuff;
    if (C.Debug) Env.Vars["QZ_DEBUG"] = C.Debug;
    Port.Calls.clear();
    Screen.Text.clear();
    KitStartup();
    EXPECT_EQ(OutputBuffered, C.Buffered);
    // Unbuffered output needs the modem's CTS/RTS, asked for before any drop file.
    EXPECT_EQ(FlowControlOnComOne(), !C.Buffered);
    EXPECT_EQ(DebugOn, C.On);
    EXPECT_EQ(Screen.Text.find("Debugging Log enabled - QZ_DEBUG.LOG") != std::string::npos, C.On);
  }
}

TEST_F(KitStartupTest, SemaphorePathFromRasem) {
  std::filesystem::create_directory(Dir->Path() / "sem");
  const std::pair<const char*, std::string> Cases[] = {
      {nullptr, ""}, {"", ""}, {"sem", "sem/"}, {"sem/", "sem/"}, {"SEM", "SEM/"},
  };
  for (const auto& [Value, Want] : Cases) {
    SCOPED_TRACE(Value ? Value : "(unset)");
    Env.Vars.clear();
    if (Value) Env.Vars["RASEM"] = Value;
    KitStartup();
    EXPECT_EQ(DoorSession.SemaphorePath, Want);
  }
}

TEST_F(KitStartupTest, AMissingRasemDirectoryEndsWithSix) {
  Env.Vars["RASEM"] = "no/such/sem";
  EXPECT_EQ(RunAsProgram([] { KitStartup(); }), 6);
  EXPECT_NE(Screen.Text.find("A Directory Change error has occured trying to locate"), std::string::npos);
}

TEST_F(KitStartupTest, EveryStartValueWhateverRanBefore) {
  Clock.Set(1992, 3, 7, 9, 5, 3);
  DoorSession.RaxitCheck = DoorSession.MultiNode = DoorSession.UseDoorSys = DoorSession.MessageCheck = true;
  DoorSession.UseDorinfo1 = DoorSession.ReadExitinfo = DoorSession.SysopWindowAtStart = false;
  DoorSession.BbsRa004 = DoorSession.BbsRa1xx = DoorSession.BbsRa110 = DoorSession.BbsQbbs275 = true;
  DoorSession.ExitPath = "x/";
  DoorSession.ExitinfoFile = "x/exitinfo.bbs";
  DoorSession.TimeLeft = 60;
  DoorSession.GraphicsMode = 1;
  DoorSession.LocalMode = false;
  DoorSession.ScreenLength = 50;
  DoorSession.NodeText = "12";
  DoorSession.NodeDigits = "12";
  DoorSession.ComPort = 2;
  StatusTop[3] = "top";
  StatusBottom[9] = "bottom";
  StatusPage = 4;
  KeepFossil = false;
  ProgramName = "X";
  ExplodeDelay = 7;
  LastSlot = LastMinuteStamp = 9;
  StatusLineOn = SysopKeysOn = UserKeysOn = ExtendedKey = AcceptSpecialChars = true;
  CurBack = 1; CurFore = 2; CurBlink = 1;
  FossilPresent = true;
  IdleLimit = IdleLeft = 9;
  SnoopOn = false;
  PendingKey = 'k';
  OutputAborted = AbortKeysOn = true;
  AbortKeys['x'] = true;
  ExitHook = [] {};

  KitStartup();

  EXPECT_FALSE(DoorSession.RaxitCheck || DoorSession.MultiNode || DoorSession.UseDoorSys || DoorSession.MessageCheck);
  EXPECT_TRUE(DoorSession.UseDorinfo1 && DoorSession.ReadExitinfo && DoorSession.SysopWindowAtStart);
  EXPECT_FALSE(DoorSession.BbsRa004 || DoorSession.BbsRa1xx || DoorSession.BbsRa110 || DoorSession.BbsQbbs275);
  EXPECT_EQ(DoorSession.ExitPath, "");
  EXPECT_EQ(DoorSession.ExitinfoFile, "");
  EXPECT_EQ(DoorSession.TimeLeft, 5);
  EXPECT_EQ(DoorSession.GraphicsMode, 0);
  EXPECT_TRUE(DoorSession.LocalMode);
  EXPECT_EQ(DoorSession.ScreenLength, 24);
  EXPECT_EQ(DoorSession.NodeText, "1");
  EXPECT_EQ(DoorSession.NodeDigits, "01");
  EXPECT_EQ(DoorSession.ComPort, 0);
  EXPECT_EQ(DoorSession.StartDate, "03-07-92");
  EXPECT_EQ(DoorSession.StartTime, "09:05:03");
  EXPECT_EQ(StatusTop[3], "");
  EXPECT_EQ(StatusBottom[9], "");
  EXPECT_EQ(StatusPage, 1);
  EXPECT_TRUE(KeepFossil);
  EXPECT_EQ(ProgramName, "");
  EXPECT_EQ(ExplodeDelay, 100);
  EXPECT_EQ(LastSlot, 0);
  EXPECT_EQ(LastMinuteStamp, 0);
  EXPECT_FALSE(StatusLineOn || SysopKeysOn || UserKeysOn || ExtendedKey || AcceptSpecialChars);
  EXPECT_EQ(CurBack, 0);
  EXPECT_EQ(CurFore, 15);
  EXPECT_EQ(CurBlink, 0);
  EXPECT_FALSE(FossilPresent);
  EXPECT_EQ(IdleLimit, 5);
  EXPECT_EQ(IdleLeft, 5);
  EXPECT_TRUE(SnoopOn);
  EXPECT_EQ(PendingKey, 0);
  EXPECT_FALSE(OutputAborted || AbortKeysOn);
  for (int K = 0; K < 256; ++K) EXPECT_EQ(AbortKeys[static_cast<std::size_t>(K)], K == 0) << K;
  EXPECT_FALSE(ShareLoaded);
}

// The hooks the host and the application wired before the program began
// are still wired after start-up's reset, every one of them; the run
// layer's own is its checks of the node's files. The tests' reset between
// sessions forgets them.
TEST_F(KitStartupTest, StartUpLeavesTheWiringAsTheHostAndTheApplicationSetIt) {
  std::string Called;
  KitWiring.App = {.ExitHook = [&] { Called += "exit "; }, .RebuildStatusPages = [&] { Called += "pages "; }};
  KitWiring.Host = {
      .PortChosenHook = [&] { Called += "port "; },
      .FossilFailureReason = [&] { return std::string("reason"); },
      .FossilNote = [&](std::string& Line) { return Line = "note", true; },
      .FossilNoteWaiting = true,
      .SysopNotice = [&](const std::string& Line) { Called += Line + " "; },
  };
  NodeCheckHook = nullptr;

  KitStartup();

  ASSERT_TRUE(ExitHook && RebuildStatusPages && PortChosenHook && FossilFailureReason && FossilNote && SysopNotice);
  ExitHook();
  RebuildStatusPages();
  PortChosenHook();
  SysopNotice("notice");
  std::string Note;
  EXPECT_TRUE(FossilNote(Note));
  EXPECT_EQ(Called + FossilFailureReason() + " " + Note, "exit pages port notice reason note");
  EXPECT_TRUE(FossilNoteWaiting);
  ASSERT_TRUE(NodeCheckHook);
  EXPECT_EQ(*NodeCheckHook.target<void (*)()>(), &CheckNodeFiles);

  ResetKitState();
  EXPECT_FALSE(ExitHook || RebuildStatusPages || PortChosenHook || FossilFailureReason || FossilNote || SysopNotice);
  EXPECT_FALSE(FossilNoteWaiting);
  EXPECT_TRUE(NodeCheckHook);
}

TEST_F(KitStartupTest, TheBannerIsTheLastLineBelowAnEmptyOne) {
  host::BufferedScreen Local;
  Os.Screen = &Local;
  Env.Vars["QZ_DEBUG"] = "ON";  // its notice is cleared away with the rest
  Local.Write("left over from before");
  KitStartup();
  auto Row = [&](int R) {
    std::string S;
    for (int C = 1; C <= ScreenColumns; ++C) S.push_back(static_cast<char>(Local.Buffer().At(C, R).Ch));
    return S.substr(0, S.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "\xFE Compiled Using Torvex Version 3.2 Feb 26, 1992");
  for (int R = 3; R <= ScreenRows; ++R) EXPECT_EQ(Row(R), "") << R;
  EXPECT_EQ(Local.WhereY(), 3);
}

}  // namespace
}  // namespace torvex::testing
