// A screen file read the DOS text-file way, through one bounded buffer, in
// pieces: a line ends at CR (an LF right after the CR belongs to the line
// end), any other LF is an ordinary byte, Ctrl-Z ends the file. Lines may be
// of any length: real art is often one line for the whole picture, or a few
// very long lines of cursor codes, and every byte of them is shown.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/Services.h"

namespace torvex {

/// How many bytes of a file of Size bytes are the picture: a SAUCE record
/// (the last 128 bytes, starting "SAUCE00") is metadata, and so is the
/// "COMNT" block of 64-byte comment lines in front of it when the record's
/// comment count (its byte 104) says there is one. Size when there is no
/// record. Reads through File and leaves its position anywhere; returns 0
/// or a DOS error number.
int PictureLength(FileHandle& File, std::int64_t Size, std::int64_t& Length);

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

  /// Reads File from where it stands, at most Limit bytes (negative: to its
  /// end), through a buffer of BufferSize bytes (at least 8).
  explicit ScreenFileReader(FileHandle& File, std::int64_t Limit = -1, std::size_t BufferSize = 4096);

  /// The next piece; 0 or a DOS error number. A piece ends at a line end or
  /// where the buffer ends, but never inside a clear code ESC "[2J": a piece
  /// that does not end its line keeps back any ESC among its last three
  /// bytes for the next one, so ESC and the three bytes after it that belong
  /// to the same line are always in one piece.
  int Next(Piece& Out);

 private:
  int Fill(std::size_t Keep);

  FileHandle& File;
  std::int64_t Left;  ///< bytes still to be read from the file; negative: no limit
  std::vector<char> Buf;
  std::size_t Pos = 0, Len = 0;
  bool InLine = false;     ///< a line has begun and not yet ended
  bool SkipLf = false;     ///< the last line ended at a CR: an LF next belongs to it
  bool AtEnd = false;      ///< the file (or Limit) is used up
  bool Stopped = false;    ///< a Ctrl-Z, or the last line has been handed out
};

}  // namespace torvex
