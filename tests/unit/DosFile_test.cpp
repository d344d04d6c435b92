// Reading text files the DOS way, and DOS error numbers from Linux failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fakes/Fakes.h"
#include "kit/DosFile.h"

namespace torvex {
namespace {

class DosFileTest : public testing::KitTest {
 protected:
  std::vector<std::string> Lines(const std::string& Bytes, LineRule Rule, int Count) {
    Dir->Write("f.txt", Bytes);
    TextReader R;
    EXPECT_EQ(R.Open("f.txt", Rule), 0);
    std::vector<std::string> Out;
    for (int I = 0; I < Count; ++I) {
      std::string L;
      EXPECT_EQ(R.ReadLine(L), 0);
      Out.push_back(L);
    }
    R.Close();
    return Out;
  }
};

using V = std::vector<std::string>;

TEST_F(DosFileTest, LineEnds) {
  struct Case { const char* Name; std::string Bytes; LineRule Rule; V Want; };
  const Case Cases[] = {
      {"CR LF", "one\r\ntwo\r\n", LineRule::Dos, V{"one", "two", ""}},
      {"CR alone", "one\rtwo\r", LineRule::Dos, V{"one", "two", ""}},
      {"LF is a character to DOS", "one\ntwo\r\n", LineRule::Dos, V{"one\ntwo", "", ""}},
      {"LF ends a line for drop files", "one\ntwo\n", LineRule::DosOrLf, V{"one", "two", ""}},
      {"CR LF read the same either way", "one\r\ntwo\r\n", LineRule::DosOrLf, V{"one", "two", ""}},
      {"LF CR is two line ends", "one\n\rtwo", LineRule::DosOrLf, V{"one", "", "two"}},
      {"no final line end", "one\r\ntwo", LineRule::Dos, V{"one", "two", ""}},
      {"Ctrl-Z ends the file", "one\r\n\x1atwo\r\n", LineRule::Dos, V{"one", "", ""}},
      {"Ctrl-Z inside a line", "on\x1a" "e\r\n", LineRule::Dos, V{"on", "", ""}},
      {"empty file", "", LineRule::DosOrLf, V{"", ""}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Lines(C.Bytes, C.Rule, static_cast<int>(C.Want.size())), C.Want);
  }
}

TEST_F(DosFileTest, LongLinesAreCutAndTheRestSkipped) {
  std::string Long(300, 'a');
  Long[254] = 'b';
  Long[255] = 'c';
  V Got = Lines(Long + "\r\nnext\r\n", LineRule::Dos, 2);
  EXPECT_EQ(Got[0], std::string(254, 'a') + "b");
  EXPECT_EQ(Got[1], "next");
}

TEST_F(DosFileTest, LineEndSplitAcrossTheBufferBoundary) {
  // CR as the 4096th byte and its LF as the first byte of the next read.
  std::string Bytes = std::string(4095, 'x') + "\r\nafter\r\n";
  Dir->Write("b.txt", Bytes);
  TextReader R;
  ASSERT_EQ(R.Open("b.txt", LineRule::Dos), 0);
  std::string L;
  ASSERT_EQ(R.ReadLine(L), 0);
  EXPECT_EQ(L, std::string(255, 'x'));
  ASSERT_EQ(R.ReadLine(L), 0);
  EXPECT_EQ(L, "after");
  EXPECT_TRUE(R.Eof());
}

TEST_F(DosFileTest, EofSeesCtrlZ) {
  Dir->Write("z.txt", "a\r\n\x1a");
  TextReader R;
  ASSERT_EQ(R.Open("z.txt", LineRule::Dos), 0);
  EXPECT_FALSE(R.Eof());
  std::string L;
  R.ReadLine(L);
  EXPECT_TRUE(R.Eof());
}

TEST_F(DosFileTest, WriterUsesCrLf) {
  TextWriter W;
  ASSERT_EQ(W.Create("out.txt"), 0);
  W.WriteLine("one");
  W.Write("two");
  W.Close();
  ASSERT_EQ(W.Append("out.txt"), 0);
  W.WriteLine("!");
  W.Close();
  EXPECT_EQ(Dir->Read("out.txt"), "one\r\ntwo!\r\n");
}

TEST_F(DosFileTest, ErrorNumbers) {
  std::unique_ptr<FileHandle> F;
  EXPECT_EQ(Os.Files->Open("missing.txt", OpenMode::Read, F), 2);
  EXPECT_EQ(Os.Files->Open("nodir/missing.txt", OpenMode::Read, F), 3);
  EXPECT_EQ(Os.Files->Open("", OpenMode::Read, F), 2);
  // Appending never creates: the debug log creates its file on this 2.
  EXPECT_EQ(Os.Files->Open("missing.txt", OpenMode::Append, F), 2);
  EXPECT_EQ(Os.Files->Open("missing.txt", OpenMode::ReadWrite, F), 2);
  EXPECT_FALSE(Dir->Has("missing.txt"));
  std::filesystem::create_directory(Dir->Path() / "d");
  EXPECT_EQ(Os.Files->Open("d", OpenMode::Read, F), 5);
  chmod("d", 0555);
  if (access("d", W_OK) != 0) {
    EXPECT_EQ(Os.Files->Open("d/new.txt", OpenMode::Create, F), 5);
  }
  EXPECT_EQ(Os.Files->Open(std::string(300, 'a') + ".ans", OpenMode::Read, F), 3);
  std::filesystem::create_symlink("loop", Dir->Path() / "loop");
  EXPECT_EQ(Os.Files->Open("loop", OpenMode::Read, F), 3);
  EXPECT_EQ(Os.Files->Rename("missing.txt", "other.txt"), 2);
  EXPECT_EQ(Os.Files->Remove("missing.txt"), 2);
}

TEST_F(DosFileTest, NamesAreFoundWithoutRegardToCase) {
  Dir->Write("BOARD/DOOR.SYS", "COM1:\r\n");
  std::unique_ptr<FileHandle> F;
  EXPECT_EQ(Os.Files->Open("board/door.sys", OpenMode::Read, F), 0);
  EXPECT_EQ(Os.Files->Resolve("board/door.sys"), "BOARD/DOOR.SYS");
  EXPECT_EQ(Os.Files->Resolve("board/new.sys"), "BOARD/new.sys");
  // The exact spelling wins where both exist.
  Dir->Write("BOARD/door.sys", "x");
  EXPECT_EQ(Os.Files->Resolve("BOARD/door.sys"), "BOARD/door.sys");
  EXPECT_EQ(Os.Files->Resolve("BOARD/DOOR.SYS"), "BOARD/DOOR.SYS");
}

TEST_F(DosFileTest, AtomicWriteReplacesWholeAndKeepsTheSpelling) {
  Dir->Write("EXITINFO.BBS", "old");
  std::vector<std::uint8_t> Data(1493, 0xAB);
  ASSERT_EQ(WriteFileAtomically("exitinfo.bbs", Data), 0);
  EXPECT_EQ(Dir->Read("EXITINFO.BBS"), std::string(1493, '\xAB'));
  EXPECT_FALSE(Dir->Has("exitinfo.bbs"));
  EXPECT_FALSE(Dir->Has("EXITINFO.BBS.$$$"));
}

TEST_F(DosFileTest, AtomicWriteKeepsTheBoardsPermissions) {
  namespace fs = std::filesystem;
  constexpr auto Board = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write;
  std::vector<std::uint8_t> Data(476, 0x11);
  // Written over itself, and in the place of a file renamed away.
  Dir->Write("EXITINFO.BBS", "old");
  fs::permissions(Dir->Path() / "EXITINFO.BBS", Board);
  ASSERT_EQ(WriteFileAtomically("EXITINFO.BBS", Data), 0);
  EXPECT_EQ(fs::status(Dir->Path() / "EXITINFO.BBS").permissions(), Board);
  fs::rename(Dir->Path() / "EXITINFO.BBS", Dir->Path() / "EXITINFO.RA0");
  ASSERT_EQ(WriteFileAtomically("EXITINFO.BBS", Data, (Dir->Path() / "EXITINFO.RA0").string()), 0);
  EXPECT_EQ(fs::status(Dir->Path() / "EXITINFO.BBS").permissions(), Board);
}

}  // namespace
}  // namespace torvex
