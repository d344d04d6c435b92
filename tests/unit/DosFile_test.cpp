// Reading text files the DOS way, and DOS error numbers from Linux failures.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "fakes/Fakes.h"
#include "fakes/MemoryFiles.h"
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

// A drop file of one endless line is an error, not a read that never
// ends; a screen file's lines are cut, however long.
TEST_F(DosFileTest, ADropFileLineIsBounded) {
  const std::size_t Max = TextReader::MaxLineBytes;
  struct Case { const char* Name; std::string Bytes; LineRule Rule; int Want; };
  const Case Cases[] = {
      {"the longest line", std::string(Max, 'x') + "\r\nnext\r\n", LineRule::DosOrLf, 0},
      {"one byte more", std::string(Max + 1, 'x') + "\r\nnext\r\n", LineRule::DosOrLf, 100},
      {"no line end at all", std::string(4 * Max, 'x'), LineRule::DosOrLf, 100},
      {"a screen file's line", std::string(4 * Max, 'x') + "\r\n", LineRule::Dos, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Dir->Write("long.txt", C.Bytes);
    TextReader R;
    ASSERT_EQ(R.Open("long.txt", C.Rule), 0);
    std::string L;
    EXPECT_EQ(R.ReadLine(L), C.Want);
    if (C.Want == 0) {
      EXPECT_EQ(L, std::string(255, 'x'));
    }
  }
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

// What a board hands over must be a regular file: a FIFO would block the
// open, a device feed an endless line. Neither blocks here, in any mode.
TEST_F(DosFileTest, OnlyRegularFilesOpen) {
  namespace fs = std::filesystem;
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  fs::create_symlink("/dev/zero", Dir->Path() / "zero");
  fs::create_directory(Dir->Path() / "dir");
  for (const char* Name : {"fifo", "zero", "dir"}) {
    for (OpenMode Mode : {OpenMode::Read, OpenMode::ReadWrite, OpenMode::Create, OpenMode::Append}) {
      // A file made anew replaces a link (below), wherever it points.
      if (Mode == OpenMode::Create && std::string_view(Name) == "zero") continue;
      SCOPED_TRACE(::testing::Message() << Name << ", mode " << static_cast<int>(Mode));
      std::unique_ptr<FileHandle> F;
      EXPECT_EQ(Os.Files->Open(Name, Mode, F), 5);
      EXPECT_EQ(F, nullptr);
    }
    bool Created = true;
    TextWriter W;
    EXPECT_EQ(W.AppendOrCreate(Name, Created), 5) << Name;
    EXPECT_FALSE(Created);
  }
  EXPECT_TRUE(fs::is_fifo(Dir->Path() / "fifo"));
  EXPECT_TRUE(fs::is_character_file(Dir->Path() / "zero"));
}

// Whoever may write a board's directory may plant links where the door
// writes, to make a door that runs as root write where they may not. A
// file the door makes anew (a converted DOOR.SYS, a record written back)
// replaces a link standing at its name; a log is appended to through a
// link only when the link is the door's own user's or root's.
TEST_F(DosFileTest, NothingIsWrittenThroughAPlantedLink) {
  namespace fs = std::filesystem;
  const bool Root = geteuid() == 0;
  const fs::path Outside = Dir->Path() / "outside";
  fs::create_directory(Outside);
  const fs::path Victim = Outside / "victim";
  const struct {
    const char* Name;
    bool Dangling, Others, Chain;
  } Cases[] = {
      {"own link to a file", false, false, false},
      {"own dangling link", true, false, false},
      {"another's link to a file", false, true, false},
      {"another's dangling link", true, true, false},
      {"own link to another's link to a file", false, true, true},
  };
  int Skipped = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Others && !Root) {
      ++Skipped;  // another user's link needs root to make
      continue;
    }
    for (const char* Name : {"DOOR.SYS", "EXITINFO.BBS", "PROG_ERR.LOG", "hop"}) fs::remove(Dir->Path() / Name);
    fs::remove(Victim);
    if (!C.Dangling) Dir->Write("outside/victim", "precious\n");
    // Each name a link to the victim (through a second link for the chain).
    auto Plant = [&](const char* Name) {
      const fs::path At = Dir->Path() / Name;
      if (C.Chain) {
        fs::remove(Dir->Path() / "hop");
        fs::create_symlink(Victim, Dir->Path() / "hop");
        ASSERT_EQ(lchown((Dir->Path() / "hop").c_str(), 65534, 65534), 0);
        fs::create_symlink("hop", At);
      } else {
        fs::create_symlink(Victim, At);
        if (C.Others) {
          ASSERT_EQ(lchown(At.c_str(), 65534, 65534), 0);
        }
      }
    };
    auto VictimUntouched = [&] {
      if (C.Dangling) EXPECT_FALSE(fs::exists(fs::symlink_status(Victim))) << "the link's target was created";
      else EXPECT_EQ(Dir->Read("outside/victim"), "precious\n");
    };

    // Made anew: the link is replaced by the door's own file.
    Plant("DOOR.SYS");
    TextWriter W;
    ASSERT_EQ(W.Create("door.sys"), 0);
    ASSERT_EQ(W.WriteLine("COM1:"), 0);
    ASSERT_EQ(W.Close(), 0);
    EXPECT_FALSE(fs::is_symlink(Dir->Path() / "DOOR.SYS"));
    EXPECT_EQ(Dir->Read("DOOR.SYS"), "COM1:\r\n");
    VictimUntouched();
    Plant("EXITINFO.BBS");
    ASSERT_EQ(WriteFileAtomically("EXITINFO.BBS", std::vector<std::uint8_t>(476, 0x11)), 0);
    EXPECT_FALSE(fs::is_symlink(Dir->Path() / "EXITINFO.BBS"));
    EXPECT_EQ(Dir->Read("EXITINFO.BBS"), std::string(476, '\x11'));
    VictimUntouched();

    // Appended to: through the door's own link (a sysop's log in /var/log), never another's.
    Plant("PROG_ERR.LOG");
    TextWriter Log;
    bool Created = true;
    const int Err = Log.AppendOrCreate("PROG_ERR.LOG", Created);
    if (C.Others) {
      EXPECT_EQ(Err, 5);
      EXPECT_FALSE(Created);
    } else {
      // The door's own link: the log is where it leads, made there when missing.
      ASSERT_EQ(Err, 0);
      EXPECT_EQ(Created, C.Dangling);
      ASSERT_EQ(Log.WriteWhole("entry\r\n"), 0);
      ASSERT_EQ(Log.Close(), 0);
      EXPECT_EQ(Dir->Read("outside/victim"), std::string(C.Dangling ? "" : "precious\n") + "entry\r\n");
      continue;
    }
    VictimUntouched();
    EXPECT_TRUE(fs::is_symlink(Dir->Path() / "PROG_ERR.LOG"));
  }
  // Only the door's files are left: no temporary file of a replacement.
  for (const auto& E : fs::directory_iterator(Dir->Path()))
    EXPECT_NE(E.path().filename().string()[0], '.') << E.path();
  if (Skipped) std::printf("[ skipped  ] %d cases of another user's link: they need root to make\n", Skipped);
}

// A file made anew takes its name only when it is whole: a writer dropped
// before Close leaves the old file, and nothing beside it.
TEST_F(DosFileTest, ACreatedFileTakesItsNameOnlyAtClose) {
  Dir->Write("DOOR.SYS", "old\r\n");
  {
    TextWriter W;
    ASSERT_EQ(W.Create("DOOR.SYS"), 0);
    ASSERT_EQ(W.WriteLine("half"), 0);
    EXPECT_EQ(Dir->Read("DOOR.SYS"), "old\r\n");
  }
  EXPECT_EQ(Dir->Read("DOOR.SYS"), "old\r\n");
  std::size_t Entries = 0;
  for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(Dir->Path())) ++Entries;
  EXPECT_EQ(Entries, 1u);
}

// A log is created when missing and appended to when there, never emptied:
// two doors that both find it missing keep both their entries.
TEST_F(DosFileTest, AppendOrCreateNeverEmptiesALog) {
  TextWriter A, B;
  bool ACreated = false, BCreated = true;
  ASSERT_EQ(A.AppendOrCreate("log.txt", ACreated), 0);
  ASSERT_EQ(B.AppendOrCreate("LOG.TXT", BCreated), 0);  // the other door, another spelling
  EXPECT_TRUE(ACreated);
  EXPECT_FALSE(BCreated);
  EXPECT_EQ(A.WriteWhole("one\r\n"), 0);
  EXPECT_EQ(B.WriteWhole("two\r\n"), 0);
  EXPECT_EQ(A.WriteWhole("three\r\n"), 0);
  A.Close();
  B.Close();
  EXPECT_EQ(Dir->Read("log.txt"), "one\r\ntwo\r\nthree\r\n");
  EXPECT_FALSE(Dir->Has("LOG.TXT"));
}

// A piece that does not fit (here the file-size limit; a full disk is the
// same short write) is cut away whole: the next piece does not run on from
// half of it.
TEST_F(DosFileTest, APieceThatDoesNotFitIsCutAway) {
  Dir->Write("log.txt", "kept\r\n");
  struct sigaction Ignore {}, Old {};
  Ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &Ignore, &Old);
  struct rlimit Limit {};
  getrlimit(RLIMIT_FSIZE, &Limit);
  const struct rlimit Saved = Limit;
  Limit.rlim_cur = 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Limit), 0);
  TextWriter W;
  bool Created;
  int Open = W.AppendOrCreate("log.txt", Created);
  int Long = W.WriteWhole("a piece of thirty-one bytes\r\n");
  int Short = W.WriteWhole("fits\r\n");
  W.Close();
  setrlimit(RLIMIT_FSIZE, &Saved);
  sigaction(SIGXFSZ, &Old, nullptr);
  EXPECT_EQ(Open, 0);
  EXPECT_EQ(Long, 101);
  EXPECT_EQ(Short, 0);
  EXPECT_EQ(Dir->Read("log.txt"), "kept\r\nfits\r\n");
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

// The board reads the record back after the door: it reaches the disk
// before it takes the record's name (a sync after the rename would fail on
// a closed handle), so a crash leaves the old record or the new, never an
// empty one.
TEST_F(DosFileTest, AnAtomicWriteIsSyncedBeforeItTakesTheName) {
  testing::MemoryFiles Memory;
  Memory.Put("EXITINFO.BBS", "old");
  Os.Files = &Memory;
  const int Err = WriteFileAtomically("EXITINFO.BBS", std::vector<std::uint8_t>(3, 0x11));
  Os.Files = &Files;
  ASSERT_EQ(Err, 0);
  EXPECT_EQ(Memory.Get("EXITINFO.BBS"), "\x11\x11\x11");
  EXPECT_EQ(Memory.Syncs, 1);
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
