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
  if (Answer || NowMs >= Deadline) {
    // Answered or given up: whatever comes now is the caller's.
    Keys += Held;
    Held.clear();
    Keys.append(Bytes);
    return;
  }
  Held.append(Bytes);
  Scan();
}

ReportMatch MatchReport(std::string_view Bytes, std::size_t& Length, int& Column) {
  std::size_t I = 1;  // past the ESC
  auto Digits = [&](int& Value) {
    const std::size_t From = I;
    Value = 0;
    while (I < Bytes.size() && I - From < 4 && std::isdigit(static_cast<unsigned char>(Bytes[I])))
      Value = Value * 10 + (Bytes[I++] - '0');
    return I - From;
  };
  if (I == Bytes.size()) return ReportMatch::Partial;
  if (Bytes[I++] != '[') return ReportMatch::No;
  int Row;
  std::size_t N = Digits(Row);
  if (I == Bytes.size()) return ReportMatch::Partial;
  if (N == 0 || Bytes[I++] != ';') return ReportMatch::No;
  int Col;
  N = Digits(Col);
  if (I == Bytes.size()) return ReportMatch::Partial;
  if (N == 0 || Bytes[I++] != 'R') return ReportMatch::No;
  Length = I;
  Column = Col;
  return ReportMatch::Whole;
}

void CharsetProbe::Scan() {
  std::size_t At = 0;
  while (At < Held.size()) {
    if (Held[At] != '\x1b') {
      Keys.push_back(Held[At++]);
      continue;
    }
    std::size_t Length = 0;
    int Col = 0;
    switch (MatchReport(std::string_view(Held).substr(At), Length, Col)) {
      case ReportMatch::Partial:
        Held.erase(0, At);  // wait for the rest
        return;
      case ReportMatch::Whole:
        Answer = Col;
        Keys.append(Held, At + Length, std::string::npos);
        Held.clear();
        return;
      case ReportMatch::No:
        Keys.push_back(Held[At++]);  // an ESC that is no report: a key
        break;
    }
  }
  Held.clear();
}

std::optional<CallerCharset> CharsetProbe::Decision(std::uint64_t NowMs) const {
  if (Answer) return *Answer == 2 ? CallerCharset::Utf8 : CallerCharset::Cp437;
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

void LateAnswer::Feed(std::string_view Bytes, std::uint64_t NowMs, std::string& To) {
  if (!Held.empty() && NowMs - HeldSinceMs >= HoldMs) {
    To += Held;  // too slow for a terminal's report: the caller's keys
    Held.clear();
  }
  if (!Looking) {  // found, or never asked for: nothing is held
    To.append(Bytes);
    return;
  }
  // Held, when not empty, starts with the ESC; what came joins it.
  if (Held.empty()) HeldSinceMs = NowMs;
  Held.append(Bytes);
  std::size_t At = 0;
  while (At < Held.size()) {
    if (Held[At] != '\x1b') {
      To.push_back(Held[At++]);
      continue;
    }
    std::size_t Length = 0;
    int Col = 0;
    const ReportMatch M = MatchReport(std::string_view(Held).substr(At), Length, Col);
    if (M == ReportMatch::Partial) {
      // Held from the ESC on; it is as old as the ESC's read, or as this
      // one when the ESC came in it.
      if (At > 0) HeldSinceMs = NowMs;
      Held.erase(0, At);
      return;
    }
    if (M == ReportMatch::Whole) {
      Found = Col;
      Before = To.size();
      Looking = false;
      To.append(Held, At + Length, std::string::npos);
      Held.clear();
      return;
    }
    To.push_back(Held[At++]);  // an ESC that starts no report: a key
  }
  Held.clear();
}

std::optional<int> LateAnswer::TakeColumn() {
  std::optional<int> C = Found;
  Found.reset();
  return C;
}

std::optional<std::uint64_t> LateAnswer::HeldLeftMs(std::uint64_t NowMs) const {
  if (Held.empty()) return std::nullopt;
  const std::uint64_t Since = NowMs - HeldSinceMs;
  return Since >= HoldMs ? 0 : HoldMs - Since;
}

}  // namespace torvex::host
