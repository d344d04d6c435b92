#include "kit/Services.h"

namespace torvex {
Services Os;
}  // namespace torvex
