#include "kit/OutsideText.h"

#include <cstdint>

namespace torvex {

namespace {

/// The length of the whole UTF-8 sequence at the start of S (2 to 4), or
/// 0 when none stands there: no overlong forms, no surrogates, nothing
/// beyond U+10FFFF.
std::size_t Utf8Length(std::string_view S) {
  const auto B = [&S](std::size_t I) { return static_cast<std::uint8_t>(S[I]); };
  const std::uint8_t Lead = B(0);
  std::size_t Len;
  std::uint8_t Low = 0x80, High = 0xBF;  // the second byte's range
  if (Lead >= 0xC2 && Lead <= 0xDF) Len = 2;
  else if (Lead == 0xE0) Len = 3, Low = 0xA0;
  else if (Lead == 0xED) Len = 3, High = 0x9F;
  else if (Lead >= 0xE1 && Lead <= 0xEF) Len = 3;
  else if (Lead == 0xF0) Len = 4, Low = 0x90;
  else if (Lead == 0xF4) Len = 4, High = 0x8F;
  else if (Lead >= 0xF1 && Lead <= 0xF3) Len = 4;
  else return 0;
  if (S.size() < Len || B(1) < Low || B(1) > High) return 0;
  for (std::size_t I = 2; I < Len; ++I)
    if (B(I) < 0x80 || B(I) > 0xBF) return 0;
  return Len;
}

void AppendEscaped(std::uint8_t C, std::string& Out) {
  static const char Hex[] = "0123456789abcdef";
  Out += "\\x";
  Out += Hex[C >> 4];
  Out += Hex[C & 0x0F];
}

}  // namespace

std::string EscapeControls(std::string_view Text, bool Utf8) {
  std::string Out;
  Out.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size();) {
    const auto C = static_cast<std::uint8_t>(Text[I]);
    if ((C >= 0x20 && C < 0x7F) || (!Utf8 && C >= 0xA0)) {
      Out += static_cast<char>(C);
      ++I;
      continue;
    }
    if (Utf8 && C >= 0x80) {
      if (const std::size_t Len = Utf8Length(Text.substr(I))) {
        // C2h 80h-9Fh: U+0080-U+009F, the C1 controls written in UTF-8.
        const bool C1 = C == 0xC2 && static_cast<std::uint8_t>(Text[I + 1]) <= 0x9F;
        for (std::size_t K = 0; K < Len; ++K) {
          if (C1) AppendEscaped(static_cast<std::uint8_t>(Text[I + K]), Out);
          else Out += Text[I + K];
        }
        I += Len;
        continue;
      }
      if (C >= 0xA0) {
        Out += static_cast<char>(C);
        ++I;
        continue;
      }
    }
    AppendEscaped(C, Out);
    ++I;
  }
  return Out;
}

bool Utf8Locale(std::string_view LcAll, std::string_view LcCtype, std::string_view Lang) {
  const std::string_view Locale = !LcAll.empty() ? LcAll : !LcCtype.empty() ? LcCtype : Lang;
  // "en_US.UTF-8", "C.utf8", "de_DE.UTF-8@euro".
  std::string Lower;
  for (char C : Locale)
    if (C != '-') Lower += static_cast<char>(C >= 'A' && C <= 'Z' ? C + 32 : C);
  return Lower.find(".utf8") != std::string::npos || Lower == "utf8";
}

}  // namespace torvex
