// A local screen that records what the kit does to it: every byte written to
// the local console stream, and the cursor and clearing calls in order.
#pragma once

#include <string>

#include "screen/ScreenBuffer.h"
#include "kit/Services.h"

namespace torvex::testing {

class FakeScreen : public LocalScreenService {
 public:
  void Write(std::string_view Bytes) override {
    Text.append(Bytes);
    Log.append(Bytes);
  }
  int WhereX() override { return X; }
  int WhereY() override { return Y; }
  void GotoXY(int Column, int Row) override {
    X = Column;
    Y = Row;
    Log += "{goto " + std::to_string(Column) + "," + std::to_string(Row) + "}";
  }
  void ClrEol() override { Log += "{eol}"; }
  void ClrScr() override {
    X = Y = 1;
    Log += "{cls}";
  }
  void SetClearAttr(std::uint8_t Attr) override { Log += "{attr " + std::to_string(Attr) + "}"; }
  /// The cells that direct writes (the status rows) go to; not logged.
  ScreenBuffer& Buffer() override { return Cells; }
  void Bell() override { Log += "{bell}"; }
  void SetTextRows(int Rows) override { TextRows = Rows; }
  void SetIceColors(bool On) override {
    Cells.IceColors = On;
    Log += On ? "{ice on}" : "{ice off}";
  }

  std::string Text;  ///< the local console stream only
  std::string Log;   ///< the stream with the other calls as {...} marks
  int X = 1, Y = 1;  ///< the cursor, moved only by GotoXY and ClrScr
  int TextRows = 25; ///< the stream's rows, as the kit last set them
  ScreenBuffer Cells;
};

}  // namespace torvex::testing
