// EXITINFO.BBS: the board's record of the caller, in the RemoteAccess 1.xx
// form the kit works with, and the conversions from and back to the
// RemoteAccess 0.04 and QuickBBS 2.75 forms.
//
// The board's file is never left truncated or half-written under its own
// name: every record the kit writes goes to a temporary name in the same
// directory, is flushed, and is renamed into place. The kept copy
// (EXITINFO.RA0 or EXITINFO.QCK) and the file written back carry the
// spelling the board used.
#pragma once

#include <string_view>


namespace torvex {

/// Converts a 476-byte RemoteAccess 0.04 EXITINFO.BBS (Name) to the 1.xx form, keeping the original as .RA0.
void ConvertRa004Exitinfo(std::string_view Name);
/// Converts a 644-byte QuickBBS 2.75 EXITINFO.BBS (Name) to the 1.xx form, keeping the original as .qck.
void ConvertQbbsExitinfo(std::string_view Name);
/// Writes EXITINFO.BBS back in its RemoteAccess 0.04 form (at exit).
void RestoreRa004Exitinfo();
/// Writes EXITINFO.BBS back in its QuickBBS 2.75 form (at exit).
void RestoreQbbsExitinfo();
/// Deletes Name when it exists.
void DeleteIfExists(std::string_view Name);

}  // namespace torvex
