#include "app/Pictures.h"

#include <charconv>
#include <cstdio>
#include <memory>

#include "host/term/Cp437.h"
#include "kit/DebugLog.h"
#include "kit/KitState.h"
#include "kit/OutsideText.h"
#include "kit/Services.h"
#include "kit/TextHelpers.h"
#include "link/Playback.h"

namespace torvex {

namespace {

constexpr char SpeedVariable[] = "VISTORIN_BPS";
constexpr int MostPictures = 999;  // three characters at the picture prompt

std::string Hex(unsigned char C) {
  char B[5];
  std::snprintf(B, sizeof B, "\\x%02x", C);
  return B;
}

}  // namespace

std::string SauceTextShown(std::string_view Cp437) {
  std::string Out;
  for (unsigned char C : Cp437) {
    if (C < 0x20 || C == 0x7F) Out += Hex(C);
    else if (C < 0x80) Out.push_back(static_cast<char>(C));
    else host::AppendGlyphUtf8(C, Out);
  }
  return Out;
}

PlaybackSpeed ParsePlaybackSpeed(std::string_view Value) {
  PlaybackSpeed S;
  if (Value.empty()) return S;
  std::uint32_t N = 0;
  const auto [End, Ec] = std::from_chars(Value.data(), Value.data() + Value.size(), N);
  const bool Digits = Ec == std::errc() && End == Value.data() + Value.size();
  if (Digits && N == 0) return S;
  if (Digits && N >= Playback::MinBps && N <= Playback::MaxBps) {
    S.Bps = N;
    return S;
  }
  const std::string Shown = EscapeControls(Value.substr(0, 40)) + (Value.size() > 40 ? "..." : "");
  S.Problem = std::string(SpeedVariable) + "=\"" + Shown + "\" is not a speed from " +
              std::to_string(Playback::MinBps) + " to " + std::to_string(Playback::MaxBps) +
              " bits a second (or 0 for full speed): screen files are shown at full speed";
  return S;
}

void SetUpPlayback() {
  const PlaybackSpeed S = ParsePlaybackSpeed(Os.Env->Get(SpeedVariable));
  PaceBps = S.Bps;
  if (!S.Problem.empty()) WriteDebugLog(S.Problem);
  else if (S.Bps > 0)
    WriteDebugLog(std::string(SpeedVariable) + "=" + std::to_string(S.Bps) + ": screen files are shown at " +
                  std::to_string(S.Bps) + " bits a second");
}

std::vector<PictureFile> FindPictures(const std::string& Dir) {
  std::vector<PictureFile> Out;
  const std::string Prefix = Dir.empty() ? "" : Dir.back() == DirSep ? Dir : Dir + DirSep;
  for (int N = 1; N <= MostPictures; ++N) {
    PictureFile P;
    P.Number = N;
    P.Name = std::to_string(N) + ".ans";
    std::unique_ptr<FileHandle> File;
    if (Os.Files->Open(Prefix + P.Name, OpenMode::Read, File) != 0) continue;
    std::int64_t Size = 0, Length = 0;
    const bool Read = File->Size(Size) == 0 && PictureLength(*File, Size, Length, &P.Sauce) == 0;
    File->Close();
    if (Read) Out.push_back(std::move(P));
  }
  return Out;
}

}  // namespace torvex
