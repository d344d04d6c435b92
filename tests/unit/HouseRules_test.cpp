// The kit reaches the machine only through its service interfaces: no
// POSIX header above host/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

TEST(HouseRulesTest, NoPosixHeaderAboveHost) {
  const std::regex Posix(R"(#include\s*<(unistd|termios|fcntl|poll|pty|dirent|sys/[a-z_]+)\.h>)");
  std::filesystem::path Src = std::filesystem::path(SOURCE_DIR) / "src";
  for (const auto& E : std::filesystem::recursive_directory_iterator(Src)) {
    if (!E.is_regular_file()) continue;
    auto Rel = std::filesystem::relative(E.path(), Src).string();
    if (Rel.rfind("host/", 0) == 0) continue;
    std::ifstream In(E.path());
    std::string Line;
    int N = 0;
    while (std::getline(In, Line)) {
      ++N;
      EXPECT_FALSE(std::regex_search(Line, Posix)) << Rel << ":" << N << ": " << Line;
    }
  }
}

}  // namespace
