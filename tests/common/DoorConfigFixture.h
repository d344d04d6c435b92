// What the door configuration's tests share: a kit with the configuration
// reset around each test, and the DOOR.SYS a conversion writes, line by line.
#pragma once

#include <string>
#include <vector>

#include "app/DoorConfig.h"
#include "fakes/Fakes.h"

namespace torvex::testing {

/// Splits at CR LF; a lone LF stays in its line, so a wrong line end shows.
inline std::vector<std::string> CrLfLines(const std::string& Bytes) {
  std::vector<std::string> Out;
  std::size_t At = 0;
  while (At < Bytes.size()) {
    const std::size_t End = Bytes.find("\r\n", At);
    if (End == std::string::npos) {
      Out.push_back(Bytes.substr(At) + "<no CR LF>");
      break;
    }
    Out.push_back(Bytes.substr(At, End - At));
    At = End + 2;
  }
  return Out;
}

/// The 31 lines of the DOOR.SYS a conversion writes, from its seven values
/// and the node.
inline std::vector<std::string> DoorSysOf(const std::string& Port, const std::string& Baud, const std::string& Node,
                                          const std::string& Name, const std::string& Location,
                                          const std::string& Security, const std::string& Minutes,
                                          const std::string& Graphics) {
  std::vector<std::string> L(31, " ");
  L[0] = Port, L[1] = Baud, L[2] = "8", L[3] = Node, L[4] = Baud;
  L[9] = Name, L[10] = Location, L[14] = Security, L[18] = Minutes, L[19] = Graphics;
  return L;
}

/// A kit whose door configuration starts from its defaults, and is put back
/// to them after the test.
class DoorConfigKitTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    ResetDoorConfig();
  }
  void TearDown() override {
    ResetDoorConfig();
    KitTest::TearDown();
  }
  /// A fresh kit and configuration in the middle of a test.
  void Fresh() {
    TearDown();
    SetUp();
  }
};

}  // namespace torvex::testing
