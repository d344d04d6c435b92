// The test data kept in the repository (tests/data/: real ANSI art and drop
// files, with SOURCES.md notes). A file that is not there is a loud failure:
// read as empty, a picture test would wait for art that never comes.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace testdata {

inline std::filesystem::path Path(const std::string& Rel) { return std::filesystem::path(TEST_DATA_DIR) / Rel; }

// A whole file, byte for byte; throws when it is missing or unreadable.
inline std::string ReadPath(const std::filesystem::path& P) {
  std::ifstream In(P, std::ios::binary);
  if (!In) throw std::runtime_error("test data file missing: " + P.string());
  std::ostringstream S;
  S << In.rdbuf();
  if (In.bad()) throw std::runtime_error("test data file unreadable: " + P.string());
  return S.str();
}

// A file of the test data (a name below tests/data/).
inline std::string Read(const std::string& Rel) { return ReadPath(Path(Rel)); }

}  // namespace testdata
