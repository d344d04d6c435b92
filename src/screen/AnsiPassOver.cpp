#include "screen/AnsiPassOver.h"

#include <cstring>

#include "screen/AnsiParser.h"
#include "screen/AnsiSgr.h"

namespace torvex {

namespace {

const std::uint8_t* Bytes8(std::string_view Bytes) { return reinterpret_cast<const std::uint8_t*>(Bytes.data()); }

/// The change of the colour state a colour code A makes (ESC[m is ESC[0m,
/// an empty parameter is 0).
SgrChange SgrChangeOf(const AnsiAction& A) {
  SgrChange Change;
  const auto Take = [&Change](int Param) {
    if (Param < 0) Param = 0;
    if (Param < SgrCodes) Change = SgrThen(Change, SgrTable[static_cast<std::size_t>(Param)]);
  };
  if (A.ParamCount == 0) Take(0);
  for (int I = 0; I < A.ParamCount; ++I) Take(A.Params[static_cast<std::size_t>(I)]);
  return Change;
}

/// Calls Each with every place of C in B's N bytes, until it returns false;
/// false then.
template <typename F>
bool EachPlaceOf(const std::uint8_t* B, std::size_t N, std::uint8_t C, F&& Each) {
  for (const void* Hit = std::memchr(B, C, N); Hit;) {
    const auto I = static_cast<std::size_t>(static_cast<const std::uint8_t*>(Hit) - B);
    if (!Each(I)) return false;
    Hit = std::memchr(B + I + 1, C, N - I - 1);
  }
  return true;
}

}  // namespace

bool FoldColors(std::uint16_t& State, std::string_view Bytes) {
  // The colour codes from the last one that sets every bit of the state,
  // read from the end: their changes folded into one. One with more
  // parameters than the parser keeps is left to Feed.
  const std::uint8_t* B = Bytes8(Bytes);
  SgrChange Folded;
  for (std::size_t End = Bytes.size(); Folded.Keep != 0 && End > 0;) {
    const void* Hit = memrchr(B, 'm', End);
    if (!Hit) break;
    const auto I = static_cast<std::size_t>(static_cast<const std::uint8_t*>(Hit) - B);
    End = I;
    const std::size_t Start = PlainSequenceStart(B, I);
    if (Start == std::string_view::npos) continue;
    AnsiAction A;
    ReadPlainParams(B + Start + 2, B + I, A);
    if (A.Overflow) return false;
    Folded = SgrThen(SgrChangeOf(A), Folded);  // this code came before them
    End = Start;
  }
  State = static_cast<std::uint16_t>((State & Folded.Keep) | Folded.Set);
  return true;
}

std::size_t BellsIn(std::string_view Bytes) {
  // Every BEL rings but one straight after an ESC (the two bytes go).
  const std::uint8_t* B = Bytes8(Bytes);
  std::size_t Rings = 0;
  EachPlaceOf(B, Bytes.size(), 7, [B, &Rings](std::size_t I) {
    if (I == 0 || B[I - 1] != 27) ++Rings;
    return true;
  });
  return Rings;
}

bool EndsOutsideSequence(std::string_view Bytes) {
  const std::uint8_t* B = Bytes8(Bytes);
  const std::size_t N = Bytes.size();
  const void* Last = memrchr(B, 27, N);
  if (!Last) return true;
  std::size_t I = static_cast<std::size_t>(static_cast<const std::uint8_t*>(Last) - B) + 1;
  if (I == N) return false;      // ESC at the very end
  if (B[I] != '[') return true;  // ESC and the byte after it go
  // A sequence goes on through its body and ends at a final byte or a
  // byte that breaks it.
  for (++I; I < N; ++I)
    if (!IsSequenceBody(B[I])) return true;
  return false;
}

bool SavesCursor(std::string_view Bytes) {
  const std::uint8_t* B = Bytes8(Bytes);
  return !EachPlaceOf(B, Bytes.size(), 's',
                      [B](std::size_t I) { return PlainSequenceStart(B, I) == std::string_view::npos; });
}

}  // namespace torvex
