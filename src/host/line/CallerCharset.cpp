#include "host/line/CallerCharset.h"

#include <algorithm>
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

void CallerCodec::Encode(std::uint8_t Byte, std::string& Out) {
  if (!Utf8) {
    Out.push_back(static_cast<char>(Byte));
    return;
  }
  if ((Byte == 27 || Ice.Busy()) && Ice.Feed(Byte, Out)) return;
  if (Utf8AsTheyAre.Is[Byte]) {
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

namespace {

constexpr int IceMode = 33;

// The background a colour code's parameters leave on a terminal that showed
// Shown: its default (0, black on the PC) after a reset, 40-47 and 49 the
// plain ones, 100-107 the bright ones.
int BackAfter(int Shown, const int* Param, int Count) {
  if (Count == 0) return 0;  // ESC [ m: a reset
  for (int I = 0; I < Count; ++I) {
    const int P = Param[I] < 0 ? 0 : Param[I];
    if (P == 0 || P == 49) Shown = 0;
    else if (P >= 40 && P <= 47) Shown = P - 40;
    else if (P >= 100 && P <= 107) Shown = P - 100 + 8;
  }
  return Shown;
}

}  // namespace

bool IceColorRewrite::Feed(std::uint8_t B, std::string& Out) {
  if (B == 27) {
    // An ESC starts a code afresh: one held goes as it came first, and
    // waits on the terminal for the bytes that end it.
    Dangling = Ice && Parser.InSequence();
    if (Parser.InSequence()) Let(Out);
    Parser.Step(B);
    Held.assign(1, '\x1b');
    TooLong = false;
    if (!Ice) Out.push_back('\x1b');
    return true;
  }
  if (!Parser.InSequence()) return false;
  if (Parser.Step(B) == AnsiEvent::Csi) {
    Final(B, Out);
    return true;
  }
  if (!Parser.InSequence()) {
    // No code this step knows (ESC and a byte but '['), or a byte that
    // breaks the code: what was held goes, and the byte as it is.
    Let(Out);
    return false;
  }
  if (!Ice) {
    Out.push_back(static_cast<char>(B));
    return true;
  }
  Held.push_back(static_cast<char>(B));
  if (Held.size() > MaxHeld) {
    // Longer than any colour code: it goes as it is, the rest as it comes.
    TooLong = true;
    Out += Held;
    Held.clear();
  }
  return true;
}

void IceColorRewrite::TakeUp(std::string& Out) {
  if (!Ice) return;
  // The terminal got the door's colour codes as they were: a plain
  // background, blinking where the blink is set.
  Shown = Back;
  if (Blink) {
    Shown = Back + 8;
    Out += "\x1b[25;" + std::to_string(100 + Back) + "m";
  }
}

void IceColorRewrite::Let(std::string& Out) {
  if (Ice) Out += Held;
  Held.clear();
}

void IceColorRewrite::Final(std::uint8_t B, std::string& Out) {
  const AnsiAction& A = Parser.Sequence();
  const int Count = A.ParamCount;
  const int* Param = A.Params.data();
  const std::uint8_t Private = A.Private;
  const bool Odd = A.Intermediate || A.Overflow || TooLong;
  const bool WasIce = Ice;
  // Off, the code went as it came; on, it was held, and goes now, as it
  // is or rewritten.
  std::string Code = std::move(Held);
  Held.clear();
  Code.push_back(static_cast<char>(B));
  if (!WasIce) Out.push_back(static_cast<char>(B));
  if (Private == '?' && !Odd && (B == 'h' || B == 'l')) {
    for (int I = 0; I < Count; ++I)
      if (Param[I] == IceMode) Ice = B == 'h';
    if (Ice && !WasIce) {
      Shown = Back;
      // A blink set before the switch: from now on it is a bright background.
      if (Blink) {
        Shown = Back + 8;
        Out += "\x1b[25;" + std::to_string(100 + Back) + "m";
      }
    }
  }
  bool Extended = false;  // 38 and 48 (256 and RGB colours): left as they are
  for (int I = 0; I < Count; ++I) Extended = Extended || Param[I] == 38 || Param[I] == 48;
  if (B != 'm' || Private != 0 || Odd || Extended) {
    if (WasIce) Out += Code;
    // Switched off under blink: the terminal shows a bright background
    // without blinking, where one out of iCE mode (and the door's own
    // screen) blinks on the plain background from here on.
    if (WasIce && !Ice && Blink) Out += "\x1b[5;" + std::to_string(40 + Back) + "m";
    return;
  }
  // The colour state after the code, the PC's way.
  bool TouchesBlink = false;
  if (Count == 0) Blink = false, Back = 0;
  for (int I = 0; I < Count; ++I) {
    const int P = Param[I] < 0 ? 0 : Param[I];
    if (P == 0) Blink = false, Back = 0;
    else if (P == 5 || P == 6) Blink = true, TouchesBlink = true;
    else if (P == 25) Blink = false, TouchesBlink = true;
    else if (P >= 40 && P <= 47) Back = P - 40;
    else if (P == 49) Back = 0;
  }
  if (!WasIce) return;
  const int Want = Blink ? Back + 8 : Back;
  if (!TouchesBlink && BackAfter(Shown, Param, Count) == Want) {
    Shown = Want;
    Out += Code;
    return;
  }
  // The code without its blink and backgrounds, then the background the
  // blink asks for, unless the rest leaves the terminal showing it.
  int Kept[AnsiAction::MaxParams + 1];
  int N = 0;
  if (Count == 0) Kept[N++] = 0;
  for (int I = 0; I < Count; ++I) {
    const int P = Param[I] < 0 ? 0 : Param[I];
    if (P == 5 || P == 6 || (P >= 40 && P <= 47) || P == 49) continue;
    Kept[N++] = Param[I];
  }
  const int After = N == 0 ? Shown : BackAfter(Shown, Kept, N);
  // Said even when the terminal shows it so already, after a code let go
  // unfinished: the terminal would take the next byte as that code's end.
  if (After != Want || (N == 0 && Dangling)) Kept[N++] = Want >= 8 ? 100 + Want - 8 : 40 + Want;
  Shown = Want;
  if (N == 0) return;  // nothing left to say: the terminal shows it so already
  Out += "\x1b[";
  for (int I = 0; I < N; ++I) {
    if (I > 0) Out.push_back(';');
    if (Kept[I] >= 0) Out += std::to_string(Kept[I]);
  }
  Out.push_back('m');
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
