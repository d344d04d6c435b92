// The house rules of the source tree: the kit reaches the machine only
// through its service interfaces (above host/, only the standard headers
// that do not), and includes point only down the layers.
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
/// every line of every file under src/; the folder is the file's own, as
/// the table below names it ("link", "host/line").
template <typename F>
void ForEachLine(F Visit) {
  for (const auto& E : std::filesystem::recursive_directory_iterator(Src)) {
    if (!E.is_regular_file()) continue;
    const auto Rel = std::filesystem::relative(E.path(), Src);
    const std::string Folder = Rel.parent_path().generic_string();
    std::ifstream In(E.path());
    std::string Line;
    int N = 0;
    while (std::getline(In, Line)) Visit(Folder, Rel.generic_string(), ++N, Line);
  }
}

bool InHost(const std::string& Folder) { return Folder == "host" || Folder.starts_with("host/"); }

const std::regex Include(R"(^\s*#\s*include\s*([<"])([^>"]*)[>"])");

// The standard headers a file above host/ may include: the language's own
// (containers, strings, algorithms, numbers), none that reaches the machine
// (no <filesystem>, <fstream>, <iostream>, <thread>, <chrono>, <random>,
// <ctime>). <cstdio> is for snprintf and the program's usage and report on
// standard error and output; <csignal> for sig_atomic_t. Everything else,
// POSIX, a library's header (<netdb.h>, <term.h>, <libtelnet.h>), is host/'s.
const std::set<std::string> StandardAboveHost = {
    "algorithm", "array",       "bit",           "cassert",          "cctype",   "cerrno",    "charconv", "climits",
    "compare",   "concepts",    "csignal",       "cstddef",          "cstdint",  "cstdio",    "cstdlib",  "cstring",
    "deque",     "exception",   "functional",    "initializer_list", "iterator", "limits",    "map",      "memory",
    "numeric",   "optional",    "set",           "source_location",  "span",     "stdexcept", "string",   "string_view",
    "tuple",     "type_traits", "unordered_map", "unordered_set",    "utility",  "variant",   "vector",
};

TEST(HouseRulesTest, OnlyStandardHeadersAboveHost) {
  ForEachLine([&](const std::string& Folder, const std::string& Rel, int N, const std::string& Line) {
    if (InHost(Folder)) return;
    std::smatch M;
    if (!std::regex_search(Line, M, Include)) return;
    const std::string Name = M[2].str();
    if (M[1] == "<")
      EXPECT_TRUE(StandardAboveHost.count(Name))
          << Rel << ":" << N << ": <" << Name << "> is no standard header allowed above host/";
    else  // a quoted include is one of ours: a file under src/
      EXPECT_TRUE(std::filesystem::is_regular_file(Src / Name))
          << Rel << ":" << N << ": \"" << Name << "\" is no file under src/";
  });
}

// Which folders each folder of src/ may include from, besides its own. From
// the top: app/ (the viewer, and the program's entry, which puts the Linux
// services in place), run/ (one whole session), session/, link/, console/,
// screen/ (the screen model), kit/; host/ implements kit/'s services and
// paints screen/'s model, a folder each, from the top: host/ itself
// (DoorHost, which puts them together), watch/ (the sysop's watch: the
// server and the watcher, on the sysop's terminal), line/ (the caller's
// line: channels, telnet, the FOSSIL driver, the character set and wrap
// steps; code page 437 from term/), term/ (the sysop's terminal), os/
// (files, clock, waits, signals). A new folder needs its row here.
const std::map<std::string, std::set<std::string>> AllowedIncludes = {
    {"app",
     {"run", "session", "link", "console", "screen", "kit", "host", "host/watch", "host/line", "host/term", "host/os"}},
    {"run", {"session", "link", "console", "screen", "kit"}},
    {"session", {"link", "console", "screen", "kit"}},
    {"link", {"console", "screen", "kit"}},
    {"console", {"screen", "kit"}},
    {"screen", {"kit"}},
    {"kit", {}},
    {"host", {"host/watch", "host/line", "host/term", "host/os", "screen", "kit"}},
    {"host/watch", {"host/term", "host/os", "screen", "kit"}},
    {"host/line", {"host/term", "host/os", "screen", "kit"}},
    {"host/term", {"host/os", "screen", "kit"}},
    {"host/os", {"kit"}},
};

TEST(HouseRulesTest, IncludesPointOnlyDownTheLayers) {
  ForEachLine([&](const std::string& Folder, const std::string& Rel, int N, const std::string& Line) {
    const auto Row = AllowedIncludes.find(Folder);
    if (Row == AllowedIncludes.end()) {
      if (N == 1) ADD_FAILURE() << Rel << ": src/" << Folder << " has no row in the table of allowed includes";
      return;
    }
    std::smatch M;
    if (!std::regex_search(Line, M, Include) || M[1] != "\"") return;
    const std::string To = std::filesystem::path(M[2].str()).parent_path().generic_string();
    if (To == Folder) return;
    EXPECT_TRUE(Row->second.count(To)) << Rel << ":" << N << ": " << Folder << "/ may not include from " << To
                                       << "/: " << Line;
  });
}

}  // namespace
