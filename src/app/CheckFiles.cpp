#include "app/CheckFiles.h"

#include <algorithm>
#include <cstring>

#include "kit/DosError.h"
#include "kit/KitState.h"
#include "kit/TextHelpers.h"

namespace torvex {

namespace {

/// A file kept in memory.
class MemoryHandle : public FileHandle {
 public:
  MemoryHandle(std::shared_ptr<std::string> Bytes, bool AtEnd)
      : Data(std::move(Bytes)), Pos(AtEnd ? Data->size() : 0) {}
  int Read(void* Buffer, std::size_t Size, std::size_t& Got) override {
    Got = Pos < Data->size() ? std::min(Size, Data->size() - Pos) : 0;
    if (Got) std::memcpy(Buffer, Data->data() + Pos, Got);
    Pos += Got;
    return 0;
  }
  int Write(const void* Buffer, std::size_t Size) override {
    if (Pos > Data->size()) Data->resize(Pos);
    Data->replace(Pos, std::min(Size, Data->size() - Pos), static_cast<const char*>(Buffer), Size);
    Pos += Size;
    return 0;
  }
  int Seek(std::int64_t Offset) override {
    if (Offset < 0) return 131;  // negative seek
    Pos = static_cast<std::size_t>(Offset);
    return 0;
  }
  int Size(std::int64_t& Out) override {
    Out = static_cast<std::int64_t>(Data->size());
    return 0;
  }
  int Sync() override { return 0; }
  int Close() override { return 0; }

 private:
  std::shared_ptr<std::string> Data;
  std::size_t Pos;
};

}  // namespace

std::string CheckFiles::Absolute(std::string_view Name) {
  std::string Path;
  if (Name.empty() || Name[0] != DirSep) {
    Disk.GetCurrentDir(Path);
    if (Path.empty() || Path.back() != DirSep) Path += DirSep;
  }
  Path += Name;
  // "/./" is "/": a name relative to the current directory and its
  // absolute form are one file.
  for (std::size_t At; (At = Path.find(std::string{DirSep, '.', DirSep})) != std::string::npos;) Path.erase(At, 2);
  return Path;
}

std::string CheckFiles::Key(std::string_view Name) { return UpperCase(Absolute(Name)); }

int CheckFiles::Whole(Written& W) {
  if (!W.DiskFirst) return 0;
  std::string Before;
  if (int Err = ReadDisk(W.Path, Before)) return Err;
  W.Data->insert(0, Before);
  W.DiskFirst = false;
  return 0;
}

int CheckFiles::ReadDisk(std::string_view Name, std::string& Into) {
  std::unique_ptr<FileHandle> F;
  if (int Err = Disk.Open(Name, OpenMode::Read, F)) return Err;
  char Buf[4096];
  for (;;) {
    std::size_t Got = 0;
    if (int Err = F->Read(Buf, sizeof Buf, Got)) {
      F->Close();
      return Err;
    }
    if (Got == 0) break;
    Into.append(Buf, Got);
  }
  return F->Close();
}

void CheckFiles::Note(const std::string& K) {
  if (std::find(Order.begin(), Order.end(), K) == Order.end()) Order.push_back(K);
}

int CheckFiles::Open(std::string_view Name, OpenMode Mode, std::unique_ptr<FileHandle>& Out) {
  std::string K = Key(Name);
  auto It = Files.find(K);
  if (Mode == OpenMode::Read) {
    if (It != Files.end()) {
      if (int Err = Whole(It->second)) return Err;
      Out = std::make_unique<MemoryHandle>(It->second.Data, false);
      return 0;
    }
    if (Removed.count(K)) return DosFileNotFound;
    return Disk.Open(Name, Mode, Out);
  }
  if (Mode == OpenMode::CreateNew) {
    FoundEntry E;
    if (It != Files.end() || (!Removed.count(K) && Disk.FindFirst(Name, AttrAnyFile, E) == 0)) return DosFileExists;
    Mode = OpenMode::Create;
  }
  if (Mode == OpenMode::Create || It == Files.end()) {
    auto Data = std::make_shared<std::string>();
    bool DiskFirst = false;
    if (Mode == OpenMode::Append) {
      // Appending to a file on disk: opened as the door would find it, its
      // bytes left there until they are read back.
      if (Removed.count(K)) return DosFileNotFound;
      std::unique_ptr<FileHandle> F;
      if (int Err = Disk.Open(Name, OpenMode::Read, F)) return Err;
      F->Close();
      DiskFirst = true;
    } else if (Mode != OpenMode::Create) {
      // Changing its records: a copy.
      if (Removed.count(K)) return DosFileNotFound;
      if (int Err = ReadDisk(Name, *Data)) return Err;
    }
    Removed.erase(K);
    It = Files.insert_or_assign(K, Written{std::string(Name), Data, DiskFirst, Absolute(Name)}).first;
    Note(K);
  } else if (Mode == OpenMode::ReadWrite) {
    if (int Err = Whole(It->second)) return Err;
  }
  // A new file is written at its end, like an appended one.
  Out = std::make_unique<MemoryHandle>(It->second.Data, Mode == OpenMode::Append || Mode == OpenMode::Create);
  return 0;
}

int CheckFiles::Rename(std::string_view From, std::string_view To) {
  std::string KF = Key(From), KT = Key(To);
  auto Data = std::make_shared<std::string>();
  auto It = Files.find(KF);
  if (It != Files.end()) {
    if (int Err = Whole(It->second)) return Err;
    Data = It->second.Data;
    Files.erase(It);
  } else if (Removed.count(KF)) {
    return DosFileNotFound;
  } else if (int Err = ReadDisk(From, *Data)) {
    return Err;
  }
  Removed[KF] = std::string(From);
  Removed.erase(KT);
  Files.insert_or_assign(KT, Written{std::string(To), Data, false, Absolute(To)});
  Note(KT);
  return 0;
}

int CheckFiles::Remove(std::string_view Name) {
  std::string K = Key(Name);
  if (Files.erase(K) == 0) {
    FoundEntry E;
    if (Removed.count(K) || Disk.FindFirst(Name, AttrAnyFile, E) != 0) return DosFileNotFound;
  }
  Removed[K] = std::string(Name);
  return 0;
}

int CheckFiles::FindFirst(std::string_view Name, std::uint8_t Mask, FoundEntry& Out) {
  if (Name.find_first_of("*?") == std::string_view::npos) {
    std::string K = Key(Name);
    auto It = Files.find(K);
    if (It != Files.end()) {
      std::string_view N = It->second.Name;
      std::size_t Slash = N.find_last_of(DirSep);
      Out.Name = std::string(Slash == std::string_view::npos ? N : N.substr(Slash + 1));
      Out.Size = static_cast<std::int64_t>(It->second.Data->size());
      FoundEntry OnDisk;
      if (It->second.DiskFirst && Disk.FindFirst(It->second.Path, AttrAnyFile, OnDisk) == 0) Out.Size += OnDisk.Size;
      Out.Attr = AttrArchive;
      return 0;
    }
    if (Removed.count(K)) return DosNoMoreFiles;
  }
  return Disk.FindFirst(Name, Mask, Out);
}

std::string CheckFiles::Resolve(std::string_view Name) {
  return Files.count(Key(Name)) ? std::string(Name) : Disk.Resolve(Name);
}

std::vector<CheckFiles::Written> CheckFiles::WrittenFiles() const {
  std::vector<Written> Out;
  for (const std::string& K : Order)
    if (auto It = Files.find(K); It != Files.end()) Out.push_back(It->second);
  return Out;
}

}  // namespace torvex
