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

// A character field: padded with spaces, or cut by a NUL with anything after it.
std::string SauceText(std::string_view Field) {
  Field = Field.substr(0, std::min(Field.find('\0'), Field.size()));
  while (!Field.empty() && Field.back() == ' ') Field.remove_suffix(1);
  return std::string(Field);
}

std::uint16_t Word(std::string_view B, std::size_t At) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(B[At]) | static_cast<unsigned char>(B[At + 1]) << 8);
}

constexpr std::uint8_t CharacterData = 1;

}  // namespace

SauceRecord ParseSauce(std::string_view B) {
  SauceRecord R;
  if (B.size() != SauceRecord::Size || B.substr(0, 7) != "SAUCE00") return R;
  R.Present = true;
  R.Title = SauceText(B.substr(7, 35));
  R.Author = SauceText(B.substr(42, 20));
  R.Group = SauceText(B.substr(62, 20));
  R.Date = SauceText(B.substr(82, 8));
  R.DataType = static_cast<std::uint8_t>(B[94]);
  R.FileType = static_cast<std::uint8_t>(B[95]);
  R.TInfo1 = Word(B, 96);
  R.TInfo2 = Word(B, 98);
  R.Comments = static_cast<std::uint8_t>(B[104]);
  R.Flags = static_cast<std::uint8_t>(B[105]);
  return R;
}

bool SauceRecord::IceColors() const {
  // Of the character files only ASCII (0), ANSi (1) and ANSiMation (2)
  // have ANSiFlags; the others' TFlags are 0.
  return Present && DataType == CharacterData && FileType <= 2 && (Flags & 0x01) != 0;
}

namespace {

// TInfo1 and TInfo2 are the width and the lines of every character file
// type but RIP (3, pixels), HTML (6) and source (7).
bool SizeInCharacters(const SauceRecord& R) {
  return R.Present && R.DataType == CharacterData && R.FileType <= 8 && R.FileType != 3 && R.FileType != 6 &&
         R.FileType != 7;
}

}  // namespace

int SauceRecord::Width() const { return SizeInCharacters(*this) ? TInfo1 : 0; }
int SauceRecord::Height() const { return SizeInCharacters(*this) ? TInfo2 : 0; }

int PictureLength(FileHandle& File, std::int64_t Size, std::int64_t& Length, SauceRecord* Sauce) {
  Length = Size;
  if (Size < SauceSize) return 0;
  char Record[SauceSize];
  std::size_t Got = 0;
  if (int Err = ReadAt(File, Size - SauceSize, Record, sizeof Record, Got)) return Err;
  if (Got < sizeof Record || std::memcmp(Record, "SAUCE00", 7) != 0) return 0;
  if (Sauce) *Sauce = ParseSauce(std::string_view(Record, sizeof Record));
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
    : File(F), Left(Limit), Size(std::max<std::size_t>(BufferSize, 8)), Buf(new char[Size]) {}

int ScreenFileReader::Fill(std::size_t Keep) {
  // The Keep bytes not handed out yet move to the front.
  std::memmove(Buf.get(), Buf.get() + Pos, Keep);
  Pos = 0;
  Len = Keep;
  std::size_t Want = Size - Keep;
  if (Left >= 0) Want = static_cast<std::size_t>(std::min<std::int64_t>(Left, static_cast<std::int64_t>(Want)));
  std::size_t Got = 0;
  if (Want > 0) {
    if (int Err = File.Read(Buf.get() + Keep, Want, Got)) return Err;
  }
  if (Got == 0) AtEnd = true;
  Len += Got;
  if (Left >= 0) Left -= static_cast<std::int64_t>(Got);
  // The first Ctrl-Z among the new bytes (the kept ones hold none).
  const void* Z = Got ? std::memchr(Buf.get() + Keep, CtrlZ, Got) : nullptr;
  ZAt = Z ? static_cast<std::size_t>(static_cast<const char*>(Z) - Buf.get()) : Len;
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
    const char* Begin = Buf.get() + Pos;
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

int ScreenFileReader::NextRun(Run& Out) {
  static constexpr char Lf[] = "\n", CrLf[] = "\r\n";
  Out = Run{};
  if (Stopped) {
    Out.EndOfFile = true;
    return 0;
  }
  for (;;) {
    if (Pos == Len && !AtEnd) {
      if (int Err = Fill(0)) return Err;
    }
    if (SkipLf && Pos < Len) {
      // The CR that ended the last run was its buffer's last byte: an LF
      // now is the same line end, which went out already.
      if (Buf[Pos] == '\n') ++Pos;
      SkipLf = false;
      continue;
    }
    if (Pos == Len) {
      // The end of the file: a line without its line end still ends here.
      Stopped = true;
      Out.EndOfFile = !InLine;
      Out.LineEnd = InLine;
      if (InLine) Out.Tail = std::string_view(CrLf, 2);
      InLine = false;
      return 0;
    }
    const char* Begin = Buf.get() + Pos;
    const std::size_t Avail = ZAt - Pos;  // up to a Ctrl-Z, or the buffer's end
    Out.LineStart = !InLine;
    // One pass: every CR LF in the buffer ends a line that goes out as it
    // stands; the run ends at the first CR without an LF after it.
    std::size_t Line = 0;  // where the last line begun in the run starts
    for (;;) {
      const void* Cr = std::memchr(Begin + Line, '\r', Avail - Line);
      if (!Cr) break;
      const std::size_t At = static_cast<std::size_t>(static_cast<const char*>(Cr) - Begin);
      if (At + 1 < Avail && Begin[At + 1] == '\n') {
        Line = At + 2;
        continue;
      }
      // A CR alone (or the buffer's last byte, whose LF may come next):
      // the line end it makes goes out as CR LF.
      Out.Bytes = std::string_view(Begin, At + 1);
      Out.Tail = std::string_view(Lf, 1);
      Out.LineEnd = true;
      SkipLf = At + 1 == Avail && ZAt == Len;
      Pos += At + 1;
      InLine = false;
      return 0;
    }
    if (ZAt < Len || AtEnd) {
      // The file ends within the buffer (a Ctrl-Z, or the last bytes):
      // everything goes, and a line begun gets its line end.
      const bool Open = Line < Avail || (Line == 0 && InLine);
      Out.Bytes = std::string_view(Begin, Avail);
      Out.LineEnd = Open;
      if (Open) Out.Tail = std::string_view(CrLf, 2);
      Out.EndOfFile = Avail == 0 && !Open;
      Out.LineStart = Out.LineStart && !Out.EndOfFile;
      Pos = Len;
      Stopped = true;
      InLine = false;
      return 0;
    }
    // More of the file to come: the whole lines go, and of the line begun
    // what stands here, but an ESC among its last three bytes waits for the
    // bytes after it.
    std::size_t Cut = Avail;
    for (std::size_t K = std::max(Line, Avail > 3 ? Avail - 3 : 0); K < Avail; ++K) {
      if (Begin[K] == Esc) {
        Cut = K;
        break;
      }
    }
    if (Cut == 0) {
      if (int Err = Fill(Avail)) return Err;
      continue;
    }
    Out.Bytes = std::string_view(Begin, Cut);
    Pos += Cut;
    InLine = Cut > Line;
    return 0;
  }
}

}  // namespace torvex
