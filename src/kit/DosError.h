// DOS's error numbers: what the file service returns (0 is success), and
// the number of a run-time error, which PROG_ERR.LOG prints with its words
// (ErrorText in Ending.cpp holds the words of these and of every other
// number a log entry may name). 1-99 are DOS's own function errors; 100 and
// up the input/output errors of the language the kit was written in, which
// the kit's text files and a failed write report.
#pragma once

namespace torvex {

inline constexpr int DosFileNotFound = 2;
inline constexpr int DosPathNotFound = 3;
inline constexpr int DosTooManyOpenFiles = 4;
/// Also a directory, FIFO or device opened as a file, and a write through
/// a link someone else planted.
inline constexpr int DosAccessDenied = 5;
inline constexpr int DosBadHandle = 6;
/// A directory search found nothing (more).
inline constexpr int DosNoMoreFiles = 18;
/// CreateNew found the name taken.
inline constexpr int DosFileExists = 80;

/// A read failed, or read past the end of a record or a line's limit.
inline constexpr int IoReadError = 100;
/// A write failed: the disk full, or any other failure.
inline constexpr int IoWriteError = 101;
inline constexpr int IoFileNotOpen = 103;
inline constexpr int IoNotOpenForInput = 104;
inline constexpr int IoNotOpenForOutput = 105;

}  // namespace torvex
