#include "fakes/FakeDevices.h"

#include <algorithm>
#include <stdexcept>

namespace torvex::testing {

void FakeFossil::Call(FossilRegs& R) {
  Calls.push_back(R);
  switch (R.AH()) {
    case 0x01:
      if (TransmitTimesOut) { R.SetAH(0x80); return; }
      Sent.push_back(static_cast<char>(R.AL()));
      R.SetAH(0x60);
      return;
    case 0x19: {
      // The block transmit: as much as the buffer is said to take.
      std::size_t Took = NoRoom || TransmitTimesOut ? 0 : std::min<std::size_t>(R.CX, BlockRoom);
      Sent.append(reinterpret_cast<const char*>(R.EsDi), Took);
      ++Blocks;
      R.AX = static_cast<std::uint16_t>(Took);
      return;
    }
    case 0x02:
      if (Input.empty()) throw std::logic_error("receive with nothing waiting would hang the door");
      R.AX = static_cast<std::uint8_t>(Input.front());
      Input.pop_front();
      return;
    case 0x03: {
      std::uint8_t Ah = NoRoom ? 0x00 : 0x60;
      if (!Input.empty()) Ah |= 0x01;
      R.SetAH(Ah);
      R.SetAL(static_cast<std::uint8_t>(0x08 | (Carrier ? 0x80 : 0)));
      return;
    }
    case 0x04:
    case 0x1C:
      if (!Answers || (R.AH() == 0x1C && !Answers1C)) return;
      R.AX = 0x1954;
      R.BX = 0x0F1B;
      return;
    case 0x06:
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
