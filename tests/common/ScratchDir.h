// A temporary directory for one test, removed with everything in it
// afterwards (tests make files and directories read-only; their rights are
// given back first so that they can go).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testdirs {

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& Prefix) {
    std::string Templ = (std::filesystem::temp_directory_path() / (Prefix + "-XXXXXX")).string();
    std::vector<char> Buf(Templ.begin(), Templ.end());
    Buf.push_back('\0');
    if (!mkdtemp(Buf.data())) throw std::runtime_error("mkdtemp failed");
    Dir = Buf.data();
  }
  ~ScratchDir() {
    std::error_code Ec;
    namespace fs = std::filesystem;
    for (auto It = fs::recursive_directory_iterator(Dir, Ec); It != fs::recursive_directory_iterator();
         It.increment(Ec))
      fs::permissions(It->path(), fs::perms::owner_all, fs::perm_options::add, Ec);
    fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add, Ec);
    fs::remove_all(Dir, Ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return Dir; }
  /// Writes a file below the directory, creating its parents.
  void Write(const std::string& Name, const std::string& Bytes) const {
    std::filesystem::path P = Dir / Name;
    std::filesystem::create_directories(P.parent_path());
    std::ofstream Out(P, std::ios::binary);
    Out << Bytes;
  }
  std::string Read(const std::string& Name) const {
    std::ifstream In(Dir / Name, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
  }
  bool Has(const std::string& Name) const { return std::filesystem::exists(Dir / Name); }

 private:
  std::filesystem::path Dir;
};

}  // namespace testdirs
