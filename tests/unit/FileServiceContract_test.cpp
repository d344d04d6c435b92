// PosixFiles on a real directory and MemoryFiles in memory, held to the same
// cases: what a test or fuzz target sees through the in-memory service is what
// the door sees on a board's disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/ScratchDir.h"
#include "fakes/MemoryFiles.h"
#include "host/os/PosixServices.h"

namespace torvex::testing {
namespace {

/// A board directory behind one of the two services, as the current directory.
class Board {
 public:
  virtual ~Board() = default;
  virtual FileService& Files() = 0;
  virtual void Put(const std::string& Name, const std::string& Bytes) = 0;
  virtual void MakeDir(const std::string& Name) = 0;

  /// The whole file through the service; "!N" when it cannot be read.
  std::string Read(const std::string& Name) {
    std::unique_ptr<FileHandle> F;
    if (int E = Files().Open(Name, OpenMode::Read, F)) return "!" + std::to_string(E);
    std::string All;
    char Buf[64];
    std::size_t Got = 0;
    while (F->Read(Buf, sizeof Buf, Got) == 0 && Got > 0) All.append(Buf, Got);
    return All;
  }
  int Write(const std::string& Name, OpenMode Mode, const std::string& Bytes) {
    std::unique_ptr<FileHandle> F;
    if (int E = Files().Open(Name, Mode, F)) return E;
    if (int E = F->Write(Bytes.data(), Bytes.size())) return E;
    return F->Close();
  }
};

class PosixBoard : public Board {
 public:
  PosixBoard() : Old(std::filesystem::current_path()) { std::filesystem::current_path(Dir.Path()); }
  ~PosixBoard() override { std::filesystem::current_path(Old); }
  FileService& Files() override { return Posix; }
  void Put(const std::string& Name, const std::string& Bytes) override { Dir.Write(Name, Bytes); }
  void MakeDir(const std::string& Name) override { std::filesystem::create_directories(Dir.Path() / Name); }

 private:
  testdirs::ScratchDir Dir{"vistorin-files"};
  std::filesystem::path Old;
  host::PosixFiles Posix;
};

class MemoryBoard : public Board {
 public:
  FileService& Files() override { return Memory; }
  void Put(const std::string& Name, const std::string& Bytes) override { Memory.Put(Name, Bytes); }
  void MakeDir(const std::string& Name) override { Memory.MakeDir(Name); }

 private:
  MemoryFiles Memory;
};

class FileServiceContract : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) B = std::make_unique<MemoryBoard>();
    else B = std::make_unique<PosixBoard>();
    B->Put("DOOR.SYS", "COM1:\r\n");
    B->Put("EXITINFO.BBS", std::string(1493, 'x'));
    B->Put("Sub/User.Dat", "user");
    B->Put(".hidden", "h");
    B->MakeDir("Gfx");
  }
  FileService& Files() { return B->Files(); }
  std::unique_ptr<Board> B;
};

TEST_P(FileServiceContract, OpeningNamesWhateverTheirCase) {
  const struct { const char* Name; const char* Want; } Cases[] = {
      {"DOOR.SYS", "COM1:\r\n"}, {"door.sys", "COM1:\r\n"}, {"sub/user.dat", "user"}, {"./SUB/USER.DAT", "user"},
      {"missing.txt", "!2"},     {"nodir/door.sys", "!3"},  {"DOOR.SYS/x", "!3"},   {"", "!2"},
      {"gfx", "!5"},
  };
  for (const auto& C : Cases) EXPECT_EQ(B->Read(C.Name), C.Want) << C.Name;
  EXPECT_EQ(Files().Resolve("sub/user.dat"), "Sub/User.Dat");
  EXPECT_EQ(Files().Resolve("new.txt"), "new.txt");
  // Both spellings there: the exact one is taken.
  B->Put("door.sys", "lower");
  EXPECT_EQ(B->Read("door.sys"), "lower");
  EXPECT_EQ(B->Read("DOOR.SYS"), "COM1:\r\n");
}

TEST_P(FileServiceContract, ModesAndHandles) {
  EXPECT_EQ(B->Write("new.txt", OpenMode::Append, "x"), 2);
  EXPECT_EQ(B->Write("nodir/new.txt", OpenMode::Create, "x"), 3);
  EXPECT_EQ(B->Write("gfx", OpenMode::Create, "x"), 5);
  EXPECT_EQ(B->Write("new.txt", OpenMode::Create, "one"), 0);
  EXPECT_EQ(B->Write("NEW.TXT", OpenMode::Append, "+two"), 0);
  EXPECT_EQ(B->Read("new.txt"), "one+two");
  EXPECT_EQ(B->Write("new.txt", OpenMode::Create, "3"), 0);  // truncated
  EXPECT_EQ(B->Read("new.txt"), "3");
  // A new log: made at once, never over a name that is there.
  EXPECT_EQ(B->Write("log.txt", OpenMode::CreateNew, "first"), 0);
  EXPECT_EQ(B->Read("log.txt"), "first");
  EXPECT_EQ(B->Write("LOG.TXT", OpenMode::CreateNew, "again"), 80);
  EXPECT_EQ(B->Write("gfx", OpenMode::CreateNew, "x"), 80);
  EXPECT_EQ(B->Write("nodir/log.txt", OpenMode::CreateNew, "x"), 3);
  EXPECT_EQ(B->Read("log.txt"), "first");

  std::unique_ptr<FileHandle> F;
  ASSERT_EQ(Files().Open("door.sys", OpenMode::ReadWrite, F), 0);
  ASSERT_EQ(F->Seek(3), 0);
  ASSERT_EQ(F->Write("2", 1), 0);
  std::int64_t Size = 0;
  EXPECT_EQ(F->Size(Size), 0);
  EXPECT_EQ(Size, 7);
  EXPECT_EQ(F->Sync(), 0);
  EXPECT_EQ(F->Close(), 0);
  char C;
  std::size_t Got = 9;
  EXPECT_EQ(F->Read(&C, 1, Got), 103);
  EXPECT_EQ(Got, 0u);
  EXPECT_EQ(F->Close(), 103);
  EXPECT_EQ(B->Read("DOOR.SYS"), "COM2:\r\n");

  ASSERT_EQ(Files().Open("door.sys", OpenMode::Read, F), 0);
  EXPECT_EQ(F->Write("x", 1), 6);
  ASSERT_EQ(F->Seek(100), 0);
  EXPECT_EQ(F->Read(&C, 1, Got), 0);
  EXPECT_EQ(Got, 0u);
  ASSERT_EQ(Files().Open("door.sys", OpenMode::Append, F), 0);
  EXPECT_EQ(F->Read(&C, 1, Got), 6);
}

// A file made anew takes its name at Close, whole: until then, and when
// its handle is dropped without Close, the name holds the old file.
TEST_P(FileServiceContract, ACreatedFileTakesItsNameAtClose) {
  std::unique_ptr<FileHandle> F;
  ASSERT_EQ(Files().Open("DOOR.SYS", OpenMode::Create, F), 0);
  ASSERT_EQ(F->Write("new", 3), 0);
  EXPECT_EQ(B->Read("DOOR.SYS"), "COM1:\r\n");
  F.reset();
  EXPECT_EQ(B->Read("DOOR.SYS"), "COM1:\r\n");
  ASSERT_EQ(Files().Open("door.sys", OpenMode::Create, F), 0);
  ASSERT_EQ(F->Write("new", 3), 0);
  ASSERT_EQ(F->Close(), 0);
  EXPECT_EQ(B->Read("DOOR.SYS"), "new");
  ASSERT_EQ(Files().Open("fresh.txt", OpenMode::Create, F), 0);
  EXPECT_EQ(B->Read("fresh.txt"), "!2");
  ASSERT_EQ(F->Close(), 0);
  EXPECT_EQ(B->Read("fresh.txt"), "");
}

TEST_P(FileServiceContract, RenameAndRemove) {
  ASSERT_EQ(B->Write("EXITINFO.NEW", OpenMode::Create, "new"), 0);
  EXPECT_EQ(Files().Rename("exitinfo.new", "exitinfo.bbs"), 0);  // into the board's spelling, replacing it
  EXPECT_EQ(B->Read("EXITINFO.BBS"), "new");
  EXPECT_EQ(B->Read("EXITINFO.NEW"), "!2");
  EXPECT_EQ(Files().Rename("missing", "other"), 2);
  EXPECT_EQ(Files().Rename("nodir/missing", "other"), 3);
  EXPECT_EQ(Files().Rename("door.sys", "gfx"), 5);
  EXPECT_EQ(Files().Remove("door.sys"), 0);
  EXPECT_EQ(B->Read("DOOR.SYS"), "!2");
  EXPECT_EQ(Files().Remove("door.sys"), 2);
  EXPECT_EQ(Files().Remove("nodir/door.sys"), 3);
  EXPECT_EQ(Files().Remove("gfx"), 5);
}

TEST_P(FileServiceContract, FindFirstTheDosWay) {
  const struct { const char* Pattern; std::uint8_t Mask; const char* Want; } Cases[] = {
      {"*.bbs", AttrArchive, "EXITINFO.BBS"},
      {"door.???", AttrArchive, "DOOR.SYS"},
      {"sub/*", AttrArchive, "User.Dat"},
      {"gfx", AttrArchive, ""},        // a directory only when asked for
      {"gfx", AttrDirectory, "Gfx"},
      {"*hidden", 0x3F, ""},           // a leading dot only matched by a dot
      {".hid*", AttrArchive, ""},      // hidden only when asked for
      {".hid*", AttrHidden, ".hidden"},
      {"*.zip", 0x3F, ""},
      {"nodir/*", 0x3F, "!3"},
      {"sub/", 0x3F, "!18"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Pattern);
    FoundEntry E;
    const int Error = Files().FindFirst(C.Pattern, C.Mask, E);
    const std::string Got = Error == 0 ? E.Name : Error == 18 && C.Want[0] != '!' ? "" : "!" + std::to_string(Error);
    EXPECT_EQ(Got, C.Want);
  }
  FoundEntry E;
  ASSERT_EQ(Files().FindFirst("exitinfo.bbs", AttrArchive, E), 0);
  EXPECT_EQ(E.Size, 1493);
  EXPECT_EQ(E.Attr, AttrArchive);
  ASSERT_EQ(Files().FindFirst("gfx", AttrDirectory, E), 0);
  EXPECT_EQ(E.Attr, AttrDirectory);
}

TEST_P(FileServiceContract, CurrentDirectory) {
  std::string Start, Now;
  ASSERT_EQ(Files().GetCurrentDir(Start), 0);
  EXPECT_EQ(Files().ChangeDir("nodir"), 3);
  EXPECT_EQ(Files().ChangeDir("door.sys"), 3);
  ASSERT_EQ(Files().ChangeDir("SUB"), 0);
  ASSERT_EQ(Files().GetCurrentDir(Now), 0);
  EXPECT_EQ(Now, Start + "/Sub");
  EXPECT_EQ(B->Read("user.dat"), "user");
  EXPECT_EQ(B->Read("../door.sys"), "COM1:\r\n");
  ASSERT_EQ(Files().ChangeDir(Start), 0);
  EXPECT_EQ(B->Read("door.sys"), "COM1:\r\n");
}

INSTANTIATE_TEST_SUITE_P(PosixAndMemory, FileServiceContract, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Memory" : "Posix"; });

}  // namespace
}  // namespace torvex::testing
