// Files the way the kit's DOS run-time library handled them: text files read
// line by line, written with CR LF, and record files of fixed-size records.
// Every operation returns a DOS error number (0 for success); a caller that
// does not test it passes it to CheckIo, which makes it a run-time error.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Ending.h"
#include "kit/Services.h"

namespace torvex {

/// How a text reader ends a line.
enum class LineRule {
  /// The DOS rule: CR ends a line (an LF right after it belongs to the line
  /// end); a lone LF is an ordinary character.
  Dos,
  /// The DOS rule, and a lone LF also ends a line: configuration and drop
  /// files written by Linux editors and boards. A UTF-8 byte-order mark at
  /// the start of the file is no part of its first line.
  DosOrLf,
};

/// Any directory entry of that name, directories included; DOS wildcards honoured.
bool FileExists(std::string_view Name);
/// Size of an ordinary file (not hidden, not a directory); 0 when none.
std::int32_t FileSizeOf(std::string_view Name);

/// Reads from File until Buffer is full or the file ends; Have is how many
/// bytes came. Returns 0 or the DOS error number of the read that failed.
int ReadFull(FileHandle& File, std::span<std::uint8_t> Buffer, std::size_t& Have);
/// ReadFull, and a failed read closes File and is a run-time error at the
/// caller's site. Returns how many bytes came.
std::size_t ReadFullOrEnd(FileHandle& File, std::span<std::uint8_t> Buffer, CallSite Where = CallSite::current());

class TextReader {
 public:
  /// Opens an existing file for reading.
  int Open(std::string_view Name, LineRule Rule = LineRule::DosOrLf);
  /// Reads the next line into Line: at most 255 characters (the rest of a
  /// longer line is skipped); at the end of the file (or at Ctrl-Z) a
  /// missing line reads as empty. Returns 0 or a DOS error number. Under
  /// LineRule::DosOrLf (configuration and drop files) a line that runs on
  /// past MaxLineBytes, which no such file has, is error 100: a file of one
  /// endless line ends the read instead of keeping the door reading.
  int ReadLine(std::string& Line);
  static constexpr std::size_t MaxLineBytes = 64 * 1024;
  /// The end of the file (or a Ctrl-Z) has been reached.
  bool Eof();
  int Close();
  bool IsOpen() const { return File != nullptr; }

 private:
  int Fill();
  std::unique_ptr<FileHandle> File;
  LineRule Rule = LineRule::DosOrLf;
  std::vector<char> Buf = std::vector<char>(4096);
  std::size_t Pos = 0, Len = 0;
  bool AtEnd = false;
  bool AtStart = true;  ///< nothing read since the file was opened
};

class TextWriter {
 public:
  /// A new file in Name's place (OpenMode::Create): it takes the name at
  /// Close, whole; a writer dropped before that leaves the old file.
  int Create(std::string_view Name);
  /// Opens an existing file for appending.
  int Append(std::string_view Name);
  /// Opens a log for appending, creating it when it does not exist, without
  /// ever emptying one that another door has just created. Created says
  /// whether this call made it.
  int AppendOrCreate(std::string_view Name, bool& Created);
  int Write(std::string_view Text);
  /// Appends Text as one piece that other doors' pieces never cut into and
  /// that is never left in part: a log entry (FileHandle::AppendWhole).
  int WriteWhole(std::string_view Text);
  int WriteLine(std::string_view Text);  // Text and CR LF
  int Flush();
  int Close();
  bool IsOpen() const { return File != nullptr; }

 private:
  std::unique_ptr<FileHandle> File;
};

/// Reads a whole file; 0 or a DOS error number.
int ReadWholeFile(std::string_view Name, std::vector<std::uint8_t>& Out);

/// Writes Data as the file Name without a moment in which Name holds a
/// truncated or half-written file: a Create handle (a name of its own in the
/// same directory, renamed into place), flushed to disk first. The new file
/// gets the owner and permissions of Like (Name itself when Like is empty),
/// so that a board keeps its access to a record a door wrote back.
int WriteFileAtomically(std::string_view Name, std::span<const std::uint8_t> Data, std::string_view Like = {});

}  // namespace torvex
