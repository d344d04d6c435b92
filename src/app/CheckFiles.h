// The door's files as --check finds them, with no byte changed on disk:
// reads go to the disk, and everything the door writes (created, appended,
// renamed, removed) stays in memory, where later reads find it. A
// converted DOOR.SYS is read back by the drop-file reader from memory.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Services.h"

namespace torvex {

class CheckFiles : public FileService {
 public:
  explicit CheckFiles(FileService& OnDisk) : Disk(OnDisk) {}

  struct Written {
    std::string Name;  ///< as the door named it
    std::shared_ptr<std::string> Data;
    /// Appended to a file on disk (a log) whose bytes, at Path, come before
    /// Data: they are read only when the door reads the file back or
    /// changes it in place, not for every append (a debug log of gigabytes).
    bool DiskFirst = false;
    std::string Path;  ///< the absolute name
  };

  int Open(std::string_view Name, OpenMode Mode, std::unique_ptr<FileHandle>& Out) override;
  int Rename(std::string_view From, std::string_view To) override;
  int Remove(std::string_view Name) override;
  int FindFirst(std::string_view Name, std::uint8_t Mask, FoundEntry& Out) override;
  int GetCurrentDir(std::string& Out) override { return Disk.GetCurrentDir(Out); }
  int ChangeDir(std::string_view Path) override { return Disk.ChangeDir(Path); }
  std::string Resolve(std::string_view Name) override;

  /// What the door would have written, in the order it first wrote each.
  std::vector<Written> WrittenFiles() const;
  /// What it would have removed (or renamed away), as the door named them.
  std::vector<std::string> RemovedFiles() const {
    std::vector<std::string> Out;
    for (const auto& [K, Name] : Removed) Out.push_back(Name);
    return Out;
  }

 private:
  /// Names are found without regard to case, as on disk, and by their
  /// absolute form.
  std::string Key(std::string_view Name);
  std::string Absolute(std::string_view Name);
  /// W's bytes whole in its Data: the disk's first, when DiskFirst.
  int Whole(Written& W);
  int ReadDisk(std::string_view Name, std::string& Into);
  void Note(const std::string& K);

  FileService& Disk;
  std::map<std::string, Written> Files;
  std::map<std::string, std::string> Removed;  // by Key: the name as given
  std::vector<std::string> Order;
};

}  // namespace torvex
