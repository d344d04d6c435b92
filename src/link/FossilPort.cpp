// Placeholder until the caller's-line work lands.
#include "link/FossilPort.h"
namespace torvex {
bool FossilStart() { return true; }
void FossilStop() {}
void SendChar(std::uint8_t) {}
std::uint8_t ReceiveChar() { return 0; }
bool CharWaiting() { return false; }
bool TransmitRoom() { return true; }
bool CarrierPresent() { return true; }
void SetDtr(std::uint8_t) {}
void HangUp() {}
void EnableFlowControl() {}
}  // namespace torvex
