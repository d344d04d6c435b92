// Runs a fuzz target without libFuzzer, for the test suite: every file
// named (or found in the directories named) is fed once, then a bounded
// number of deterministic mutations of them. A crash fails the run.
//
//   fuzz_smoke_ansi [-runs=N] DIR_OR_FILE...
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The death callback lives in the sanitizer runtime: only a sanitizer build
// links it (gcc says so with __SANITIZE_ADDRESS__, clang with __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define VISTORIN_ASAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISTORIN_ASAN_BUILD 1
#endif
#endif
#if defined(VISTORIN_ASAN_BUILD) && defined(__has_include)
#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define HAVE_DEATH_CALLBACK 1
#endif
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

const std::string* Current = nullptr;
std::string KeepAs = "smoke-crash-input";  // made absolute at the start

// A failing input is written to smoke-crash-input in the directory the run
// started in (build-test/fuzz under ctest),
// to be replayed with the target or kept as a regression case.
void KeepCurrent() {
  if (!Current) return;
  if (std::FILE* F = std::fopen(KeepAs.c_str(), "wb")) {
    std::fwrite(Current->data(), 1, Current->size(), F);
    std::fclose(F);
    std::fprintf(stderr, "the failing input (%zu bytes) is in %s\n", Current->size(), KeepAs.c_str());
  }
}

void OnAbort(int) {
  KeepCurrent();
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

void Feed(const std::string& Bytes) {
  Current = &Bytes;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
  Current = nullptr;
}

/// xorshift64: the same mutations on every run.
struct Random {
  std::uint64_t S = 0x9E3779B97F4A7C15ull;
  std::uint64_t Next() {
    S ^= S << 13;
    S ^= S >> 7;
    S ^= S << 17;
    return S;
  }
  std::size_t Below(std::size_t N) { return N == 0 ? 0 : static_cast<std::size_t>(Next() % N); }
};

std::string Mutate(const std::vector<std::string>& Seeds, Random& R) {
  std::string S = Seeds.empty() ? std::string() : Seeds[R.Below(Seeds.size())];
  constexpr std::size_t MaxLen = 1 << 16;
  for (int Steps = 1 + static_cast<int>(R.Below(8)); Steps > 0; --Steps) {
    switch (R.Below(7)) {
      case 0:  // flip a bit
        if (!S.empty()) S[R.Below(S.size())] ^= static_cast<char>(1 << R.Below(8));
        break;
      case 1:  // a random byte
        if (!S.empty()) S[R.Below(S.size())] = static_cast<char>(R.Next());
        break;
      case 2:  // insert bytes
        if (S.size() < MaxLen) S.insert(R.Below(S.size() + 1), R.Below(16) + 1, static_cast<char>(R.Next()));
        break;
      case 3:  // erase bytes
        if (!S.empty()) S.erase(R.Below(S.size()), R.Below(32) + 1);
        break;
      case 4:  // an interesting byte
        if (!S.empty()) {
          static const char Interesting[] = {0, '\r', '\n', 0x1A, 0x1B, '[', ';', '9', char(0xFF), char(0x7F), ' '};
          S[R.Below(S.size())] = Interesting[R.Below(sizeof Interesting)];
        }
        break;
      case 5:  // splice another seed in
        if (!Seeds.empty() && S.size() < MaxLen) {
          const std::string& O = Seeds[R.Below(Seeds.size())];
          std::size_t From = R.Below(O.size() + 1);
          S.insert(R.Below(S.size() + 1), O.substr(From, R.Below(256)));
        }
        break;
      default:  // cut the end off
        S.resize(R.Below(S.size() + 1));
        break;
    }
  }
  return S;
}

}  // namespace

int main(int argc, char** argv) {
  // The file targets change the current directory.
  KeepAs = (fs::current_path() / KeepAs).string();
  std::signal(SIGABRT, OnAbort);
#ifdef HAVE_DEATH_CALLBACK
  __sanitizer_set_death_callback(KeepCurrent);
#endif
  long Runs = 2000;
  std::vector<fs::path> Files;
  for (int I = 1; I < argc; ++I) {
    std::string A = argv[I];
    if (A.rfind("-runs=", 0) == 0) {
      Runs = std::strtol(A.c_str() + 6, nullptr, 10);
    } else if (fs::is_directory(A)) {
      for (const auto& E : fs::recursive_directory_iterator(A))
        if (E.is_regular_file()) Files.push_back(E.path());
    } else if (fs::is_regular_file(A)) {
      Files.push_back(A);
    } else {
      std::fprintf(stderr, "no such file or directory: %s\n", A.c_str());
      return 2;
    }
  }
  std::sort(Files.begin(), Files.end());
  std::vector<std::string> Seeds;
  for (const auto& F : Files) {
    Seeds.push_back(ReadAll(F));
    Feed(Seeds.back());
  }
  Feed(std::string());
  Random R;
  for (long I = 0; I < Runs; ++I) Feed(Mutate(Seeds, R));
  std::printf("%zu files and %ld mutations ran\n", Files.size(), Runs);
  return 0;
}
