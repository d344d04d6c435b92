// The text helpers: widths, centring, cases and flag texts as the status
// lines, names and sysop window rely on them.
#include <gtest/gtest.h>

#include <cstdio>

#include "fakes/Fakes.h"
#include "kit/DosFile.h"
#include "kit/Ending.h"
#include "kit/OutsideText.h"
#include "kit/Text.h"
#include "kit/TextHelpers.h"
#include "session/CheckDirectory.h"

namespace torvex {
namespace {

// What outside text looks like on a terminal or in a log: no control byte
// raw, in UTF-8 output and in 8-bit output; whole UTF-8 characters as they
// are where the output is UTF-8, and letters of code page 437 or Latin-1
// (A0h-FFh) as they are.
TEST(EscapeControlsTest, NoControlByteGoesOutRaw) {
  const struct {
    const char* Name;
    std::string In, Utf8, EightBit;
  } Cases[] = {
      {"plain", "John Doe 42 ~!", "John Doe 42 ~!", "John Doe 42 ~!"},
      {"OSC title and BEL", "\x1b]0;pwned\x07" "Bob", "\\x1b]0;pwned\\x07Bob", "\\x1b]0;pwned\\x07Bob"},
      {"terminal reset", "\x1b" "c", "\\x1bc", "\\x1bc"},
      {"NUL, CR, LF, tab, DEL", std::string("a\0b\r\n\t\x7f", 7), "a\\x00b\\x0d\\x0a\\x09\\x7f",
       "a\\x00b\\x0d\\x0a\\x09\\x7f"},
      {"8-bit CSI", "\x9b" "31m", "\\x9b31m", "\\x9b31m"},
      {"C1 CSI in UTF-8", "\xc2\x9b" "2J", "\\xc2\\x9b2J", "\xc2\\x9b2J"},
      // U+00DB is C3h 9Bh: a letter in UTF-8, a CSI after an A-tilde in 8 bits.
      {"UTF-8 letters", "M\xc3\xbcller \xc5\x81\xc3\xb3" "d\xc5\xba \xc3\x9b \xe2\x82\xac \xf0\x9f\x98\x80",
       "M\xc3\xbcller \xc5\x81\xc3\xb3" "d\xc5\xba \xc3\x9b \xe2\x82\xac \xf0\x9f\x98\x80",
       "M\xc3\xbcller \xc5\\x81\xc3\xb3" "d\xc5\xba \xc3\\x9b \xe2\\x82\xac \xf0\\x9f\\x98\\x80"},
      {"no-break space in UTF-8", "a\xc2\xa0" "b", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
      {"code page 437 box and letters", "\xc9\xcd\xbb \xe1", "\xc9\xcd\xbb \xe1", "\xc9\xcd\xbb \xe1"},
      {"code page 437 letters in the C1 range", "M\x81ller \x8e", "M\\x81ller \\x8e", "M\\x81ller \\x8e"},
      {"a lead byte and a control after it", "\xc2\x1b[", "\xc2\\x1b[", "\xc2\\x1b["},
      {"overlong C1", "\xe0\x82\x9b", "\xe0\\x82\\x9b", "\xe0\\x82\\x9b"},
      {"cut sequence at the end", "ab\xe2\x82", "ab\xe2\\x82", "ab\xe2\\x82"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(EscapeControls(C.In, true), C.Utf8) << C.Name;
    EXPECT_EQ(EscapeControls(C.In, false), C.EightBit) << C.Name;
  }
  // Every byte alone: it passes as it is, or as \xNN; no byte below 20h,
  // no 7Fh and no 80h-9Fh comes out (a lone byte is no UTF-8 sequence).
  for (bool Utf8 : {true, false}) {
    for (int B = 0; B < 256; ++B) {
      const std::string Out = EscapeControls(std::string(1, static_cast<char>(B)) + "x", Utf8);
      const bool Raw = (B >= 0x20 && B < 0x7F) || B >= 0xA0;
      char Escaped[8];
      std::snprintf(Escaped, sizeof Escaped, "\\x%02x", B);
      EXPECT_EQ(Out, (Raw ? std::string(1, static_cast<char>(B)) : std::string(Escaped)) + "x") << B;
    }
  }
}

TEST(EscapeControlsTest, TheLocaleSaysWhetherATerminalReadsUtf8) {
  EXPECT_TRUE(Utf8Locale("", "", "en_US.UTF-8"));
  EXPECT_TRUE(Utf8Locale("", "C.utf8", "POSIX"));
  EXPECT_TRUE(Utf8Locale("de_DE.UTF-8@euro", "", ""));
  EXPECT_FALSE(Utf8Locale("C", "en_US.UTF-8", "en_US.UTF-8"));  // LC_ALL first
  EXPECT_FALSE(Utf8Locale("", "", ""));
  EXPECT_FALSE(Utf8Locale("", "", "de_DE.ISO-8859-1"));
}

TEST(TextTest, AssignmentKeepsTheFirstCapacityCharacters) {
  Text<2> Node = "123";
  EXPECT_EQ(Node, "12");
  Text<35> Name = std::string(40, 'x');
  EXPECT_EQ(Name.size(), 35u);
  Text<5> T = "abc";
  T += "defg";
  EXPECT_EQ(T, "abcde");
  Text<255> Long = std::string(300, 'y');
  EXPECT_EQ(Long.size(), 255u);
  // Copying between capacities cuts too.
  Text<3> Short = Long;
  EXPECT_EQ(Short, "yyy");
}

struct WidthCase {
  const char* Text;
  int Width;
  const char* Left;
  const char* Right;
  const char* Centre;
};

TEST(TextHelpersTest, PaddingAndCentring) {
  const WidthCase Cases[] = {
      {"12", 5, "   12", "12   ", " 12"},
      {"123456", 5, "12345", "12345", "123456"},
      {"", 3, "   ", "   ", " "},
      {"JOHN", 6, "  JOHN", "JOHN  ", " JOHN"},
      {"JOHNATHAN", 6, "JOHNAT", "JOHNAT", "JOHNATHAN"},
      {"ABC", 8, "     ABC", "ABC     ", "  ABC"},
      {"ABCD", 8, "    ABCD", "ABCD    ", "  ABCD"},
      {"ABC", 0, "", "", "ABC"},
      {"ABC", 3, "ABC", "ABC", "ABC"},
      {"ABCD", 3, "ABC", "ABC", "ABCD"},  // one over: centring gives it back whole
      {"ABC", -1, "", "", "ABC"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Text) + " in " + std::to_string(C.Width));
    EXPECT_EQ(PadLeft(C.Text, C.Width), C.Left);
    EXPECT_EQ(PadRight(C.Text, C.Width), C.Right);
    EXPECT_EQ(CentreText(C.Text, C.Width), C.Centre);
  }
  // The application centres 31 characters in 30 columns and needs all 31 back.
  EXPECT_EQ(CentreText("Thanks for Supporting Shareware", 30), "Thanks for Supporting Shareware");
  EXPECT_EQ(PadRight("x", 300).size(), 255u);
}

TEST(TextHelpersTest, RepeatAndNumbers) {
  EXPECT_EQ(RepeatChar(3, '-'), "---");
  EXPECT_EQ(RepeatChar(0, '-'), "");
  EXPECT_EQ(RepeatChar(-4, '-'), "");
  EXPECT_EQ(RepeatChar(1000, '-').size(), 255u);
  EXPECT_EQ(LongToText(0), "0");
  EXPECT_EQ(LongToText(-45), "-45");
  EXPECT_EQ(LongToText(2147483647), "2147483647");
  EXPECT_EQ(LongToText(-2147483647 - 1), "-2147483648");
}

TEST(TextHelpersTest, Cases) {
  const std::pair<const char*, const char*> Proper[] = {
      {"JOHN Q. PUBLIC-SMITH", "John Q. Public-Smith"},
      {"anne-marie DUBOIS", "Anne-Marie Dubois"},
      {"", ""},
      {"-abc", "-Abc"},
      {"a--b", "A--B"},
      {"MC DONALD", "Mc Donald"},
      {"O'NEIL", "O'neil"},
      {"j.r.r. TOLKIEN", "J.r.r. Tolkien"},
      {"  two  spaces", "  Two  Spaces"},
      {"\x8e" "BC", "\x8e" "bc"},  // a code page 437 capital is no letter to the rule
  };
  for (const auto& [In, Want] : Proper) EXPECT_EQ(ProperCase(In), Want) << In;
  EXPECT_EQ(UpperCase("abc xyz 123 !?"), "ABC XYZ 123 !?");
  EXPECT_EQ(UpperCase("\x84\x94\xe1{}`"), "\x84\x94\xe1{}`");  // ä ö ß and the neighbours of a-z stay
}

TEST(TextHelpersTest, FlagTexts) {
  const std::pair<int, const char*> Cases[] = {
      {0, "--------"}, {1, "X-------"}, {2, "-X------"}, {5, "X-X-----"},
      {0x80, "-------X"}, {0xFF, "XXXXXXXX"},
  };
  for (const auto& [V, Want] : Cases) EXPECT_EQ(FlagText(static_cast<std::uint8_t>(V)), Want);
}

class FileHelpersTest : public testing::KitTest {};

TEST_F(FileHelpersTest, ExistsAndSize) {
  Dir->Write("plain.txt", "12345");
  Dir->Write("empty.txt", "");
  Dir->Write(".hidden", "abc");
  std::filesystem::create_directory(Dir->Path() / "sub");
  EXPECT_TRUE(FileExists("plain.txt"));
  EXPECT_TRUE(FileExists("PLAIN.TXT"));  // boards and doors disagree on case
  EXPECT_TRUE(FileExists("sub"));        // any entry, directories included
  EXPECT_TRUE(FileExists(".hidden"));
  EXPECT_TRUE(FileExists("*.txt"));      // DOS wildcards
  EXPECT_TRUE(FileExists("pl?in.*"));
  // DOS has only * and ?: brackets and backslashes are characters of the name.
  Dir->Write("pic[1].ans", "ab");
  Dir->Write("pic1.ans", "abcd");
  Dir->Write("back\\slash", "abc");
  EXPECT_TRUE(FileExists("pic[1].ans"));
  EXPECT_EQ(FileSizeOf("PIC[1].ANS"), 2);
  EXPECT_FALSE(FileExists("pic[12].ans"));
  EXPECT_TRUE(FileExists("back\\slash"));
  EXPECT_FALSE(FileExists("back\\s[a]ash"));
  EXPECT_FALSE(FileExists("missing.txt"));
  // A board directory deeper than a DOS path could be.
  const std::string Deep = std::string(70, 'd') + "/" + std::string(20, 'n') + ".txt";
  Dir->Write(Deep, "x");
  EXPECT_TRUE(FileExists(Deep));
  EXPECT_FALSE(FileExists("nodir/plain.txt"));
  EXPECT_EQ(FileSizeOf("plain.txt"), 5);
  EXPECT_EQ(FileSizeOf("Plain.Txt"), 5);
  EXPECT_EQ(FileSizeOf("empty.txt"), 0);
  EXPECT_EQ(FileSizeOf("sub"), 0);
  EXPECT_EQ(FileSizeOf(".hidden"), 0);
  EXPECT_EQ(FileSizeOf("missing.txt"), 0);
}

TEST_F(FileHelpersTest, CheckDirectoryNormalisesAndComesBack) {
  std::filesystem::create_directory(Dir->Path() / "doors");
  const std::string Abs = (Dir->Path() / "doors").string();
  auto Before = std::filesystem::current_path();
  EXPECT_EQ(CheckDirectory(Abs), Abs + "/");
  EXPECT_EQ(CheckDirectory(Abs + "/"), Abs + "/");
  EXPECT_EQ(CheckDirectory("doors"), "doors/");
  EXPECT_EQ(CheckDirectory("DOORS/"), "DOORS/");  // found without regard to case
  EXPECT_EQ(CheckDirectory(""), "/");             // an unset setting
  EXPECT_EQ(std::filesystem::current_path(), Before);
  // Only one trailing separator goes.
  EXPECT_EQ(CheckDirectory(Abs + "//"), Abs + "//");
}

TEST_F(FileHelpersTest, CheckDirectoryEndsWithSixForAMissingDirectory) {
  auto Before = std::filesystem::current_path();
  EXPECT_EQ(testing::RunAsProgram([] { CheckDirectory("no/such/dir"); }), 6);
  EXPECT_EQ(std::filesystem::current_path(), Before);
}

}  // namespace
}  // namespace torvex
