// Placeholder until the EXITINFO.BBS work lands.
#include "session/ExitInfo.h"
namespace torvex {
void ConvertRa004Exitinfo(std::string_view) {}
void ConvertQbbsExitinfo(std::string_view) {}
void RestoreRa004Exitinfo() {}
void RestoreQbbsExitinfo() {}
void DeleteIfExists(std::string_view) {}
}  // namespace torvex
