// What a caller receives for a screen file while the status lines are on,
// worked out here the plain way, apart from the door's own reader: the SAUCE
// record at the end (and its COMNT block when the record counts comment
// lines) left out, the file ended at its first Ctrl-Z, each line (ended by
// CR, an LF right after the CR belonging to it) followed by CR LF, a last
// line without a line end given one, and each ESC "[2J" (either case) going
// out as the kit's clear (for an ANSI caller ESC "[2J" ESC "[H", else a form
// feed), then four 0 bytes. The leading clear and any colour code are the
// caller's to add.
#pragma once

#include <cstddef>
#include <string>

namespace testdata {

inline std::string WithoutSauce(std::string File) {
  if (File.size() < 128 || File.compare(File.size() - 128, 7, "SAUCE00") != 0) return File;
  const std::size_t Comments = static_cast<unsigned char>(File[File.size() - 128 + 104]);
  File.resize(File.size() - 128);
  const std::size_t Block = 5 + 64 * Comments;
  if (Comments > 0 && File.size() >= Block && File.compare(File.size() - Block, 5, "COMNT") == 0)
    File.resize(File.size() - Block);
  return File;
}

/// The file's SAUCE record asks for iCE colours: a character file (data
/// type 1) of type ASCII, ANSi or ANSiMation (0-2) with ANSiFlags bit 0.
inline bool DrawnForIce(const std::string& File) {
  if (File.size() < 128 || File.compare(File.size() - 128, 7, "SAUCE00") != 0) return false;
  const std::size_t R = File.size() - 128;
  return File[R + 94] == 1 && static_cast<unsigned char>(File[R + 95]) <= 2 && (File[R + 105] & 1) != 0;
}

/// The kit's clear for an ANSI caller while the status lines are on.
inline const std::string AnsiClear = "\x1b[2J\x1b[H";

inline std::string LinesAsSent(const std::string& File, const std::string& KitClear = AnsiClear) {
  std::string Body = WithoutSauce(File);
  Body = Body.substr(0, Body.find('\x1a'));
  std::string Out;
  auto Line = [&Out, &KitClear](const std::string& L) {
    for (std::size_t I = 0; I < L.size(); ++I) {
      const bool Clear = L[I] == '\x1b' && I + 3 < L.size() && L[I + 1] == '[' && L[I + 2] == '2' &&
                         (L[I + 3] == 'J' || L[I + 3] == 'j');
      if (Clear) {
        Out += KitClear;
        Out += std::string(4, '\0');
        I += 3;
      } else {
        Out += L[I];
      }
    }
    Out += "\r\n";
  };
  std::size_t Start = 0;
  for (;;) {
    const std::size_t Cr = Body.find('\r', Start);
    if (Cr == std::string::npos) break;
    Line(Body.substr(Start, Cr - Start));
    Start = Cr + 1;
    if (Start < Body.size() && Body[Start] == '\n') ++Start;
  }
  if (Start < Body.size()) Line(Body.substr(Start));
  return Out;
}

}  // namespace testdata
