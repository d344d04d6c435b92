// Screen files: the bytes the caller gets for each shape of file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/TestData.h"
#include "fakes/TermFixture.h"
#include "kit/Ending.h"
#include "link/ShowFile.h"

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

const std::string Clear = "\x1b[2J";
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
      {"254 characters keep the CR", std::string(254, 'a') + "\r\nx\r\n", std::string(254, 'a') + "\rx\r\n"},
      {"255 characters lose the line end", std::string(255, 'a') + "\r\nx\r\n", std::string(255, 'a') + "x\r\n"},
      {"a longer line is cut", std::string(300, 'a') + "\r\nx\r\n", std::string(255, 'a') + "x\r\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Clear + C.Sent, Show(C.File));
  }
}

TEST_F(ShowFileTest, AFileOfLfLinesShowsOnlyItsFirst255Bytes) {
  std::string File;
  for (int I = 0; I < 40; ++I) File += "line " + std::to_string(I) + "\n";
  ASSERT_GT(File.size(), 255u);
  EXPECT_EQ(Clear + File.substr(0, 255), Show(File));
}

TEST_F(ShowFileTest, AClearCodeInTheFileBecomesTheKitsClear) {
  // Status lines off, graphics: the kit's clear is ESC [2J itself.
  EXPECT_EQ(Clear + "ab" + Clear + Nuls + "cd\r\n", Show("ab\x1b[2Jcd\r\n"));

  // Status lines on: form feeds, the local rows 24-25 left alone, and the
  // lower-case form counts too.
  StatusLineOn = true;
  Screen.Log.clear();
  Screen.Text.clear();
  EXPECT_EQ("\fab\f" + Nuls + "cd\r\n", Show("ab\x1b[2jcd\r\n"));
  // Several in a line, in either case and order, one at its very start.
  EXPECT_EQ("\f\f" + Nuls + "x\f" + Nuls + "y\f" + Nuls + "\r\n", Show("\x1b[2jx\x1b[2Jy\x1b[2j\r\n"));
  EXPECT_EQ(std::string::npos, Screen.Text.find(Clear));
  EXPECT_EQ(std::string::npos, Screen.Log.find("{goto 1,24}"));
  EXPECT_EQ(std::string::npos, Screen.Log.find("{cls}"));

  // Plain text mode: form feed to the caller, the local screen cleared directly.
  StatusLineOn = false;
  DoorSession.GraphicsMode = 0;
  Screen.Log.clear();
  EXPECT_EQ("\f" "ab\f" + Nuls + "\r\n", Show("ab\x1b[2J\r\n"));
  EXPECT_EQ("{attr 7}{cls}ab{attr 7}{cls}" + Nuls + "\r\n", Screen.Log);
}

TEST_F(ShowFileTest, TheLineColourBecomesCurrent) {
  CurFore = 14;
  StatusLineOn = true;
  EXPECT_EQ("\f\x1b[0;1;37;40mab\r\n", Show("ab\r\n"));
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

TEST_F(ShowFileTest, ARealPictureGoesOutByteForByte) {
  std::string Art = testdata::Read("ansi/ELM.ANS");
  ASSERT_FALSE(Art.empty());

  // What the caller should get, built the plain way: lines at CR, at most
  // 255 bytes each, CR LF within 255, the picture's own clear replaced.
  std::string Want = "\f", Line;
  auto Flush = [&] {
    std::string L = Line.substr(0, 255) + "\r\n";
    L.resize(std::min<std::size_t>(L.size(), 255));
    for (std::size_t P = 0; (P = L.find('\x1b', P)) != std::string::npos; ++P) {
      std::string Next = L.substr(P + 1, 3);
      for (char& C : Next) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
      if (Next == "[2J") { Want += L.substr(0, P) + "\f"; L = Nuls + L.substr(P + 4); P = 3; }
    }
    Want += L;
    Line.clear();
  };
  std::size_t End = Art.find('\x1a');
  std::string Body = Art.substr(0, End);
  for (std::size_t I = 0; I < Body.size(); ++I) {
    if (Body[I] == '\r') {
      Flush();
      if (I + 1 < Body.size() && Body[I + 1] == '\n') ++I;
    } else {
      Line += Body[I];
    }
  }
  if (!Line.empty()) Flush();

  StatusLineOn = true;
  Dir->Write("elm.ans", Art);
  ShowFile("ELM.ANS");  // a DOS name finds the file whatever its case
  ASSERT_EQ(std::string::npos, Art.find('\f'));
  EXPECT_TRUE(Want == Port.Sent);
  std::string Local = Want;
  std::erase(Local, '\f');
  EXPECT_TRUE(Local == Screen.Text) << "the local stream gets the same bytes bar the form feeds";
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
