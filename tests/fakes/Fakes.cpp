#include "fakes/Fakes.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "kit/Ending.h"
#include "kit/KitReset.h"

namespace torvex::testing {

namespace {
bool Leap(int Y) { return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0; }
int DaysIn(int Y, int M) {
  static const int D[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return M == 2 && Leap(Y) ? 29 : D[M - 1];
}
}  // namespace

void ManualClock::Set(int Year, int Month, int Day, int Hour, int Minute, int Second, int Hundredths) {
  Base = DateTime{Year, Month, Day, Hour, Minute, Second, Hundredths};
  BaseMs = Ms;
}

DateTime ManualClock::Now() {
  // Base plus the milliseconds since it was set, carried through the calendar.
  std::uint64_t Elapsed = Ms - BaseMs;
  DateTime D = Base;
  std::uint64_t Total = static_cast<std::uint64_t>(D.Hundredths) * 10 + Elapsed;
  D.Hundredths = static_cast<int>((Total / 10) % 100);
  std::uint64_t Secs = static_cast<std::uint64_t>(D.Second) + Total / 1000;
  D.Second = static_cast<int>(Secs % 60);
  std::uint64_t Mins = static_cast<std::uint64_t>(D.Minute) + Secs / 60;
  D.Minute = static_cast<int>(Mins % 60);
  std::uint64_t Hours = static_cast<std::uint64_t>(D.Hour) + Mins / 60;
  D.Hour = static_cast<int>(Hours % 24);
  for (std::uint64_t Days = Hours / 24; Days > 0; --Days) {
    if (++D.Day > DaysIn(D.Year, D.Month)) {
      D.Day = 1;
      if (++D.Month > 12) { D.Month = 1; ++D.Year; }
    }
  }
  return D;
}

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
