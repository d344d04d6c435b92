// The FOSSIL driver on Linux: answers the kit's INT 14h calls (01h-06h,
// 0Fh, 19h, 1Ch, 1Dh) the way a buffering DOS FOSSIL driver does, over the Linux
// channel that FOSSIL_COM1..FOSSIL_COM99 name:
//
//   unset or "stdio"  standard input and output
//   a path            that serial device (must contain a "/")
//   "fd:N"            inherited descriptor N (3 and up): socket, tty, pty, pipe
//   "telnet:N"        inherited socket N carrying the telnet protocol
//   "tcp:HOST:PORT"   a TCP connection the door makes at start (a board
//                     that listens for its door), raw bytes
//
// When the variable is unset, a line the drop file hands over (DOOR32.SYS
// lines 1 and 2, through OfferLine) stands for the port instead.
//
// CALLER_CHARSET says what the caller's terminal speaks (CallerCharset.h)
// and CALLER_WRAP how it wraps at column 80 (CallerWrap.h). Together they
// are the encoding step, the last before a channel's own wire form, so
// every channel has it and the kit's bytes stay as a DOS driver would get
// them: first the wrap (the door's code page 437 bytes, one byte a cell,
// with CR LF after a glyph in column 80 for a terminal that defers the
// wrap), then the character set (each byte as the terminal shows it). On
// every channel CR LF and CR NUL from the caller read as CR.
//
// Transmitted bytes collect in a buffer and leave in few large writes: when
// the buffer is full, when the door waits (Pause, IdleWait), and otherwise
// as soon as a driver call finds the oldest pending byte FlushAgeMs old.
// There is no thread: the flush happens inside the door's own calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/CallerCharset.h"
#include "host/CallerWrap.h"
#include "host/LineChannel.h"
#include "kit/KitState.h"
#include "kit/Services.h"

namespace torvex::host {

class HostWait;

/// Ports COM1 to COM99: a board with more than four lines names them all
/// in its drop files.
inline constexpr int FossilPortCount = 99;

struct FossilSettings {
  /// FOSSIL_COM1..FOSSIL_COM99 as set; empty is unset.
  std::array<std::string, FossilPortCount> Lines;
  /// How long a transmit may make no progress, with carrier present, before
  /// function 01h answers the time-out bit (the door then ends with 7).
  unsigned TxTimeoutMs = 60000;
  /// CALLER_CHARSET: what the caller's terminal speaks.
  CallerCharset Charset = CallerCharset::Cp437;
  /// CALLER_CHARSET as set, when it names no character set; then no port
  /// answers its initialisation, and the reason names the value.
  std::optional<std::string> BadCharset;
  /// CALLER_WRAP: how the caller's terminal wraps at column 80; unset,
  /// xterm for a caller the door speaks UTF-8 to and bbs otherwise.
  std::optional<CallerWrap> Wrap;
  /// CALLER_WRAP as set, when it names no kind of terminal: as BadCharset.
  std::optional<std::string> BadWrap;
  /// The clock of flush ages, looks at the line and time-outs; null is the
  /// coarse monotonic clock (CoarseClock). Tests give a manual one.
  ClockService* Clock = nullptr;
};

/// Reads FOSSIL_COM1..FOSSIL_COM99, FOSSIL_TX_TIMEOUT_MS (milliseconds,
/// digits only, more than 0; anything else keeps 60000), CALLER_CHARSET and
/// CALLER_WRAP.
/// The time-out setting exists so that tests of a stalled line need not
/// wait a minute.
FossilSettings ReadFossilSettings(EnvService& Env);

/// The channel a FOSSIL_COMn value names, or null with Error saying why.
std::unique_ptr<LineChannel> MakeLineChannel(const std::string& Value, std::string& Error);

/// True when the value puts the caller on standard input and output; then
/// the local screen and keyboard must not use them.
bool NamesStandardStreams(const std::string& Value);

/// A line a drop file hands over, as it stands for the door: a comm type 0
/// handle (StdioUnlessSocket) is the caller's line only when it is a
/// socket the process was started with (an open descriptor without
/// close-on-exec; OpenAtStart, when given, the descriptors the process had
/// then); otherwise the caller is on standard input and output.
SharedLineRecord ChooseSharedLine(SharedLineRecord Line, const std::vector<int>* OpenAtStart = nullptr);

/// The channel for a line a drop file hands over: standard input and
/// output, a telnet socket, a socket of raw bytes, or a serial line (a
/// terminal descriptor as a serial device, any other descriptor as raw
/// bytes). Null, with Error saying why, for a handle that names a standard
/// stream.
std::unique_ptr<LineChannel> MakeSharedLineChannel(const SharedLineRecord& Line, std::string& Error);

/// The channel of port Number (0 is COM1), as the driver chooses it: the
/// FOSSIL_COMn value, or the line the drop file hands over when the value
/// is empty. From says which ("FOSSIL_COM1=fd:3", "DOOR32.SYS line 2:
/// telnet socket 5"); null with Error saying why.
std::unique_ptr<LineChannel> MakePortChannel(int Number, const std::string& Value, const SharedLineRecord& Shared,
                                             std::string& From, std::string& Error);

/// Whether the driver would open port Number with these settings, looked at
/// without changing anything (LineChannel::Probe): Found says what the line
/// is, Error why not.
bool ProbePortLine(const FossilSettings& S, int Number, const SharedLineRecord& Shared, std::string& From,
                   std::string& Found, std::string& Error);

/// Why the settings' CALLER_CHARSET or CALLER_WRAP keeps every port shut;
/// empty when both are good.
std::string TerminalProblem(const FossilSettings& S);

class FossilDriver : public FossilService {
 public:
  static constexpr std::size_t TxSize = 8192;  ///< transmit buffer, wire bytes
  static constexpr std::size_t RxSize = 4096;  ///< receive buffer
  static constexpr unsigned FlushAgeMs = 10;   ///< oldest pending byte leaves this soon
  static constexpr unsigned EndDrainMs = 250;  ///< closing flush after an end signal, without progress

  /// Wait, when given, gets the line's descriptor while a port is open, the
  /// flush as a before-wait step and the receive buffer as a pending check.
  /// The driver must outlive Wait's use (its steps become no-ops once the
  /// driver is gone).
  explicit FossilDriver(FossilSettings Settings, HostWait* Wait = nullptr);
  ~FossilDriver() override;

  void Call(FossilRegs& Regs) override;

  /// Why the last initialisation did not answer, for the debug log and
  /// standard error ("COM1: cannot open /dev/ttyS9: No such file or
  /// directory"); empty when every initialisation answered.
  const std::string& LastError() const { return Error; }

  /// What the caller's terminal on port Number (0 is COM1) was found to
  /// speak when the port opened: cp437 or utf-8.
  CallerCharset Charset(int Number) const {
    const bool In = Number >= 0 && Number < FossilPortCount;
    return In && Ports[static_cast<std::size_t>(Number)].Codec.IsUtf8() ? CallerCharset::Utf8 : CallerCharset::Cp437;
  }
  /// How the door treats the wrap of the caller's terminal on port Number
  /// now: xterm (CR LF after a glyph in column 80) or bbs.
  CallerWrap Wrap(int Number) const {
    const bool In = Number >= 0 && Number < FossilPortCount;
    return In && Ports[static_cast<std::size_t>(Number)].Wrap.GetMode() == WrapColumn::Mode::Wrap ? CallerWrap::Xterm
                                                                                                 : CallerWrap::Bbs;
  }
  /// The oldest line the driver has for the debug log, taken; empty when
  /// none. What CALLER_CHARSET=auto and CALLER_WRAP=auto chose for the
  /// caller's terminal, and why, is said when the port opens and again if
  /// a late answer comes.
  std::string TakeNote();
  /// The same into Line, without making a string when there is none (the
  /// session clock asks at every tick): false when none.
  bool TakeNote(std::string& Line) { return !Notes.empty() && TakeOldestNote(Line); }
  /// Made runs whenever the driver makes a note (inside the driver call
  /// that made it), so that the door need not ask at every clock tick.
  void OnNote(std::function<void()> Made) { NoteMade = std::move(Made); }
  /// A line the drop file hands over for Port (0 is COM1), taken when
  /// FOSSIL_COMn names none; an explicit setting always wins. Only before
  /// the port is opened.
  void OfferLine(int Port, const SharedLineRecord& Line);
  /// The caller of Port is on standard input and output.
  bool CallerOnStandardStreams(int Port) const;

  /// Sends what the open lines take now, without waiting.
  void FlushNow();
  /// A received byte is waiting on some open port.
  bool InputPending() const;
  /// The longest an idle wait may sleep before the lines need a look:
  /// 10 ms while bytes wait to be sent, a second on a line whose hang-up
  /// no poll reports, otherwise no limit.
  unsigned WaitLimitMs() const;
  /// Sends what is pending (giving up after a few seconds without progress)
  /// and gives every line back with its modes restored. The destructor
  /// calls it; calling it again does nothing.
  void Shutdown();

 private:
  struct Port {
    std::string Value;
    SharedLineRecord Shared;      // from the drop file, when Value is empty
    std::unique_ptr<LineChannel> Line;
    bool Open = false;
    bool Tried = false;           // an initialisation was asked for
    std::string Tx;               // wire bytes; the pending ones start at TxHead
    std::size_t TxHead = 0;
    std::string Rx;
    std::size_t RxHead = 0;
    CallerCodec Codec;            // the caller's character set, both ways
    WrapColumn Wrap;              // the caller's cursor column, where the wrap needs it
    LateAnswer Late;              // auto: the terminal's answers after the wait
    bool LateCharset = false;     // a late answer to the charset question is looked for
    bool LateWrap = false;        // ... to the wrap question (after the charset's, when both)
    std::optional<bool> Defers;   // CALLER_WRAP=auto: the terminal's answer, once it came
    std::uint64_t OldestMs = 0;   // when the oldest pending byte was queued
    std::uint64_t StalledMs = 0;  // when a write first found the line full; 0: not stalled
    std::uint64_t LastLookMs = 0; // last read pump and carrier look
    bool LookNow = true;          // the door waited since: look at the line at once
    bool Lost = false;            // the line failed for good
    bool Carrier = false;         // as of the last look
    bool FlowSet = false;
    bool RawWire = false;         // the line's wire form is the bytes themselves
    bool Verbatim = false;        // the door's bytes go on the wire as they are: raw, cp437, bbs
    std::uint8_t FlowAl = 0;
    std::size_t Pending() const { return Tx.size() - TxHead; }
  };

  /// Every function but 03h and 19h.
  [[gnu::noinline]] void OtherCall(FossilRegs& R);
  void Init(FossilRegs& R, Port& P, int Number);
  void Deinit(Port& P);
  void Transmit(FossilRegs& R, Port& P);
  /// Function 19h: CX bytes at ES:DI into the transmit buffer, as many as
  /// fit; AX is the count taken. Never waits.
  void TransmitBlock(FossilRegs& R, Port& P);
  /// TransmitBlock when something is due or the block does not simply fit.
  [[gnu::noinline]] void TransmitBlockDue(FossilRegs& R, Port& P, std::uint64_t Now, std::size_t Want);
  void Receive(FossilRegs& R, Port& P);
  void Status(FossilRegs& R, Port& P);
  /// Status when something is due: the look at the line, the flush of
  /// bytes due, and the wait for room on a full buffer; apart, so that the
  /// common call stays short.
  [[gnu::noinline]] void StatusDue(Port& P, std::uint64_t Now);
  /// Appends the door's byte to the transmit buffer through the encoding
  /// step (the wrap, the character set) and the channel's wire form: every
  /// transmit path queues through here.
  void Queue(Port& P, std::uint8_t Byte);
  /// Queue for a block: as many of Data's Size bytes as fit while fewer
  /// than Room wire bytes have been added; returns the count taken.
  std::size_t QueueBlock(Port& P, const std::uint8_t* Data, std::size_t Size, std::size_t Room);
  /// The wrap step, while the caller's column is followed: the bytes in
  /// spans through the character-set step, CR LF after a glyph in column
  /// 80. Takes as QueueBlock does.
  std::size_t QueueWrapped(Port& P, const std::uint8_t* Data, std::size_t Size, std::size_t Room);
  /// The character-set step and the wire form, for one byte and for a block
  /// (as QueueBlock takes).
  void QueueCharset(Port& P, std::uint8_t Byte);
  std::size_t QueueCharset(Port& P, const std::uint8_t* Data, std::size_t Size, std::size_t Room);
  /// CALLER_CHARSET=auto and CALLER_WRAP=auto: asks the terminal what is
  /// asked, in one wait, before the door's first byte.
  void Probe(Port& P, bool AskCharset, bool AskWrap);
  /// The wrap mode and the block path that follow from the settings and
  /// what is known of the terminal (its character set, the answers still
  /// looked for).
  void Settle(Port& P);
  /// A late answer's column: to the charset question or the wrap question,
  /// whichever is first still looked for.
  void LateReport(Port& P, int Column);
  /// The caller's bytes as read from the line (after the channel's
  /// protocol) at NowMs, into the receive buffer: a late answer taken
  /// out, then the character set and the Enter key's folding.
  void Arrived(Port& P, std::string_view Raw, std::uint64_t NowMs);
  void Note(const Port& P, const char* Setting, const std::string& What);
  /// The driver's clock: the coarse monotonic clock read directly, or the
  /// one the settings name. Each driver call reads it once where it can.
  std::uint64_t NowMs() const;
  /// Reads what has arrived and looks at carrier, at most once a
  /// millisecond unless Force or the door waited since. Returns the time.
  std::uint64_t Look(Port& P, bool Force);
  /// Look's check at a time already read: the look itself (LookAt) only
  /// when one is due, so that a call within the same millisecond costs a
  /// comparison.
  void LookIfDue(Port& P, std::uint64_t Now, bool Force) {
    if (P.Open && (Force || P.LookNow || Now - P.LastLookMs >= LookEveryMs)) LookAt(P, Now);
  }
  void LookAt(Port& P, std::uint64_t Now);
  static constexpr unsigned LookEveryMs = 1;  ///< read pump and carrier look, at most this often
  bool TakeOldestNote(std::string& Line);
  bool HasCarrier(Port& P);
  /// Writes what the line takes now; carrier gone discards the bytes.
  void Flush(Port& P);
  /// Blocks up to Ms for room to send or input (no CPU spin).
  void WaitLine(Port& P, short Events, int Ms);
  bool Full(const Port& P) const { return P.Pending() >= TxSize; }
  bool TimedOut(const Port& P, std::uint64_t Now) const;
  void Discard(Port& P);
  void LineDown(Port& P);
  std::uint8_t StatusAh(Port& P);

  FossilSettings Settings;
  HostWait* Wait;
  ClockService& Clock;
  bool CoarseDefault;  // no clock in the settings: the coarse clock, read without a virtual call
  std::array<Port, FossilPortCount> Ports;
  std::string Error;
  std::string Wide;    // one byte in the caller's character set
  std::string RawIn;   // one read from the line, before the character set
  std::string Clean;   // the same without a late answer
  std::vector<std::string> Notes;  // for the debug log, oldest first
  std::function<void()> NoteMade;
  std::shared_ptr<FossilDriver*> Self;  // what the wait's steps hold
  /// An end signal has come since the driver was made.
  bool EndRequested() const;
  /// Fd is a descriptor the process was started with, still open.
  bool HandedOverOpen(int Fd) const;

  std::uint64_t HangupsAtStart;
  std::uint64_t EndsAtStart;
  /// The descriptors the process had when the driver was made, in order:
  /// the only ones a board can have handed over.
  std::vector<int> OpenAtStart;
  bool Closed = false;
};

/// The driver the program's entry installs as Os.Fossil: settings from the
/// environment, SIGPIPE ignored (a write to a closed line reports EPIPE
/// instead of killing the door), and SIGHUP noted as carrier lost unless
/// the program already handles it. Clock as in FossilSettings.
std::unique_ptr<FossilDriver> MakeFossilDriver(EnvService& Env, HostWait* Wait, ClockService* Clock = nullptr);



}  // namespace torvex::host
