// A terminal for tests that replay what was painted: UTF-8 in, glyphs
// turned back into code page 437, escape codes through our own driver.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/term/Cp437.h"
#include "screen/AnsiInterpreter.h"
#include "screen/ScreenBuffer.h"

namespace torvex::host {

/// A VT-style terminal with the deferred wrap.
struct TerminalModel {
  ScreenBuffer S;
  AnsiInterpreter A{S, AnsiInterpreter::Options{true}};
  void Feed(const std::string& Bytes) {
    for (std::size_t I = 0; I < Bytes.size();) {
      const auto B = static_cast<unsigned char>(Bytes[I]);
      if (B < 0x80) {
        A.Feed(B);
        ++I;
        continue;
      }
      const int Len = B >= 0xE0 ? 3 : 2;
      char32_t Cp = Len == 3 ? B & 0x0F : B & 0x1F;
      for (int K = 1; K < Len; ++K) Cp = (Cp << 6) | (static_cast<unsigned char>(Bytes[I + K]) & 0x3F);
      I += static_cast<std::size_t>(Len);
      const int Ch = Cp437FromUnicode(Cp);
      ASSERT_GE(Ch, 0) << "no code page 437 glyph for U+" << std::hex << static_cast<unsigned>(Cp);
      A.PutGlyph(static_cast<std::uint8_t>(Ch));
    }
  }
};

}  // namespace torvex::host
