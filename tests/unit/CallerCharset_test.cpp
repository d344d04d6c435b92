// The caller's character set: code page 437 to UTF-8 and back, the Enter
// key's folding, and the question that tells a UTF-8 terminal from a PC one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/line/CallerCharset.h"

namespace torvex::host {
namespace {

// 80h-FFh as a PC shows them, in UTF-8 (written from the code page's
// published table, not from the door's).
const std::string HighHalf =
    "\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0";

template <std::size_t N>
std::string Bytes(const char (&S)[N]) {
  return std::string(S, N - 1);
}

std::string AllHighBytes() {
  std::string S;
  for (int B = 0x80; B < 0x100; ++B) S.push_back(static_cast<char>(B));
  return S;
}

std::string Encode(const std::string& Door, bool Utf8 = true) {
  CallerCodec C;
  C.SetUtf8(Utf8);
  std::string Out;
  for (char B : Door) C.Encode(static_cast<std::uint8_t>(B), Out);
  return Out;
}

std::string Decode(const std::vector<std::string>& Reads, bool Utf8 = true) {
  CallerCodec C;
  C.SetUtf8(Utf8);
  std::string Out;
  for (const std::string& R : Reads) C.Decode(R, Out);
  return Out;
}

TEST(CallerCharsetTest, HighBytesLeaveAsTheirGlyphsAndComeBack) {
  EXPECT_EQ(HighHalf, Encode(AllHighBytes()));
  EXPECT_EQ(AllHighBytes(), Decode({HighHalf}));
  // One byte at a time: every character is cut somewhere.
  std::vector<std::string> Bytes;
  for (char B : HighHalf) Bytes.emplace_back(1, B);
  EXPECT_EQ(AllHighBytes(), Decode(Bytes));
  // In code page 437 nothing changes, either way.
  std::string Every;
  for (int B = 0; B < 0x100; ++B) Every.push_back(static_cast<char>(B));
  EXPECT_EQ(Every, Encode(Every, false));
  EXPECT_EQ(Every, Decode({Every}, false));
}

TEST(CallerCharsetTest, TheScreensControlsStayAndTheOtherControlBytesAreGlyphs) {
  // What the door's screens act on goes as it is; a form feed clears.
  EXPECT_EQ(Bytes("\0\a\b\t\n\r\x1b"), Encode(Bytes("\0\a\b\t\n\r\x1b")));
  EXPECT_EQ("a\x1b[2J\x1b[H" "b", Encode("a\fb"));
  // Every other control byte is drawn with in art (01h ☺, 03h ♥, 16h ▬)
  // and leaves as the glyph a PC shows for it (the code page's published
  // table).
  EXPECT_EQ("\u263A\u263B\u2665\u2666\u2663\u2660\u2642\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7"
            "\u25AC\u21A8\u2191\u2193\u2192\u221F\u2194\u25B2\u25BC\u2302",
            Encode("\x01\x02\x03\x04\x05\x06\x0B\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1C\x1D"
                   "\x1E\x1F\x7F"));
  EXPECT_EQ("\f\x01\x7F", Encode("\f\x01\x7F", false));
}

TEST(CallerCharsetTest, IceColorsOnAUtf8TerminalAreBrightBackgrounds) {
  const std::string On = "\x1b[?33h", Off = "\x1b[?33l";
  std::string Sixteen;
  for (int I = 0; I < 16; ++I) Sixteen += "5;";
  const struct { const char* Name; std::string Door, Caller; } Cases[] = {
      {"blink without iCE colours stays blink", "\x1b[0;5;44mx", "\x1b[0;5;44mx"},
      {"the switch itself passes", On + Off, On + Off},
      {"blink and a background", On + "\x1b[0;1;5;33;44mx", On + "\x1b[0;1;33;104mx"},
      {"rapid blink is the PC's blink too", On + "\x1b[0;6;44mx", On + "\x1b[0;104mx"},
      {"blink alone brightens the background set before", On + "\x1b[44m\x1b[5m", On + "\x1b[44m\x1b[104m"},
      {"a background under blink is bright", On + "\x1b[5;44m\x1b[42m", On + "\x1b[104m\x1b[102m"},
      {"a foreground under blink leaves it", On + "\x1b[5;44m\x1b[1;33m", On + "\x1b[104m\x1b[1;33m"},
      {"blink off", On + "\x1b[5;44m\x1b[25m", On + "\x1b[104m\x1b[25;44m"},
      {"a reset ends it", On + "\x1b[5;44m\x1b[0m\x1b[m", On + "\x1b[104m\x1b[0m\x1b[m"},
      {"the door's own colour code", On + "\x1b[5;41m\x1b[0;1;37;40m", On + "\x1b[101m\x1b[0;1;37;40m"},
      {"nothing left to say", On + "\x1b[5;44m\x1b[5m", On + "\x1b[104m"},
      {"an empty parameter is a reset", On + "\x1b[;5m", On + "\x1b[;100m"},
      {"blink before the switch", "\x1b[5;46m" + On + "\x1b[1m\x1b[42m",
       "\x1b[5;46m" + On + "\x1b[25;106m\x1b[1m\x1b[102m"},
      {"other codes pass", On + "\x1b[2;5H\x1b[?7h\x1b[5C\x1b[38;5;5m", On + "\x1b[2;5H\x1b[?7h\x1b[5C\x1b[38;5;5m"},
      {"a glyph breaks a code", On + "\x1b[1\xdb", On + "\x1b[1\u2588"},
      {"glyphs after the code", On + "\x1b[5;44m\xdb\xb0", On + "\x1b[104m\u2588\u2591"},
      {"a form feed breaks a code", On + "\x1b[5\f", On + "\x1b[5\x1b[2J\x1b[H"},
      {"an overlong code goes as it is", On + "\x1b[" + std::string(80, '1') + "m", On + "\x1b[" + std::string(80, '1') + "m"},
      {"switched off", On + "\x1b[5;44m" + Off + "\x1b[1;5;42m", On + "\x1b[104m" + Off + "\x1b[5;44m\x1b[1;5;42m"},
      // A terminal out of iCE mode blinks what is set to blink, on the plain
      // background, as the door's own screen does from the switch on.
      {"switched off under blink", On + "\x1b[5;44mx" + Off + "x", On + "\x1b[104mx" + Off + "\x1b[5;44mx"},
      {"switched off without blink", On + "\x1b[44mx" + Off + "x", On + "\x1b[44mx" + Off + "x"},
      {"an ESC starts a code afresh", On + "\x1b[1\x1b\x1b[5;44m", On + "\x1b[1\x1b\x1b[104m"},
      // The part of a code that went as it was waits on the terminal for its
      // end: the code after it says its background, needed or not.
      {"a broken code before one that needs nothing", On + "\x1b[5;44m\x1b[\x1b[5mx",
       On + "\x1b[104m\x1b[\x1b[104mx"},
      // More parameters than the door's driver keeps: no code to rewrite or obey.
      {"a code of seventeen parameters goes as it is", On + "\x1b[" + Sixteen + "44m", On + "\x1b[" + Sixteen + "44m"},
      {"a switch of seventeen parameters is none", "\x1b[?" + Sixteen + "33h\x1b[5;44m", "\x1b[?" + Sixteen + "33h\x1b[5;44m"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Caller, Encode(C.Door));
  }
  // A BBS terminal in code page 437 has the mode itself: nothing changes.
  EXPECT_EQ(On + "\x1b[5;44m", Encode(On + "\x1b[5;44m", false));
}

TEST(CallerCharsetTest, WhatATerminalTypesInUtf8) {
  struct Case {
    const char* Name;
    std::vector<std::string> Reads;
    std::string Want;
  } Cases[] = {
      {"letters and controls", {"Ab\x1b[A\x01\x7F"}, "Ab\x1b[A\x01\x7F"},
      {"e acute and a block", {"\xC3\xA9\xE2\x96\x88"}, "\x82\xDB"},
      {"cut after the lead byte", {"x\xC3", "\xA9y"}, "x\x82y"},
      {"cut inside three bytes", {"\xE2\x96", "\x88"}, "\xDB"},
      {"no PC form: euro, emoji", {"a\xE2\x82\xAC" "b\xF0\x9F\x98\x80" "c"}, "abc"},
      {"a control glyph is not a control", {"\xE2\x98\xBA"}, ""},  // U+263A shows as 01h
      {"stray continuation bytes", {"\x80" "a\xBF"}, "a"},
      {"cut off by a letter", {"\xC3" "A\xE2\x96" "B"}, "AB"},
      {"cut off by a new character", {"\xC3\xC3\xA9"}, "\x82"},
      // e acute in three and in four bytes, and other overlong forms
      {"overlong forms", {"\xE0\x83\xA9\xF0\x80\x83\xA9\xC0\x80\xC1\xBF\xE0\x80\x80" "z"}, "z"},
      {"surrogate, beyond U+10FFFF, F5h-FFh", {"\xED\xA0\x80\xF4\x90\x80\x80\xF5\xFF" "z"}, "z"},
      {"no-break space is FFh", {"\xC2\xA0"}, "\xFF"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Want, Decode(C.Reads));
  }
}

TEST(CallerCharsetTest, OneEnterIsOneKey) {
  struct Case {
    std::vector<std::string> Reads;
    std::string Want;
  } Cases[] = {
      {{"a\r\nb"}, "a\rb"},
      {{std::string("a\r\0b", 4)}, "a\rb"},
      {{"a\r", "\nb"}, "a\rb"},
      {{"a\r", std::string("\0b", 2)}, "a\rb"},
      {{"\n"}, "\n"},                  // a lone LF is a key (Ctrl-J)
      {{std::string("\0", 1)}, std::string("\0", 1)},
      {{"\r\r\n"}, "\r\r"},
      {{"\r\n\n"}, "\r\n"},
      {{"\r\n\r\n"}, "\r\r"},
  };
  for (bool Utf8 : {false, true}) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(::testing::PrintToString(C.Reads) + (Utf8 ? " utf-8" : " cp437"));
      EXPECT_EQ(C.Want, Decode(C.Reads, Utf8));
    }
  }
}

TEST(CallerCharsetTest, SettingNames) {
  EXPECT_EQ(CallerCharset::Cp437, ParseCallerCharset(""));
  EXPECT_EQ(CallerCharset::Cp437, ParseCallerCharset("CP437"));
  EXPECT_EQ(CallerCharset::Utf8, ParseCallerCharset("utf-8"));
  EXPECT_EQ(CallerCharset::Utf8, ParseCallerCharset("UTF8"));
  EXPECT_EQ(CallerCharset::Auto, ParseCallerCharset("Auto"));
  for (const char* Bad : {"latin1", "utf-16", " auto", "437"}) EXPECT_FALSE(ParseCallerCharset(Bad)) << Bad;
}

TEST(CharsetProbeTest, TheTerminalsAnswer) {
  struct Feed {
    std::string Bytes;
    std::uint64_t AtMs;
  };
  struct Case {
    const char* Name;
    std::vector<Feed> Feeds;
    std::uint64_t DecideAtMs;
    std::optional<CallerCharset> Want;
    std::string Keys;
  } Cases[] = {
      {"UTF-8: one glyph, column 2", {{"\x1b[24;2R", 20}}, 20, CallerCharset::Utf8, ""},
      {"PC: two glyphs, column 3", {{"\x1b[1;3R", 20}}, 20, CallerCharset::Cp437, ""},
      {"column 1: no glyph shown", {{"\x1b[1;1R", 20}}, 20, CallerCharset::Cp437, ""},
      {"answer cut in pieces", {{"\x1b", 5}, {"[12", 6}, {";", 7}, {"2R", 8}}, 8, CallerCharset::Utf8, ""},
      {"keys around the answer", {{"y\x1b[5;2Rz", 9}, {"\r", 10}}, 10, CallerCharset::Utf8, "yz\r"},
      {"an arrow key is a key", {{"\x1b[A\x1b[3;2R", 9}}, 9, CallerCharset::Utf8, "\x1b[A"},
      {"a lone ESC, then the answer", {{"\x1b", 5}, {"\x1b[3;3R", 9}}, 9, CallerCharset::Cp437, "\x1b"},
      {"not yet answered", {{"y", 9}}, CharsetProbe::WaitMs - 1, std::nullopt, "y"},
      {"no answer: code page 437", {}, CharsetProbe::WaitMs, CallerCharset::Cp437, ""},
      {"half an answer at the time-out", {{"\x1b[24", 9}}, CharsetProbe::WaitMs, CallerCharset::Cp437, "\x1b[24"},
      {"an answer after the time-out is keys", {{"\x1b[24;2R", CharsetProbe::WaitMs + 1}}, CharsetProbe::WaitMs + 1,
       CallerCharset::Cp437, "\x1b[24;2R"},
      {"five digits are no report", {{"\x1b[12345;2R", 9}}, 9, std::nullopt, "\x1b[12345;2R"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    CharsetProbe P(0);
    for (const Feed& F : C.Feeds) P.Feed(F.Bytes, F.AtMs);
    EXPECT_EQ(C.Want, P.Decision(C.DecideAtMs));
    EXPECT_EQ(C.Keys, P.TakeKeys());
  }
  // The wait is counted from the start of the question.
  CharsetProbe Late(1000);
  EXPECT_FALSE(Late.Decision(1000 + CharsetProbe::WaitMs - 1));
  EXPECT_EQ(1u, Late.LeftMs(1000 + CharsetProbe::WaitMs - 1));
  EXPECT_EQ(CallerCharset::Cp437, Late.Decision(1000 + CharsetProbe::WaitMs));
  EXPECT_EQ(0u, Late.LeftMs(5000));
}

TEST(CharsetProbeTest, TheQuestionIsAGlyphOfTwoUtf8Bytes) {
  // CR, then U+00E9: one column in UTF-8, two on a PC; then ESC[6n.
  EXPECT_EQ("\r\xC3\xA9\x1b[6n", CharsetProbe::Question());
  EXPECT_EQ("\x82", Decode({CharsetProbe::Question().substr(1, 2)}));
}

// What the caller's bytes become once the probe's wait has run out.
struct LateFeed {
  std::string Bytes;
  std::uint64_t AtMs;
};
std::string PassLate(LateAnswer& L, const std::vector<LateFeed>& Feeds) {
  std::string To;
  for (const LateFeed& F : Feeds) L.Feed(F.Bytes, F.AtMs, To);
  return To;
}

TEST(LateAnswerTest, TheReportIsTakenOutHoweverTheReadsCutIt) {
  const std::string Report = "\x1b[24;2R";
  for (std::size_t Cut = 0; Cut <= Report.size(); ++Cut) {
    SCOPED_TRACE(Cut);
    LateAnswer L;
    L.Expect();
    // A telnet client in line mode: the report in front of the caller's
    // first line, the answer "N" to the door's first question.
    std::string To;
    L.Feed(Report.substr(0, Cut), 10, To);
    EXPECT_EQ("", To);
    if (Cut > 0 && Cut < Report.size()) {
      EXPECT_TRUE(L.HeldLeftMs(10));  // its start waits for the rest
      EXPECT_FALSE(L.TakeColumn());
    }
    L.Feed(Report.substr(Cut) + "N\r", 11, To);
    EXPECT_EQ("N\r", To);
    EXPECT_EQ(0u, L.KeysBefore());
    EXPECT_EQ(2, L.TakeColumn());
    EXPECT_FALSE(L.TakeColumn());  // once
    EXPECT_FALSE(L.Expecting());
  }
}

TEST(LateAnswerTest, WhatOnlyLooksLikeAReportPassesOnInOrder) {
  // Half a second: a terminal's report comes in one piece long before, a
  // caller's lone ESC (a key of its own) is not held up for long.
  const std::uint64_t Hold = 500;
  struct Case {
    const char* Name;
    std::vector<LateFeed> Feeds;
    std::string Want;
    std::optional<int> Column;
    std::size_t Before;  // KeysBefore, when there is a column
  } Cases[] = {
      {"keys before and after", {{"y\x1b[3;3Rn\r", 5}}, "yn\r", 3, 1},
      {"an arrow key", {{"\x1b[A", 5}}, "\x1b[A", std::nullopt, 0},
      {"another final byte", {{"\x1b[1;2H", 5}}, "\x1b[1;2H", std::nullopt, 0},
      {"no row", {{"\x1b[;2R", 5}}, "\x1b[;2R", std::nullopt, 0},
      {"five digits", {{"\x1b[12345;2R", 5}}, "\x1b[12345;2R", std::nullopt, 0},
      {"ESC O R (F3)", {{"\x1bOR", 5}}, "\x1bOR", std::nullopt, 0},
      {"two ESCs, then the report", {{"\x1b", 5}, {"\x1b[1;2R", 6}}, "\x1b", 2, 1},
      {"a lone ESC is held until HoldMs", {{"\x1b", 5}, {"", 5 + Hold - 1}}, "", std::nullopt, 0},
      {"and then passes on", {{"\x1b", 5}, {"", 5 + Hold}}, "\x1b", std::nullopt, 0},
      {"held too long: the rest is keys", {{"\x1b[2", 5}, {"4;2R", 5 + Hold}}, "\x1b[24;2R", std::nullopt, 0},
      {"the hold counts from the ESC's read", {{"a\x1b", 5}, {"[", 6}, {"", 5 + Hold}}, "a\x1b[", std::nullopt, 0},
      {"a second ESC from its own read",
       {{"\x1b", 5}, {"x\x1b", 5 + Hold - 1}, {"", 5 + Hold}}, "\x1bx", std::nullopt, 0},
      {"one answer: a second report is keys", {{"\x1b[1;2R", 5}, {"\x1b[1;3R", 6}}, "\x1b[1;3R", 2, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    LateAnswer L;
    L.Expect();
    EXPECT_EQ(C.Want, PassLate(L, C.Feeds));
    EXPECT_EQ(C.Column, L.TakeColumn());
    if (C.Column) {
      EXPECT_EQ(C.Before, L.KeysBefore());
    }
  }
  // Not expected (the terminal answered in time, or was never asked): a
  // report is the caller's too.
  LateAnswer Off;
  EXPECT_EQ("\x1b[1;2R", PassLate(Off, {{"\x1b[1", 5}, {";2R", 6}}));
  EXPECT_FALSE(Off.TakeColumn());
}

TEST(LateAnswerTest, TwoQuestionsUnansweredTwoReportsTakenOut) {
  // The charset and the wrap question both unanswered in the wait: a client
  // in line mode sends both reports with the first line, cut anywhere.
  const std::string Line = "\x1b[24;2R\x1b[24;80Ry\r";
  for (std::size_t Cut = 0; Cut <= Line.size(); ++Cut) {
    SCOPED_TRACE(Cut);
    LateAnswer L;
    L.Expect(2);
    std::string To;
    L.Feed(Line.substr(0, Cut), 10, To);
    std::vector<int> Columns;
    while (auto C = L.TakeColumn()) Columns.push_back(*C);
    L.Feed(Line.substr(Cut), 11, To);
    while (auto C = L.TakeColumn()) Columns.push_back(*C);
    EXPECT_EQ("y\r", To);
    EXPECT_EQ((std::vector<int>{2, 80}), Columns);
    EXPECT_FALSE(L.Expecting());
  }
  // After the two, a third report is the caller's.
  LateAnswer L;
  L.Expect(2);
  EXPECT_EQ("\x1b[1;5R", PassLate(L, {{"\x1b[1;2R\x1b[1;80R\x1b[1;5R", 5}}));
}

TEST(LateAnswerTest, HeldBytesSayWhenTheyPassOn) {
  LateAnswer L;
  L.Expect();
  EXPECT_FALSE(L.HeldLeftMs(0));
  EXPECT_EQ("", PassLate(L, {{"\x1b[", 100}}));
  EXPECT_EQ(460u, L.HeldLeftMs(140));  // of the half second from 100
  EXPECT_EQ(0u, L.HeldLeftMs(601));
  EXPECT_EQ("", PassLate(L, {{"7;3R", 120}}));
  EXPECT_FALSE(L.HeldLeftMs(120));
}

}  // namespace
}  // namespace torvex::host
