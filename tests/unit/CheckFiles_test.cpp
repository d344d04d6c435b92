// --check's file layer: what the door writes is found again by what it reads
// next, and the files underneath never change.
#include <gtest/gtest.h>

#include "app/CheckFiles.h"
#include "fakes/MemoryFiles.h"
#include "kit/DosFile.h"

namespace torvex {
namespace {

std::string ReadAll(FileService& F, std::string_view Name, int& Err) {
  std::unique_ptr<FileHandle> H;
  Err = F.Open(Name, OpenMode::Read, H);
  std::string Out;
  if (Err) return Out;
  char Buf[64];
  std::size_t Got;
  while (H->Read(Buf, sizeof Buf, Got) == 0 && Got) Out.append(Buf, Got);
  H->Close();
  return Out;
}

int WriteTo(FileService& F, std::string_view Name, OpenMode Mode, std::string_view Bytes) {
  std::unique_ptr<FileHandle> H;
  if (int Err = F.Open(Name, Mode, H)) return Err;
  H->Write(Bytes.data(), Bytes.size());
  return H->Close();
}

/// The disk, counting the bytes read from it.
class CountingDisk : public testing::MemoryFiles {
 public:
  std::size_t BytesRead = 0;
  int Open(std::string_view Name, OpenMode Mode, std::unique_ptr<FileHandle>& Out) override {
    std::unique_ptr<FileHandle> Inner;
    const int Err = MemoryFiles::Open(Name, Mode, Inner);
    if (Err == 0) Out = std::make_unique<Counted>(std::move(Inner), BytesRead);
    return Err;
  }

 private:
  class Counted : public FileHandle {
   public:
    Counted(std::unique_ptr<FileHandle> H, std::size_t& N) : Inner(std::move(H)), Count(N) {}
    int Read(void* Buffer, std::size_t Size, std::size_t& Got) override {
      const int Err = Inner->Read(Buffer, Size, Got);
      Count += Got;
      return Err;
    }
    int Write(const void* Buffer, std::size_t Size) override { return Inner->Write(Buffer, Size); }
    int Seek(std::int64_t Offset) override { return Inner->Seek(Offset); }
    int Size(std::int64_t& Out) override { return Inner->Size(Out); }
    int Sync() override { return Inner->Sync(); }
    int Close() override { return Inner->Close(); }

   private:
    std::unique_ptr<FileHandle> Inner;
    std::size_t& Count;
  };
};

class CheckFilesTest : public ::testing::Test {
 protected:
  CheckFilesTest() {
    Disk.Put("/board/DOOR.SYS", "ON DISK\r\n");
    Disk.Put("/board/QZ_Debug.Log", "old\r\n");
  }
  /// The disk as it was.
  void ExpectDiskUntouched() {
    EXPECT_EQ(Disk.Get("/board/DOOR.SYS"), "ON DISK\r\n");
    EXPECT_EQ(Disk.Get("/board/QZ_Debug.Log"), "old\r\n");
    EXPECT_FALSE(Disk.Has("/board/NEW.TXT"));
    EXPECT_FALSE(Disk.Has("/board/MOVED.SYS"));
  }
  CountingDisk Disk;
  CheckFiles Files{Disk};
  int Err = 0;
};

TEST_F(CheckFilesTest, WritesStayInMemoryAndAreReadBack) {
  // Created over a file on disk, found again by another spelling of its name.
  EXPECT_EQ(WriteTo(Files, "/board/DOOR.SYS", OpenMode::Create, "CONVERTED\r\n"), 0);
  EXPECT_EQ(ReadAll(Files, "/board/door.sys", Err), "CONVERTED\r\n");
  FoundEntry E;
  ASSERT_EQ(Files.FindFirst("./door.sys", 0x3F, E), 0) << "relative to /board";
  EXPECT_EQ(E.Size, 11);
  // Appended: the disk's bytes first.
  EXPECT_EQ(WriteTo(Files, "QZ_Debug.Log", OpenMode::Append, "new\r\n"), 0);
  EXPECT_EQ(ReadAll(Files, "QZ_Debug.Log", Err), "old\r\nnew\r\n");
  // A new file only when none is there, on disk or in memory.
  EXPECT_EQ(WriteTo(Files, "QZ_Debug.Log", OpenMode::CreateNew, "x"), 80);
  EXPECT_EQ(WriteTo(Files, "NEW.TXT", OpenMode::CreateNew, "first"), 0);
  EXPECT_EQ(WriteTo(Files, "NEW.TXT", OpenMode::CreateNew, "again"), 80);
  EXPECT_EQ(WriteTo(Files, "MISSING.TXT", OpenMode::Append, "x"), 2);

  std::vector<std::string> Names;
  for (const auto& W : Files.WrittenFiles()) Names.push_back(W.Name);
  EXPECT_EQ(Names, (std::vector<std::string>{"/board/DOOR.SYS", "QZ_Debug.Log", "NEW.TXT"}));
  ExpectDiskUntouched();
}

TEST_F(CheckFilesTest, RenameAndRemoveHideTheDisksFile) {
  EXPECT_EQ(Files.Rename("DOOR.SYS", "MOVED.SYS"), 0);
  EXPECT_EQ(ReadAll(Files, "MOVED.SYS", Err), "ON DISK\r\n");
  ReadAll(Files, "DOOR.SYS", Err);
  EXPECT_EQ(Err, 2);
  FoundEntry E;
  EXPECT_EQ(Files.FindFirst("DOOR.SYS", 0x3F, E), 18);
  EXPECT_EQ(Files.Rename("DOOR.SYS", "AGAIN.SYS"), 2);

  EXPECT_EQ(Files.Remove("QZ_Debug.Log"), 0);
  EXPECT_EQ(Files.FindFirst("QZ_Debug.Log", 0x3F, E), 18);
  EXPECT_EQ(Files.Remove("QZ_Debug.Log"), 2);
  EXPECT_EQ(Files.Remove("NOWHERE"), 2);
  // Created again after its removal: a new, empty file.
  EXPECT_EQ(WriteTo(Files, "QZ_Debug.Log", OpenMode::Append, "x"), 2);
  EXPECT_EQ(WriteTo(Files, "QZ_Debug.Log", OpenMode::CreateNew, "fresh"), 0);
  EXPECT_EQ(ReadAll(Files, "QZ_Debug.Log", Err), "fresh");
  EXPECT_EQ(Files.RemovedFiles(), (std::vector<std::string>{"DOOR.SYS"}));
  ExpectDiskUntouched();
}

// A log the door appends to (a debug log left on for months) is not copied
// into memory for it: its bytes are read only when the file is read back.
TEST_F(CheckFilesTest, AnAppendLeavesTheLogOnDiskUnread) {
  const std::string Big(1 << 20, 'x');
  Disk.Put("/board/QZ_Debug.Log", Big);
  Disk.BytesRead = 0;
  for (int Line = 0; Line < 3; ++Line) EXPECT_EQ(WriteTo(Files, "QZ_Debug.Log", OpenMode::Append, "new\r\n"), 0);
  EXPECT_EQ(Disk.BytesRead, 0u);
  FoundEntry E;
  ASSERT_EQ(Files.FindFirst("QZ_Debug.Log", 0x3F, E), 0);
  EXPECT_EQ(E.Size, static_cast<std::int64_t>(Big.size() + 15));
  EXPECT_EQ(Disk.BytesRead, 0u);
  // Read back, or renamed: the disk's bytes first.
  EXPECT_EQ(ReadAll(Files, "QZ_Debug.Log", Err), Big + "new\r\nnew\r\nnew\r\n");
  EXPECT_EQ(WriteTo(Files, "PROG_ERR.LOG", OpenMode::CreateNew, ""), 0);
  Disk.Put("/board/OLD.LOG", "kept\r\n");
  EXPECT_EQ(WriteTo(Files, "OLD.LOG", OpenMode::Append, "more\r\n"), 0);
  EXPECT_EQ(Files.Rename("OLD.LOG", "MOVED.SYS"), 0);
  EXPECT_EQ(ReadAll(Files, "MOVED.SYS", Err), "kept\r\nmore\r\n");
  // A file the door may not open is refused as on disk.
  EXPECT_EQ(WriteTo(Files, "NOWHERE.LOG", OpenMode::Append, "x"), 2);
  EXPECT_EQ(Disk.Get("/board/QZ_Debug.Log"), Big);
}

}  // namespace
}  // namespace torvex
