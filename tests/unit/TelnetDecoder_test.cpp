// The telnet protocol without a socket: what the caller's bytes become.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/line/TelnetDecoder.h"

namespace torvex::host {
namespace {

std::string Decode(const std::vector<std::string>& Reads) {
  TelnetDecoder T;
  EXPECT_TRUE(T.Ready());
  std::string Out;
  for (const std::string& R : Reads) T.Decode(R.data(), R.size(), Out);
  return Out;
}

std::string B(const char* S, std::size_t N) { return std::string(S, N); }

TEST(TelnetDecoderTest, ACallersCompressionMarkerIsNotObeyed) {
  // IAC SB COMPRESS2 IAC SE: what follows is read as it is, not inflated.
  const std::string Marker = "\xFF\xFA\x56\xFF\xF0";
  // "hi" deflated: inflating it would turn ten bytes into two.
  const std::string Deflated = B("\x78\x9c\xcb\xc8\x04\x00\x01\x3b\x00\xd2", 10);
  struct Case {
    const char* Name;
    std::vector<std::string> Reads;
    std::string Want;
  } Cases[] = {
      {"one read", {"a" + Marker + "bc"}, "abc"},
      {"byte by byte", {"a", "\xFF", "\xFA", "\x56", "\xFF", "\xF0", "bc"}, "abc"},
      {"a deflated stream", {Marker + Deflated}, Deflated},
      {"after another subnegotiation", {B("\xFF\xFA\x18\x00VT\xFF\xFF" "1\xFF\xF0", 11) + Marker + "x"}, "x"},
      {"after an option", {"\xFF\xFB\xFF" + Marker + "x"}, "x"},
      // IAC and a byte other than SE inside a subnegotiation ends it there.
      {"after a protocol error", {B("\xFF\xFA\x27\x00\xFF\x03", 6) + Marker + "x"}, "x"},
      {"after a protocol error, split", {B("\xFF\xFA\x27\x00\xFF", 5), "\x03\xFF", Marker.substr(1) + "x"}, "x"},
      {"bytes after a protocol error are data", {B("\xFF\xFA\x27\x00\xFF\x03\xFA\x56y", 9)}, "\xFA\x56y"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Want, Decode(C.Reads));
  }
}

TEST(TelnetDecoderTest, EscapedIacInDataIsNotACommand) {
  // IAC IAC then SB COMPRESS2 as plain data bytes: nothing is changed.
  EXPECT_EQ(Decode({"\xFF\xFF\xFA\x56"}), "\xFF\xFA\x56");
}

// A subnegotiation longer than the parser's buffer: none of it, however
// long, in one read or many, comes out as the caller's keys (a Ctrl-C
// inside it would quick-exit the door), and the bytes after its IAC SE do.
TEST(TelnetDecoderTest, AnOverlongSubnegotiationIsDroppedWhole) {
  const std::string Start = "\xFF\xFA\x1F";  // IAC SB NAWS
  const std::string End = "\xFF\xF0";
  std::string Body;
  for (int I = 0; I < 17000; ++I) Body += static_cast<char>(I % 7 == 3 ? 3 : 'a' + I % 26);
  std::string Escaped = Body;
  Escaped.replace(9000, 1, "\xFF\xFF");  // a 0xFF of the subnegotiation, past the bound
  struct Case {
    const char* Name;
    std::vector<std::string> Reads;
  } Cases[] = {
      {"one read", {"k" + Start + Body + End + "ey"}},
      {"an escaped 0xFF past the bound", {"k" + Start + Escaped + End + "ey"}},
      {"its IAC SE split", {"k" + Start + Body + "\xFF", "\xF0" "ey"}},
      {"in pieces", {"k" + Start + Body.substr(0, 5000), Body.substr(5000, 10000), Body.substr(15000) + End + "ey"}},
      {"ended by a protocol error", {"k" + Start + Body + "\xFF\x03" "ey"}},
      {"just over the bound", {"k" + Start + Body.substr(0, TelnetDecoder::MaxSubnegotiation + 1) + End + "ey"}},
      {"its IAC SE the first bytes past the bound",
       {"k" + Start + Body.substr(0, TelnetDecoder::MaxSubnegotiation) + End + "ey"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ("key", Decode(C.Reads));
  }
  // An endless one: nothing comes out while it lasts.
  TelnetDecoder T;
  std::string Out;
  T.Decode(Start.data(), Start.size(), Out);
  for (int I = 0; I < 1000; ++I) T.Decode(Body.data(), Body.size(), Out);
  EXPECT_EQ("", Out);
}

}  // namespace
}  // namespace torvex::host
