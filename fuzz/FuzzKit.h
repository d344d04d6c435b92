// What the fuzz targets share: a way to take bytes off the input, and a kit
// put back to its start state for every input, on the manual clock (a pause
// or a wait never sleeps) and files in memory (nothing touches the disk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "fakes/FakeDevices.h"
#include "fakes/ManualClock.h"
#include "fakes/MemoryFiles.h"
#include "host/term/BufferedScreen.h"

namespace torvex::fuzz {

/// Takes bytes off the front of the input.
class Input {
 public:
  Input(const std::uint8_t* Data, std::size_t Size) : Bytes(reinterpret_cast<const char*>(Data), Size) {}
  /// The next byte, 0 when none is left.
  std::uint8_t Byte() {
    if (Bytes.empty()) return 0;
    auto B = static_cast<std::uint8_t>(Bytes.front());
    Bytes.remove_prefix(1);
    return B;
  }
  /// Up to N bytes.
  std::string_view Take(std::size_t N) {
    std::string_view Part = Bytes.substr(0, N);
    Bytes.remove_prefix(Part.size());
    return Part;
  }
  std::string_view Rest() const { return Bytes; }
  bool Empty() const { return Bytes.empty(); }

 private:
  std::string_view Bytes;
};

/// A local keyboard that ends the program when nothing is left to type on
/// either side, so a key wait never waits for ever.
class DryKeyboard : public testing::FakeKeyboard {
 public:
  explicit DryKeyboard(testing::FakeFossil& Port) : Line(Port) {}
  bool KeyPressed() override;
  std::uint8_t ReadKey() override { return Keys.empty() ? 0 : FakeKeyboard::ReadKey(); }
  /// False: an empty keyboard is only empty (a target whose operation
  /// does not wait for keys but looks for them).
  bool EndWhenDry = true;
  bool Ended = false;

 private:
  testing::FakeFossil& Line;
};

/// The kit for one input: reset state, the manual clock, a fake
/// environment, an empty board directory in memory,
/// a caller on a fake FOSSIL driver, a dry local keyboard and an in-memory
/// local screen.
struct Kit {
  Kit();
  ~Kit();
  testing::ManualClock Clock;
  testing::FakeEnv Env;
  testing::MemoryFiles Files;
  testing::FakeFossil Port;
  DryKeyboard Keys{Port};
  host::BufferedScreen Screen;
};

/// A property of the target does not hold: says which, and aborts (a
/// finding, like a crash).
[[noreturn]] void Fail(const char* What);

/// Writes Bytes to Name in the input's board directory.
void WriteFile(const std::string& Name, std::string_view Bytes);

/// Runs Body as the program runs; an ending is fine, a crash is not.
int Run(const std::function<void()>& Body);

}  // namespace torvex::fuzz
