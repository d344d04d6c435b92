// The caller on descriptors the board handed over: standard input and
// output, or one inherited descriptor (socket, terminal, pty or pipe).
// Carrier is "the peer has not closed"; DTR low shuts a socket down (the
// board holds its own copy, so it is not closed) and closes our copies of
// a pty or pipe.
#pragma once

#include <string>

#include "host/line/LineChannel.h"

namespace torvex::host {

class DescriptorChannel : public LineChannel {
 public:
  /// In and Out are the same descriptor for fd:N. Stdio names "standard
  /// input" and "standard output" in the reasons a line is refused.
  DescriptorChannel(int In, int Out, bool Stdio);
  ~DescriptorChannel() override;

  bool Open(std::string& Error) override;
  bool Probe(std::string& Found, std::string& Error) override;
  void Close() override;
  int InputFd() const override { return In; }
  int OutputFd() const override { return Out; }
  LineIo Read(std::string& Out, std::size_t Max) override;
  LineIo Write(const char* Data, std::size_t Size, std::size_t& Written) override;
  std::size_t EncodeBlock(const std::uint8_t* Data, std::size_t Size, std::size_t Room, std::string& Wire) override {
    return AppendRaw(Data, Size, Room, Wire);
  }
  bool RawWire() const override { return true; }
  bool Carrier() override;
  bool WaitSeesHangUp() const override;
  void SetDtr(bool High) override;

 protected:
  /// Hands raw bytes read from the line on as the caller's bytes.
  virtual void Deliver(const char* Raw, std::size_t Size, std::string& To) { To.append(Raw, Size); }
  /// Only a socket may carry telnet.
  bool InputIsSocket() const { return InSocket; }

 private:
  struct Side {
    int Fd = -1;
    bool Socket = false;
    int SavedFlags = -1;  // the flags before O_NONBLOCK, when we set it
    TtyModes Tty;
  };
  bool Check(int Fd, bool Reading, bool Writing, std::string& Error);
  void Prepare(Side& S, bool SameAsOther);
  void RestoreSide(Side& S);

  int In, Out;
  bool Stdio;
  bool InSocket = false;
  Side InSide, OutSide;
  bool Opened = false;
  bool Lost = false;      // the peer closed, or the line failed
  bool Dropped = false;   // DTR was lowered: hung up for good
};

}  // namespace torvex::host
