// The debug log QZ_Debug.Log, and the only two date and time texts the kit uses.
#pragma once

#include <string>
#include <string_view>

namespace torvex {

/// hh:mm:ss, 24-hour clock.
std::string TimeText();
/// mm-dd-yy.
std::string DateText();
/// Appends "date  time   message" (cut to 255; the message's control bytes
/// escaped, EscapeControls) to QZ_Debug.Log when DebugOn;
/// the line is on disk when the call returns. A failure is a run-time error.
void WriteDebugLog(std::string_view Message);
/// WriteDebugLog for a writer that a run-time error must not stop: the
/// ending itself, and the host once the kit's run is over (nothing catches
/// an error there). A log that cannot be written is passed over: false.
bool TryWriteDebugLog(std::string_view Message);

}  // namespace torvex
