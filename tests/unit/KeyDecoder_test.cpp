// Terminal key sequences into PC keys, with the clock fed by hand so a
// lone ESC is told from a sequence without sleeping.
#include <gtest/gtest.h>

#include "host/term/KeyDecoder.h"
#include "host/term/Terminfo.h"

namespace torvex::host {
namespace {

struct Chunk {
  std::string Bytes;
  std::uint64_t AtMs;
};

std::string Decode(const std::vector<Chunk>& Chunks, std::uint64_t EndMs, const TerminalInfo& Info = XtermInfo()) {
  KeyDecoder D(Info.Keys);
  std::string Out;
  auto Drain = [&](std::uint64_t Now) {
    while (D.KeyReady(Now)) Out.push_back(static_cast<char>(D.Take()));
  };
  for (const Chunk& C : Chunks) {
    Drain(C.AtMs);
    D.Feed(C.Bytes, C.AtMs);
  }
  Drain(EndMs);
  return Out;
}

std::string Pc(std::uint8_t Scan) { return std::string(1, '\0') + static_cast<char>(Scan); }

TEST(KeyDecoderTest, SequencesBecomePcKeys) {
  const struct { std::string Bytes; std::string Want; } Cases[] = {
      {"a", "a"}, {"\r", "\r"}, {"\x7f", "\x7f"}, {"\x08", "\x08"}, {"\x03", "\x03"},
      // xterm
      {"\x1bOP", Pc(0x3B)}, {"\x1bOS", Pc(0x3E)}, {"\x1b[15~", Pc(0x3F)}, {"\x1b[20~", Pc(0x43)},
      {"\x1b[21~", Pc(0x44)}, {"\x1b[23~", Pc(0x85)}, {"\x1b[24~", Pc(0x86)},
      {"\x1b[A", Pc(0x48)}, {"\x1bOB", Pc(0x50)}, {"\x1b[C", Pc(0x4D)}, {"\x1bOD", Pc(0x4B)},
      {"\x1b[H", Pc(0x47)}, {"\x1bOF", Pc(0x4F)}, {"\x1b[5~", Pc(0x49)}, {"\x1b[6~", Pc(0x51)},
      {"\x1b[2~", Pc(0x52)}, {"\x1b[3~", Pc(0x53)},
      // VT220 and tmux
      {"\x1b[1~", Pc(0x47)}, {"\x1b[4~", Pc(0x4F)}, {"\x1b[11~", Pc(0x3B)},
      // the Linux console
      {"\x1b[[A", Pc(0x3B)}, {"\x1b[[E", Pc(0x3F)},
      // Alt with a letter or digit
      {"\x1b" "d", Pc(0x20)}, {"\x1b" "D", Pc(0x20)}, {"\x1bx", Pc(0x2D)}, {"\x1b" "1", Pc(0x78)},
      {"\x1b" "9", Pc(0x80)}, {"\x1b" "0", Pc(0x81)}, {"\x1bq", Pc(0x10)}, {"\x1bm", Pc(0x32)},
      // keys the PC has no code for are swallowed
      {"\x1b[1;5Ax", "x"}, {"\x1b[200~y", "y"}, {"\x1bOxz", "z"},
      // Ctrl-@ is a two-byte PC key: the key after it stays a key
      {std::string("\0D", 2), Pc(0x03) + "D"}, {std::string(1, '\0'), Pc(0x03)},
      // several keys in one read
      {"ab\x1b[Ac\x1bOP", "ab" + Pc(0x48) + "c" + Pc(0x3B)},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Bytes);
    EXPECT_EQ(Decode({{K.Bytes, 0}}, 0), K.Want);
  }
}

TEST(KeyDecoderTest, TheEscapeWaitTellsALoneEscFromASequence) {
  // Nothing within 50 ms: the ESC key itself.
  EXPECT_EQ(Decode({{"\x1b", 0}}, 10), "");
  EXPECT_EQ(Decode({{"\x1b", 0}}, 60), "\x1b");
  // ESC, a pause, then "[A": the ESC key, then the two characters.
  EXPECT_EQ(Decode({{"\x1b", 0}, {"[A", 200}}, 200), "\x1b[A");
  // A sequence split across reads within the wait is still one key.
  EXPECT_EQ(Decode({{"\x1b", 0}, {"[", 10}, {"15~", 20}}, 20), Pc(0x3F));
  // ESC O could be Alt-O or the start of F1: the wait decides.
  EXPECT_EQ(Decode({{"\x1bO", 0}}, 60), Pc(0x18));
  EXPECT_EQ(Decode({{"\x1bO", 0}, {"P", 5}}, 60), Pc(0x3B));
  // Two ESC keys; an unfinished sequence left by a broken terminal is dropped.
  EXPECT_EQ(Decode({{"\x1b\x1b", 0}}, 60), "\x1b\x1b");
  EXPECT_EQ(Decode({{"\x1b[12", 0}, {"k", 100}}, 100), "k");
}

TEST(KeyDecoderTest, Utf8CharactersBecomeTheirCodePage437Bytes) {
  const struct { std::string Bytes; std::string Want; } Cases[] = {
      {"\xc3\xa9", "\x82"},              // é
      {"\xc3\x87\xc3\xbc", "\x80\x81"},  // Çü
      {"\xe2\x96\x91", "\xb0"},          // ░, three bytes
      {"\xcf\x80", "\xe3"},              // π
      {"a\xc3\xa9" "b", "a\x82" "b"},
      // No code page 437 form: dropped, the keys around it kept.
      {"x\xe2\x82\xacy", "xy"},          // €
      {"\xf0\x9f\x98\x80", ""},          // an emoji, four bytes
      // The glyphs of the control range would be control keys (♥ is 03h,
      // Ctrl-C): dropped too.
      {"\xe2\x99\xa5", ""}, {"\xe2\x98\xba", ""},
      // Bytes that are no UTF-8 (a Latin-1 terminal's é, a stray
      // continuation byte, an overlong form) come through as they are.
      {"\xe9", "\xe9"}, {"\xa9", "\xa9"}, {"\xc3x", "\xc3x"}, {"\xc1\xa9", "\xc1\xa9"},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Bytes);
    EXPECT_EQ(Decode({{K.Bytes, 0}}, 100), K.Want);
  }
  // A character split across reads is one key, not two.
  EXPECT_EQ(Decode({{"\xc3", 0}}, 10), "");
  EXPECT_EQ(Decode({{"\xc3", 0}, {"\xa9", 10}}, 10), "\x82");
  EXPECT_EQ(Decode({{"\xe2\x96", 0}, {"\x91", 10}}, 10), "\xb0");
}

TEST(KeyDecoderTest, KeysComeFromTheTerminfoEntry) {
  // The Linux console's entry says its F1 is ESC [ [ A; the decoder uses it.
  TerminalInfo Linux = LoadTerminalInfo("linux");
  ASSERT_TRUE(Linux.FromTerminfo);
  bool Listed = false;
  for (const auto& K : Linux.Keys) Listed = Listed || (K.first == "\x1b[[A" && K.second == 0x3B);
  EXPECT_TRUE(Listed);
  EXPECT_EQ(Decode({{"\x1b[[B", 0}}, 0, Linux), Pc(0x3C));
  TerminalInfo Xterm = LoadTerminalInfo("xterm");
  ASSERT_TRUE(Xterm.FromTerminfo);
  EXPECT_FALSE(Xterm.EnterScreen.empty());
  EXPECT_FALSE(Xterm.LeaveScreen.empty());
  // No entry: xterm's sequences.
  TerminalInfo None = LoadTerminalInfo("no-such-terminal-here");
  EXPECT_FALSE(None.FromTerminfo);
  EXPECT_EQ(None.EnterScreen, "\x1b[?1049h");
  EXPECT_EQ(Decode({{"\x1bOQ", 0}}, 0, None), Pc(0x3C));
}

}  // namespace
}  // namespace torvex::host
