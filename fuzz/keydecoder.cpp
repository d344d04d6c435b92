// The key decoder fed any bytes at any times, with the common terminals'
// key table or one made from the input: every byte is decided once the
// escape wait has passed without more input.
#include <vector>

#include "FuzzKit.h"
#include "host/term/KeyDecoder.h"
#include "host/term/Terminfo.h"

using namespace torvex;
using host::KeyDecoder;
using host::KeySequence;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Input In(Data, Size);
  const std::uint8_t Flags = In.Byte();
  std::vector<KeySequence> Table;
  if (Flags & 1) {
    // Entries of the input's own: a length, the bytes, the scan code.
    for (int N = In.Byte() & 15; N > 0; --N) {
      std::string Seq(In.Take(In.Byte() & 7));
      Table.emplace_back(Seq, In.Byte());
    }
  }
  if ((Flags & 2) == 0) {
    auto Common = host::XtermInfo().Keys;
    Table.insert(Table.end(), Common.begin(), Common.end());
  }
  KeyDecoder Keys(std::move(Table));
  std::uint64_t Now = 1000;
  std::size_t Taken = 0;
  auto Drain = [&] {
    while (Keys.KeyReady(Now)) {
      Keys.Take();
      if (++Taken > 4 * Size + 16) fuzz::Fail("more keys than bytes came in");
    }
  };
  while (!In.Empty()) {
    Now += In.Byte() % 80;  // 0 to 79 ms after the last piece
    Keys.Feed(In.Take((In.Byte() & 15) + 1), Now);
    Drain();
  }
  Now += KeyDecoder::EscapeWaitMs;
  Drain();
  if (Keys.Undecided()) fuzz::Fail("bytes held after the escape wait");
  return 0;
}
