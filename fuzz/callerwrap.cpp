// The door's bytes through the wrap step of a caller whose terminal defers
// the wrap: in pieces of any size and in one piece, in UTF-8 or code page
// 437, wrapping or only following. The CR LF put in, and the column, are
// the same however the bytes are cut; the column stays on the screen; only
// wrapping puts anything in.
#include <string>

#include "FuzzKit.h"
#include "host/CallerWrap.h"

using namespace torvex;

namespace {

/// What leaves the wrap step for All given in pieces of Piece bytes.
std::string Through(host::WrapColumn& W, std::string_view All, std::size_t Piece) {
  std::string Out;
  for (std::size_t At = 0; At < All.size(); At += Piece) {
    const std::string_view Part = All.substr(At, Piece);
    const auto* Data = reinterpret_cast<const std::uint8_t*>(Part.data());
    for (std::size_t Took = 0; Took < Part.size();) {
      bool Due = false;
      const std::size_t Span = W.Pass(Data + Took, Part.size() - Took, Due);
      if (Span == 0 && !Due) fuzz::Fail("the wrap step took nothing");
      if (Span > Part.size() - Took) fuzz::Fail("the wrap step took more than it was given");
      Out.append(Part.substr(Took, Span));
      Took += Span;
      if (Due) Out += "\r\n";
      if (W.Column() < 1 || W.Column() > host::WrapColumn::Columns) fuzz::Fail("the column left the screen");
    }
  }
  return Out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Input In(Data, Size);
  const std::uint8_t Flags = In.Byte();
  const std::size_t Piece = (Flags & 0x3F) + 1;
  const std::string_view All = In.Rest();
  const auto Mode = Flags & 0x80 ? host::WrapColumn::Mode::Follow : host::WrapColumn::Mode::Wrap;
  host::WrapColumn Pieces, Whole;
  for (auto* W : {&Pieces, &Whole}) {
    W->SetMode(Mode);
    W->SetUtf8(Flags & 0x40);
  }
  const std::string Cut = Through(Pieces, All, Piece);
  const std::string Once = Through(Whole, All, All.size() + 1);
  if (Cut != Once || Pieces.Column() != Whole.Column() || Pieces.Waiting() != Whole.Waiting())
    fuzz::Fail("the wrap depends on how the bytes are cut");
  if (Mode == host::WrapColumn::Mode::Follow && Once != All) fuzz::Fail("following put something in");
  if (Once.size() < All.size() || (Once.size() - All.size()) % 2 != 0) fuzz::Fail("bytes lost or made up");
  return 0;
}
