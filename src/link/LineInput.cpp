/*
 * Builds one edited line from the keys WaitKey returns, sorting each byte into a class that
 * decides whether it is stored, erases, ends the line or is dropped. The line grows in the shared
 * InputBuffer, while the echo goes out through DoorWrite in the current colour.
 */
#include "link/LineInput.h"

#include <cstdint>

#include "console/StatusLines.h"
#include "kit/KitState.h"
#include "link/FossilPort.h"
#include "link/KeyInput.h"
#include "link/TextOutput.h"

namespace torvex {

namespace {

enum class KeyClass { Ignored, Erase, End, Ordinary, Special };

KeyClass Classify(std::uint8_t B) {
  if (B == 0) return KeyClass::Ignored;
  if (B == 8 || B == 16 || B == 127) return KeyClass::Erase;
  if (B == 13) return KeyClass::End;
  if (B >= 128) return KeyClass::Special;
  if ((B >= 1 && B <= 6) || B == 9 || B == 14 || B == 15 || (B >= 17 && B <= 28)) return KeyClass::Special;
  // 7, 10, 11, 12, 29-31 and the printable characters.
  return KeyClass::Ordinary;
}

void Echo(char C) {
  DoorWrite(CurBack, CurFore, CurBlink, std::string_view(&C, 1));
}

}  // namespace

std::string LineInput(std::string_view EchoText, int UpperCase, int MaxLen) {
  const bool Masked = !EchoText.empty();
  const char Mask = Masked ? EchoText[0] : 0;
  InputBuffer = "";

  for (;;) {
    char Key = WaitKey();
    KeyClass Class = Classify(static_cast<std::uint8_t>(Key));
    // Special bytes are settled here, so the steps below see only the other classes: a tab (9) is
    // stored if AcceptSpecialChars is set, else dropped without echo.
    if (Class == KeyClass::Special) Class = AcceptSpecialChars ? KeyClass::Ordinary : KeyClass::Ignored;

    if (Class == KeyClass::End) {
      InputBuffer += '\r';
      break;
    }
    if (Class == KeyClass::Erase) {
      // On an empty line nothing is sent, so erasing cannot back over a prompt.
      if (!InputBuffer.empty()) {
        InputBuffer = InputBuffer.View().substr(0, InputBuffer.size() - 1);
        Rubout(' ');
      }
      continue;
    }
    if (Class != KeyClass::Ordinary) continue;

    if (UpperCase == 1 && Key >= 'a' && Key <= 'z') Key = static_cast<char>(Key - 'a' + 'A');
    // Enter and erase were handled above and still work on a full line; with MaxLen 3, a fourth
    // character only sounds the bell.
    if (static_cast<int>(InputBuffer.size()) >= MaxLen) {
      Echo(7);
      continue;
    }
    // Beyond 255 characters (a MaxLen above 255) the character is echoed
    // but the full buffer keeps it out.
    InputBuffer += Key;
    Echo(Masked ? Mask : Key);
  }

  std::string Result(InputBuffer.View());
  // The CR stays in InputBuffer but not in the result; a full buffer may not have taken it, hence
  // the test.
  if (!Result.empty() && Result.back() == '\r') Result.pop_back();
  NewLine();
  if (StatusLineOn) RefreshStatus();
  return Result;
}

void Rubout(char Ch) {
  // Step back, overwrite with Ch, step back again: the cursor ends on the erased position.
  const char Erase[] = {8, Ch, 8};
  if (!DoorSession.LocalMode) {
    ClockTick();
    for (char C : Erase) SendChar(static_cast<std::uint8_t>(C));
  }
  // The erase shows locally whatever SnoopOn says.
  LocalConsole(std::string_view(Erase, 3));
}

}  // namespace torvex
