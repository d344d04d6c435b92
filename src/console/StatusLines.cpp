// Placeholder until the status-line work lands.
#include "console/StatusLines.h"
namespace torvex {
void RefreshStatus() {}
void FillStatusPages() {}
void SelectStatusPage(std::uint8_t) {}
std::string FirstWords(int, std::string_view Text) { return std::string(Text); }
}  // namespace torvex
