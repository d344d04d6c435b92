#include "fakes/Fakes.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "kit/Ending.h"
#include "kit/KitReset.h"

namespace torvex::testing {

TempDir::TempDir() {
  Old = std::filesystem::current_path();
  std::string Templ = (std::filesystem::temp_directory_path() / "vistorin-XXXXXX").string();
  std::vector<char> Buf(Templ.begin(), Templ.end());
  Buf.push_back('\0');
  if (!mkdtemp(Buf.data())) throw std::runtime_error("mkdtemp failed");
  Dir = Buf.data();
  std::filesystem::current_path(Dir);
}

TempDir::~TempDir() {
  std::error_code Ec;
  std::filesystem::current_path(Old, Ec);
  // Tests make directories read-only; give them back their rights to remove them.
  for (auto It = std::filesystem::recursive_directory_iterator(Dir, Ec);
       It != std::filesystem::recursive_directory_iterator(); It.increment(Ec))
    std::filesystem::permissions(It->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, Ec);
  std::filesystem::permissions(Dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, Ec);
  std::filesystem::remove_all(Dir, Ec);
}

void TempDir::Write(const std::string& Name, const std::string& Bytes) const {
  std::filesystem::path P = Dir / Name;
  std::filesystem::create_directories(P.parent_path());
  std::ofstream Out(P, std::ios::binary);
  Out << Bytes;
}

std::string TempDir::Read(const std::string& Name) const {
  std::ifstream In(Dir / Name, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

bool TempDir::Has(const std::string& Name) const { return std::filesystem::exists(Dir / Name); }

void KitTest::SetUp() {
  ResetKitState();
  Dir = std::make_unique<TempDir>();
  Os = Services{};
  Os.Clock = &Clock;
  Os.Wait = &Clock;
  Os.Env = &Env;
  Os.Files = &Files;
}

void KitTest::TearDown() {
  Os = Services{};
  Dir.reset();
  ResetKitState();
}

int RunAsProgram(const std::function<void()>& Body) {
  ResetExitState();
  return RunProgram(Body);
}

}  // namespace torvex::testing
