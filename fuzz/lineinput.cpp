// Line input fed any key bytes from the caller and the local keyboard, with
// any echo, case rule and length. The input ends with the caller's Enter,
// or the dry keyboard ends the program when nothing is left to type.
#include <string>

#include "FuzzKit.h"
#include "kit/KitState.h"
#include "link/LineInput.h"

using namespace torvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Input In(Data, Size);
  const std::uint8_t Flags = In.Byte();
  const std::uint8_t Len = In.Byte();
  const char Mask = static_cast<char>(In.Byte());
  fuzz::Kit K;
  DoorSession.LocalMode = Flags & 1;
  DoorSession.GraphicsMode = (Flags & 2) ? 1 : 0;
  DoorSession.TimeLeft = 60;
  StatusLineOn = Flags & 4;
  AcceptSpecialChars = Flags & 8;
  SnoopOn = (Flags & 16) == 0;
  OutputBuffered = Flags & 32;
  // Every byte goes to the caller's side or to the local keyboard, as the
  // byte before it says.
  std::string Caller, Local;
  while (!In.Empty()) {
    const std::uint8_t Side = In.Byte();
    std::string_view Bytes = In.Take((Side & 7) + 1);
    (Side & 0x80 ? Local : Caller).append(Bytes);
  }
  // A key without a character code is a 0 then its scan code.
  if (!Local.empty() && Local.back() == '\0') Local.pop_back();
  if (Flags & 64) Caller += '\r';
  K.Port.Type(Caller);
  K.Keys.Press(Local);
  const int MaxLen = (Flags & 128) ? Len + 200 : Len;
  fuzz::Run([&] {
    for (int I = 0; I < 4; ++I) LineInput((Flags & 2) && Mask ? std::string_view(&Mask, 1) : "", Flags & 1 ? 1 : 0, MaxLen);
  });
  return 0;
}
