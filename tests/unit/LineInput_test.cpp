// Line input: what is stored, what the caller and the local screen see.
#include <gtest/gtest.h>

#include "fakes/TermFixture.h"
#include "run/KitReset.h"
#include "link/LineInput.h"

namespace torvex::testing {
namespace {

class LineInputTest : public TermTest {};

TEST_F(LineInputTest, EachCharacterClass) {
  // Echo is the mask, with an empty string showing the characters themselves. Result is what
  // LineInput returns, and Sent is every byte the caller receives, bells and erasing included.
  struct Case {
    const char* Name;
    std::string Typed;
    const char* Echo;
    int Upper, MaxLen;
    bool Special;
    std::string Result, Sent;
  };
  const Case Cases[] = {
      {"empty line", "\r", "", 0, 40, false, "", "\r\n"},
      {"bell at the limit", "1234\r", "", 0, 3, false, "123", "123\a\r\n"},
      {"erase on an empty line", "\b\x7f\x10\r", "", 0, 3, false, "", "\r\n"},
      {"BS, Ctrl-P and DEL erase", "abcd\b\x10\x7f" "e\r", "", 0, 9, false, "ae",
       "abcd\b \b\b \b\b \be\r\n"},
      {"upper case", "abc\r", "", 1, 9, false, "ABC", "ABC\r\n"},
      {"only 1 upper-cases", "abc\r", "", 2, 9, false, "abc", "abc\r\n"},
      {"mask", "abc\r", "*", 1, 9, false, "ABC", "***\r\n"},
      {"only the first mask character", "ab\r", "#!", 0, 9, false, "ab", "##\r\n"},
      {"tab ignored", "a\tb\r", "", 0, 9, false, "ab", "ab\r\n"},
      {"tab accepted", "a\tb\r", "", 0, 9, true, "a\tb", "a\tb\r\n"},
      {"high and control bytes ignored", "a\x80\xff\x01\x1c" "b\r", "", 0, 9, false, "ab", "ab\r\n"},
      {"high and control bytes accepted", "\x80\xff\x01\x1c\r", "", 0, 9, true, "\x80\xff\x01\x1c",
       "\x80\xff\x01\x1c\r\n"},
      {"LF, BEL and 29-31 are letters", "\n\a\x1d\x1f\r", "", 0, 9, false, "\n\a\x1d\x1f", "\n\a\x1d\x1f\r\n"},
      {"0 ignored", std::string("a\0b\r", 4), "", 0, 9, false, "ab", "ab\r\n"},
      {"MaxLen 0", "ab\r", "", 0, 0, false, "", "\a\a\r\n"},
      {"negative MaxLen", "a\r", "", 0, -1, false, "", "\a\r\n"},
      {"erase after the limit", "123\b4\r", "", 0, 3, false, "124", "123\b \b4\r\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Port.Sent.clear();
    AcceptSpecialChars = C.Special;
    // Typed has to end with a CR, since nothing else finishes the line and LineInput would go on
    // waiting for keys.
    Port.Type(C.Typed);
    EXPECT_EQ(C.Result, LineInput(C.Echo, C.Upper, C.MaxLen));
    EXPECT_EQ(C.Sent, Port.Sent);
    // The shared buffer keeps the CR behind the text, while the returned string leaves it out.
    // Erased characters are in neither.
    EXPECT_EQ(C.Result + "\r", InputBuffer.Str());
  }
}

TEST_F(LineInputTest, TheBufferHoldsAtMost255Characters) {
  // A MaxLen above 255 never rings; what does not fit is echoed, not stored.
  Port.Type(std::string(260, 'x') + "\r");
  EXPECT_EQ(std::string(255, 'x'), LineInput("", 0, 300));
  EXPECT_EQ(std::string(260, 'x') + "\r\n", Port.Sent);

  // With 255 characters the CR does not fit, and the result keeps them all.
  Port.Sent.clear();
  // Here the limit equals the buffer's size: the 256th character rings and is neither echoed nor
  // stored.
  Port.Type(std::string(256, 'y') + "\r");
  EXPECT_EQ(std::string(255, 'y'), LineInput("", 0, 255));
  EXPECT_EQ(std::string(255, 'y') + "\a\r\n", Port.Sent);
  EXPECT_EQ(std::string(255, 'y'), InputBuffer.Str());
}

TEST_F(LineInputTest, EchoGoesOutInTheCurrentColor) {
  // Writing an empty text sets the colour without showing anything. What that sent is cleared
  // next, so a colour sequence repeated by the echo would show up in the check.
  DoorWrite(1, 14, 0, "");
  Port.Sent.clear();
  Port.Type("a\b\r");
  LineInput("", 0, 5);
  EXPECT_EQ("a\b \b\r\n", Port.Sent);
}

TEST_F(LineInputTest, EraseShowsLocallyEvenWithoutSnoop) {
  SnoopOn = false;
  Port.Type("ab\b\r");
  EXPECT_EQ("a", LineInput("", 0, 5));
  EXPECT_EQ("ab\b \b\r\n", Port.Sent);
  // The letters and the line end stay off the local screen while snoop is off. The erase sequence
  // alone reaches it.
  EXPECT_EQ("\b \b", Screen.Text);

  SnoopOn = true;
  Screen.Text.clear();
  Port.Type("ab\b\r");
  LineInput("", 0, 5);
  EXPECT_EQ("ab\b \b\r\n", Screen.Text);
}

TEST_F(LineInputTest, LocalModeEchoesAndRingsLocally) {
  Local();
  Keys.Press("abc\b\r");
  // With a limit of 2 the c rings and is dropped, so the backspace takes away the b and leaves a.
  EXPECT_EQ("a", LineInput("", 0, 2));
  EXPECT_EQ("ab\a\b \b\r\n", Screen.Text);
  EXPECT_TRUE(Port.Calls.empty());
}

TEST_F(LineInputTest, HotKeysStayActiveWhileTyping) {
  int Quick = 0;
  UserKeysOn = true;
  UserKeys[0] = "\x03";
  UserKeyActions[0] = [&Quick] { ++Quick; };
  Keys.PressScan(0x2D);
  // The literal is split so that the 2 is not read as part of the hex escape. Ctrl-C runs its
  // action between the two digits and is neither stored nor echoed, and the waiting Alt-X is
  // swallowed.
  Port.Type("1\x03" "2\r");
  EXPECT_EQ("12", LineInput("", 0, 3));
  EXPECT_EQ(1, Quick);
}

}  // namespace
}  // namespace torvex::testing
