// The application's two status texts, as rows 24 and 25 show them.
#include <gtest/gtest.h>

#include "app/Viewer.h"
#include "fakes/Fakes.h"
#include "kit/KitState.h"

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

}  // namespace
}  // namespace torvex
