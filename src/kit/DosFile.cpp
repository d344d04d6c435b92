#include "kit/DosError.h"
#include "kit/DosFile.h"

#include <algorithm>
#include <cstring>

namespace torvex {

bool FileExists(std::string_view Name) {
  // DOS cut the name to its 79-character path buffer, longer than any DOS
  // path could be. Linux paths are often longer, and there the cut would
  // report a drop file in a deep board directory as missing: no cut.
  FoundEntry Entry;
  return Os.Files->FindFirst(Name, AttrAnyFile, Entry) == 0;
}

std::int32_t FileSizeOf(std::string_view Name) {
  FoundEntry Entry;
  if (Os.Files->FindFirst(Name, AttrArchive, Entry) != 0) return 0;
  if (Entry.Size > INT32_MAX) return INT32_MAX;
  return static_cast<std::int32_t>(Entry.Size);
}

int ReadFull(FileHandle& File, std::span<std::uint8_t> Buffer, std::size_t& Have) {
  Have = 0;
  while (Have < Buffer.size()) {
    std::size_t Got = 0;
    if (int Err = File.Read(Buffer.data() + Have, Buffer.size() - Have, Got)) return Err;
    if (Got == 0) break;
    Have += Got;
  }
  return 0;
}

std::size_t ReadFullOrEnd(FileHandle& File, std::span<std::uint8_t> Buffer, CallSite Where) {
  std::size_t Have = 0;
  if (int Err = ReadFull(File, Buffer, Have)) {
    File.Close();
    RunError(Err, Where);
  }
  return Have;
}

int TextReader::Open(std::string_view Name, LineRule R) {
  Close();
  Rule = R;
  Pos = Len = 0;
  AtEnd = false;
  AtStart = true;
  return Os.Files->Open(Name, OpenMode::Read, File);
}

int TextReader::Fill() {
  if (AtEnd || Pos < Len) return 0;
  if (!File) return IoFileNotOpen;
  std::size_t Got = 0;
  int Err = File->Read(Buf.data(), Buf.size(), Got);
  if (Err) return Err;
  Pos = 0;
  Len = Got;
  if (Got == 0) AtEnd = true;
  // Editors on today's systems start a text file with the UTF-8 byte-order
  // mark: a configuration or drop file's first line does not begin with it.
  if (AtStart && Rule == LineRule::DosOrLf && Len >= 3 && std::memcmp(Buf.data(), "\xEF\xBB\xBF", 3) == 0) Pos = 3;
  AtStart = false;
  return 0;
}

bool TextReader::Eof() {
  if (!File) return true;
  // A read error is not the end of the file: the next ReadLine reads
  // again and reports it.
  if (Fill() != 0) return false;
  return AtEnd || Buf[Pos] == 0x1A;
}

int TextReader::ReadLine(std::string& Line) {
  Line.clear();
  if (!File) return IoNotOpenForInput;
  const bool LfEnds = Rule == LineRule::DosOrLf;
  for (std::size_t Taken = 0;;) {
    if (int Err = Fill()) return Err;
    if (AtEnd) return 0;
    // The line's bytes in this buffer, up to the first byte that ends it.
    const char* Begin = Buf.data() + Pos;
    const char* End = Buf.data() + Len;
    const char* P = End;
    for (char Stop : {'\r', '\x1a', '\n'}) {
      if (Stop == '\n' && !LfEnds) continue;
      if (const void* At = std::memchr(Begin, Stop, static_cast<std::size_t>(P - Begin))) P = static_cast<const char*>(At);
    }
    const std::size_t Keep = std::min<std::size_t>(static_cast<std::size_t>(P - Begin), 255 - Line.size());
    Line.append(Begin, Keep);
    Pos += static_cast<std::size_t>(P - Begin);
    Taken += static_cast<std::size_t>(P - Begin);
    if (Taken > MaxLineBytes && LfEnds) return IoReadError;
    if (P == End) continue;
    const char C = *P;
    if (C == 0x1A) return 0;  // Ctrl-Z ends the file; it stays unread
    ++Pos;
    if (C == '\r') {
      if (int Err = Fill()) return Err;
      if (!AtEnd && Buf[Pos] == '\n') ++Pos;
    }
    return 0;
  }
}

int TextReader::Close() {
  if (!File) return 0;
  int Err = File->Close();
  File.reset();
  return Err;
}

int TextWriter::Create(std::string_view Name) {
  Close();
  return Os.Files->Open(Name, OpenMode::Create, File);
}

int TextWriter::Append(std::string_view Name) {
  Close();
  return Os.Files->Open(Name, OpenMode::Append, File);
}

int TextWriter::AppendOrCreate(std::string_view Name, bool& Created) {
  Close();
  Created = false;
  // Two tries: a log removed between the two opens is created again.
  for (int Try = 0; Try < 2; ++Try) {
    int Err = Os.Files->Open(Name, OpenMode::CreateNew, File);
    if (Err != DosFileExists) {
      Created = Err == 0;
      return Err;
    }
    Err = Os.Files->Open(Name, OpenMode::Append, File);
    if (Err != DosFileNotFound) return Err;
  }
  return DosFileNotFound;
}

int TextWriter::WriteWhole(std::string_view Text) {
  if (!File) return IoNotOpenForOutput;
  return File->AppendWhole(Text.data(), Text.size());
}

int TextWriter::Write(std::string_view Text) {
  if (!File) return IoNotOpenForOutput;
  return File->Write(Text.data(), Text.size());
}

int TextWriter::WriteLine(std::string_view Text) {
  std::string Line(Text);
  Line += "\r\n";
  return Write(Line);
}

int TextWriter::Flush() { return File ? File->Sync() : IoFileNotOpen; }

int TextWriter::Close() {
  if (!File) return 0;
  int Err = File->Close();
  File.reset();
  return Err;
}

int ReadWholeFile(std::string_view Name, std::vector<std::uint8_t>& Out) {
  Out.clear();
  std::unique_ptr<FileHandle> F;
  if (int Err = Os.Files->Open(Name, OpenMode::Read, F)) return Err;
  std::uint8_t Chunk[8192];
  for (;;) {
    std::size_t Got = 0;
    if (int Err = F->Read(Chunk, sizeof Chunk, Got)) { F->Close(); return Err; }
    if (Got == 0) break;
    Out.insert(Out.end(), Chunk, Chunk + Got);
  }
  return F->Close();
}

int WriteFileAtomically(std::string_view Name, std::span<const std::uint8_t> Data, std::string_view Like) {
  // A Create handle writes beside the name and renames over it at Close;
  // dropped after a failed write, it leaves the name as it was.
  std::unique_ptr<FileHandle> F;
  if (int Err = Os.Files->Open(Os.Files->Resolve(Name), OpenMode::Create, F)) return Err;
  if (int Err = F->Write(Data.data(), Data.size())) return Err;
  if (int Err = F->Sync()) return Err;
  if (!Like.empty()) F->TakeAccessOf(Like);
  return F->Close();
}

}  // namespace torvex
