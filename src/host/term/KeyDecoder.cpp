#include "host/term/KeyDecoder.h"

#include <algorithm>

#include "host/term/Cp437.h"
#include "screen/AnsiParser.h"

namespace torvex::host {

std::uint8_t AltScanCode(std::uint8_t Ch) {
  // The PC keyboard's scan codes, letter by letter, and Alt-1..Alt-0.
  static const std::uint8_t Letters[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
  };
  if (Ch >= 'a' && Ch <= 'z') return Letters[Ch - 'a'];
  if (Ch >= 'A' && Ch <= 'Z') return Letters[Ch - 'A'];
  if (Ch >= '1' && Ch <= '9') return static_cast<std::uint8_t>(0x78 + (Ch - '1'));
  if (Ch == '0') return 0x81;
  return 0;
}

KeyDecoder::KeyDecoder(std::vector<KeySequence> Sequences) {
  for (auto& S : Sequences) {
    if (S.first.size() < 2 || S.first[0] != '\x1b') continue;
    bool Seen = std::any_of(Table.begin(), Table.end(), [&](const KeySequence& T) { return T.first == S.first; });
    if (!Seen) Table.push_back(std::move(S));
  }
  std::stable_sort(Table.begin(), Table.end(),
                   [](const KeySequence& A, const KeySequence& B) { return A.first.size() > B.first.size(); });
}

void KeyDecoder::Feed(std::string_view Bytes, std::uint64_t NowMs) {
  if (Bytes.empty()) return;
  Pending.append(Bytes);
  LastByteMs = NowMs;
  Resolve(NowMs);
}

bool KeyDecoder::KeyReady(std::uint64_t NowMs) {
  Resolve(NowMs);
  return !Keys.empty();
}

std::uint8_t KeyDecoder::Take() {
  if (Keys.empty()) return 0;
  std::uint8_t K = Keys.front();
  Keys.pop_front();
  return K;
}

std::size_t KeyDecoder::MatchAt(std::uint8_t& ScanOut) const {
  for (const auto& [Seq, Code] : Table) {  // longest first
    if (Pending.size() >= Seq.size() && Pending.compare(0, Seq.size(), Seq) == 0) {
      ScanOut = Code;
      return Seq.size();
    }
  }
  return 0;
}

bool KeyDecoder::IsPrefix() const {
  return std::any_of(Table.begin(), Table.end(), [&](const KeySequence& T) {
    return T.first.size() > Pending.size() && T.first.compare(0, Pending.size(), Pending) == 0;
  });
}

bool KeyDecoder::DecodeUtf8(bool TimedOut) {
  const auto Lead = static_cast<std::uint8_t>(Pending[0]);
  std::size_t Len = 0;
  char32_t Cp = 0;
  if (Lead >= 0xC2 && Lead <= 0xDF) { Len = 2; Cp = Lead & 0x1F; }
  else if (Lead >= 0xE0 && Lead <= 0xEF) { Len = 3; Cp = Lead & 0x0F; }
  else if (Lead >= 0xF0 && Lead <= 0xF4) { Len = 4; Cp = Lead & 0x07; }
  std::size_t Have = 1;
  while (Len > 0 && Have < Len && Have < Pending.size() &&
         (static_cast<std::uint8_t>(Pending[Have]) & 0xC0) == 0x80) {
    Cp = Cp << 6 | (static_cast<std::uint8_t>(Pending[Have]) & 0x3F);
    ++Have;
  }
  if (Len > 0 && Have < Len && Have == Pending.size() && !TimedOut) return false;
  const bool Whole = Len > 0 && Have == Len && Cp >= (Len == 3 ? 0x800u : Len == 4 ? 0x10000u : 0x80u) &&
                     Cp <= 0x10FFFF && !(Cp >= 0xD800 && Cp <= 0xDFFF);
  if (!Whole) {
    // Not UTF-8 (a terminal set to another character set): the byte as it came.
    Keys.push_back(Lead);
    Pending.erase(0, 1);
    return true;
  }
  // The character's code page 437 byte. The glyphs of the control range
  // (the smiley faces, the arrows) would arrive as control keys, Ctrl-C
  // among them; they, and characters code page 437 lacks, are dropped.
  const int Ch = Cp437FromUnicode(Cp);
  if (Ch >= 0x80) Keys.push_back(static_cast<std::uint8_t>(Ch));
  Pending.erase(0, Len);
  return true;
}

void KeyDecoder::Resolve(std::uint64_t NowMs) {
  const bool TimedOut = NowMs - LastByteMs >= EscapeWaitMs;
  while (!Pending.empty()) {
    const auto First = static_cast<std::uint8_t>(Pending[0]);
    if (First == 0) {
      // Ctrl-@ (Ctrl-Space on most terminals). A bare 0 would make the next
      // key read as a scan code (C the F9 hang-up, D the F10 return); the
      // PC keyboard gives this key as 0 and scan code 03h.
      Emit(0x03);
      Pending.erase(0, 1);
      continue;
    }
    if (First >= 0x80) {
      if (DecodeUtf8(TimedOut)) continue;
      return;  // the rest of the character may be on its way
    }
    if (First != 27) {
      Keys.push_back(First);
      Pending.erase(0, 1);
      continue;
    }
    std::uint8_t Code = 0;
    if (std::size_t Len = MatchAt(Code)) {
      Emit(Code);
      Pending.erase(0, Len);
      continue;
    }
    if (Pending.size() == 1 || IsPrefix()) {
      if (!TimedOut) return;  // more of the sequence may be on its way
      // Nothing followed in time: a lone ESC, or Alt with the one key after it.
      if (Pending.size() > 2) {
        // Part of a sequence whose end never came: not something typed.
        Pending.clear();
      } else if (Pending.size() == 2 && AltScanCode(static_cast<std::uint8_t>(Pending[1]))) {
        Emit(AltScanCode(static_cast<std::uint8_t>(Pending[1])));
        Pending.erase(0, 2);
      } else {
        Keys.push_back(27);
        Pending.erase(0, 1);
      }
      continue;
    }
    const auto Second = static_cast<std::uint8_t>(Pending[1]);
    // A sequence for a key the PC has no code for (Ctrl-Up, F13) is
    // swallowed whole: SS3 (ESC O) carries one byte, CSI runs to its final byte.
    if (Second == 'O' && Pending.size() >= 3) {
      Pending.erase(0, 3);
      continue;
    }
    if (Second == '[') {
      std::size_t I = 2;
      while (I < Pending.size() && IsSequenceBody(static_cast<std::uint8_t>(Pending[I]))) ++I;
      if (I == Pending.size()) {
        if (!TimedOut) return;
        Pending.clear();
        continue;
      }
      const auto Final = static_cast<std::uint8_t>(Pending[I]);
      Pending.erase(0, IsFinalByte(Final) ? I + 1 : I);
      continue;
    }
    if (std::uint8_t Alt = AltScanCode(Second)) {
      Emit(Alt);
      Pending.erase(0, 2);
      continue;
    }
    // ESC and a byte that starts nothing: the ESC key, then that byte.
    Keys.push_back(27);
    Pending.erase(0, 1);
  }
}

}  // namespace torvex::host
