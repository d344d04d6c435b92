// The modem-control lines of a serial device: carrier detect (DCD) and
// DTR, the device's own through its ioctls, or a stand-in for a modem that
// a test drives (a pty, which stands for the device in tests, has none).
#pragma once

namespace torvex::host {

class ModemLines {
 public:
  virtual ~ModemLines() = default;
  /// Carrier detect on the device Fd now; false when the device has no
  /// modem lines at all (Carrier is then untouched).
  virtual bool ReadCarrier(int Fd, bool& Carrier) = 0;
  /// Raises or drops DTR; dropping it makes a modem hang up.
  virtual void SetDtr(int Fd, bool High) = 0;
};

/// The device's own lines.
ModemLines& DeviceModemLines();

/// The lines that serial channels opened from now on use: Lines, or the
/// device's own again when null. For tests.
void UseModemLines(ModemLines* Lines);

}  // namespace torvex::host
