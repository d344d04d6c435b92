// A serial device for a board with real modems, opened by its path or
// inherited from the board as a descriptor (DOOR32.SYS comm type 1). The device is opened
// without becoming the door's controlling terminal, switched to raw bytes
// with the speed and character format the board set, carrier is DCD and
// DTR is the modem-control line (both through ModemLines, which a test can
// stand in for). A device without modem-control lines (a pty standing in
// for a modem) has carrier while it is open and not hung up.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "host/line/LineChannel.h"
#include "host/line/ModemLines.h"
#include "host/os/OwnedFd.h"
#include "kit/Services.h"

namespace torvex::host {

namespace {

class DeviceLines : public ModemLines {
 public:
  bool ReadCarrier(int Fd, bool& Carrier) override {
    int Lines = 0;
    if (ioctl(Fd, TIOCMGET, &Lines) != 0) return false;
    Carrier = (Lines & TIOCM_CAR) != 0;
    return true;
  }
  void SetDtr(int Fd, bool High) override {
    int Bit = TIOCM_DTR;
    ioctl(Fd, High ? TIOCMBIS : TIOCMBIC, &Bit);
  }
};

ModemLines* ChosenLines = nullptr;

ModemLines& CurrentLines() { return ChosenLines ? *ChosenLines : DeviceModemLines(); }

// The flags of a descriptor the board handed over, when it is open for
// reading and writing; otherwise Error says what is wrong with it.
bool InheritedFlags(int Fd, const std::string& Path, int& Flags, std::string& Error) {
  Flags = fcntl(Fd, F_GETFL);
  if (Flags < 0) {
    Error = Path + " is not open";
    return false;
  }
  if ((Flags & O_ACCMODE) != O_RDWR) {
    Error = Path + " is not open for reading and writing";
    return false;
  }
  return true;
}

class SerialChannel : public LineChannel {
 public:
  explicit SerialChannel(std::string DevicePath) : Path(std::move(DevicePath)), Lines(CurrentLines()) {}
  /// A line the board keeps open and lets the door inherit.
  explicit SerialChannel(int InheritedFd)
      : Path("descriptor " + std::to_string(InheritedFd)), Inherited(InheritedFd), Lines(CurrentLines()) {}
  std::size_t EncodeBlock(const std::uint8_t* Data, std::size_t Size, std::size_t Room, std::string& Wire) override {
    return AppendRaw(Data, Size, Room, Wire);
  }
  bool RawWire() const override { return true; }
  ~SerialChannel() override { Close(); }

  bool Open(std::string& Error) override {
    if (Fd >= 0) return true;
    int F = Inherited;
    OwnedFd Opened;  // the device, when the door opens it itself
    if (F >= 0) {
      int Flags = 0;
      if (!InheritedFlags(F, Path, Flags, Error)) return false;
      if (!(Flags & O_NONBLOCK)) SavedFlags = Flags;
    } else {
      do F = ::open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      while (F < 0 && errno == EINTR);
      if (F < 0) {
        Error = "cannot open " + Path + ": " + ErrnoText(errno);
        return false;
      }
      Opened = OwnedFd(F);
    }
    auto Refuse = [&](std::string Why) {
      Error = std::move(Why);
      SavedFlags = -1;
      return false;
    };
    if (!isatty(F)) return Refuse(Path + " is not a serial device");
    std::string Why;
    if (!Modes.MakeRaw(F, Why)) return Refuse(Path + ": " + Why);
    if (SavedFlags >= 0) fcntl(F, F_SETFL, SavedFlags | O_NONBLOCK);
    bool Dcd = false;
    HasModemLines = Lines.ReadCarrier(F, Dcd);
    Fd = F;
    Device = std::move(Opened);
    HungUp = false;
    return true;
  }

  bool Probe(std::string& Found, std::string& Error) override {
    if (Inherited >= 0) {
      int Flags = 0;
      if (!InheritedFlags(Inherited, Path, Flags, Error)) return false;
      if (!isatty(Inherited)) {
        Error = Path + " is not a serial device";
        return false;
      }
      Found = Path + ", " + DescribeDescriptor(Inherited);
      return true;
    }
    // Opening the device would raise DTR, and closing it drop DTR (a
    // modem hangs up): the device is looked at, not opened.
    struct stat St;
    if (stat(Path.c_str(), &St) != 0 || access(Path.c_str(), R_OK | W_OK) != 0) {
      Error = "cannot open " + Path + ": " + ErrnoText(errno);
      return false;
    }
    if (!S_ISCHR(St.st_mode)) {
      Error = Path + " is not a serial device";
      return false;
    }
    Found = "device " + Path + ", readable and writable (not opened, so its carrier is not known)";
    return true;
  }

  void Close() override {
    if (Fd < 0) return;
    Modes.Restore();
    // The board's own descriptor is given back as it came, not closed.
    if (Inherited >= 0) {
      if (SavedFlags >= 0) fcntl(Fd, F_SETFL, SavedFlags);
      SavedFlags = -1;
    } else {
      Device.Close();
    }
    Fd = -1;
  }

  int InputFd() const override { return Fd; }
  int OutputFd() const override { return Fd; }

  LineIo Read(std::string& To, std::size_t Max) override {
    if (Fd < 0 || HungUp) return LineIo::Lost;
    char Buf[4096];
    std::size_t Got = 0;
    while (Got < Max) {
      std::size_t Want = std::min(sizeof Buf, Max - Got);
      ssize_t N = ::read(Fd, Buf, Want);
      if (N > 0) {
        To.append(Buf, static_cast<std::size_t>(N));
        Got += static_cast<std::size_t>(N);
        if (static_cast<std::size_t>(N) < Want) break;
        continue;
      }
      if (N < 0 && errno == EINTR) continue;
      if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      HungUp = true;  // a raw tty reads 0 or EIO only once it has hung up
      return LineIo::Lost;
    }
    return Got > 0 ? LineIo::Ok : LineIo::Again;
  }

  LineIo Write(const char* Data, std::size_t Size, std::size_t& Written) override {
    Written = 0;
    if (Fd < 0 || HungUp) return LineIo::Lost;
    while (Written < Size) {
      ++LineWriteCalls;
      ssize_t N = ::write(Fd, Data + Written, Size - Written);
      if (N > 0) {
        Written += static_cast<std::size_t>(N);
        continue;
      }
      if (N < 0 && errno == EINTR) continue;
      if (N == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
      HungUp = true;
      return LineIo::Lost;
    }
    return Written > 0 ? LineIo::Ok : LineIo::Again;
  }

  // DCD changes wake no poll; a pty standing in for the modem hangs up.
  bool WaitSeesHangUp() const override { return !HasModemLines; }

  bool Carrier() override {
    if (Fd < 0 || HungUp) return false;
    bool Dcd = false;
    if (HasModemLines && Lines.ReadCarrier(Fd, Dcd)) return Dcd;
    struct pollfd P = {Fd, POLLIN, 0};
    if (poll(&P, 1, 0) > 0 && (P.revents & (POLLHUP | POLLERR)) && !(P.revents & POLLIN)) HungUp = true;
    return !HungUp;
  }

  void SetDtr(bool High) override {
    if (Fd < 0) return;
    if (HasModemLines) {
      Lines.SetDtr(Fd, High);
      return;
    }
    // No DTR to drop: closing the device is what hangs a pty up. /dev/null
    // takes the descriptor's place until the port closes, so that the number
    // the driver's wait still watches is never reused for anything else.
    if (!High && !HungUp) {
      Modes.Restore();
      if (const OwnedFd Null(::open("/dev/null", O_RDWR | O_CLOEXEC)); Null) ::dup2(Null.Get(), Fd);
      else Close();
      HungUp = true;
    }
  }

  void SetFlowControl(std::uint8_t Al) override {
    if (Fd < 0) return;
    struct termios T;
    if (tcgetattr(Fd, &T) != 0) return;
    if (Al & FossilCtsRts) T.c_cflag |= CRTSCTS;
    else T.c_cflag &= static_cast<tcflag_t>(~CRTSCTS);
    if (Al & FossilXonXoffOut) T.c_iflag |= IXON;
    else T.c_iflag &= static_cast<tcflag_t>(~IXON);
    if (Al & FossilXonXoffIn) T.c_iflag |= IXOFF;
    else T.c_iflag &= static_cast<tcflag_t>(~IXOFF);
    tcsetattr(Fd, TCSANOW, &T);
  }

 private:
  std::string Path;
  int Inherited = -1;   // the board's descriptor, or -1 for a device we open
  int SavedFlags = -1;  // an inherited line's flags before O_NONBLOCK
  int Fd = -1;          // Inherited, or Device's
  OwnedFd Device;       // the device the door opened itself; the board's descriptor is not the door's to close
  ModemLines& Lines;
  bool HasModemLines = false;
  bool HungUp = false;
  TtyModes Modes;
};

}  // namespace

ModemLines& DeviceModemLines() {
  static DeviceLines Device;
  return Device;
}

void UseModemLines(ModemLines* Lines) { ChosenLines = Lines; }

std::unique_ptr<LineChannel> MakeSerialChannel(const std::string& Path) {
  return std::make_unique<SerialChannel>(Path);
}

std::unique_ptr<LineChannel> MakeSerialChannel(int Fd) { return std::make_unique<SerialChannel>(Fd); }

}  // namespace torvex::host
