#include "kit/TextHelpers.h"

#include <limits>

#include "kit/Text.h"

namespace torvex {

std::string PadLeft(std::string_view Text, int Width) {
  if (Width < 0) Width = 0;
  std::size_t W = static_cast<std::size_t>(Width);
  if (Text.size() > W) return Cut255(std::string(Text.substr(0, W)));
  return Cut255(std::string(W - Text.size(), ' ') + std::string(Text));
}

std::string PadRight(std::string_view Text, int Width) {
  if (Width < 0) Width = 0;
  std::size_t W = static_cast<std::size_t>(Width);
  if (Text.size() > W) return Cut255(std::string(Text.substr(0, W)));
  return Cut255(std::string(Text) + std::string(W - Text.size(), ' '));
}

std::string CentreText(std::string_view Text, int Width) {
  int Free = Width - static_cast<int>(Text.size());
  int Lead = Free / 2;  // truncates toward zero: -1 gives 0
  if (Lead < 0) Lead = 0;
  return Cut255(std::string(static_cast<std::size_t>(Lead), ' ') + std::string(Text));
}

std::string RepeatChar(int Count, char Ch) {
  if (Count <= 0) return std::string();
  return std::string(static_cast<std::size_t>(Count > 255 ? 255 : Count), Ch);
}

std::string LongToText(std::int32_t Value) { return std::to_string(Value); }

std::string UpperCase(std::string_view Text) {
  std::string S(Text);
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return Cut255(std::move(S));
}

bool EqualNoCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    unsigned char X = static_cast<unsigned char>(A[I]), Y = static_cast<unsigned char>(B[I]);
    if (X >= 'a' && X <= 'z') X = static_cast<unsigned char>(X - 32);
    if (Y >= 'a' && Y <= 'z') Y = static_cast<unsigned char>(Y - 32);
    if (X != Y) return false;
  }
  return true;
}

std::string ProperCase(std::string_view Text) {
  std::string S(Text);
  for (std::size_t I = 0; I < S.size(); ++I) {
    bool StartsWord = I == 0 || S[I - 1] == ' ' || S[I - 1] == '-';
    if (StartsWord) {
      if (S[I] >= 'a' && S[I] <= 'z') S[I] = static_cast<char>(S[I] - 32);
    } else if (S[I] >= 'A' && S[I] <= 'Z') {
      S[I] = static_cast<char>(S[I] + 32);
    }
  }
  return Cut255(std::move(S));
}

std::string FlagText(std::uint8_t Flags) {
  std::string S(8, '-');
  for (int K = 0; K < 8; ++K)
    if (Flags & (1u << K)) S[static_cast<std::size_t>(K)] = 'X';
  return S;
}

std::string TrimTrailing(std::string_view Text) {
  std::size_t End = Text.size();
  while (End > 0 && Text[End - 1] == ' ') --End;
  return std::string(Text.substr(0, End));
}

std::string TrimLeading(std::string_view Text) {
  std::size_t Start = 0;
  while (Start < Text.size() && Text[Start] == ' ') ++Start;
  return std::string(Text.substr(Start));
}

std::string TrimBlanks(std::string_view Text) {
  const auto Blank = [](char C) { return C == ' ' || C == '\t'; };
  while (!Text.empty() && Blank(Text.back())) Text.remove_suffix(1);
  while (!Text.empty() && Blank(Text.front())) Text.remove_prefix(1);
  return std::string(Text);
}

bool AllDigits(std::string_view Text) {
  if (Text.empty()) return false;
  for (char C : Text)
    if (C < '0' || C > '9') return false;
  return true;
}

std::int32_t DropFileNumber(std::string_view Line) {
  // Boards pad number lines on either side ("30  ", "\t3600"): blanks
  // around the number are no part of it.
  const std::string Text = TrimBlanks(Line);
  std::size_t I = 0;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) Negative = Text[I++] == '-';
  int Base = 10;
  if (I < Text.size() && Text[I] == '$') { Base = 16; ++I; }
  if (I == Text.size()) return 0;  // no digits
  // Held wider than the result and stopped from growing, so that a long run
  // of digits saturates instead of overflowing.
  constexpr std::int64_t Ceiling = std::int64_t{1} << 40;
  std::int64_t Value = 0;
  for (; I < Text.size(); ++I) {
    char C = Text[I];
    int Digit;
    if (C >= '0' && C <= '9') Digit = C - '0';
    else if (Base == 16 && C >= 'a' && C <= 'f') Digit = C - 'a' + 10;
    else if (Base == 16 && C >= 'A' && C <= 'F') Digit = C - 'A' + 10;
    else return 0;  // anything after the digits spoils the number
    if (Value < Ceiling) Value = Value * Base + Digit;
  }
  if (Negative) Value = -Value;
  if (Value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (Value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(Value);
}

std::int16_t SaturateInt16(std::int32_t Value) {
  if (Value > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
  if (Value < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
  return static_cast<std::int16_t>(Value);
}

std::string OnOff(bool On) { return On ? "ON" : "OFF"; }

}  // namespace torvex
