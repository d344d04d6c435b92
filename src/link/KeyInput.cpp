#include "link/KeyInput.h"

#include <cstdint>
#include <limits>
#include <string>

#include "console/StatusLines.h"
#include "kit/EndSignal.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "kit/Services.h"
#include "link/FossilPort.h"

namespace torvex {

namespace {

// A key wait sleeps until the clock next has work: the next five-second
// slot (every minute change, and with it the inactivity warning, is one).
// The wait service returns at once when a byte or a key arrives, on a
// hang-up and on a signal, and sooner when the line or the local screen
// needs a look.
unsigned IdleSliceMs() { return NextClockSlotMs(ClockSecond, ClockHundredths); }

constexpr std::uint8_t ScanF1 = 0x3B, ScanF10 = 0x44, ScanAltD = 0x20;

bool Remote() { return !DoorSession.LocalMode; }
bool CallerWaiting() { return Remote() && CharWaiting(); }
bool KeyboardWaiting() { return Os.Keyboard && Os.Keyboard->KeyPressed(); }
bool PendingKeyReady() { return PendingKey != 0 && AbortKeysOn; }

char TakePendingKey() {
  char Key = PendingKey;
  PendingKey = 0;
  OutputAborted = false;
  return Key;
}

// One keyboard key; a two-byte key gives its scan code.
char ReadKeyboardKey() {
  char Key = static_cast<char>(Os.Keyboard->ReadKey());
  if (Key == 0) {
    Key = static_cast<char>(Os.Keyboard->ReadKey());
    ExtendedKey = true;
  }
  return Key;
}

bool InTable(const std::array<Text<2>, 20>& Keys, const Text<2>& Key) {
  for (const auto& Entry : Keys)
    if (!Entry.empty() && Entry == Key) return true;
  return false;
}

// The first entry equal to Key runs its action.
void RunTable(const std::array<Text<2>, 20>& Keys, const std::array<KitProc, 20>& Actions, const Text<2>& Key) {
  for (std::size_t I = 0; I < Keys.size(); ++I) {
    if (Keys[I].empty() || !(Keys[I] == Key)) continue;
    if (Actions[I]) Actions[I]();
    ExtendedKey = false;
    return;
  }
}

// The kit's own sysop keys, which keep their meaning whatever the tables hold.
void KitSysopKey(std::uint8_t Scan) {
  if (Scan >= ScanF1 && Scan <= ScanF10) {
    SelectStatusPage(static_cast<std::uint8_t>(Scan - ScanF1 + 1));
  } else if (Scan == ScanAltD) {
    SnoopOn = DoorSession.LocalMode ? true : !SnoopOn;
    if (StatusLineOn) RefreshStatus();
  }
}

Text<2> OneChar(char C) { return Text<2>(std::string_view(&C, 1)); }

}  // namespace

char GetKey() {
  if (PendingKeyReady()) return TakePendingKey();
  if (CallerWaiting()) {
    ClockTick();
    return static_cast<char>(ReceiveChar());
  }
  if (KeyboardWaiting()) {
    ClockTick();
    return ReadKeyboardKey();
  }

  IdleLeft = IdleLimit;
  char Key = 0;
  bool FromCaller = false;
  for (;;) {
    IdleCounting = true;
    ClockTick();
    // The caller is looked at first: a keyboard key that comes in the same
    // pass stays in the keyboard buffer instead of being read and dropped.
    if (CallerWaiting()) {
      FromCaller = true;
      break;
    }
    if (KeyboardWaiting()) {
      Key = ReadKeyboardKey();
      break;
    }
    Os.Wait->IdleWait(IdleSliceMs());
  }
  if (FromCaller) Key = static_cast<char>(ReceiveChar());
  IdleCounting = false;
  ClockTick();
  return Key;
}

namespace {

bool AnyKeyWaiting() { return CallerWaiting() || KeyboardWaiting() || PendingKeyReady(); }

// The key that is waiting, as WaitKey takes it: true with an ordinary
// character in Key; false when it was a hot key or one of the kit's sysop
// keys, which has run and is used up.
bool TakeWaitingKey(char& Key) {
  if (PendingKeyReady()) {
    Key = TakePendingKey();
    return true;
  }
  Text<2> KeyText;
  KeyFromKeyboard = KeyboardWaiting();
  if (KeyFromKeyboard) {
    char B = static_cast<char>(Os.Keyboard->ReadKey());
    if (B == 0) {
      std::uint8_t Scan = Os.Keyboard->ReadKey();
      KeyText = std::string{'\0', static_cast<char>(Scan)};
      ExtendedKey = true;
      KitSysopKey(Scan);
      ExtendedKey = false;
    } else {
      Key = B;
      if (!(UserKeysOn && InTable(UserKeys, OneChar(B)))) return true;
      KeyText = OneChar(B);
    }
  } else {
    // The caller's bytes never reach the sysop table, so a caller cannot
    // fake a function key by sending 0 and a scan code.
    char B = GetKey();
    Key = B;
    if (!(UserKeysOn && InTable(UserKeys, OneChar(B)))) return true;
    KeyText = OneChar(B);
  }

  if (KeyFromKeyboard && SysopKeysOn) RunTable(SysopKeys, SysopKeyActions, KeyText);
  if (UserKeysOn) RunTable(UserKeys, UserKeyActions, KeyText);
  return false;
}

}  // namespace

char WaitKey() {
  ExtendedKey = false;
  for (;;) {
    ClockTick();
    IdleLeft = IdleLimit;
    for (;;) {
      IdleCounting = true;
      ClockTick();
      IdleCounting = false;
      if (AnyKeyWaiting()) break;
      Os.Wait->IdleWait(IdleSliceMs());
    }
    char Key;
    if (TakeWaitingKey(Key)) return Key;
  }
}

bool KeyIfAny(char& Key) {
  ExtendedKey = false;
  while (AnyKeyWaiting())
    if (TakeWaitingKey(Key)) return true;
  return false;
}

unsigned NextClockSlotMs(int Second, int Hundredths) {
  const int Into = (Second % 5) * 1000 + Hundredths * 10;  // ms into the current slot, to the hundredth
  return static_cast<unsigned>(5000 - Into) + SlotMarginMs;
}

void ClockTick() {
  // What the driver decided on its own since the last tick (a late
  // answer from the caller's terminal).
  LogFossilNotes();
  DateTime Now = Os.Clock->Now();
  ClockHour = static_cast<std::uint16_t>(Now.Hour);
  ClockMinute = static_cast<std::uint16_t>(Now.Minute);
  ClockSecond = static_cast<std::uint16_t>(Now.Second);
  ClockHundredths = static_cast<std::uint16_t>(Now.Hundredths);

  std::int16_t Slot = static_cast<std::int16_t>((ClockMinute * 60 + ClockSecond) / 5);
  if (Slot != LastSlot) {
    LastSlot = Slot;
    if (NodeCheckHook) NodeCheckHook();
    if (StatusLineOn) RefreshStatus();
  }

  // The stamp starts at 0, so the first tick of the process charges a minute.
  std::int16_t Stamp = static_cast<std::int16_t>(ClockHour * 60 + ClockMinute);
  if (Stamp != LastMinuteStamp) {
    LastMinuteStamp = Stamp;
    MinuteTick();
  }

  // A port whose opening found no driver has no carrier to lose (as in
  // local mode): the test would cut the farewell after "Fossil not
  // detected" short as a lost carrier.
  const bool OpenFailed = FossilInitFunction != 0 && !FossilPresent;
  if (Remote() && !OpenFailed && !CarrierPresent()) EndProgram(1);
  // A hang-up or termination signal ends the session as a lost carrier.
  CheckEndSignal();
}

void MinuteTick() {
  // Saturating: the lowest time a drop file can give (-32768) must not
  // wrap to 32767 minutes, it ends the session like any time below 1.
  if (DoorSession.TimeLeft > std::numeric_limits<std::int16_t>::min())
    DoorSession.TimeLeft = static_cast<std::int16_t>(DoorSession.TimeLeft - 1);
  if (StatusLineOn) RefreshStatus();
  if (DoorSession.TimeLeft < 1) EndProgram(2);
  if (!IdleCounting) return;
  IdleLeft = static_cast<std::uint8_t>(IdleLeft - 1);
  if (IdleLeft == 1) {
    SendChar(7);
  } else if (IdleLeft == 0) {
    for (int I = 0; I < 3; ++I) SendChar(7);
    Os.Wait->Pause(1000);
    EndProgram(3);
  }
}

}  // namespace torvex
