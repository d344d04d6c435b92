// The caller's cursor column on a terminal that defers the wrap, followed
// through the door's bytes, and the CR LF that goes in after a glyph in
// column 80.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/line/CallerWrap.h"

namespace torvex::host {
namespace {

/// The bytes as they leave the wrap step (CR LF put in where due), the
/// door's bytes given in Blocks.
std::string Wrapped(WrapColumn& W, const std::vector<std::string>& Blocks) {
  std::string Out;
  for (const std::string& B : Blocks) {
    const auto* Data = reinterpret_cast<const std::uint8_t*>(B.data());
    std::size_t At = 0;
    while (At < B.size()) {
      bool Due = false;
      const std::size_t Span = W.Pass(Data + At, B.size() - At, Due);
      Out.append(B, At, Span);
      At += Span;
      if (Due) Out += "\r\n";
    }
  }
  return Out;
}

WrapColumn Wrapping(bool Utf8 = false) {
  WrapColumn W;
  W.SetMode(WrapColumn::Mode::Wrap);
  W.SetUtf8(Utf8);
  return W;
}

std::string Glyphs(std::size_t N, char C = 'x') { return std::string(N, C); }

struct Case {
  const char* Name;
  std::string Door;  // the door's bytes
  std::string Want;  // what leaves, CR LF put in
  int Column;        // where the caller's cursor is then
  bool Utf8 = false;
};

TEST(CallerWrapTest, TheColumnFollowsEachKindOfByteAndCrLfFollowsColumn80) {
  const std::string E = "\x1b";
  const Case Cases[] = {
      // Glyphs.
      {"a glyph in column 79", Glyphs(79), Glyphs(79), 80},
      {"a glyph in column 80", Glyphs(80), Glyphs(80) + "\r\n", 1},
      {"and the next line", Glyphs(81), Glyphs(80) + "\r\n" + "x", 2},
      {"two whole lines", Glyphs(160), Glyphs(80) + "\r\n" + Glyphs(80) + "\r\n", 1},
      {"a row ending in column 79, then CR LF", Glyphs(79) + "\r\n", Glyphs(79) + "\r\n", 1},
      // A BBS terminal goes on to the next line and then takes CR LF: a blank row.
      {"a row ending in column 80, then CR LF", Glyphs(80) + "\r\n", Glyphs(80) + "\r\n\r\n", 1},
      {"high bytes are glyphs", "\xDB\xB0", "\xDB\xB0", 3},
      // Controls.
      {"CR", "abc\r", "abc\r", 1},
      {"LF keeps the column", "abc\n", "abc\n", 4},
      {"BS", "abc\b", "abc\b", 3},
      {"BS in column 1 stays", "\b\b", "\b\b", 1},
      {"TAB", "ab\t", "ab\t", 9},
      {"a TAB to the end, then a glyph", E + "[74C\tx", E + "[74C\tx\r\n", 1},
      {"a TAB in column 80 stays", E + "[79C\t\t", E + "[79C\t\t", 80},
      {"BEL, NUL and the other controls show nothing", Glyphs(79) + "\a\x01\x7F" + std::string(1, '\0'),
       Glyphs(79) + "\a\x01\x7F" + std::string(1, '\0'), 80},
      {"in UTF-8 a control byte drawn with takes a column", Glyphs(79) + "\x01", Glyphs(79) + "\x01\r\n", 1, true},
      {"and so does DEL's glyph", Glyphs(79) + "\x7F", Glyphs(79) + "\x7F\r\n", 1, true},
      {"a form feed in UTF-8 is clear and home", E + "[40C\f" + Glyphs(79), E + "[40C\f" + Glyphs(79), 80, true},
      {"a form feed elsewhere a line feed", E + "[40C\f" + Glyphs(40), E + "[40C\f" + Glyphs(40) + "\r\n", 1},
      // Sequences that move the cursor.
      {"CUF to column 80", E + "[79Cx", E + "[79Cx\r\n", 1},
      {"CUF counts 1 for none and for 0", E + "[C" + E + "[0Cx", E + "[C" + E + "[0Cx", 4},
      {"CUF stops at column 80", E + "[200Cx", E + "[200Cx\r\n", 1},
      {"CUB", E + "[10C" + E + "[3Dx", E + "[10C" + E + "[3Dx", 9},
      {"CUB stops at column 1", E + "[5C" + E + "[99Dx", E + "[5C" + E + "[99Dx", 2},
      {"CHA", E + "[80Gx", E + "[80Gx\r\n", 1},
      {"CHA with no count", E + "[9C" + E + "[Gx", E + "[9C" + E + "[Gx", 2},
      {"HPA and HPR", E + "[70`" + E + "[10ax", E + "[70`" + E + "[10ax\r\n", 1},
      {"CUP", E + "[5;80Hx", E + "[5;80Hx\r\n", 1},
      {"CUP with an empty row", E + "[;80Hx", E + "[;80Hx\r\n", 1},
      {"CUP with the row only", E + "[40C" + E + "[5Hx", E + "[40C" + E + "[5Hx", 2},
      {"HVP", E + "[12;80fx", E + "[12;80fx\r\n", 1},
      {"a ':' separates parameters too", E + "[12:80fx", E + "[12:80fx\r\n", 1},
      {"CNL and CPL", E + "[40C" + E + "[2E" + Glyphs(3) + E + "[F", E + "[40C" + E + "[2E" + Glyphs(3) + E + "[F", 1},
      {"CHT and CBT", E + "[3I" + E + "[Z", E + "[3I" + E + "[Z", 17},
      {"CUU and CUD keep the column", E + "[40C" + E + "[5A" + E + "[2B", E + "[40C" + E + "[5A" + E + "[2B", 41},
      {"NEL and RIS", E + "[40C" + E + "E" + "ab" + E + "c", E + "[40C" + E + "E" + "ab" + E + "c", 1},
      // Save and restore, with a wrap between.
      {"save and restore across a wrap", E + "[69C" + E + "[s" + Glyphs(20) + E + "[u" + Glyphs(11),
       E + "[69C" + E + "[s" + Glyphs(11) + "\r\n" + Glyphs(9) + E + "[u" + Glyphs(11) + "\r\n", 1},
      {"ESC 7 and ESC 8", E + "[69C" + E + "7" + Glyphs(11) + E + "8" + Glyphs(11),
       E + "[69C" + E + "7" + Glyphs(11) + "\r\n" + E + "8" + Glyphs(11) + "\r\n", 1},
      // Sequences that leave the column.
      {"ED: an xterm does not home", E + "[40C" + E + "[2J" + Glyphs(40), E + "[40C" + E + "[2J" + Glyphs(40) + "\r\n", 1},
      {"EL", E + "[40C" + E + "[K" + Glyphs(40), E + "[40C" + E + "[K" + Glyphs(40) + "\r\n", 1},
      {"colour codes", E + "[0;1;37;40m" + Glyphs(80), E + "[0;1;37;40m" + Glyphs(80) + "\r\n", 1},
      {"a private sequence", E + "[?7h" + E + "[?33h" + E + "[?5C" + Glyphs(2), E + "[?7h" + E + "[?33h" + E + "[?5C" + Glyphs(2), 3},
      {"intermediates", E + "[ q" + E + "[5 C" + E + "(0" + Glyphs(2), E + "[ q" + E + "[5 C" + E + "(0" + Glyphs(2), 3},
      {"an OSC string to BEL", E + "]0;a title\a" + Glyphs(80), E + "]0;a title\a" + Glyphs(80) + "\r\n", 1},
      {"a DCS string to ST", E + "Pq#0;2\x1b\\" + Glyphs(2), E + "Pq#0;2\x1b\\" + Glyphs(2), 3},
      {"the rest of ESC and its byte", E + "=" + E + "D" + Glyphs(2), E + "=" + E + "D" + Glyphs(2), 3},
      // Broken sequences, as an xterm-type terminal takes them.
      {"a control inside a sequence acts", E + "[7\r9C", E + "[7\r9C", 80},
      {"CAN ends a sequence: the rest are glyphs", E + "[7\x18" "9C", E + "[7\x18" "9C", 3},
      {"ESC starts afresh", E + "[7" + E + "[79Cx", E + "[7" + E + "[79Cx\r\n", 1},
      {"a high byte ends a sequence and is a glyph", E + "[7\xDB", E + "[7\xDB", 2},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    WrapColumn W = Wrapping(C.Utf8);
    EXPECT_EQ(C.Want, Wrapped(W, {C.Door}));
    EXPECT_EQ(C.Column, W.Column());
    // Every cut into two blocks (a sequence, a run, a CR LF) gives the same.
    for (std::size_t Cut = 1; Cut < C.Door.size(); ++Cut) {
      WrapColumn Two = Wrapping(C.Utf8);
      ASSERT_EQ(C.Want, Wrapped(Two, {C.Door.substr(0, Cut), C.Door.substr(Cut)})) << "cut at " << Cut;
      ASSERT_EQ(C.Column, Two.Column()) << "cut at " << Cut;
    }
  }
}

TEST(CallerWrapTest, OneByteAtATimeAsTheSingleByteTransmitSendsIt) {
  const std::string Door = Glyphs(70) + "\x1b[0;1m" + Glyphs(30) + "\r\n\x1b[A\x1b[79Cx";
  WrapColumn Whole = Wrapping();
  const std::string Want = Wrapped(Whole, {Door});
  EXPECT_EQ(Glyphs(70) + "\x1b[0;1m" + Glyphs(10) + "\r\n" + Glyphs(20) + "\r\n\x1b[A\x1b[79Cx\r\n", Want);
  std::vector<std::string> Bytes;
  for (char C : Door) Bytes.emplace_back(1, C);
  WrapColumn Each = Wrapping();
  EXPECT_EQ(Want, Wrapped(Each, Bytes));
}

TEST(CallerWrapTest, FollowingAddsNothingAndKnowsTheCursorWaits) {
  WrapColumn W;
  W.SetMode(WrapColumn::Mode::Follow);
  EXPECT_EQ(Glyphs(80), Wrapped(W, {Glyphs(80)}));
  EXPECT_TRUE(W.Waiting());
  EXPECT_EQ(80, W.Column());
  // The next glyph wraps on the terminal first.
  EXPECT_EQ("x", Wrapped(W, {"x"}));
  EXPECT_FALSE(W.Waiting());
  EXPECT_EQ(2, W.Column());
  EXPECT_EQ(Glyphs(79) + "\r", Wrapped(W, {Glyphs(79) + "\r"}));
  EXPECT_FALSE(W.Waiting());
  EXPECT_EQ(1, W.Column());
  // A move up or down ends the wait in column 80 too, whole or cut: a
  // later switch to wrapping must not send CR LF for it.
  for (const std::string Move : {"\n", "\v", "\x1b[A", "\x1b[2B", "\x1b[3d", "\x1b" "D", "\x1b" "M"}) {
    for (std::size_t Cut = 0; Cut < Move.size(); ++Cut) {
      SCOPED_TRACE(testing::PrintToString(Move) + " cut at " + std::to_string(Cut));
      WrapColumn F;
      F.SetMode(WrapColumn::Mode::Follow);
      Wrapped(F, {Glyphs(80) + Move.substr(0, Cut), Move.substr(Cut)});
      EXPECT_FALSE(F.Waiting());
      EXPECT_EQ(80, F.Column());
    }
  }
  // A switch to wrapping while the cursor waits: the CR LF goes at once.
  Wrapped(W, {Glyphs(80)});
  ASSERT_TRUE(W.Waiting());
  W.WrappedNow();
  W.SetMode(WrapColumn::Mode::Wrap);
  EXPECT_EQ(Glyphs(80) + "\r\n", Wrapped(W, {Glyphs(80)}));
}

TEST(CallerWrapTest, SettingNamesAndTheQuestion) {
  EXPECT_EQ(CallerWrap::Bbs, ParseCallerWrap("bbs"));
  EXPECT_EQ(CallerWrap::Xterm, ParseCallerWrap("XTerm"));
  EXPECT_EQ(CallerWrap::Auto, ParseCallerWrap("auto"));
  EXPECT_FALSE(ParseCallerWrap("vt100"));
  EXPECT_FALSE(ParseCallerWrap(""));
  EXPECT_STREQ("xterm", CallerWrapName(CallerWrap::Xterm));
  EXPECT_EQ("\r\x1b[79C \x1b[6n", WrapQuestion());
  EXPECT_TRUE(DefersWrap(80));
  EXPECT_TRUE(DefersWrap(81));  // a wider screen: column 80 is no edge
  EXPECT_FALSE(DefersWrap(1));
  EXPECT_EQ("\x1b[A\r          \r", WrapErase(false));
  EXPECT_EQ("\r          \r", WrapErase(true));
  EXPECT_EQ("\r          \r", WrapErase(std::nullopt));
}

}  // namespace
}  // namespace torvex::host
