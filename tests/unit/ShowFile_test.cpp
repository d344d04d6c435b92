// Screen files: the bytes the caller gets for each shape of file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/ScreenFileBytes.h"
#include "common/TestData.h"
#include "console/StatusLines.h"
#include "fakes/TermFixture.h"
#include "host/term/BufferedScreen.h"
#include "host/term/Renderer.h"
#include "kit/Ending.h"
#include "link/FossilPort.h"
#include "link/KeyInput.h"
#include "link/ScreenFileReader.h"
#include "link/ShowFile.h"
#include "screen/AnsiInterpreter.h"

namespace torvex::testing {
namespace {

class ShowFileTest : public TermTest {
 protected:
  std::string Show(const std::string& Bytes) {
    Dir->Write("pic.ans", Bytes);
    Port.Sent.clear();
    ShowFile("pic.ans");
    return Port.Sent;
  }
};

const std::string Clear = "\x1b[2J\x1b[H";  // the kit's clear: clear and home
const std::string Nuls(4, '\0');

TEST_F(ShowFileTest, AFileThatCannotBeOpenedIsReportedInYellow) {
  struct Case { const char* Name; const char* Error; };
  const Case Cases[] = {{"missing.ans", "2"}, {"nodir/missing.ans", "3"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Port.Sent.clear();
    Screen.Log.clear();
    CurFore = 15;
    ShowFile(C.Name);
    std::string Want = "\x1b[0;1;33;40mError :" + std::string(C.Error) + " File Not Found...\r\n";
    EXPECT_EQ(Want, Port.Sent);
    EXPECT_EQ(Want, Screen.Log) << "no clear, no cursor move";
  }
}

TEST_F(ShowFileTest, LinesGoOutWhiteWithTheDosLineRule) {
  struct Case { const char* Name; std::string File, Sent; };
  const Case Cases[] = {
      {"empty", "", ""},
      {"CR LF lines", "ab\r\ncd\r\n", "ab\r\ncd\r\n"},
      {"last line without an end", "ab\r\ncd", "ab\r\ncd\r\n"},
      {"CR alone ends a line", "ab\rcd\r", "ab\r\ncd\r\n"},
      {"Ctrl-Z ends the file", "ab\r\n\x1a" "cd\r\n", "ab\r\n"},
      {"Ctrl-Z inside a line", "ab\x1a" "cd", "ab\r\n"},
      {"LF alone is a character", "ab\ncd\n", "ab\ncd\n\r\n"},
      {"clear code split across lines", "ab\x1b\r\n[2Jcd\r\n", "ab\x1b\r\n[2Jcd\r\n"},
      {"another clear form", "\x1b[J\x1b[1J\x1b[2K\r\n", "\x1b[J\x1b[1J\x1b[2K\r\n"},
      {"ESC at the end of a line", "ab\x1b", "ab\x1b\r\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Clear + C.Sent, Show(C.File));
  }
}

// A SAUCE record: "SAUCE00", the rest blank, byte 104 the comment count.
std::string Sauce(int Comments) {
  std::string R = "SAUCE00" + std::string(121, ' ');
  R[104] = static_cast<char>(Comments);
  return R;
}

TEST_F(ShowFileTest, EveryByteOfLongLinesAndNoSauce) {
  const auto A = [](std::size_t N) { return std::string(N, 'a'); };
  // Real art: one line of cursor codes for the whole picture.
  std::string Codes;
  while (Codes.size() < 20000) Codes += "\x1b[1;3" + std::to_string(Codes.size() % 8) + "m\xdb\x1b[3C\x1b[B";
  std::string LfLines;
  for (int I = 0; I < 40; ++I) LfLines += "line " + std::to_string(I) + "\n";
  const std::string ClearAt1000 = A(1000) + "\x1b[2J" + A(3000);
  const std::string ClearAtRefill = A(4094) + "\x1b[2j" + A(100);  // ESC [ in one buffer, 2 j in the next
  const std::string Comment = "COMNT" + std::string(128, 'c');
  struct Case { const char* Name; std::string File, Sent; };
  const Case Cases[] = {
      {"254 characters", A(254) + "\r\nx\r\n", A(254) + "\r\nx\r\n"},
      {"255 characters", A(255) + "\r\nx\r\n", A(255) + "\r\nx\r\n"},
      {"300 characters", A(300) + "\r\nx\r\n", A(300) + "\r\nx\r\n"},
      {"5000 characters, no line end", A(5000), A(5000) + "\r\n"},
      {"20 KB of cursor codes on one line", Codes, Codes + "\r\n"},
      {"a clear code at byte 1000", ClearAt1000 + "\r\n", A(1000) + Clear + Nuls + A(3000) + "\r\n"},
      {"a clear code across a refill", ClearAtRefill, A(4094) + Clear + Nuls + A(100) + "\r\n"},
      {"all LF line ends", LfLines, LfLines + "\r\n"},
      {"SAUCE behind a Ctrl-Z", "art\r\n\x1a" + Sauce(0), "art\r\n"},
      {"SAUCE without a Ctrl-Z", "art\r\n" + Sauce(0), "art\r\n"},
      {"SAUCE right after the last line", "art" + Sauce(0), "art\r\n"},
      {"SAUCE and its comments, no Ctrl-Z", "art\r\n" + Comment + Sauce(2), "art\r\n"},
      {"a count without a comment block", "art\r\n" + Comment.substr(5) + Sauce(2),
       "art\r\n" + Comment.substr(5) + "\r\n"},
      {"a SAUCE record inside the art", "a" + Sauce(0) + "b\r\n", "a" + Sauce(0) + "b\r\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Clear + C.Sent, Show(C.File));
  }
}

// A SAUCE record of an ANSi file drawn for iCE colours (ANSiFlags bit 0).
std::string IceSauce() {
  std::string R = Sauce(0);
  R[94] = 1;  // character
  R[95] = 1;  // ANSi
  R[105] = 0x13;
  return R;
}

TEST_F(ShowFileTest, ArtDrawnForIceColorsSwitchesTheTerminalWhileItIsShown) {
  host::BufferedScreen Local;
  Os.Screen = &Local;
  SnoopOn = false;  // the local screen is switched with the caller's all the same
  const std::string Art = "\x1b[0;5;44mX\x1b[0mY\r\n";
  const std::string On = "\x1b[?33h", Off = "\x1b[?33l";
  // Right before the picture's first byte; nothing else changes.
  EXPECT_EQ(Clear + On + Art, Show(Art + "\x1a" + IceSauce()));
  EXPECT_TRUE(Local.Buffer().IceColors);
  // The next picture drawn so keeps the mode; the next without it ends
  // it, after its clear, and one after that is as it always was.
  EXPECT_EQ(Clear + Art, Show(Art + IceSauce()));
  EXPECT_EQ(Clear + Off + "plain\r\n", Show("plain\r\n"));
  EXPECT_FALSE(Local.Buffer().IceColors);
  EXPECT_EQ(Clear + "plain\r\n", Show("plain\r\n" + Sauce(0)));
  // The flag of a file type without ANSiFlags means nothing.
  std::string Rip = IceSauce();
  Rip[95] = 3;
  EXPECT_EQ(Clear + Art, Show(Art + Rip));

  // An ending on the way gives the board its terminal back blinking.
  Dir->Write("ice.ans", Art + IceSauce());
  Port.Sent.clear();
  EXPECT_EQ(3, RunAsProgram([] {
    ShowFile("ice.ans");
    EndProgram(3);
  }));
  EXPECT_EQ(Clear + On + Art + Off, Port.Sent);
  EXPECT_FALSE(Local.Buffer().IceColors);

  // A caller without ANSI gets no code for it.
  DoorSession.GraphicsMode = 0;
  Port.Sent.clear();
  ShowFile("ice.ans");
  EXPECT_EQ(Port.Sent.find("\x1b[?33"), std::string::npos);
  Os.Screen = &Screen;
}

TEST_F(ShowFileTest, TheSysopSeesBrightBackgroundsForArtDrawnForThem) {
  // A real piece with blinking colour codes, its own ESC[?33h taken out
  // and its SAUCE flag set: the sysop's screen shows the cells' blink bit
  // as a bright background while the picture is there.
  std::string Art = testdata::Read("ansi/cx-moonlit_dance.ans");
  const std::size_t Own = Art.find("\x1b[?33h");
  ASSERT_NE(Own, std::string::npos);
  Art.erase(Own, 6);
  Art[Art.size() - 128 + 105] = 1;
  host::BufferedScreen Local;
  Os.Screen = &Local;
  Dir->Write("art.ans", Art);
  ShowFile("art.ans");
  const ScreenBuffer& L = Local.Buffer();
  EXPECT_TRUE(L.IceColors);
  int Blinking = 0;
  for (const Cell& C : L.Cells()) Blinking += (C.Attr & 0x80) != 0;
  EXPECT_GT(Blinking, 20) << "cells drawn with the blink bit";
  // Painted on a terminal: bright backgrounds (SGR 100-107), no blink.
  host::FrameState Frame;
  const std::string Painted = host::RenderDiff(Frame, L);
  EXPECT_TRUE(std::regex_search(Painted, std::regex(";10[0-7]m")));
  EXPECT_FALSE(std::regex_search(Painted, std::regex("\x1b\\[0(;1)?;5;")));
  Os.Screen = &Screen;
}

TEST_F(ShowFileTest, AClearCodeInTheFileBecomesTheKitsClear) {
  // Status lines off, graphics: the kit's clear is clear and home, through
  // the local ANSI driver too.
  EXPECT_EQ(Clear + "ab" + Clear + Nuls + "cd\r\n", Show("ab\x1b[2Jcd\r\n"));

  // Status lines on: clear and home to the caller, the local rows 24-25
  // left alone, and the lower-case form counts too.
  StatusLineOn = true;
  Screen.Log.clear();
  Screen.Text.clear();
  EXPECT_EQ(Clear + "ab" + Clear + Nuls + "cd\r\n", Show("ab\x1b[2jcd\r\n"));
  // Several in a line, in either case and order, one at its very start.
  EXPECT_EQ(Clear + Clear + Nuls + "x" + Clear + Nuls + "y" + Clear + Nuls + "\r\n",
            Show("\x1b[2jx\x1b[2Jy\x1b[2j\r\n"));
  EXPECT_EQ(std::string::npos, Screen.Text.find("\x1b[2J"));
  EXPECT_EQ(std::string::npos, Screen.Log.find("{goto 1,24}"));
  EXPECT_EQ(std::string::npos, Screen.Log.find("{cls}"));

  // Plain text mode: form feed to the caller, the local screen cleared directly.
  StatusLineOn = false;
  DoorSession.GraphicsMode = 0;
  Screen.Log.clear();
  EXPECT_EQ("\f" "ab\f" + Nuls + "\r\n", Show("ab\x1b[2J\r\n"));
  EXPECT_EQ("{attr 7}{cls}ab{attr 7}{cls}" + Nuls + "\r\n", Screen.Log);
}

TEST_F(ShowFileTest, AClearCodeIsFoundWhereverItStandsInTheLine) {
  // Clear codes are looked for in stretches of sixteen bytes: one at every
  // place of a line, behind look-alikes (another J code, a J and a j in the
  // text), in lines short and long, is found, and only it.
  const std::string Decoys = "\x1b[1J Jj \x1b[2K";
  for (std::size_t Length : {20u, 47u, 64u}) {
    for (std::size_t At = 0; At + 4 <= Length; ++At) {
      SCOPED_TRACE(::testing::Message() << Length << " bytes, the code at " << At);
      std::string Before = (Decoys + std::string(Length, '.')).substr(0, At);
      const std::string After(Length - At - 4, 'j');
      const std::string Code = At % 2 ? "\x1b[2J" : "\x1b[2j";
      EXPECT_EQ(Clear + Before + Clear + Nuls + After + "\r\n", Show(Before + Code + After + "\r\n"));
    }
  }
}

TEST_F(ShowFileTest, TheLineColorBecomesCurrent) {
  CurFore = 14;
  StatusLineOn = true;
  EXPECT_EQ(testdata::AnsiClear + "\x1b[0;1;37;40mab\r\n", Show("ab\r\n"));
  EXPECT_EQ(15, CurFore);
  EXPECT_EQ(0, CurBack);
}

TEST_F(ShowFileTest, LocalModeShowsTheFileLocallyOnly) {
  Local();
  StatusLineOn = true;
  Screen.Text.clear();
  EXPECT_EQ("", Show("ab\x1b[2J\acd\r\n"));
  EXPECT_EQ("ab" + Nuls + "\acd\r\n", Screen.Text) << "a BEL rings locally in local mode";
  EXPECT_TRUE(Port.Calls.empty());
}

TEST_F(ShowFileTest, EveryCorpusPictureGoesOutWhole) {
  StatusLineOn = true;
  int Pictures = 0;
  bool Ice = false;  // the last picture was drawn for iCE colours
  for (const auto& E : std::filesystem::directory_iterator(testdata::Path("ansi"))) {
    const std::string Name = E.path().filename().string();
    if (Name == "SOURCES.md") continue;
    SCOPED_TRACE(Name);
    ++Pictures;
    const std::string Art = testdata::Read("ansi/" + Name);
    ASSERT_FALSE(Art.empty());
    // A DOS name finds the file whatever its case.
    Dir->Write("art.ans", Art);
    Port.Sent.clear();
    Screen.Text.clear();
    CurFore = 14;
    ShowFile("ART.ANS");
    // After the clear, the switch of iCE colours when the picture's SAUCE
    // asks for another mode than the last one's.
    const bool WantsIce = Art.size() >= 128 && ParseSauce(std::string_view(Art).substr(Art.size() - 128)).IceColors();
    const std::string Switch = WantsIce == Ice ? "" : WantsIce ? "\x1b[?33h" : "\x1b[?33l";
    Ice = WantsIce;
    const std::string Want = testdata::AnsiClear + Switch + Code(0, 15, 0) + testdata::LinesAsSent(Art);
    EXPECT_TRUE(Want == Port.Sent) << Want.size() << " bytes wanted, " << Port.Sent.size() << " sent";
    // The local stream gets the same bytes but the kit's clears (done
    // directly there), the BELs (they ring only at the caller) and the
    // switch (the screen is switched directly). (A form feed of the art's
    // own is compared away with them.)
    EXPECT_EQ(Screen.Log.find(WantsIce ? "{ice on}" : "{ice off}") != std::string::npos, !Switch.empty());
    Screen.Log.clear();
    std::string Local = Want.substr(0, testdata::AnsiClear.size()) + Want.substr(testdata::AnsiClear.size() + Switch.size()),
                Shown = Screen.Text;
    std::erase(Local, '\a');
    for (std::size_t At; (At = Local.find(testdata::AnsiClear)) != std::string::npos;)
      Local.erase(At, testdata::AnsiClear.size());
    std::erase(Local, '\f');
    std::erase(Shown, '\f');
    EXPECT_TRUE(Local == Shown);
  }
  EXPECT_EQ(Pictures, 15);
}

TEST_F(ShowFileTest, TheSysopSeesWhatTheCallerSeesAboveTheStatusRows) {
  // Long-line pictures taller than the screen. The caller's terminal is
  // replayed from the bytes sent (a form feed clears it), with 23 rows as
  // the sysop has above the status lines; the local screen must show the
  // same cells on rows 1-23 and keep its status rows.
  StatusLineOn = true;
  for (const char* Name : {"andyh-ansilove.ans", "bym-jul7.ans", "b7-information.ans", "cl-al05.ans"}) {
    SCOPED_TRACE(Name);
    host::BufferedScreen Local;
    Os.Screen = &Local;
    ScreenBuffer& L = Local.Buffer();
    StatusPage = 1;
    StatusTop[0] = "Top status text";
    StatusBottom[0] = "Bottom status text";
    RefreshStatus();
    const ScreenBuffer Before = L;
    ASSERT_EQ(L.At(2, 24).Ch, 'T');
    Dir->Write("art.ans", testdata::Read(std::string("ansi/") + Name));
    Port.Sent.clear();
    CurFore = 14;
    ShowFile("art.ans");

    ScreenBuffer Caller;
    AnsiInterpreter Terminal(Caller);
    Terminal.SetTextRows(23);
    // The kit's clear (clear and home) and a form feed of the art's own
    // both leave the 23 rows blank in grey and the cursor at the top.
    const std::string_view Sent = Port.Sent;
    for (std::size_t I = 0; I < Sent.size(); ++I) {
      const bool KitClear = Sent.substr(I, testdata::AnsiClear.size()) == testdata::AnsiClear;
      if (Sent[I] != '\f' && !KitClear) {
        Terminal.Feed(static_cast<std::uint8_t>(Sent[I]));
        continue;
      }
      if (KitClear) I += testdata::AnsiClear.size() - 1;
      for (int Cl = 0; Cl < 23 * 80; ++Cl) Caller.Cells()[static_cast<std::size_t>(Cl)] = Cell{' ', 0x07};
      Caller.CursorX = Caller.CursorY = 1;
    }
    int Differ = 0;
    for (int R = 1; R <= 23; ++R)
      for (int C = 1; C <= 80; ++C) Differ += !(L.At(C, R) == Caller.At(C, R));
    EXPECT_EQ(Differ, 0) << "cells that differ on rows 1-23";
    EXPECT_EQ(L.CursorX, Caller.CursorX);
    EXPECT_EQ(L.CursorY, Caller.CursorY);
    int Lost = 0;
    for (int R = 24; R <= 25; ++R)
      for (int C = 1; C <= 80; ++C) Lost += !(L.At(C, R) == Before.At(C, R));
    EXPECT_EQ(Lost, 0) << "status cells changed";
    Os.Screen = &Screen;
  }
}

TEST_F(ShowFileTest, TheFileIsLeftAsItWas) {
  Dir->Write("pic.ans", "ab\r\n");
  auto Path = Dir->Path() / "pic.ans";
  std::filesystem::permissions(Path, std::filesystem::perms::owner_read);
  ShowFile("pic.ans");
  EXPECT_EQ(std::filesystem::perms::owner_read,
            std::filesystem::status(Path).permissions() & std::filesystem::perms::all);
  EXPECT_EQ(Clear + "ab\r\n", Port.Sent);
}

// ---------------------------------------------------------------- pacing

/// A port whose transmit buffer fills up and whose carrier drops with the
/// first byte, sent alone or as the one byte a block transmit took.
class JammedFossil : public FakeFossil {
 public:
  JammedFossil() { BlockRoom = 1; }
  void Call(FossilRegs& R) override {
    const bool Transmit = R.AH() == 0x01 || R.AH() == 0x19;
    FakeFossil::Call(R);
    if (Transmit) {
      NoRoom = true;
      Carrier = false;
    }
  }
};

TEST_F(ShowFileTest, AJammedPortDoesNotHoldTheDoorForEver) {
  JammedFossil Jammed;
  Os.Fossil = &Jammed;
  EXPECT_EQ(1, RunAsProgram([] { FileLineOut(1, 0, 15, 0, "abc"); }));
  EXPECT_EQ("a", Jammed.Sent);
}

/// A line that takes 100 ms for every block the door hands it.
class SlowBlocks : public FakeFossil {
 public:
  explicit SlowBlocks(ManualClock& C) : Clock(C) {}
  void Call(FossilRegs& R) override {
    const bool Block = R.AH() == 0x19;
    FakeFossil::Call(R);
    if (!Block) return;
    Clock.Advance(100);
    if (Clock.Now().Minute == 6 && AtMinute == std::string::npos) AtMinute = Sent.size();
  }
  ManualClock& Clock;
  std::size_t AtMinute = std::string::npos;  ///< bytes sent when the minute changed
};

TEST_F(ShowFileTest, TheClockTicksBetweenBlocksOfAFile) {
  // Two seconds before the minute with one minute left: the minute comes
  // in the middle of the file, and the door ends (2) at the end of the
  // block that was going out then (a line end), the rest not sent.
  SlowBlocks Slow(Clock);
  Os.Fossil = &Slow;
  Clock.Set(2026, 1, 3, 14, 5, 58);
  ClockTick();
  DoorSession.TimeLeft = 1;
  std::string Picture;
  for (int I = 0; Picture.size() < 400000; ++I) Picture += std::string(58, static_cast<char>('a' + I % 26)) + "\r\n";
  Dir->Write("pic.ans", Picture);
  EXPECT_EQ(2, RunAsProgram([] { ShowFile("pic.ans"); }));
  ASSERT_EQ(Slow.Sent.substr(0, Clear.size()), Clear);
  const std::string Shown = Slow.Sent.substr(Clear.size());
  EXPECT_EQ(Shown, Picture.substr(0, Shown.size()));
  EXPECT_EQ(Shown.substr(Shown.size() - 2), "\r\n");
  ASSERT_NE(Slow.AtMinute, std::string::npos);
  EXPECT_GT(Slow.AtMinute, 10u * MaxBlock);
  EXPECT_LE(Slow.Sent.size() - Slow.AtMinute, MaxBlock) << "the minute was seen at the next block";
}

TEST_F(ShowFileTest, BufferedOutputDoesNotWaitForRoom) {
  OutputBuffered = true;
  Port.NoRoom = true;
  EXPECT_EQ(Clear + "ab\r\n", Show("ab\r\n"));
}

// ---------------------------------------------------------------- read errors

/// Files whose reads fail once the first Good bytes have been read (a bad
/// sector, a network share gone away).
class FailingReads : public host::PosixFiles {
 public:
  explicit FailingReads(std::size_t G) : Good(G) {}
  int Open(std::string_view Name, OpenMode Mode, std::unique_ptr<FileHandle>& Out) override {
    int Err = PosixFiles::Open(Name, Mode, Out);
    if (!Err) Out = std::make_unique<Handle>(std::move(Out), Good);
    return Err;
  }

 private:
  class Handle : public FileHandle {
   public:
    Handle(std::unique_ptr<FileHandle> I, std::size_t G) : Inner(std::move(I)), Left(G) {}
    int Read(void* Buffer, std::size_t Size, std::size_t& Got) override {
      Got = 0;
      if (Left == 0) return 100;  // read fault
      int Err = Inner->Read(Buffer, std::min(Size, Left), Got);
      Left -= Got;
      return Err;
    }
    int Write(const void* B, std::size_t S) override { return Inner->Write(B, S); }
    int Seek(std::int64_t O) override { return Inner->Seek(O); }
    int Size(std::int64_t& O) override { return Inner->Size(O); }
    int Sync() override { return Inner->Sync(); }
    int Close() override { return Inner->Close(); }

   private:
    std::unique_ptr<FileHandle> Inner;
    std::size_t Left;
  };
  std::size_t Good;
};

TEST_F(ShowFileTest, AReadErrorIsARunTimeErrorNotTheEndOfTheFile) {
  // At the first read, and in the middle of a line.
  for (std::size_t Good : {std::size_t{0}, std::size_t{4}}) {
    SCOPED_TRACE(Good);
    FailingReads Failing(Good);
    Os.Files = &Failing;
    Dir->Write("pic.ans", "ab\r\ncd\r\n");
    Port.Sent.clear();
    EXPECT_EQ(100, RunAsProgram([] { ShowFile("pic.ans"); }));
    EXPECT_EQ(Good == 0 ? Clear : Clear + "ab\r\n", Port.Sent);
    Os.Files = &Files;
  }
}

}  // namespace
}  // namespace torvex::testing
