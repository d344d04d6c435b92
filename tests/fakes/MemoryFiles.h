// The file service in memory, for unit tests and fuzz targets: the DOS
// semantics of PosixFiles (case-insensitive lookup, DOS wildcards and
// attributes, DOS error numbers) without a disk, so nothing is left behind
// and a sync costs nothing. FileServiceContract_test.cpp holds both to the
// same cases.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "kit/Services.h"

namespace torvex::testing {

class MemoryFiles : public FileService {
 public:
  /// Starts with one directory, /board, as the current directory.
  MemoryFiles();

  int Open(std::string_view Name, OpenMode Mode, std::unique_ptr<FileHandle>& Out) override;
  int Rename(std::string_view From, std::string_view To) override;
  int Remove(std::string_view Name) override;
  int FindFirst(std::string_view Name, std::uint8_t Mask, FoundEntry& Out) override;
  int GetCurrentDir(std::string& Out) override;
  int ChangeDir(std::string_view Path) override;
  std::string Resolve(std::string_view Name) override;

  /// A file with these bytes, its directories made as needed (names exactly
  /// as spelled).
  void Put(std::string_view Name, std::string_view Bytes);
  /// A directory, and the ones it is in.
  void MakeDir(std::string_view Name);
  /// Makes a file read-only (writes and opens for writing fail with 5).
  void SetReadOnly(std::string_view Name, bool ReadOnly = true);
  /// The bytes of a file as spelled (no case-insensitive lookup); empty when none.
  std::string Get(std::string_view Name) const;
  /// Whether a file or directory exists exactly as spelled.
  bool Has(std::string_view Name) const;

  int Syncs = 0;  ///< calls of FileHandle::Sync

 private:
  struct Node {
    bool Directory = false;
    bool ReadOnly = false;
    std::shared_ptr<std::string> Data = std::make_shared<std::string>();
  };
  /// The absolute, normalised form of Name (no case-insensitive lookup).
  std::string Absolute(std::string_view Name) const;
  /// Name with each component that does not exist as spelled replaced by
  /// its case-insensitive match, relative names kept relative.
  std::string ResolveName(std::string_view Name) const;
  const Node* Find(const std::string& Abs) const;
  /// 3 when the directory Abs is in does not exist, else Missing.
  int MissingError(const std::string& Abs, int Missing) const;

  std::map<std::string, Node> Nodes;  // absolute names; "/" is the root
  std::string Cwd = "/board";
};

}  // namespace torvex::testing
