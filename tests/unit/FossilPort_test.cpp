// The kit's side of the FOSSIL driver, against the fake driver: which
// functions it calls, with which registers, and what it makes of the answers.
#include <gtest/gtest.h>

#include "fakes/FakeDevices.h"
#include "fakes/Fakes.h"
#include "kit/KitState.h"
#include "link/FossilPort.h"

namespace torvex::testing {
namespace {

class FossilPortTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Os.Fossil = &Fossil;
    DoorSession.LocalMode = false;
  }
  std::vector<int> Functions() const {
    std::vector<int> F;
    for (const FossilRegs& R : Fossil.Calls) F.push_back(R.AH());
    return F;
  }
  FakeFossil Fossil;
};

TEST_F(FossilPortTest, LocalModeNeedsNoDriver) {
  DoorSession.LocalMode = true;
  EXPECT_TRUE(FossilStart());
  EXPECT_TRUE(FossilPresent);
  SendChar('x');
  EXPECT_TRUE(TransmitRoom());
  FossilStop();  // never opened: nothing to close
  EXPECT_FALSE(FossilPresent);
  EXPECT_TRUE(Fossil.Calls.empty());
  EXPECT_EQ("", Fossil.Sent);
}

TEST_F(FossilPortTest, OpensWith1ChOr04hAndClosesWithTheNextFunction) {
  struct Case {
    bool Answers, Answers1C;
    std::vector<int> Opening;
    bool Present;
    std::uint16_t InitFunction;
    std::vector<int> Closing;  // calls FossilStop adds
  } Cases[] = {
      {true, true, {0x1C, 0x1C}, true, 0x1C, {0x1D}},
      {true, false, {0x1C, 0x04, 0x04}, true, 0x04, {0x05}},
      {false, false, {0x1C, 0x04, 0x04}, false, 0x04, {}},  // no driver: nothing to close
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Opening.size());
    Fossil = FakeFossil{};
    Fossil.Answers = C.Answers;
    Fossil.Answers1C = C.Answers1C;
    FossilPresent = false;
    DoorSession.ComPort = 2;
    EXPECT_EQ(C.Present, FossilStart());
    EXPECT_EQ(C.Present, FossilPresent);
    EXPECT_EQ(C.InitFunction, FossilInitFunction);
    EXPECT_EQ(C.Opening, Functions());
    // The probes name no port; the last opening names ComPort; BX is 0.
    for (std::size_t I = 0; I + 1 < Fossil.Calls.size(); ++I) EXPECT_EQ(0x00FF, Fossil.Calls[I].DX);
    EXPECT_EQ(2, Fossil.Calls.back().DX);
    for (const FossilRegs& R : Fossil.Calls) EXPECT_EQ(0, R.BX);
    FossilStop();
    std::vector<int> Want = C.Opening;
    Want.insert(Want.end(), C.Closing.begin(), C.Closing.end());
    EXPECT_EQ(Want, Functions());
    if (!C.Closing.empty()) {
      EXPECT_EQ(2, Fossil.Calls.back().DX);
    }
    EXPECT_FALSE(FossilPresent);
  }
}

TEST_F(FossilPortTest, StatusBitsAndBytes) {
  DoorSession.ComPort = 1;
  ASSERT_TRUE(FossilStart());
  Fossil.Calls.clear();
  EXPECT_FALSE(CharWaiting());
  Fossil.Type("k");
  EXPECT_TRUE(CharWaiting());
  EXPECT_EQ('k', ReceiveChar());
  EXPECT_TRUE(CarrierPresent());
  Fossil.Carrier = false;
  EXPECT_FALSE(CarrierPresent());
  EXPECT_TRUE(TransmitRoom());
  Fossil.NoRoom = true;
  EXPECT_FALSE(TransmitRoom());
  // Every call after the opening starts from cleared registers, on ComPort.
  for (const FossilRegs& R : Fossil.Calls) {
    EXPECT_EQ(1, R.DX);
    EXPECT_EQ(0, R.BX);
    EXPECT_EQ(0, R.AL());
  }
}

TEST_F(FossilPortTest, SendCharWaitsForRoomUnlessOutputBuffered) {
  ASSERT_TRUE(FossilStart());
  Fossil.Calls.clear();
  SendChar('a');
  EXPECT_EQ((std::vector<int>{0x03, 0x01}), Functions());
  EXPECT_EQ('a', Fossil.Calls.back().AL());

  OutputBuffered = true;
  Fossil.NoRoom = true;  // would wait for ever if it looked
  Fossil.Calls.clear();
  SendChar('b');
  EXPECT_EQ((std::vector<int>{0x01}), Functions());
  EXPECT_EQ("ab", Fossil.Sent);
}

TEST_F(FossilPortTest, NoRoomAndNoCarrierDoesNotHoldTheDoor) {
  // Clear-to-send held low after the caller dropped: the byte goes to the
  // driver (to be discarded) and the session clock sees the loss.
  ASSERT_TRUE(FossilStart());
  Fossil.NoRoom = true;
  Fossil.Carrier = false;
  SendChar('z');
  EXPECT_EQ(0x01, Fossil.Calls.back().AH());
}

TEST_F(FossilPortTest, TransmitTimeOutEndsWithSeven) {
  ASSERT_TRUE(FossilStart());
  int Sent = 0;
  int Code = RunAsProgram([&] {
    for (char C : std::string("A screen in the middle of being sent")) {
      if (Sent == 10) Fossil.TransmitTimesOut = true;
      SendChar(static_cast<std::uint8_t>(C));
      ++Sent;
    }
  });
  EXPECT_EQ(7, Code);
  EXPECT_EQ(10, Sent);
  EXPECT_EQ("A screen i", Fossil.Sent);
}

// A block goes to function 19h with its length in CX and its place in
// ES:DI; what the driver does not take goes on as single bytes (with their
// room wait and time-out) and blocks again, the bytes in order.
TEST_F(FossilPortTest, SendBlockTakesWhatFitsAndSendsTheRestInOrder) {
  ASSERT_TRUE(FossilStart());
  const std::string Text = "abcdefgh";
  std::vector<int> Singles;  // a driver that takes nothing: every byte alone
  for (int I = 0; I < 8; ++I) Singles.insert(Singles.end(), {0x19, 0x03, 0x01});
  const struct {
    std::size_t Room;
    bool Buffered;
    std::vector<int> Functions;
  } Cases[] = {
      {100, false, {0x19}},                                  // all of it at once
      {3, false, {0x19, 0x03, 0x01, 0x19, 0x03, 0x01}},       // abc, d, efg, h
      {3, true, {0x19, 0x01, 0x19, 0x01}},                    // OUTBUFF: no room check
      {0, false, Singles},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Room);
    Fossil.Calls.clear();
    Fossil.Sent.clear();
    Fossil.BlockRoom = K.Room;
    OutputBuffered = K.Buffered;
    SendBlock(Text);
    EXPECT_EQ(Text, Fossil.Sent);
    EXPECT_EQ(K.Functions, Functions());
    const FossilRegs& First = Fossil.Calls.front();
    EXPECT_EQ(Text.size(), First.CX);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(Text.data()), First.EsDi);
  }
  OutputBuffered = false;

  // A driver that does not know function 19h leaves AX at 1900h: nothing taken.
  class NoBlocks : public FakeFossil {
   public:
    void Call(FossilRegs& R) override {
      if (R.AH() != 0x19) FakeFossil::Call(R);
    }
  } Old;
  Os.Fossil = &Old;
  SendBlock(Text);
  EXPECT_EQ(Text, Old.Sent);

  // The time-out of a single byte ends the door with 7 in the middle of a block.
  Os.Fossil = &Fossil;
  Fossil.Sent.clear();
  Fossil.BlockRoom = 4;
  int Code = RunAsProgram([&] {
    SendBlock("abcd");
    Fossil.TransmitTimesOut = true;
    SendBlock("efgh");
  });
  EXPECT_EQ(7, Code);
  EXPECT_EQ("abcd", Fossil.Sent);

  // Local mode sends nothing.
  DoorSession.LocalMode = true;
  Fossil.Calls.clear();
  SendBlock(Text);
  EXPECT_TRUE(Fossil.Calls.empty());
}

TEST_F(FossilPortTest, HangUpLowersDtrForSevenHundredMilliseconds) {
  for (bool Local : {false, true}) {
    SCOPED_TRACE(Local);
    Fossil = FakeFossil{};
    Clock.Pauses.clear();
    DoorSession.LocalMode = Local;
    DoorSession.ComPort = 3;
    HangUp();
    EXPECT_EQ((std::vector<int>{0, 1}), Fossil.DtrChanges);
    EXPECT_EQ((std::vector<unsigned>{700}), Clock.Pauses);
    for (const FossilRegs& R : Fossil.Calls) EXPECT_EQ(3, R.DX);
  }
}

TEST_F(FossilPortTest, FlowControlIsFunction0FhWithTwo) {
  DoorSession.ComPort = 1;
  EnableFlowControl();
  ASSERT_EQ(1u, Fossil.Calls.size());
  EXPECT_EQ(0x0F, Fossil.Calls[0].AH());
  EXPECT_EQ(0x02, Fossil.Calls[0].AL());
  EXPECT_EQ(1, Fossil.Calls[0].DX);
}

}  // namespace
}  // namespace torvex::testing
