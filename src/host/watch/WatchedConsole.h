// The local console as the door sees it while its screen is offered to
// watchers: output goes to the console and counts toward the watchers' next
// frame; keys come from the console's keyboard and from every watcher.
#pragma once

#include "host/watch/WatchServer.h"
#include "kit/Services.h"

namespace torvex::host {

class WatchedConsole : public LocalScreenService, public KeyboardService {
 public:
  void Use(LocalScreenService* S, KeyboardService* K) {
    Screen = S;
    Keyboard = K;
  }
  void Watch(WatchServer* W) {
    Frames = W;
    Watchers = W;
  }
  /// The watchers' keys alone (tests give a keyboard of their own).
  void WatcherKeys(KeyboardService* K) { Watchers = K; }

  void Write(std::string_view Bytes) override {
    Screen->Write(Bytes);
    if (Frames) Frames->Wrote(Bytes.size());
  }
  int WhereX() override { return Screen->WhereX(); }
  int WhereY() override { return Screen->WhereY(); }
  void GotoXY(int Column, int Row) override { Screen->GotoXY(Column, Row); }
  void ClrEol() override { Screen->ClrEol(); }
  void ClrScr() override { Screen->ClrScr(); }
  void ClearRows(int Top, int Bottom) override { Screen->ClearRows(Top, Bottom); }
  void SetClearAttr(std::uint8_t Attr) override { Screen->SetClearAttr(Attr); }
  ScreenBuffer& Buffer() override { return Screen->Buffer(); }
  void Bell() override { Screen->Bell(); }
  void SetTextRows(int Rows) override { Screen->SetTextRows(Rows); }
  void SetIceColors(bool On) override { Screen->SetIceColors(On); }

  // A key without a character code is two bytes, 0 and the scan code: the
  // second comes from where the first did, whoever else types meanwhile.
  bool KeyPressed() override {
    if (ScanFrom) return true;
    return (Keyboard && Keyboard->KeyPressed()) || (Watchers && Watchers->KeyPressed());
  }
  std::uint8_t ReadKey() override {
    if (ScanFrom) {
      KeyboardService* From = ScanFrom;
      ScanFrom = nullptr;
      return From == Keyboard ? Keyboard->ReadKey() : Watchers->ReadKey();
    }
    std::uint8_t K;
    if (Keyboard && Keyboard->KeyPressed()) {
      K = Keyboard->ReadKey();
      if (K == 0) ScanFrom = Keyboard;
    } else if (Watchers && Watchers->KeyPressed()) {
      K = Watchers->ReadKey();
      if (K == 0) ScanFrom = Watchers;  // the watchers' queue holds whole keys
    } else {
      // Nothing typed anywhere: the console's keyboard waits as before.
      K = Keyboard ? Keyboard->ReadKey() : 0;
      if (K == 0 && Keyboard && Keyboard->KeyPressed()) ScanFrom = Keyboard;
    }
    return K;
  }

 private:
  LocalScreenService* Screen = nullptr;
  KeyboardService* Keyboard = nullptr;
  WatchServer* Frames = nullptr;
  KeyboardService* Watchers = nullptr;
  KeyboardService* ScanFrom = nullptr;
};

}  // namespace torvex::host
