// The three EXITINFO.BBS records as the boards write them: fixed-size byte
// arrays, little-endian, texts as a length byte followed by their capacity in
// character bytes. Fields are reached by offset, so a record read from disk
// and written back is byte-exact by construction: nothing is padded,
// reordered or reinterpreted on the way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kit/KitState.h"

namespace torvex {

inline constexpr std::size_t Ra004ExitInfoSize = 476;
inline constexpr std::size_t Qbbs275ExitInfoSize = 644;
// Ra1ExitInfoSize (1493) lives beside DoorSession.ExitInfo in KitState.h.

/// RemoteAccess 1.xx: the form the kit reads (DoorSession.ExitInfo).
using Ra1ExitInfo = std::array<std::uint8_t, Ra1ExitInfoSize>;
/// RemoteAccess 0.04: the first 476 bytes of the 1.xx layout.
using Ra004ExitInfo = std::array<std::uint8_t, Ra004ExitInfoSize>;
/// QuickBBS 2.75.
using Qbbs275ExitInfo = std::array<std::uint8_t, Qbbs275ExitInfoSize>;

/// The two fields the kit itself reads from a 1.xx record: the caller's flag
/// sets A, B, C, D (one byte each, bit 0 is flag 1) and the screen length.
inline constexpr std::size_t ExitInfoFlagsOffset = 361;
inline constexpr std::size_t ExitInfoFlagSets = 4;
inline constexpr std::size_t ExitInfoScreenLengthOffset = 389;  // 16-bit word

/// A text field: a length byte at Offset, then Capacity character bytes.
struct ExitInfoText {
  std::size_t Offset;
  std::size_t Capacity;
};

/// The seven texts at 241..359, the same in the 1.xx and QuickBBS records.
inline constexpr std::array<ExitInfoText, 7> ExitInfoUserTexts{{
    {241, 35}, {277, 25}, {303, 15}, {319, 12}, {332, 12}, {345, 5}, {351, 8}}};
/// The two texts at 420 and 426, the same in all three records.
inline constexpr std::array<ExitInfoText, 2> ExitInfoLaterTexts{{{420, 5}, {426, 8}}};

inline std::uint16_t GetWord(std::span<const std::uint8_t> Rec, std::size_t At) {
  return static_cast<std::uint16_t>(Rec[At] | (Rec[At + 1] << 8));
}

inline void PutWord(std::span<std::uint8_t> Rec, std::size_t At, std::uint16_t Value) {
  Rec[At] = static_cast<std::uint8_t>(Value & 0xFF);
  Rec[At + 1] = static_cast<std::uint8_t>(Value >> 8);
}

inline std::int32_t GetLong(std::span<const std::uint8_t> Rec, std::size_t At) {
  std::uint32_t V = 0;
  for (int I = 3; I >= 0; --I) V = (V << 8) | Rec[At + static_cast<std::size_t>(I)];
  return static_cast<std::int32_t>(V);
}

inline void PutLong(std::span<std::uint8_t> Rec, std::size_t At, std::int32_t Value) {
  auto V = static_cast<std::uint32_t>(Value);
  for (std::size_t I = 0; I < 4; ++I) Rec[At + I] = static_cast<std::uint8_t>(V >> (8 * I));
}

/// The characters of a text field. A length byte above the capacity (a
/// corrupt record) is cut to the capacity, so nothing past the field is read.
inline std::string_view GetText(std::span<const std::uint8_t> Rec, ExitInfoText Field) {
  std::size_t Len = Rec[Field.Offset];
  if (Len > Field.Capacity) Len = Field.Capacity;
  return std::string_view(reinterpret_cast<const char*>(Rec.data() + Field.Offset + 1), Len);
}

/// Stores Value in a text field, cut to its capacity. The bytes past the new
/// length keep what they held.
inline void PutText(std::span<std::uint8_t> Rec, ExitInfoText Field, std::string_view Value) {
  std::size_t Len = Value.size() < Field.Capacity ? Value.size() : Field.Capacity;
  Rec[Field.Offset] = static_cast<std::uint8_t>(Len);
  for (std::size_t I = 0; I < Len; ++I) Rec[Field.Offset + 1 + I] = static_cast<std::uint8_t>(Value[I]);
}

/// Copies Count bytes from offset From of Src to offset To of Dst.
inline void MoveBytes(std::span<const std::uint8_t> Src, std::size_t From,
                      std::span<std::uint8_t> Dst, std::size_t To, std::size_t Count) {
  for (std::size_t I = 0; I < Count; ++I) Dst[To + I] = Src[From + I];
}

/// Copies a text field as a text: its length and that many characters.
inline void MoveText(std::span<const std::uint8_t> Src, std::span<std::uint8_t> Dst, ExitInfoText Field) {
  PutText(Dst, Field, GetText(Src, Field));
}

// The field moves of the conversions, without files.

/// A 1.xx record from a 0.04 record: bytes 0..452 and 475 carried, 453..474
/// and 476.. zero; the texts at 420 and 426 moved as texts.
Ra1ExitInfo Ra004ToRa1(const Ra004ExitInfo& Old);
/// The 0.04 record from a 1.xx record: the same fields moved back.
Ra004ExitInfo Ra1ToRa004(const Ra1ExitInfo& Cur);
/// A 1.xx record from a QuickBBS record, field by field.
Ra1ExitInfo QbbsToRa1(const Qbbs275ExitInfo& Old);
/// Copies the fields a 1.xx record carries into the kept QuickBBS record;
/// every other byte of Kept stays as the board wrote it.
void Ra1IntoQbbs(const Ra1ExitInfo& Cur, Qbbs275ExitInfo& Kept);

}  // namespace torvex
