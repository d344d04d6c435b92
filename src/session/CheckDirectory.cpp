/*
 * Proves a directory usable by changing into it and back, ending the program if any step fails.
 */
#include "session/CheckDirectory.h"

#include "kit/Ending.h"
#include "kit/Services.h"
#include "kit/Text.h"
#include "kit/TextHelpers.h"
#include "link/TextOutput.h"

namespace torvex {

namespace {

[[noreturn]] void DirectoryChangeError(std::string_view Path) {
  DoorWriteLine(0, 15, 0, "A Directory Change error has occured trying to locate");
  DoorWriteLine(0, 10, 0, Path);
  EndProgram(6);
}

}  // namespace

std::string CheckDirectory(std::string_view Path) {
  std::string P(Path);
  // A lone separator becomes empty here, so the probe is skipped and the separator alone is
  // returned.
  if (!P.empty() && P.back() == DirSep) P.pop_back();
  std::string Kept;
  if (Os.Files->GetCurrentDir(Kept) != 0) EndProgram(6);
  if (!P.empty()) {
    if (Os.Files->ChangeDir(P) != 0) DirectoryChangeError(P);
    // The working directory is process-wide; without this, later relative names would resolve
    // inside P.
    if (Os.Files->ChangeDir(Kept) != 0) EndProgram(6);
  }
  return Cut255(P + DirSep);
}

}  // namespace torvex
