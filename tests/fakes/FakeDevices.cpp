#include "fakes/FakeDevices.h"

#include <algorithm>
#include <stdexcept>

namespace torvex::testing {

void FakeFossil::Call(FossilRegs& R) {
  Calls.push_back(R);
  switch (R.AH()) {
    case FossilTransmit:
      if (TransmitTimesOut) { R.SetAH(FossilTimeOut); return; }
      Sent.push_back(static_cast<char>(R.AL()));
      R.SetAH(FossilRoom | FossilTxEmpty);
      return;
    case FossilTransmitBlock: {
      // The block transmit: as much as the buffer is said to take.
      std::size_t Took = NoRoom || TransmitTimesOut ? 0 : std::min<std::size_t>(R.CX, BlockRoom);
      Sent.append(reinterpret_cast<const char*>(R.EsDi), Took);
      ++Blocks;
      R.AX = static_cast<std::uint16_t>(Took);
      return;
    }
    case FossilReceive:
      if (Input.empty()) throw std::logic_error("receive with nothing waiting would hang the door");
      R.AX = static_cast<std::uint8_t>(Input.front());
      Input.pop_front();
      return;
    case FossilStatus: {
      std::uint8_t Ah = NoRoom ? 0x00 : FossilRoom | FossilTxEmpty;
      if (!Input.empty()) Ah |= FossilDataReady;
      R.SetAH(Ah);
      R.SetAL(static_cast<std::uint8_t>(FossilAlwaysSet | (Carrier ? FossilCarrier : 0)));
      return;
    }
    case FossilInit:
    case FossilInitEx:
      if (!Answers || (R.AH() == FossilInitEx && !Answers1C)) return;
      R.AX = FossilSignature;
      R.BX = 0x0F1B;
      return;
    case FossilSetDtr:
      Dtr = R.AL() != 0;
      DtrChanges.push_back(Dtr ? 1 : 0);
      return;
    default:
      return;
  }
}

std::uint8_t FakeKeyboard::ReadKey() {
  if (Keys.empty()) throw std::logic_error("read key with nothing pressed would hang the door");
  char C = Keys.front();
  Keys.pop_front();
  return static_cast<std::uint8_t>(C);
}

}  // namespace torvex::testing
