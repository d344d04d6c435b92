// The application's two status texts, as rows 24 and 25 show them.
#include <gtest/gtest.h>

#include "app/Viewer.h"
#include "console/StatusLines.h"
#include "fakes/FakeDevices.h"
#include "fakes/Fakes.h"
#include "host/term/BufferedScreen.h"
#include "kit/KitState.h"
#include "link/KeyInput.h"

namespace torvex {
namespace {

class ViewerTest : public testing::KitTest {};

TEST_F(ViewerTest, StatusTexts) {
  struct Case {
    const char* Name;
    const char* Baud;
    int TimeLeft;
    const char* Top;
  };
  const Case Cases[] = {
      // Only the first five characters of the speed show.
      {"JOHN DOE", "2400 BAUD,N,8,1", 45,
       "JOHN DOE            2400               Vistorin v1.0        Time Left: 45"},
      // A long name is cut at 20 characters.
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "38400", 120,
       "ABCDEFGHIJKLMNOPQRST38400              Vistorin v1.0       Time Left: 120"},
      // Before the drop file is read: no name, no speed.
      {"", "", 5, "                                       Vistorin v1.0         Time Left: 5"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    DoorSession.UserName = C.Name;
    DoorSession.BaudText = C.Baud;
    DoorSession.TimeLeft = static_cast<std::int16_t>(C.TimeLeft);
    BuildStatusTexts();
    EXPECT_EQ(StatusTop[0].Str(), C.Top);
    EXPECT_EQ(StatusTop[0].size(), 73u);
    EXPECT_EQ(StatusBottom[0].Str(),
              "[F9] Twit User       Thanks for Supporting Shareware       [F10] Return to BBS");
    EXPECT_EQ(StatusBottom[0].size(), 78u);
  }
}

TEST_F(ViewerTest, EveryPageShowsTheTimeLeftAsItRunsDown) {
  host::BufferedScreen Screen;
  testing::FakeFossil Caller;
  Os.Screen = &Screen;
  Os.Fossil = &Caller;
  Clock.Set(1992, 3, 7, 14, 5, 30);
  SetUpViewer();
  DoorSession.LocalMode = false;
  DoorSession.UserName = "JOHN DOE";
  DoorSession.TimeLeft = 60;
  BuildStatusTexts();
  auto Row24 = [&] {
    std::string S;
    for (int Col = 1; Col <= ScreenColumns; ++Col) S.push_back(static_cast<char>(Screen.Buffer().At(Col, 24).Ch));
    return S;
  };
  // The first tick charges the first minute; then the clock minute changes.
  for (const char* Want : {"59", "58"}) {
    SCOPED_TRACE(Want);
    ClockTick();
    ASSERT_EQ(DoorSession.TimeLeft, std::stoi(Want));
    SelectStatusPage(1);
    EXPECT_NE(Row24().find(std::string("Time Left: ") + Want + " "), std::string::npos) << Row24();
    SelectStatusPage(3);
    EXPECT_NE(Row24().find(std::string(Want) + " Min   Left"), std::string::npos) << Row24();
    Clock.Advance(60 * 1000);
  }
}

}  // namespace
}  // namespace torvex
