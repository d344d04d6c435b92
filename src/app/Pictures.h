// What the door knows of its pictures without showing them: the numbered
// picture files in its directory with their SAUCE records (for --check and
// --menu), and the speed they are shown at (VISTORIN_BPS).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/ScreenFileReader.h"

namespace torvex {

/// VISTORIN_BPS read: the bits a second screen files go out at (0: full
/// speed), and why the value was not taken when it was not.
struct PlaybackSpeed {
  std::uint32_t Bps = 0;
  std::string Problem;  ///< empty when the value was taken (or unset)
};
/// Unset, empty or 0: full speed; 300 to 115200 (digits only): that speed;
/// anything else: full speed, with the reason.
PlaybackSpeed ParsePlaybackSpeed(std::string_view Value);
/// Reads VISTORIN_BPS into the kit's PaceBps; the debug log says what it
/// took, or why it did not.
void SetUpPlayback();

/// A picture the caller can ask for: N.ans, N from 1 to 999 (what the
/// picture prompt's three characters can name), and its SAUCE record.
struct PictureFile {
  int Number = 0;
  std::string Name;  ///< as the door opens it, "7.ans"
  SauceRecord Sauce;
};
/// The pictures in Dir (empty: the current directory), by number. A file
/// that cannot be read is left out, as the caller could not see it either.
std::vector<PictureFile> FindPictures(const std::string& Dir);

/// A SAUCE text for a person's terminal: code page 437 letters as UTF-8,
/// and a control byte (an artist's stray ESC, say) as \xNN, never raw.
std::string SauceTextShown(std::string_view Cp437);

}  // namespace torvex
