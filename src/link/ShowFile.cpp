#include "link/ShowFile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kit/DosFile.h"
#include "kit/EndSignal.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/Services.h"
#include "kit/TextHelpers.h"
#include "link/FossilPort.h"
#include "link/KeyInput.h"
#include "link/TextOutput.h"

namespace torvex {

namespace {

constexpr char Esc = 27;

// DOS marked a screen file read-only while it was shown and archive-only
// afterwards. Linux has no such bits, and a picture's permissions are the
// board's business: both steps leave the file as it is.
void SetShowAttributes(std::string_view /*Name*/, std::uint8_t /*Attr*/) {}

// Waits for room in the transmit buffer. A port that never has room again
// (clear-to-send held low after the caller dropped) would hold the door
// here for ever, so the wait watches carrier and sleeps between polls.
void WaitTransmitRoom() {
  while (!TransmitRoom()) {
    if (!DoorSession.LocalMode && !CarrierPresent()) EndProgram(1);
    CheckEndSignal();
    Os.Wait->Pause(1);
  }
}

// "[2J" in either case, tested in place: art files hold an ESC every few
// bytes, and an upper-cased copy for each was a heap allocation per code.
bool IsClearCode(std::string_view After) {
  return After.size() == 3 && After[0] == '[' && After[1] == '2' && (After[2] == 'J' || After[2] == 'j');
}

// Where the first clear code ESC "[2J" (either case) at or after From
// starts, or npos.
std::size_t NextClearCode(std::string_view Line, std::size_t From) {
  std::size_t First = std::string_view::npos;
  for (char Last : {'J', 'j'}) {
    for (std::size_t K = Line.find(Last, From + 3); K != std::string_view::npos && K - 3 < First;
         K = Line.find(Last, K + 1)) {
      if (Line[K - 3] == Esc && IsClearCode(Line.substr(K - 2, 3))) {
        First = K - 3;
        break;
      }
    }
  }
  return First;
}

// Bytes of a line to the caller and the local screen, as EmitChar sends
// them one by one with a wait for room after each: the caller's bytes go
// in blocks, and the wait comes whenever the driver's buffer is full.
void LineBytes(std::string_view Part) {
  if (Part.empty()) return;
  if (!DoorSession.LocalMode) {
    for (std::string_view Rest = Part; !Rest.empty();) {
      std::size_t Took = TransmitBlock(Rest);
      if (Took == 0) {
        // Nothing fits: the single-byte path, which may end the door with 7.
        SendChar(static_cast<std::uint8_t>(Rest.front()));
        Took = 1;
      }
      Rest.remove_prefix(Took);
      if (!OutputBuffered) WaitTransmitRoom();
    }
  }
  if (DoorSession.LocalMode) LocalConsole(Part);
  else if (SnoopOn) LocalEcho(Part);
}

}  // namespace

void FileLineOut(int CrLf, std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text) {
  // The text and its line end, cut to 255 bytes, in one piece on the stack.
  char Bytes[257];
  std::size_t Size = std::min<std::size_t>(Text.size(), 255);
  std::memcpy(Bytes, Text.data(), Size);
  if (CrLf == 1)
    for (char C : {'\r', '\n'})
      if (Size < 255) Bytes[Size++] = C;
  std::string_view Line(Bytes, Size);

  ClockTick();
  UseColour(Back, Fore, Blink);
  // A clear code in the file would take the local status rows with it: it
  // goes out as four 0 bytes and the kit's own clear runs instead. Art has
  // an ESC every few bytes but seldom a J, so the codes are found by their
  // last byte.
  std::size_t From = 0;
  for (std::size_t I = NextClearCode(Line, 0); I != std::string_view::npos; I = NextClearCode(Line, I + 4)) {
    LineBytes(Line.substr(From, I - From));
    std::memset(Bytes + I, 0, 4);
    ClearScreen();
    From = I;
  }
  LineBytes(Line.substr(From));
  ClockTick();
}

void ShowFile(std::string_view Name) {
  SetShowAttributes(Name, AttrReadOnly);
  TextReader File;
  if (int Err = File.Open(Name, LineRule::Dos)) {
    DoorWriteLine(0, 14, 0, "Error :" + std::to_string(Err) + " File Not Found...");
    SetShowAttributes(Name, AttrArchive);
    return;
  }
  ClearScreen();
  std::string Line;
  while (!File.Eof()) {
    CheckIo(File.ReadLine(Line));
    FileLineOut(1, 0, 15, 0, Line);
  }
  CheckIo(File.Close());
  SetShowAttributes(Name, AttrArchive);
}

}  // namespace torvex
