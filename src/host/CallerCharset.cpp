#include "host/CallerCharset.h"

#include <array>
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

namespace {

// The bytes a UTF-8 terminal is sent as they are: printable ASCII and the
// controls of the door's screens but the form feed. One look-up a byte.
struct AsTheyAre {
  std::array<bool, 256> Is{};
  constexpr AsTheyAre() {
    for (int B = 0; B < 256; ++B) {
      const auto C = static_cast<std::uint8_t>(B);
      Is[C] = (C >= 0x20 && C < 0x7F) || (IsScreenControl(C) && C != '\f');
    }
  }
};
constexpr AsTheyAre Utf8AsTheyAre;

}  // namespace

void CallerCodec::Encode(std::uint8_t Byte, std::string& Out) const {
  if (!Utf8 || Utf8AsTheyAre.Is[Byte]) {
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

void ReportProbe::Feed(std::string_view Bytes, std::uint64_t NowMs) {
  if (Done(NowMs)) {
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

void ReportProbe::Scan() {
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
        Answers.push_back(Col);
        At += Length;
        if (Answers.size() == Count) {
          Keys.append(Held, At, std::string::npos);  // all answered: the rest is the caller's
          Held.clear();
          return;
        }
        break;
      case ReportMatch::No:
        Keys.push_back(Held[At++]);  // an ESC that is no report: a key
        break;
    }
  }
  Held.clear();
}

std::optional<CallerCharset> CharsetProbe::Decision(std::uint64_t NowMs) const {
  if (const std::optional<int> C = Column()) return CharsetOf(*C);
  if (Done(NowMs)) return CallerCharset::Cp437;
  return std::nullopt;
}

std::string ReportProbe::TakeKeys() {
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
  if (Looking == 0) {  // found, or never asked for: nothing is held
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
      Found.push_back({Col, To.size()});
      At += Length;
      if (--Looking == 0) {
        To.append(Held, At, std::string::npos);
        Held.clear();
        return;
      }
      continue;
    }
    To.push_back(Held[At++]);  // an ESC that starts no report: a key
  }
  Held.clear();
}

std::optional<int> LateAnswer::TakeColumn() {
  if (Given == Found.size()) {
    Found.clear();
    Given = 0;
    return std::nullopt;
  }
  const Report& R = Found[Given++];
  Before = R.Before;
  return R.Column;
}

std::optional<std::uint64_t> LateAnswer::HeldLeftMs(std::uint64_t NowMs) const {
  if (Held.empty()) return std::nullopt;
  const std::uint64_t Since = NowMs - HeldSinceMs;
  return Since >= HoldMs ? 0 : HoldMs - Since;
}

}  // namespace torvex::host
