#include "link/FossilPort.h"

#include <algorithm>

#include "kit/DebugLog.h"
#include "kit/EndSignal.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "kit/Services.h"

namespace torvex {

namespace {

// The register block handed to the driver. The opening and closing calls
// set only the registers they name; every other call starts from zero.
FossilRegs Regs;

void Driver() { Os.Fossil->Call(Regs); }

void Plain(std::uint8_t Function, std::uint8_t Al = 0) {
  Regs = FossilRegs{};
  Regs.AX = static_cast<std::uint16_t>(Function << 8 | Al);
  Regs.DX = DoorSession.ComPort;
  Driver();
}

void Opening(std::uint16_t Function, std::uint16_t Port) {
  Regs.AX = static_cast<std::uint16_t>(Function << 8);
  Regs.BX = 0;
  Regs.DX = Port;
  Driver();
}

}  // namespace

bool FossilStart() {
  // The drop file has been read: the program's entry learns where the caller is.
  if (PortChosenHook) PortChosenHook();
  if (DoorSession.LocalMode) {
    FossilPresent = true;
    SessionStarted = true;
    return true;
  }
  Opening(FossilInitEx, FossilNoPort);
  if (Regs.AX == FossilSignature) {
    FossilInitFunction = FossilInitEx;
  } else {
    FossilInitFunction = FossilInit;
    Opening(FossilInit, FossilNoPort);  // its answer does not matter: the port's does
  }
  Opening(FossilInitFunction, DoorSession.ComPort);
  FossilPresent = Regs.AX == FossilSignature;
  // A board that stopped the door while the line was being opened (a
  // connection that takes its time) ends it as at the prompt, with 1,
  // not as a missing FOSSIL.
  if (!FossilPresent) CheckEndSignal();
  SessionStarted = FossilPresent;
  if (!FossilPresent && FossilFailureReason) WriteDebugLog(FossilFailureReason());
  LogFossilNotes();
  return FossilPresent;
}

void LogFossilNotes() {
  // Taken out of the driver and written here, between its calls: a debug
  // log that cannot be written ends the program, which must not happen
  // in the middle of a driver call.
  if (!FossilNoteWaiting || !FossilNote) return;
  for (std::string Line; FossilNote(Line);) WriteDebugLog(Line);
  FossilNoteWaiting = false;
}

void FossilStop() {
  // A port never opened (local mode, or no driver answered) is not closed.
  if (FossilPresent && FossilInitFunction != 0) {
    // Each opening function's closing one is the next.
    static_assert(FossilDeinit == FossilInit + 1 && FossilDeinitEx == FossilInitEx + 1);
    Regs.AX = static_cast<std::uint16_t>((FossilInitFunction + 1) << 8);
    Regs.DX = DoorSession.ComPort;
    Driver();
  }
  FossilPresent = false;
}

void SendChar(std::uint8_t Ch) {
  if (DoorSession.LocalMode) return;
  if (!OutputBuffered) {
    // A line that never reports room once the caller has dropped would hold
    // the door here for good; with carrier gone the byte goes to the driver,
    // which discards it, and the session clock then sees the loss.
    // A board that stops the door is answered here too, not after the
    // transmit time-out.
    while (!TransmitRoom()) {
      if (!CarrierPresent()) break;
      CheckEndSignal();
    }
  }
  Plain(FossilTransmit, Ch);
  // Clear-to-send time-out. Once the door is ending (often for this very
  // reason) the byte is dropped instead: a second ending inside the exit
  // procedure would cut short its log entry and farewell.
  if ((Regs.AH() & FossilTimeOut) && !ExitState.Ending) EndProgram(7);
}

std::size_t TransmitBlock(std::string_view Bytes) {
  Regs = FossilRegs{};
  Regs.AX = FossilTransmitBlock << 8;
  Regs.CX = static_cast<std::uint16_t>(std::min(Bytes.size(), MaxBlock));
  Regs.DX = DoorSession.ComPort;
  Regs.EsDi = reinterpret_cast<const std::uint8_t*>(Bytes.data());
  const std::size_t Offered = Regs.CX;
  Driver();
  return Regs.AX <= Offered ? Regs.AX : 0;
}

void SendBlock(std::string_view Bytes) {
  if (DoorSession.LocalMode) return;
  while (!Bytes.empty()) {
    Bytes.remove_prefix(TransmitBlock(Bytes));
    if (Bytes.empty()) return;
    // The buffer is full (or the driver took nothing): this byte waits for
    // room as any single byte does, and may end the door with 7.
    SendChar(static_cast<std::uint8_t>(Bytes.front()));
    Bytes.remove_prefix(1);
  }
}

std::uint8_t ReceiveChar() {
  Plain(FossilReceive);
  return Regs.AL();
}

bool CharWaiting() {
  Plain(FossilStatus);
  return (Regs.AH() & FossilDataReady) != 0;
}

bool TransmitRoom() {
  if (DoorSession.LocalMode) return true;
  Plain(FossilStatus);
  return (Regs.AH() & FossilRoom) != 0;
}

bool CarrierPresent() {
  Plain(FossilStatus);
  return (Regs.AL() & FossilCarrier) != 0;
}

LineState PortState() {
  if (DoorSession.LocalMode) return {};
  Plain(FossilStatus);
  return {(Regs.AH() & FossilRoom) != 0, (Regs.AL() & FossilCarrier) != 0};
}

void SetDtr(std::uint8_t Raise) { Plain(FossilSetDtr, Raise == 1 ? 1 : 0); }

void HangUp() {
  SetDtr(0);
  Os.Wait->Pause(700);
  SetDtr(1);
}

void EnableFlowControl() { Plain(FossilFlowControl, FossilCtsRts); }

}  // namespace torvex
