// The house rules of the source tree: the kit reaches the machine only
// through its service interfaces (no POSIX header above host/), and includes
// point only down the layers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

const std::filesystem::path Src = std::filesystem::path(SOURCE_DIR) / "src";

/// Calls Visit(folder, file name relative to src/, line number, line) for
/// every line of every file under src/.
template <typename F>
void ForEachLine(F Visit) {
  for (const auto& E : std::filesystem::recursive_directory_iterator(Src)) {
    if (!E.is_regular_file()) continue;
    const auto Rel = std::filesystem::relative(E.path(), Src);
    const std::string Folder = Rel.begin()->string();
    std::ifstream In(E.path());
    std::string Line;
    int N = 0;
    while (std::getline(In, Line)) Visit(Folder, Rel.string(), ++N, Line);
  }
}

TEST(HouseRulesTest, NoPosixHeaderAboveHost) {
  const std::regex Posix(R"(#include\s*<(unistd|termios|fcntl|poll|pty|dirent|sys/[a-z_]+)\.h>)");
  ForEachLine([&](const std::string& Folder, const std::string& Rel, int N, const std::string& Line) {
    if (Folder == "host") return;
    EXPECT_FALSE(std::regex_search(Line, Posix)) << Rel << ":" << N << ": " << Line;
  });
}

// Which folders each folder of src/ may include from, besides its own. From
// the top: app/ (the viewer, and the program's entry, which puts the Linux
// services in place), run/ (one whole session), session/, link/, console/,
// screen/ (the screen model), kit/; host/ implements kit/'s services and
// paints screen/'s model. A new folder needs its row here.
const std::map<std::string, std::set<std::string>> AllowedIncludes = {
    {"app", {"run", "session", "link", "console", "screen", "kit", "host"}},
    {"run", {"session", "link", "console", "screen", "kit"}},
    {"session", {"link", "console", "screen", "kit"}},
    {"link", {"console", "screen", "kit"}},
    {"console", {"screen", "kit"}},
    {"screen", {"kit"}},
    {"kit", {}},
    {"host", {"screen", "kit"}},
};

TEST(HouseRulesTest, IncludesPointOnlyDownTheLayers) {
  const std::regex Quoted(R"(^\s*#\s*include\s*"([A-Za-z0-9_]+)/)");
  ForEachLine([&](const std::string& Folder, const std::string& Rel, int N, const std::string& Line) {
    const auto Row = AllowedIncludes.find(Folder);
    if (Row == AllowedIncludes.end()) {
      if (N == 1) ADD_FAILURE() << Rel << ": src/" << Folder << " has no row in the table of allowed includes";
      return;
    }
    std::smatch M;
    if (!std::regex_search(Line, M, Quoted)) return;
    const std::string To = M[1].str();
    if (To == Folder) return;
    EXPECT_TRUE(Row->second.count(To)) << Rel << ":" << N << ": " << Folder << "/ may not include from " << To
                                       << "/: " << Line;
  });
}

}  // namespace
