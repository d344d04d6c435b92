// Date and time texts and the debug log.
#include <gtest/gtest.h>

#include "fakes/Fakes.h"
#include "kit/DebugLog.h"
#include "kit/Ending.h"
#include "kit/KitState.h"

namespace torvex {
namespace {

class DebugLogTest : public testing::KitTest {};

TEST_F(DebugLogTest, DateAndTimeTexts) {
  struct Case { int Y, Mo, D, H, Mi, S; const char* Date; const char* Time; };
  const Case Cases[] = {
      {1992, 3, 7, 9, 5, 3, "03-07-92", "09:05:03"},
      {1992, 12, 31, 0, 0, 0, "12-31-92", "00:00:00"},
      {2000, 1, 1, 23, 59, 59, "01-01-00", "23:59:59"},
      {2005, 10, 10, 12, 30, 45, "10-10-05", "12:30:45"},
  };
  for (const auto& C : Cases) {
    Clock.Set(C.Y, C.Mo, C.D, C.H, C.Mi, C.S);
    EXPECT_EQ(DateText(), C.Date);
    EXPECT_EQ(TimeText(), C.Time);
  }
}

TEST_F(DebugLogTest, OffLeavesNoFile) {
  DebugOn = false;
  WriteDebugLog("Looking for DOOR.SYS");
  EXPECT_FALSE(Dir->Has("QZ_Debug.Log"));
}

TEST_F(DebugLogTest, OnAppendsCompleteLines) {
  DebugOn = true;
  Clock.Set(1992, 3, 7, 14, 5, 9);
  WriteDebugLog("Looking for DOOR.SYS");
  // Each line is on disk as soon as the call returns.
  EXPECT_EQ(Dir->Read("QZ_Debug.Log"), "03-07-92  14:05:09   Looking for DOOR.SYS\r\n");
  WriteDebugLog(std::string(250, 'm'));
  std::string Log = Dir->Read("QZ_Debug.Log");
  std::string Second = Log.substr(Log.find("\r\n") + 2);
  EXPECT_EQ(Second, "03-07-92  14:05:09   " + std::string(234, 'm') + "\r\n");
}

TEST_F(DebugLogTest, AnUnwritableLogIsARunTimeError) {
  DebugOn = true;
  // A directory of that name cannot be appended to nor created, even by root.
  std::filesystem::create_directory(Dir->Path() / "QZ_Debug.Log");
  EXPECT_EQ(testing::RunAsProgram([] { WriteDebugLog("x"); }), 5);
  EXPECT_TRUE(ExitState.ErrorPending);
}

}  // namespace
}  // namespace torvex
