// SIGKILL at any moment of a door that converts the board's EXITINFO.BBS
// (the kitcheck door on a QuickBBS board): whenever the door dies, the
// board's own record is still on disk, whole, as EXITINFO.BBS or as the
// kept copy EXITINFO.QCK. A kill cannot be caught, so this holds only if
// every step on disk is a rename or a write beside the file.
//
// The rounds are split into shards, each a test of its own, which ctest
// runs side by side: most of a round is the door's start, spent waiting.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/DoorProcess.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr int Rounds = 60;
constexpr int RoundsPerShard = 5;

std::string QbbsRecord() {
  std::string R(644, '\0');
  for (std::size_t I = 0; I < R.size(); ++I) R[I] = static_cast<char>((I * 13 + 5) | 1);
  const std::size_t Texts[][2] = {{241, 35}, {277, 25}, {303, 15}, {319, 12}, {332, 12},
                                  {345, 5},  {351, 8},  {420, 5},  {426, 8}};
  for (auto [At, Cap] : Texts) R[At] = static_cast<char>(Cap - 1);
  return R;
}

class KillDuringConversionTest : public ::testing::TestWithParam<int> {
 protected:
  /// A fresh board: the QuickBBS record and a DORINFO1.DEF.
  void Fresh(e2e::Board& B) {
    B.Write("kitcheck.cfg", "1\r\n" + B.Path().string() + "/\r\nDORINFO1.DEF\r\n");
    B.Write("DORINFO1.DEF",
            "TEST BOARD\r\nSam\r\nSysop\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJohn\r\nDoe\r\n"
            "Springfield\r\n1\r\n100\r\n30\r\n");
    B.Write("EXITINFO.BBS", Record);
  }

  e2e::DoorOptions Options(const e2e::Board& B) {
    e2e::DoorOptions O;
    O.Program = e2e::BuildPath("kitcheck");
    O.Args = {(B.Path() / "kitcheck.cfg").string()};
    O.Cwd = B.Path();
    O.Env = {{"QUICK", B.Path().string()}, {"FOSSIL_COM1", "fd:3"}};
    return O;
  }

  /// The board's record under one of its two names.
  ::testing::AssertionResult Intact(const e2e::Board& B) {
    if (B.Read("EXITINFO.BBS") == Record || B.Read("EXITINFO.QCK") == Record)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "EXITINFO.BBS " << B.Read("EXITINFO.BBS").size() << " bytes, EXITINFO.QCK "
                                         << B.Read("EXITINFO.QCK").size() << " bytes, neither the board's record";
  }

  std::string Record = QbbsRecord();
};

TEST_P(KillDuringConversionTest, TheBoardsRecordSurvivesAKillAtAnyMoment) {
  // One whole run gives the span of the start (to the prompt) and of the end.
  double StartSpan, EndSpan;
  {
    e2e::Board B;
    Fresh(B);
    auto T0 = Steady::now();
    e2e::DoorProcess Door(Options(B));
    ASSERT_TRUE(Door.ReadUntil("Press [ENTER]")) << Door.Received;
    StartSpan = std::chrono::duration<double>(Steady::now() - T0).count();
    auto T1 = Steady::now();
    Door.Type("\r");
    ASSERT_EQ(Door.Wait(), 0);
    EndSpan = std::chrono::duration<double>(Steady::now() - T1).count();
    ASSERT_EQ(B.Read("EXITINFO.BBS"), Record);
  }
  std::printf("[ figures  ] kitcheck: start %.3f s, end %.3f s\n", StartSpan, EndSpan);

  // Kills at random moments over both spans; a fixed seed keeps a failure
  // repeatable: round R kills after the same share of its span in every shard.
  std::mt19937 Random(1010);
  std::vector<double> Share(Rounds);
  for (double& S : Share) S = std::uniform_real_distribution<double>(0, 1.2)(Random);
  int Killed = 0;
  const int First = GetParam() * RoundsPerShard;
  for (int Round = First; Round < First + RoundsPerShard; ++Round) {
    const bool AtEnd = Round % 2 == 1;
    const double Span = AtEnd ? EndSpan : StartSpan;
    const auto Delay = std::chrono::microseconds(static_cast<long>(Share[Round] * Span * 1e6));
    SCOPED_TRACE(testing::Message() << "round " << Round << (AtEnd ? ", at the end" : ", at the start")
                                    << ", kill after " << Delay.count() << " us");
    e2e::Board B;
    Fresh(B);
    {
      e2e::DoorProcess Door(Options(B));
      if (AtEnd) {
        ASSERT_TRUE(Door.ReadUntil("Press [ENTER]")) << Door.Received;
        Door.Type("\r");
      } else if (Round % 4 == 2) {
        // After the first bytes the caller gets: the conversion is done, the screen going out.
        Door.ReadUntil("\x1b", 5000);
      }
      std::this_thread::sleep_for(Delay);
      Door.Signal(SIGKILL);
      if (Door.Wait() == 128 + SIGKILL) ++Killed;
    }
    ASSERT_TRUE(Intact(B));
  }
  std::printf("[ figures  ] %d of %d rounds killed the door before it ended\n", Killed, RoundsPerShard);
}

INSTANTIATE_TEST_SUITE_P(Shards, KillDuringConversionTest, ::testing::Range(0, Rounds / RoundsPerShard),
                         [](const ::testing::TestParamInfo<int>& I) {
                           return "Rounds" + std::to_string(I.param * RoundsPerShard) + "To" +
                                  std::to_string(I.param * RoundsPerShard + RoundsPerShard - 1);
                         });

}  // namespace
