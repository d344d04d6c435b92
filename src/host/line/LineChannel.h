// The Linux channels that stand in for a serial port behind the FOSSIL
// driver: standard input and output, an inherited descriptor, a telnet
// socket, a serial device. The driver (FossilDriver.h) owns the buffers and
// the timing; a channel only moves bytes without blocking and knows its
// carrier and DTR.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace torvex::host {

/// How a non-blocking read or write on the line went.
enum class LineIo {
  Ok,     ///< bytes moved (possibly fewer than asked)
  Again,  ///< the line takes or has nothing right now
  Lost,   ///< the peer is gone (end of file, hang-up, reset): carrier dropped
};

class LineChannel {
 public:
  virtual ~LineChannel() = default;
  /// Makes the line usable (checks, raw mode, non-blocking). False, with
  /// Error saying why, when it cannot be used; nothing is left changed then.
  virtual bool Open(std::string& Error) = 0;
  /// Looks, as Open would, at whether the line can be used, and changes
  /// nothing: no mode or descriptor flag is set, no device is opened (a
  /// modem's DTR would rise and fall), no connection is made. Found says
  /// what the line is; false with Error as Open would put it.
  virtual bool Probe(std::string& Found, std::string& Error) = 0;
  /// Gives the line back: terminal modes and descriptor flags restored,
  /// descriptors the channel opened itself closed. Safe to call twice.
  virtual void Close() = 0;
  /// The descriptors to poll for input and for room to send.
  virtual int InputFd() const = 0;
  virtual int OutputFd() const = 0;
  /// Reads at most Max bytes from the line without blocking and appends the
  /// caller's bytes (after any protocol decoding) to Out.
  virtual LineIo Read(std::string& Out, std::size_t Max) = 0;
  /// Writes what the line takes now of Data; Written is how much.
  virtual LineIo Write(const char* Data, std::size_t Size, std::size_t& Written) = 0;
  /// Appends one byte from the door in its wire form (telnet doubles 0xFF).
  virtual void Encode(std::uint8_t Byte, std::string& Wire) { Wire.push_back(static_cast<char>(Byte)); }
  /// Appends bytes from the door in their wire form while fewer than Room
  /// wire bytes have been added, as Encode one by one would; returns how
  /// many of Data's Size bytes were taken.
  virtual std::size_t EncodeBlock(const std::uint8_t* Data, std::size_t Size, std::size_t Room, std::string& Wire) {
    return EncodeEach(Data, Size, Room, Wire);
  }
  /// True when the wire form is the door's bytes themselves (Encode only
  /// appends): the driver then copies blocks into its buffer directly.
  virtual bool RawWire() const { return false; }
  /// Carrier detect. Cheap enough to call once a millisecond, not per byte.
  virtual bool Carrier() = 0;
  /// True when a hang-up shows in a poll of InputFd (hang-up, end of file),
  /// so an idle wait wakes for it; false when only Carrier() can tell (a
  /// modem's DCD, an output descriptor of its own).
  virtual bool WaitSeesHangUp() const { return true; }
  /// DTR high or low. Low hangs up on the caller.
  virtual void SetDtr(bool High) = 0;
  /// FOSSIL function 0Fh's AL: bit 1 CTS/RTS, bit 0 XON/XOFF on transmit,
  /// bit 3 XON/XOFF on receive. Only a serial device has anything to switch.
  virtual void SetFlowControl(std::uint8_t Al) {}

 protected:
  /// EncodeBlock through Encode, byte by byte.
  std::size_t EncodeEach(const std::uint8_t* Data, std::size_t Size, std::size_t Room, std::string& Wire) {
    const std::size_t Start = Wire.size();
    std::size_t Took = 0;
    while (Took < Size && Wire.size() - Start < Room) Encode(Data[Took++], Wire);
    return Took;
  }
};

/// EncodeBlock of a line whose wire form is the bytes themselves.
inline std::size_t AppendRaw(const std::uint8_t* Data, std::size_t Size, std::size_t Room, std::string& Wire) {
  const std::size_t Took = Size < Room ? Size : Room;
  Wire.append(reinterpret_cast<const char*>(Data), Took);
  return Took;
}

/// Standard input and output (FOSSIL_COMn unset or "stdio").
std::unique_ptr<LineChannel> MakeStdioChannel();
/// Inherited descriptor Fd: a socket, terminal, pty or pipe, raw bytes.
std::unique_ptr<LineChannel> MakeDescriptorChannel(int Fd);
/// Inherited socket Fd carrying the telnet protocol.
std::unique_ptr<LineChannel> MakeTelnetChannel(int Fd);
/// The serial device at Path.
std::unique_ptr<LineChannel> MakeSerialChannel(const std::string& Path);
/// An inherited serial line (a terminal descriptor the board keeps open):
/// used like a device, given back with its modes but not closed.
std::unique_ptr<LineChannel> MakeSerialChannel(int Fd);
/// A TCP connection to Host and Port, made when the line opens: raw bytes,
/// carrier while the connection lasts, DTR low shuts it down.
std::unique_ptr<LineChannel> MakeTcpChannel(const std::string& Host, int Port);

/// A terminal's modes, saved when a channel switches it to raw mode and put
/// back when the channel closes.
class TtyModes {
 public:
  /// Saves Fd's modes and switches it to raw bytes: no echo, no line
  /// editing, no signals, no CR/LF translation, no XON/XOFF. The line speed
  /// and the character format (size, parity, stop bits) stay as they were.
  bool MakeRaw(int Fd, std::string& Error);
  /// Puts the saved modes back; nothing when none were saved.
  void Restore();
  bool Active() const { return Saved >= 0; }

 private:
  int Saved = -1;
  struct termios Original {};
};

/// Write system calls made by every channel so far: the benchmark's count
/// of how few writes the transmit buffer turns a byte-by-byte stream into.
inline std::uint64_t LineWriteCalls = 0;

/// strerror for errno E, in one place.
std::string ErrnoText(int E);

/// What an open descriptor is, in words: "a connected socket", "a pipe",
/// "terminal /dev/pts/3".
std::string DescribeDescriptor(int Fd);

}  // namespace torvex::host
