// The harness itself: a door that ends on a sanitizer's report fails the
// test that ran it, whatever exit code the test expected.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "e2e/DoorProcess.h"

namespace {

TEST(HarnessTest, SanitizerOptionsKeepWhatIsSetAndEndWithOurs) {
  struct Case {
    const char* Given;
    std::string Want;
  } Cases[] = {
      {nullptr, "halt_on_error=1:exitcode=86"},
      {"", "halt_on_error=1:exitcode=86"},
      {"detect_leaks=0", "detect_leaks=0:halt_on_error=1:exitcode=86"},
      {"symbolize=0:", "symbolize=0:halt_on_error=1:exitcode=86"},
      // A developer's own exit code is overridden: the last one counts.
      {"exitcode=1", "exitcode=1:halt_on_error=1:exitcode=86"},
  };
  for (const Case& C : Cases) EXPECT_EQ(e2e::SanitizerOptions(C.Given, e2e::AsanExitCode), C.Want) << C.Given;
}

/// A stand-in for the door: a shell script with the door's options.
e2e::DoorOptions Script(const e2e::Board& B, const std::string& Body) {
  e2e::DoorOptions O;
  O.Program = "/bin/sh";
  O.Args = {"-c", Body};
  O.Cwd = B.Path();
  return O;
}

TEST(HarnessTest, AReportOrASanitizersExitCodeFailsTheRun) {
  e2e::Board B;
  struct Case {
    const char* Name;
    std::string Body;
  } Cases[] = {
      {"a heap overflow ending with 1",
       "echo '==42==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1' >&2; exit 1"},
      {"a leak", "echo '==42==ERROR: LeakSanitizer: detected memory leaks' >&2; exit 1"},
      {"undefined behaviour", "echo 'src/a.cpp:1:2: runtime error: signed integer overflow' >&2; exit 1"},
      {"a report on the caller's line", "echo '==42==ERROR: AddressSanitizer: SEGV' >&3; exit 1"},
      {"AddressSanitizer's code without its report", "exit 86"},
      {"UBSan's code without its report", "exit 87"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_NONFATAL_FAILURE(
        {
          e2e::DoorProcess Door(Script(B, C.Body));
          Door.Wait();
        },
        "on a sanitizer's report");
    // A run never waited for is checked all the same.
    EXPECT_NONFATAL_FAILURE(
        {
          e2e::DoorProcess Door(Script(B, C.Body));
          Door.ReadToEnd(2000);
        },
        "on a sanitizer's report");
  }
}

TEST(HarnessTest, AnEndingOfTheDoorsOwnPasses) {
  e2e::Board B;
  e2e::DoorProcess Door(Script(B, "echo 'Run-time error occurred' >&2; echo 'carrier lost' >&3; exit 1"));
  EXPECT_EQ(Door.Wait(), 1);
}

TEST(HarnessTest, EveryProgramATestStartsGetsTheExitCodes) {
  e2e::Board B;
  e2e::DoorProcess Door(Script(B, "printf '%s\\n%s\\n' \"$ASAN_OPTIONS\" \"$UBSAN_OPTIONS\" >&3"));
  EXPECT_EQ(Door.Wait(), 0);
  EXPECT_TRUE(Door.Received.find("halt_on_error=1:exitcode=86\n") != std::string::npos) << Door.Received;
  EXPECT_TRUE(Door.Received.ends_with("halt_on_error=1:exitcode=87\n")) << Door.Received;
  // Shells and tmux panes inherit them from the test.
  EXPECT_TRUE(std::string(getenv("ASAN_OPTIONS")).ends_with("exitcode=86"));
}

}  // namespace
