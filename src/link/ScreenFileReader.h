// A screen file read the DOS text-file way, through one bounded buffer, in
// pieces: a line ends at CR (an LF right after the CR belongs to the line
// end), any other LF is an ordinary byte, Ctrl-Z ends the file. Lines may be
// of any length: real art is often one line for the whole picture, or a few
// very long lines of cursor codes, and every byte of them is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kit/Services.h"

namespace torvex {

/// A SAUCE record: the 128 bytes at the end of a piece of art that say what
/// it is. Its texts are code page 437 as the art's tools wrote them, with
/// the padding taken off (spaces, and what stands from a NUL on, which
/// some tools leave), and are outside text: escape them before they reach
/// a terminal or a log.
struct SauceRecord {
  static constexpr std::size_t Size = 128;
  bool Present = false;  ///< the file ends in a record
  std::string Title, Author, Group, Date;
  std::uint8_t DataType = 0, FileType = 0;
  std::uint16_t TInfo1 = 0, TInfo2 = 0;
  std::uint8_t Comments = 0;
  std::uint8_t Flags = 0;  ///< TFlags: ANSiFlags for the character file types that have them

  /// The art is drawn for iCE colours: the blink bit is a bright background
  /// (ANSiFlags bit 0, "non-blink mode", of a character file: ASCII, ANSi,
  /// ANSiMation).
  bool IceColors() const;
  /// The art's size in characters when its file type gives one (a
  /// character file but RIP, HTML and source); 0 when it does not say.
  int Width() const;
  int Height() const;
};

/// The record in Bytes, the last SauceRecord::Size bytes of a file; Present
/// is false when they are no "SAUCE00" record.
SauceRecord ParseSauce(std::string_view Bytes);

/// How many bytes of a file of Size bytes are the picture: a SAUCE record
/// (the last 128 bytes, starting "SAUCE00") is metadata, and so is the
/// "COMNT" block of 64-byte comment lines in front of it when the record's
/// comment count (its byte 104) says there is one. Size when there is no
/// record. The record itself goes to Sauce when it is given. Reads through
/// File and leaves its position anywhere; returns 0 or a DOS error number.
int PictureLength(FileHandle& File, std::int64_t Size, std::int64_t& Length, SauceRecord* Sauce = nullptr);

class ScreenFileReader {
 public:
  /// A stretch of one line, in file order. Bytes never holds the line end
  /// and is valid until the next call to Next.
  struct Piece {
    std::string_view Bytes;
    bool LineStart = false;  ///< the first piece of its line
    bool LineEnd = false;    ///< the line ends after Bytes (a CR, or the end of the file)
    bool EndOfFile = false;  ///< no more lines: the rest of the Piece is empty
  };

  /// Many lines at once, as they go out: Bytes then Tail, in file order.
  /// Bytes is a span of the buffer, valid until the next call: whole lines
  /// ended by CR LF (which go out as they stand), and at most one line that
  /// is not, at its end. Tail is the line end that line is given: LF after
  /// a CR that no LF follows, CR LF for a last line without a line end,
  /// else nothing.
  struct Run {
    std::string_view Bytes;
    std::string_view Tail;
    bool LineStart = false;  ///< Bytes starts a line
    bool LineEnd = false;    ///< the run ends a line (after its Tail)
    bool EndOfFile = false;  ///< no more lines: the rest of the Run is empty
  };

  /// The largest buffer a file is read through.
  static constexpr std::size_t BlockSize = 64 * 1024;

  /// Reads File from where it stands, at most Limit bytes (negative: to its
  /// end), through a buffer of BufferSize bytes (at least 8).
  explicit ScreenFileReader(FileHandle& File, std::int64_t Limit = -1, std::size_t BufferSize = 4096);

  /// The next piece; 0 or a DOS error number. A piece ends at a line end or
  /// where the buffer ends, but never inside a clear code ESC "[2J": a piece
  /// that does not end its line keeps back any ESC among its last three
  /// bytes for the next one, so ESC and the three bytes after it that belong
  /// to the same line are always in one piece.
  int Next(Piece& Out);

  /// The next run, found with one pass over the buffer; 0 or a DOS error
  /// number. A clear code ESC "[2J" is never split between two runs (as in
  /// Next). Next and NextRun read the same way; a reader uses one of them.
  int NextRun(Run& Out);

 private:
  int Fill(std::size_t Keep);

  FileHandle& File;
  std::int64_t Left;  ///< bytes still to be read from the file; negative: no limit
  std::size_t Size;   ///< the buffer's
  std::unique_ptr<char[]> Buf;  ///< not cleared: only what a file fills is touched
  std::size_t Pos = 0, Len = 0;
  std::size_t ZAt = 0;     ///< NextRun: the first Ctrl-Z from Pos, or Len
  bool InLine = false;     ///< a line has begun and not yet ended
  bool SkipLf = false;     ///< the last line ended at a CR: an LF next belongs to it
  bool AtEnd = false;      ///< the file (or Limit) is used up
  bool Stopped = false;    ///< a Ctrl-Z, or the last line has been handed out
};

}  // namespace torvex
