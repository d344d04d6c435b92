// Placeholder until the EXITINFO.BBS work lands.
#include "session/ExitInfo.h"
namespace torvex {
void RestoreRa004Exitinfo() {}
void RestoreQbbsExitinfo() {}
}  // namespace torvex
