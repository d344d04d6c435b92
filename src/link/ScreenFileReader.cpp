#include "link/ScreenFileReader.h"

#include <algorithm>
#include <cstring>

namespace torvex {

namespace {

constexpr char Esc = 27;
constexpr char CtrlZ = 0x1A;
constexpr std::int64_t SauceSize = 128;
constexpr std::int64_t CommentLine = 64;
constexpr std::int64_t CommentId = 5;  // "COMNT"

// Reads Size bytes at Offset; Got tells how many there were.
int ReadAt(FileHandle& File, std::int64_t Offset, char* Out, std::size_t Size, std::size_t& Got) {
  Got = 0;
  if (int Err = File.Seek(Offset)) return Err;
  while (Got < Size) {
    std::size_t N = 0;
    if (int Err = File.Read(Out + Got, Size - Got, N)) return Err;
    if (N == 0) break;
    Got += N;
  }
  return 0;
}

}  // namespace

int PictureLength(FileHandle& File, std::int64_t Size, std::int64_t& Length) {
  Length = Size;
  if (Size < SauceSize) return 0;
  char Record[SauceSize];
  std::size_t Got = 0;
  if (int Err = ReadAt(File, Size - SauceSize, Record, sizeof Record, Got)) return Err;
  if (Got < sizeof Record || std::memcmp(Record, "SAUCE00", 7) != 0) return 0;
  Length = Size - SauceSize;
  // Byte 104: how many 64-byte comment lines stand in the COMNT block.
  const std::int64_t Lines = static_cast<unsigned char>(Record[104]);
  const std::int64_t Block = CommentId + Lines * CommentLine;
  if (Lines == 0 || Block > Length) return 0;
  char Id[CommentId];
  if (int Err = ReadAt(File, Length - Block, Id, sizeof Id, Got)) return Err;
  if (Got == sizeof Id && std::memcmp(Id, "COMNT", sizeof Id) == 0) Length -= Block;
  return 0;
}

ScreenFileReader::ScreenFileReader(FileHandle& F, std::int64_t Limit, std::size_t BufferSize)
    : File(F), Left(Limit), Buf(std::max<std::size_t>(BufferSize, 8)) {}

int ScreenFileReader::Fill(std::size_t Keep) {
  // The Keep bytes not handed out yet move to the front.
  std::memmove(Buf.data(), Buf.data() + Pos, Keep);
  Pos = 0;
  Len = Keep;
  std::size_t Want = Buf.size() - Keep;
  if (Left >= 0) Want = static_cast<std::size_t>(std::min<std::int64_t>(Left, static_cast<std::int64_t>(Want)));
  std::size_t Got = 0;
  if (Want > 0) {
    if (int Err = File.Read(Buf.data() + Keep, Want, Got)) return Err;
  }
  if (Got == 0) AtEnd = true;
  Len += Got;
  if (Left >= 0) Left -= static_cast<std::int64_t>(Got);
  return 0;
}

int ScreenFileReader::Next(Piece& Out) {
  Out = Piece{};
  if (Stopped) {
    Out.EndOfFile = true;
    return 0;
  }
  if (SkipLf) {
    if (Pos == Len && !AtEnd) {
      if (int Err = Fill(0)) return Err;
    }
    if (Pos < Len && Buf[Pos] == '\n') ++Pos;
    SkipLf = false;
  }
  for (;;) {
    if (Pos == Len && !AtEnd) {
      if (int Err = Fill(0)) return Err;
    }
    if (Pos == Len) {
      // The end of the file: a line without its line end still ends here.
      Stopped = true;
      Out.LineEnd = InLine;
      Out.EndOfFile = !InLine;
      InLine = false;
      return 0;
    }
    Out.LineStart = !InLine;
    const char* Begin = Buf.data() + Pos;
    const std::size_t Avail = Len - Pos;
    // The line's end or the file's, found with memchr: a piece is handed
    // out as a span of the buffer, never copied.
    std::size_t I = Avail;
    for (char Stop : {'\r', CtrlZ})
      if (const void* At = std::memchr(Begin, Stop, I)) I = static_cast<std::size_t>(static_cast<const char*>(At) - Begin);
    if (I < Avail) {
      Out.Bytes = std::string_view(Begin, I);
      if (Begin[I] == '\r') {
        Pos += I + 1;
        SkipLf = true;
        Out.LineEnd = true;
      } else {
        // Ctrl-Z ends the file; a line it cut short still ends.
        Pos += I;
        Stopped = true;
        Out.LineEnd = InLine || I > 0;
        Out.EndOfFile = !Out.LineEnd;
        Out.LineStart = Out.LineStart && Out.LineEnd;
      }
      InLine = false;
      return 0;
    }
    // No line end in the buffer: all of it goes, but an ESC among the last
    // three bytes waits for the bytes after it.
    std::size_t Cut = Avail;
    for (std::size_t K = Avail > 3 ? Avail - 3 : 0; K < Avail; ++K) {
      if (Begin[K] == Esc) {
        Cut = K;
        break;
      }
    }
    if (Cut == 0) {
      if (AtEnd) {
        Out.Bytes = std::string_view(Begin, Avail);
        Pos = Len;
        Stopped = true;
        Out.LineEnd = true;
        InLine = false;
        return 0;
      }
      if (int Err = Fill(Avail)) return Err;
      continue;
    }
    Out.Bytes = std::string_view(Begin, Cut);
    Pos += Cut;
    InLine = true;
    return 0;
  }
}

}  // namespace torvex
