// The example door on a QuickBBS board: EXITINFO.BBS is the 1.xx record
// while the door runs and the board's own record afterwards; a RAXIT
// semaphore ends the door with 8.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/DoorProcess.h"

namespace {

std::string QbbsRecord() {
  std::string R(644, '\0');
  for (std::size_t I = 0; I < R.size(); ++I) R[I] = static_cast<char>((I * 7 + 3) | 1);
  // Sane text lengths, as the board writes them.
  const std::size_t Texts[][2] = {{241, 35}, {277, 25}, {303, 15}, {319, 12}, {332, 12},
                                  {345, 5},  {351, 8},  {420, 5},  {426, 8}};
  for (auto [At, Cap] : Texts) R[At] = static_cast<char>(Cap - 1);
  R[361] = '\x01';  // flag set A: flag 1
  return R;
}

class KitCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Dir = Board.Path().string() + "/";
    Board.Write("kitcheck.cfg", "1\r\n" + Dir + "\r\nDORINFO1.DEF\r\n");
    Board.Write("DORINFO1.DEF",
                "TEST BOARD\r\nSam\r\nSysop\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJohn\r\nDoe\r\n"
                "Springfield\r\n1\r\n100\r\n30\r\n");
    Board.Write("EXITINFO.BBS", Record);
    std::string Useron(66 * 2, '\0');
    Useron[66] = 8;
    Useron.replace(67, 8, "JOHN DOE");
    Board.Write("USERON.BBS", Useron);
  }

  e2e::DoorOptions Options() {
    e2e::DoorOptions O;
    O.Program = e2e::BuildPath("kitcheck");
    O.Args = {(Board.Path() / "kitcheck.cfg").string()};
    O.Cwd = Board.Path();
    O.Env = {{"QUICK", Board.Path().string()}, {"RASEM", Board.Path().string() + "/"},
             {"FOSSIL_COM1", "fd:3"}};
    return O;
  }

  e2e::Board Board;
  std::string Record = QbbsRecord();
};

TEST_F(KitCheckTest, EnterEndsWithTheBoardsExitinfoBack) {
  // Without QUICK the multi-node functions are off and the BBS type is
  // forgotten, but the board's record still goes back.
  for (bool WithQuick : {true, false}) {
    SCOPED_TRACE(WithQuick ? "QUICK set" : "QUICK unset");
    Board.Write("EXITINFO.BBS", Record);
    e2e::DoorOptions O = Options();
    if (!WithQuick) O.Env.erase("QUICK");
    e2e::DoorProcess Door(O);
    ASSERT_TRUE(Door.ReadUntil("Press [ENTER]")) << Door.Received;
    EXPECT_NE(Door.Received.find("John Doe"), std::string::npos);
    EXPECT_NE(Door.Received.find("X-------"), std::string::npos);
    EXPECT_EQ(Board.Read("EXITINFO.BBS").size(), 1493u);
    EXPECT_EQ(Board.Read("EXITINFO.QCK"), Record);
    Door.Type("x\r");
    EXPECT_EQ(Door.Wait(), 0);
    EXPECT_EQ(Board.Read("EXITINFO.BBS"), Record);
    EXPECT_FALSE(Board.Has("EXITINFO.QCK"));
    EXPECT_FALSE(Board.Has("exitinfo.bbs"));
  }
}

TEST_F(KitCheckTest, RaxitSemaphoreEndsWithEight) {
  // The RAXIT check watches RemoteAccess boards only, and a converted
  // QuickBBS file clears that flag: this board leaves a 1.xx EXITINFO.BBS.
  std::string Ra1(1493, '\0');
  Board.Write("EXITINFO.BBS", Ra1);
  // A RemoteAccess 1.0x USERON.BBS: 67-byte records, the caller on node 2.
  std::string Useron(67 * 2, '\0');
  Useron[67] = 8;
  Useron.replace(68, 8, "JOHN DOE");
  Board.Write("USERON.BBS", Useron);
  e2e::DoorProcess Door(Options());
  ASSERT_TRUE(Door.ReadUntil("Press [ENTER]")) << Door.Received;
  Board.Write("RAXIT1.BAT", "");
  EXPECT_EQ(Door.Wait(10000), 8);
  EXPECT_EQ(Board.Read("EXITINFO.BBS"), Ra1);
}

}  // namespace
