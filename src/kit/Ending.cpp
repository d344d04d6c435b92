#include "kit/Ending.h"

#include <cstring>
#include <string_view>

namespace torvex {

void EndProgram(int Code) { throw ProgramEnd{static_cast<std::int16_t>(Code)}; }

namespace {

// The base name of a call site's file: the same whatever the directory it
// was built in.
const char* SiteFile(const CallSite& Where) {
  const char* File = Where.file_name();
  if (const char* Slash = std::strrchr(File, '/')) File = Slash + 1;
  return File;
}

}  // namespace

void SiteAddress(const CallSite& Where, std::uint16_t& Segment, std::uint16_t& Offset) {
  // FNV-1a over the file's base name and the line: the same call site gets
  // the same address in every build, whatever the directory it was built in.
  const std::string_view File = SiteFile(Where);
  std::uint32_t Hash = 2166136261u;
  auto Mix = [&Hash](unsigned char C) { Hash = (Hash ^ C) * 16777619u; };
  for (char C : File) Mix(static_cast<unsigned char>(C));
  std::uint32_t Line = Where.line();
  for (int I = 0; I < 4; ++I) Mix(static_cast<unsigned char>(Line >> (8 * I)));
  Segment = static_cast<std::uint16_t>(Hash >> 16);
  Offset = static_cast<std::uint16_t>(Hash & 0xFFFF);
}

void RunError(int Code, CallSite Where) {
  RunTimeError E{static_cast<std::int16_t>(Code), 0, 0};
  SiteAddress(Where, E.Segment, E.Offset);
  E.File = SiteFile(Where);
  E.Line = Where.line();
  throw E;
}

void ResetExitState() { ExitState = ExitStateRecord{}; }

void PendRunTimeError(const RunTimeError& E) {
  ExitState.ExitCode = E.Code;
  ExitState.ErrorPending = true;
  ExitState.ErrorSegment = E.Segment;
  ExitState.ErrorOffset = E.Offset;
  ExitState.ErrorFile = E.File;
  ExitState.ErrorLine = E.Line;
}

std::string PendingErrorNote() {
  const ExitStateRecord& S = ExitState;
  const std::string Site =
      *S.ErrorFile ? std::string(S.ErrorFile) + ":" + std::to_string(S.ErrorLine) : "an unknown place";
  return "Run-time error " + std::to_string(S.ExitCode) + " (" + ErrorWords(S.ExitCode) + ") at " + Site +
         ", address " + HexWord(S.ErrorSegment) + ":" + HexWord(S.ErrorOffset);
}

std::string ErrorText(std::int16_t Code) {
  const char* Prefix = "UNKNOWN ERROR  :";
  if (Code >= 1 && Code <= 99) Prefix = "DOS ERROR      :";
  else if (Code >= 100 && Code <= 149) Prefix = "I/O ERROR      :";
  else if (Code >= 150 && Code <= 199) Prefix = "CRITICAL ERROR :";
  else if (Code >= 200 && Code <= 249) Prefix = "FATAL ERROR    :";
  return Prefix + ErrorWords(Code);
}

std::string ErrorWords(std::int16_t Code) {
  const char* Message = nullptr;
  switch (Code) {
    case 2: Message = "File not found"; break;
    case 3: Message = "Path not found"; break;
    case 4: Message = "Too many open files"; break;
    case 5: Message = "File access denied"; break;
    case 6: Message = "Bad file handle"; break;
    case 12: Message = "Bad file access code"; break;
    case 15: Message = "Bad drive number"; break;
    case 16: Message = "Can't remove current dir"; break;
    case 17: Message = "Can't rename across drives"; break;
    case 100: Message = "Disk read error, read past eof on Typed File"; break;
    case 101: Message = "Disk write error"; break;
    case 102: Message = "File not assigned"; break;
    case 103: Message = "File not open"; break;
    case 104: Message = "File not open for input"; break;
    case 105: Message = "File not open for output"; break;
    case 106: Message = "Bad numeric format"; break;
    case 150: Message = "Disk is write-protected"; break;
    case 151: Message = "Unknown diskette unit"; break;
    case 152: Message = "Drive not ready"; break;
    case 153: Message = "Unknown command"; break;
    case 154: Message = "CRC error in data"; break;
    case 155: Message = "Bad drive request structure length"; break;
    case 156: Message = "Disk seek error"; break;
    case 157: Message = "Unknown diskette type"; break;
    case 158: Message = "Sector not found"; break;
    case 159: Message = "Printer out of paper"; break;
    case 160: Message = "Device write fault"; break;
    case 161: Message = "Device read fault"; break;
    case 162: Message = "Hardware failure"; break;
    case 200: Message = "Division by zero"; break;
    case 201: Message = "Range check"; break;
    case 202: Message = "Stack overflow"; break;
    case 203: Message = "Heap overflow (Not enough memory to run)"; break;
    case 204: Message = "Bad pointer operation"; break;
    case 205: Message = "Floating point overflow"; break;
    case 206: Message = "Floating point underflow"; break;
    case 207: Message = "Bad floating point operation"; break;
    default: break;
  }
  return Message ? std::string(Message) : std::to_string(Code);
}

std::string ReasonText(std::int16_t Code) {
  switch (Code) {
    case 1: return "Carrier Lost";
    case 2: return "Time Limit Exceeded";
    case 3: return "User Inactivity Timeout";
    case 4: return "Cannot Find Dorinfo1.def";
    case 5: return "Cannot Find ExitInfo.Bbs";
    case 6: return "Directory Change/Read Error";
    case 7: return "CTS Timeout";
    case 8: return "Forced Exit via RAXIT Semaphore";
    case 9: return "Cannot Find Door.Sys";
    default: return std::to_string(Code);
  }
}

std::string HexWord(std::uint16_t Value) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string S(4, '0');
  for (int I = 3; I >= 0; --I) {
    S[I] = Digits[Value & 0xF];
    Value = static_cast<std::uint16_t>(Value >> 4);
  }
  return S;
}

}  // namespace torvex
