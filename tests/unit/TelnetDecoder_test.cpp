// The telnet protocol without a socket: what the caller's bytes become.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/TelnetDecoder.h"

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

}  // namespace
}  // namespace torvex::host
