// Fakes of the caller's line, the local keyboard and the local screen for
// unit tests: every byte the caller would get, every driver call the kit
// made, scripted keys from both sides.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "kit/Services.h"

namespace torvex::testing {

/// A FOSSIL driver with a caller on the other end.
class FakeFossil : public FossilService {
 public:
  void Call(FossilRegs& Regs) override;

  /// Bytes the caller types (the receive buffer).
  void Type(const std::string& Bytes) { Input.insert(Input.end(), Bytes.begin(), Bytes.end()); }

  std::string Sent;                 ///< every byte transmitted to the caller
  std::deque<char> Input;           ///< bytes waiting to be received
  bool Carrier = true;
  bool Dtr = true;
  bool Answers = true;              ///< initialisation answers 1954h
  bool Answers1C = true;            ///< function 1Ch is known (else only 04h)
  bool TransmitTimesOut = false;    ///< function 01h reports the time-out bit
  bool NoRoom = false;              ///< status reports no transmit room (and 19h takes nothing)
  std::size_t BlockRoom = 1u << 20; ///< the most one function 19h call takes
  int Blocks = 0;                   ///< function 19h calls
  std::vector<FossilRegs> Calls;    ///< every call, registers as the kit passed them
  std::vector<int> DtrChanges;      ///< 0 and 1 in the order DTR was set
};

/// The local keyboard: scripted key bytes (0 then a scan code for function keys).
class FakeKeyboard : public KeyboardService {
 public:
  bool KeyPressed() override { return !Keys.empty(); }
  std::uint8_t ReadKey() override;
  void Press(const std::string& Bytes) { Keys.insert(Keys.end(), Bytes.begin(), Bytes.end()); }
  /// A two-byte PC key: 0 then its scan code (F1 is 3Bh).
  void PressScan(std::uint8_t Scan) { Keys.push_back(0); Keys.push_back(static_cast<char>(Scan)); }
  std::deque<char> Keys;
};

}  // namespace torvex::testing
