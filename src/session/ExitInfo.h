// EXITINFO.BBS: the board's record of the caller, in the RemoteAccess 1.xx
// form the kit works with, and the conversions from and back to the
// RemoteAccess 0.04 and QuickBBS 2.75 forms.
#pragma once

namespace torvex {

/// Writes EXITINFO.BBS back in its RemoteAccess 0.04 form (at exit).
void RestoreRa004Exitinfo();
/// Writes EXITINFO.BBS back in its QuickBBS 2.75 form (at exit).
void RestoreQbbsExitinfo();

}  // namespace torvex
