// Every way the door ends. EndProgram(Code) and a run-time error both unwind
// to the program's entry (RunProgram), which runs KitExitProc exactly once
// and hands the exit code back to the board.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

namespace torvex {

#if defined(__cpp_lib_source_location)
using CallSite = std::source_location;
#else
/// clang before 15 with libstdc++ (the fuzz build) has no
/// std::source_location: the same two facts from the compiler's builtins.
class CallSite {
 public:
  static constexpr CallSite current(const char* File = __builtin_FILE(), unsigned Line = __builtin_LINE()) {
    CallSite S;
    S.File = File;
    S.Line = Line;
    return S;
  }
  constexpr const char* file_name() const { return File; }
  constexpr unsigned line() const { return Line; }

 private:
  const char* File = "";
  unsigned Line = 0;
};
#endif

/// Thrown by EndProgram; caught only by RunProgram and KitExitProc.
struct ProgramEnd {
  std::int16_t Code;
};

/// Thrown by RunError: an input/output failure nobody checked.
struct RunTimeError {
  std::int16_t Code;
  std::uint16_t Segment;
  std::uint16_t Offset;
  /// Where it was raised: the source file's base name and the line. The
  /// debug log and the sysop's notice name them; the board's log has the
  /// address alone, as a DOS program's had.
  const char* File = "";
  std::uint32_t Line = 0;
};

/// How the process is ending; AppExit reads it.
struct ExitStateRecord {
  std::int16_t ExitCode = 0;
  bool ErrorPending = false;     // a run-time error is pending
  std::uint16_t ErrorSegment = 0;
  std::uint16_t ErrorOffset = 0;
  const char* ErrorFile = "";    // its call site (RunTimeError::File, Line)
  std::uint32_t ErrorLine = 0;
  bool Ending = false;           // KitExitProc has started
};
inline ExitStateRecord ExitState;

/// E becomes the pending error: its number the exit code, its address and
/// call site kept for the exit procedure.
void PendRunTimeError(const RunTimeError& E);
/// The pending run-time error in a line for the debug log and the sysop:
/// "Run-time error 2 (File not found) at DropFile.cpp:149, address 9715:50C0".
std::string PendingErrorNote();

/// Ends the program with exit code Code after KitExitProc has run once.
[[noreturn]] void EndProgram(int Code);

/// Ends the program as a run-time error; the exit code is Code. The error's
/// address is a stable identifier of the call site, split into a segment and
/// an offset as the log prints them.
[[noreturn]] void RunError(int Code, CallSite Where = CallSite::current());

/// An unchecked input/output operation: a non-zero DOS error number becomes a
/// run-time error at the caller's site.
inline void CheckIo(int Error, CallSite Where = CallSite::current()) {
  if (Error != 0) RunError(Error, Where);
}

/// The address RunError gives a call site.
void SiteAddress(const CallSite& Where, std::uint16_t& Segment, std::uint16_t& Offset);

/// Forgets a finished run (tests run many programs in one process).
void ResetExitState();

/// "DOS ERROR      :File not found" and the rest of the run-time error table.
std::string ErrorText(std::int16_t Code);
/// The words of ErrorText alone ("File not found"), or the digits of a
/// number the table has no words for.
std::string ErrorWords(std::int16_t Code);
/// The log line naming why the program ended ("Carrier Lost", or the digits).
std::string ReasonText(std::int16_t Code);
/// A 16-bit value as four upper-case hexadecimal digits.
std::string HexWord(std::uint16_t Value);

}  // namespace torvex
