// What a block of the local console stream leaves behind it, found without
// feeding it: for bytes a clear of the screen follows (or bytes a later
// stretch of the stream makes needless), only the colour state, the bells
// and whether a sequence is left open outlive them. Each is found from the
// few bytes that decide it, not by reading every sequence: a colour code
// or a cursor save is a plain sequence (ESC '[', digits and ';', its final
// byte) wherever it stands, as every ESC starts a sequence afresh. Every
// function takes bytes that begin outside a sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torvex {

/// The colour state after Bytes, fed from a point whose colour state was
/// Sgr, found from the colour codes alone (from the last one that sets
/// every bit, read from the end). False, and Sgr as it was, when a colour
/// code has more parameters than the parser keeps.
bool FoldColors(std::uint16_t& Sgr, std::string_view Bytes);
/// How many times Bytes ring the bell.
std::size_t BellsIn(std::string_view Bytes);
/// True when Bytes end outside a sequence.
bool EndsOutsideSequence(std::string_view Bytes);
/// True when Bytes save the cursor (ESC[s).
bool SavesCursor(std::string_view Bytes);

}  // namespace torvex
