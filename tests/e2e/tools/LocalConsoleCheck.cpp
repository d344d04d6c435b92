// Test helper: runs the kit's local console on the terminal it is started
// on, shows code page 437 box and block characters, waits for one key and
// ends. The key is written to the file named by the first argument.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/ScreenAccess.h"
#include "host/os/HostWait.h"
#include "host/os/PosixServices.h"
#include "host/term/LocalConsole.h"
#include "kit/Services.h"

int main(int Argc, char** Argv) {
  using namespace torvex;
  host::PosixClock Clock;
  host::HostWait Wait;
  host::LocalConsoleOptions O;
  if (const char* T = std::getenv("LOCAL_TTY")) O.LocalTty = T;
  if (const char* T = std::getenv("TERM")) O.Term = T;
  O.Clock = &Clock;
  O.Wait = &Wait;
  host::LocalConsole Console = host::OpenLocalConsole(O);
  Os.Clock = &Clock;
  Os.Wait = &Wait;
  Os.Screen = Console.Screen;
  Os.Keyboard = Console.Keyboard;

  Os.Screen->Write("\x1b[2J\x1b[1;33;44mREADY\x1b[0m\r\n");
  Os.Screen->Write("\xC9\xCD\xCD\xBB \xDB\xB2\xB1\xB0 \xDC\xDF \x01\x03\r\n");
  DrawBox(10, 5, 20, 8, 15, 1, 1);
  std::string Key = std::to_string(Os.Keyboard->ReadKey());
  if (Key == "0") Key += "," + std::to_string(Os.Keyboard->ReadKey());
  Wait.Clear();
  Console.Restore();
  Console.Restore();  // idempotent
  if (Argc > 1) {
    if (FILE* F = std::fopen(Argv[1], "w")) {
      std::fputs(Key.c_str(), F);
      std::fclose(F);
    }
  }
  return Console.Painted ? 0 : 3;
}
