#include "host/CallerCharset.h"

#include <cctype>

namespace torvex::host {

std::optional<CallerCharset> ParseCallerCharset(std::string_view Value) {
  std::string V;
  for (char C : Value) V.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(C))));
  if (V.empty() || V == "cp437") return CallerCharset::Cp437;
  if (V == "utf-8" || V == "utf8") return CallerCharset::Utf8;
  if (V == "auto") return CallerCharset::Auto;
  return std::nullopt;
}

const char* CallerCharsetName(CallerCharset C) {
  switch (C) {
    case CallerCharset::Cp437: return "cp437";
    case CallerCharset::Utf8: return "utf-8";
    case CallerCharset::Auto: return "auto";
  }
  return "cp437";
}

void CallerCodec::Encode(std::uint8_t Byte, std::string& Out) const {
  if (!Utf8 || (Byte < 0x80 && Byte != '\f')) {
    Out.push_back(static_cast<char>(Byte));
  } else if (Byte == '\f') {
    Out += "\x1b[2J\x1b[H";  // clear and home, as a BBS terminal does on FF
  } else {
    AppendGlyphUtf8(Byte, Out);
  }
}

void CallerCodec::Decode(std::string_view Raw, std::string& To) {
  for (char C : Raw) {
    if (AfterCr && (C == '\n' || C == '\0')) {
      AfterCr = false;
      continue;
    }
    AfterCr = C == '\r';
    if (Utf8) Decoder.Feed(static_cast<std::uint8_t>(C), To);
    else To.push_back(C);
  }
}

std::string CharsetProbe::Question() {
  // U+00E9 (e acute): C3h A9h, two glyphs on a PC.
  return "\r\xC3\xA9\x1b[6n";
}

std::string CharsetProbe::Erase() { return "\r      \r"; }

void CharsetProbe::Feed(std::string_view Bytes, std::uint64_t NowMs) {
  if (Column || NowMs >= Deadline) {
    // Answered or given up: whatever comes now is the caller's.
    Keys += Held;
    Held.clear();
    Keys.append(Bytes);
    return;
  }
  Held.append(Bytes);
  Scan();
}

void CharsetProbe::Scan() {
  std::size_t At = 0;
  while (At < Held.size()) {
    if (Held[At] != '\x1b') {
      Keys.push_back(Held[At++]);
      continue;
    }
    // ESC [ digits ; digits R, at most four digits each.
    std::size_t I = At + 1;
    bool Partial = false, Match = false;
    int Col = 0;
    auto Digits = [&](int& Value) {
      std::size_t From = I;
      Value = 0;
      while (I < Held.size() && I - From < 4 && std::isdigit(static_cast<unsigned char>(Held[I])))
        Value = Value * 10 + (Held[I++] - '0');
      return I - From;
    };
    do {
      if (I == Held.size()) { Partial = true; break; }
      if (Held[I++] != '[') break;
      int Row;
      std::size_t N = Digits(Row);
      if (I == Held.size()) { Partial = N < 4; break; }
      if (N == 0 || Held[I++] != ';') break;
      N = Digits(Col);
      if (I == Held.size()) { Partial = N < 4; break; }
      if (N == 0 || Held[I++] != 'R') break;
      Match = true;
    } while (false);
    if (Partial) {
      Held.erase(0, At);  // wait for the rest
      return;
    }
    if (Match) {
      Column = Col;
      Keys.append(Held, I, std::string::npos);
      Held.clear();
      return;
    }
    Keys.push_back(Held[At++]);  // an ESC that is no report: a key
  }
  Held.clear();
}

std::optional<CallerCharset> CharsetProbe::Decision(std::uint64_t NowMs) const {
  if (Column) return *Column == 2 ? CallerCharset::Utf8 : CallerCharset::Cp437;
  if (NowMs >= Deadline) return CallerCharset::Cp437;
  return std::nullopt;
}

std::string CharsetProbe::TakeKeys() {
  std::string K = std::move(Keys);
  K += Held;
  Keys.clear();
  Held.clear();
  return K;
}

}  // namespace torvex::host
