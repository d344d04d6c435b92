// The local console stream kept as text, for tests of the sysop's notices.
#pragma once

#include <cstdlib>
#include <string>

#include "kit/Services.h"

namespace torvex::testing {

class CaptureScreen : public LocalScreenService {
 public:
  void Write(std::string_view Bytes) override { Out.append(Bytes); }
  int WhereX() override { return 1; }
  int WhereY() override { return 1; }
  void GotoXY(int, int) override {}
  void ClrEol() override {}
  void ClrScr() override {}
  void SetClearAttr(std::uint8_t) override {}
  ScreenBuffer& Buffer() override { std::abort(); }  // notices never write cells directly
  void Bell() override {}
  void SetTextRows(int) override {}
  std::string Out;
};

}  // namespace torvex::testing
