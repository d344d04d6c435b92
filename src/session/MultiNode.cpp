// Placeholder until the multi-node work lands.
#include "session/MultiNode.h"
namespace torvex {
std::string GetSystemPath() { return "./"; }
std::int16_t FindUseronNode() { return 1; }
void CheckOnlineMessage() {}
void CheckRaxit() {}
}  // namespace torvex
