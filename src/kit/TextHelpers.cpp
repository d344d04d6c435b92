#include "kit/TextHelpers.h"

#include "kit/Services.h"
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

bool FileExists(std::string_view Name) {
  // DOS cut the name to its 79-character path buffer, longer than any DOS
  // path could be. Linux paths are often longer, and there the cut would
  // report a drop file in a deep board directory as missing: no cut.
  FoundEntry Entry;
  return Os.Files->FindFirst(Name, 0x3F, Entry) == 0;
}

std::int32_t FileSizeOf(std::string_view Name) {
  FoundEntry Entry;
  if (Os.Files->FindFirst(Name, AttrArchive, Entry) != 0) return 0;
  if (Entry.Size > INT32_MAX) return INT32_MAX;
  return static_cast<std::int32_t>(Entry.Size);
}

}  // namespace torvex
