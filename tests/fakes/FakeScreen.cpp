#include "fakes/FakeScreen.h"

#include <stdexcept>

namespace torvex::testing {

ScreenBuffer& FakeScreen::Buffer() {
  throw std::logic_error("the recording screen has no cell buffer");
}

}  // namespace torvex::testing
