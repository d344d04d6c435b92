// The built door over each kind of caller's line a Linux board hands it:
// a telnet socket the board has negotiated on, a pty as its standard
// streams (the socat board of the README), and a pty by its path as a
// serial port. The whole dialogue arrives byte for byte, with a picture
// holding 0xFF, and the caller hanging up ends the door as carrier lost.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "e2e/DoorBoard.h"

namespace {

using namespace e2e;

struct LineCase {
  const char* Name;
  CallerLine Line;
  const char* Fossil;     // FOSSIL_COM1 for a socket; the pty kinds set their own
  std::string Prelude;    // what the caller's client sends before its first key
  std::string Enter;      // the client's line end
  std::string Between;    // sent between a key and its line end
  std::string Picture;    // 1.ans as the caller must get it
};

const std::string Iac = "\xFF";
const std::string PictureFile = "A\xFF" "B\r\n";

const LineCase Cases[] = {
    // The client's answers to the board's WILL ECHO, WILL SGA, DO NAWS come
    // after the door has started, and its window size again mid-answer.
    {"TelnetSocket", CallerLine::Socket, "telnet:3",
     Iac + "\xFD\x01" + Iac + "\xFD\x03" + Iac + "\xFB\x1F" + Iac + "\xFA\x1F" + std::string("\x00\x50\x00\x19", 4) +
         Iac + "\xF0",
     std::string("\r\0", 2), Iac + "\xFA\x1F" + std::string("\x00\x84\x00\x2B", 4) + Iac + "\xF0",
     "A\xFF\xFF" "B\r\n"},
    {"StdioOnAPty", CallerLine::StdioPty, "", "", "\r", "", PictureFile},
    {"SerialDeviceOnAPty", CallerLine::DevicePty, "", "", "\r", "", PictureFile},
};

void PrintTo(const LineCase& C, std::ostream* Os) { *Os << C.Name; }

class LinesTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LinesTest, WholeDialogueThenTheCallerHangsUp) {
  const LineCase& C = GetParam();
  DoorBoard Board;
  Board.Write("1.ans", PictureFile);
  DoorOptions O = Board.Options();
  O.Line = C.Line;
  if (C.Line == CallerLine::Socket) O.Env["FOSSIL_COM1"] = C.Fossil;
  DoorProcess Door(O);

  ASSERT_TRUE(Door.ReadUntil("[Y/N] ? ")) << Visible(Door.Received);
  Door.Type(C.Prelude + "y" + C.Enter);
  ASSERT_TRUE(Door.ReadUntil("to continue..")) << Visible(Door.Received);
  Door.Type("x");
  ASSERT_TRUE(Door.ReadUntil("to quit ? ")) << Visible(Door.Received);
  Door.Type("1" + C.Between + C.Enter);
  ASSERT_TRUE(Door.ReadUntil(C.Picture)) << Visible(Door.Received);
  Door.Type("x");
  ASSERT_TRUE(Door.ReadUntil(MenuAfterWhite())) << Visible(Door.Received);
  Door.HangUp();
  EXPECT_EQ(Door.Wait(), 1) << Door.LocalOut;

  EXPECT_BYTES(ToPicturePromptBytes() + "1\r\n" + Clear + White + C.Picture + MenuAfterWhite(), Door.Received);
  auto Lines = LogLines(Board.Read("PROG_ERR.LOG"));
  EXPECT_EQ(Lines.size(), 4u);
  EXPECT_TRUE(IsTerminationEntry(Lines, 0, NodeLine, "Carrier Lost"));
}

INSTANTIATE_TEST_SUITE_P(Lines, LinesTest, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
