// The colour codes (SGR) of the local ANSI driver: the packed colour state
// the driver keeps, and what each parameter of a colour code does to it,
// as a table. The driver applies them as they come; a block passed over
// folds them into one change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "screen/AnsiColors.h"

namespace torvex {

// The packed colour state and what each colour code parameter does to it.
namespace SgrBits {
constexpr std::uint16_t Fore = 0x0007, Back = 0x0038, Bold = 0x0040, BrightFore = 0x0080, Blink = 0x0100,
                        Reverse = 0x0200, Conceal = 0x0400;
constexpr int BackShift = 3;
}  // namespace SgrBits

struct SgrChange {
  std::uint16_t Keep = 0xFFFF;  // the bits that stay
  std::uint16_t Set = 0;        // then these are set
};

inline constexpr int SgrCodes = 100;  // 0-99; every other value changes nothing

constexpr std::array<SgrChange, SgrCodes> MakeSgrTable() {
  using namespace SgrBits;
  std::array<SgrChange, SgrCodes> T{};
  T[0] = {0, 7};  // white on black, every mode off
  T[1] = {0xFFFF, Bold};
  T[5] = T[6] = {0xFFFF, Blink};
  T[7] = {0xFFFF, Reverse};
  T[8] = {0xFFFF, Conceal};
  T[22] = {static_cast<std::uint16_t>(~Bold), 0};
  T[25] = {static_cast<std::uint16_t>(~Blink), 0};
  T[27] = {static_cast<std::uint16_t>(~Reverse), 0};
  T[28] = {static_cast<std::uint16_t>(~Conceal), 0};
  for (int C = 0; C < 8; ++C) {
    T[30 + C] = {static_cast<std::uint16_t>(~(Fore | BrightFore)), AnsiColorMap[C]};
    T[40 + C] = {static_cast<std::uint16_t>(~Back), static_cast<std::uint16_t>(AnsiColorMap[C] << BackShift)};
    // The bright foregrounds of later terminals: the PC's 8-15.
    T[90 + C] = {static_cast<std::uint16_t>(~Fore), static_cast<std::uint16_t>(AnsiColorMap[C] | BrightFore)};
  }
  T[39] = {static_cast<std::uint16_t>(~(Fore | BrightFore)), 7};
  T[49] = {static_cast<std::uint16_t>(~Back), 0};
  return T;
}

inline constexpr std::array<SgrChange, SgrCodes> SgrTable = MakeSgrTable();

/// Param's effect on the colour state State (an empty parameter is 0).
inline std::uint16_t ApplySgr(std::uint16_t State, int Param) {
  if (Param < 0) Param = 0;
  if (Param >= SgrCodes) return State;
  const SgrChange& C = SgrTable[static_cast<std::size_t>(Param)];
  return static_cast<std::uint16_t>((State & C.Keep) | C.Set);
}

/// Earlier's change of the colour state, then Later's, as one change:
/// (S & K1 | S1) & K2 | S2 is S & (K1 & K2) | (S1 & K2 | S2).
constexpr SgrChange SgrThen(SgrChange Earlier, SgrChange Later) {
  return {static_cast<std::uint16_t>(Earlier.Keep & Later.Keep),
          static_cast<std::uint16_t>((Earlier.Set & Later.Keep) | Later.Set)};
}

}  // namespace torvex
