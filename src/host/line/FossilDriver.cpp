#include "host/line/FossilDriver.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "host/os/HostWait.h"
#include "host/os/PosixServices.h"
#include "host/os/Signals.h"
#include "kit/EndSignal.h"

namespace torvex::host {

namespace {

// The clock of a driver made without one.
ClockService& DefaultClock() {
  static CoarseClock Coarse;
  return Coarse;
}

// Revision 5, and the highest function it answers.
constexpr std::uint16_t Revision = 0x0500 | FossilDeinitEx;
constexpr int RoomSliceMs = 10;             // one block while the line takes nothing
constexpr unsigned CarrierLookMs = 1000;    // idle: a carrier no poll reports is looked at this often
constexpr unsigned ExitDrainMs = 5000;      // give-up time for the flush when the port closes

}  // namespace

FossilDriver::FossilDriver(FossilSettings S, HostWait* W)
    : Settings(std::move(S)), Wait(W), Clock(Settings.Clock ? *Settings.Clock : DefaultClock()),
      CoarseDefault(Settings.Clock == nullptr), Self(std::make_shared<FossilDriver*>(this)),
      HangupsAtStart(HangupSignalCount()), EndsAtStart(EndSignalCount()), OpenAtStart(OpenDescriptors()) {
  for (std::size_t I = 0; I < Ports.size(); ++I) Ports[I].Value = Settings.Lines[I];
  if (Wait) {
    std::weak_ptr<FossilDriver*> Weak = Self;
    Wait->AddBeforeWait([Weak] {
      if (auto D = Weak.lock()) (*D)->FlushNow();
    });
    Wait->AddPendingCheck([Weak] {
      auto D = Weak.lock();
      return D && (*D)->InputPending();
    });
    Wait->AddWaitLimit([Weak] {
      auto D = Weak.lock();
      return D ? (*D)->WaitLimitMs() : HostWait::NoLimit;
    });
  }
}

FossilDriver::~FossilDriver() {
  Shutdown();
  Self.reset();
}

void FossilDriver::Call(FossilRegs& R) {
  // The kit asks for the status (the room check after a block, the carrier
  // test of every clock tick) and sends blocks several times a line: these
  // two are answered first, the rest apart.
  if (R.DX < Ports.size()) {
    if (R.AH() == FossilStatus) return Status(R, Ports[R.DX]);
    if (R.AH() == FossilTransmitBlock) return TransmitBlock(R, Ports[R.DX]);
  }
  OtherCall(R);
}

void FossilDriver::OtherCall(FossilRegs& R) {
  const std::uint8_t Fn = R.AH();
  if (Fn == FossilInit || Fn == FossilInitEx) {
    if (R.DX == FossilNoPort) {  // the probe without a port: the driver is here
      R.AX = FossilSignature;
      R.BX = Revision;
    } else if (R.DX < Ports.size()) {
      Init(R, Ports[R.DX], R.DX);
    }
    return;
  }
  if (R.DX >= Ports.size()) return;
  Port& P = Ports[R.DX];
  switch (Fn) {
    case FossilTransmit: Transmit(R, P); break;
    case FossilReceive: Receive(R, P); break;
    case FossilDeinit:
    case FossilDeinitEx: Deinit(P); break;
    case FossilSetDtr:
      if (!P.Open) break;
      if (R.AL() == 0) {
        Flush(P);  // what is queued goes before the line drops
        P.Line->SetDtr(false);
      } else {
        P.Line->SetDtr(true);
      }
      Look(P, true);
      break;
    case FossilFlowControl:
      // The kit switches flow control before it opens the port; the
      // setting is kept and applied when the port opens.
      P.FlowSet = true;
      P.FlowAl = R.AL();
      if (P.Open) P.Line->SetFlowControl(P.FlowAl);
      break;
    default:
      break;
  }
}

void FossilDriver::Init(FossilRegs& R, Port& P, int Number) {
  P.Tried = true;
  if (!P.Open) {
    std::string Why, From;
    std::unique_ptr<LineChannel> Line = MakePortChannel(Number, P.Value, P.Shared, From, Why);
    const int Handed = HandedOverDescriptor(P.Value, P.Shared);
    if (Line && Handed >= 0 && !HandedOverOpen(Handed)) {
      Line.reset();
      Why = "descriptor " + std::to_string(Handed) + " is not open";
    }
    if (Settings.BadCharset || Settings.BadWrap) {
      Line.reset();
      Why = TerminalProblem(Settings);
    }
    if (!Line || !Line->Open(Why)) {
      // No answer: the door reports that no FOSSIL was found.
      Error = "COM" + std::to_string(Number + 1) + " (" + From + "): " + Why;
      return;
    }
    P.Line = std::move(Line);
    P.Open = true;
    P.Tx.clear();
    P.TxHead = 0;
    P.Rx.clear();
    P.RxHead = 0;
    P.StalledMs = 0;
    P.Lost = false;
    P.Carrier = true;
    P.LookNow = true;
    P.Codec = CallerCodec();
    P.Wrap = WrapColumn();
    P.Late = LateAnswer();
    P.LateCharset = P.LateWrap = false;
    P.Defers.reset();
    P.RawWire = P.Line->RawWire();
    if (P.FlowSet) P.Line->SetFlowControl(P.FlowAl);
    if (Wait) Wait->AddInputFd(P.Line->InputFd());
    const bool AskCharset = Settings.Charset == CallerCharset::Auto;
    const bool AskWrap = Settings.Wrap == CallerWrap::Auto;
    if (!AskCharset) P.Codec.SetUtf8(Settings.Charset == CallerCharset::Utf8);
    if (AskCharset || AskWrap) Probe(P, AskCharset, AskWrap);
    else Settle(P);
    Look(P, true);
  }
  R.AX = FossilSignature;
  R.BX = Revision;
}

void FossilDriver::Deinit(Port& P) {
  if (!P.Open) return;
  // Give the caller what is queued, unless the line has stopped taking
  // bytes: a port that timed out once is not waited on again.
  std::uint64_t Progress = NowMs();
  while (P.Pending() > 0 && HasCarrier(P) && !TimedOut(P, NowMs())) {
    // A board that stops the door waits a few seconds before it kills it.
    unsigned GiveUp = EndRequested() ? EndDrainMs : std::min(Settings.TxTimeoutMs, ExitDrainMs);
    std::size_t Before = P.Pending();
    Flush(P);
    std::uint64_t Now = NowMs();
    if (P.Pending() < Before) Progress = Now;
    if (P.Pending() == 0 || Now - Progress >= GiveUp) break;
    WaitLine(P, POLLOUT, RoomSliceMs);
  }
  if (Wait) Wait->RemoveInputFd(P.Line->InputFd());
  P.Line->Close();
  P.Line.reset();
  P.Open = false;
  Discard(P);
  P.Rx.clear();
  P.RxHead = 0;
}

bool FossilDriver::HandedOverOpen(int Fd) const {
  // Open when the driver was made, and not one of the door's own: those
  // are all close-on-exec, and a descriptor that came through exec is not.
  if (!std::binary_search(OpenAtStart.begin(), OpenAtStart.end(), Fd)) return false;
  const int Flags = fcntl(Fd, F_GETFD);
  return Flags >= 0 && !(Flags & FD_CLOEXEC);
}

bool FossilDriver::EndRequested() const { return static_cast<std::uint64_t>(EndSignalCount()) != EndsAtStart; }

bool FossilDriver::TimedOut(const Port& P, std::uint64_t Now) const {
  return P.StalledMs != 0 && Now - P.StalledMs >= Settings.TxTimeoutMs;
}

void FossilDriver::Discard(Port& P) {
  P.Tx.clear();
  P.TxHead = 0;
  P.StalledMs = 0;
}

void FossilDriver::LineDown(Port& P) {
  if (P.Carrier && Wait && P.Line) Wait->RemoveInputFd(P.Line->InputFd());
  P.Carrier = false;
  // With carrier gone nothing can be delivered; discarding lets the door
  // go on to its carrier check instead of waiting on a dead line.
  Discard(P);
}

std::uint64_t FossilDriver::NowMs() const {
  if (!CoarseDefault) return Clock.MonotonicMs();
  // CoarseClock::MonotonicMs, without the call through the clock service:
  // the kit asks for the status several times a line.
  struct timespec Ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &Ts);
  return static_cast<std::uint64_t>(Ts.tv_sec) * 1000u + static_cast<std::uint64_t>(Ts.tv_nsec / 1000000);
}

std::uint64_t FossilDriver::Look(Port& P, bool Force) {
  const std::uint64_t Now = NowMs();
  LookIfDue(P, Now, Force);
  return Now;
}

void FossilDriver::LookAt(Port& P, std::uint64_t Now) {
  P.LastLookMs = Now;
  P.LookNow = false;
  if (P.RxHead == P.Rx.size() || P.RxHead >= RxSize) {
    P.Rx.erase(0, P.RxHead);
    P.RxHead = 0;
  }
  std::size_t Held = P.Rx.size() - P.RxHead;
  if (!P.Lost && Held < RxSize) {
    RawIn.clear();
    if (P.Line->Read(RawIn, RxSize - Held) == LineIo::Lost) P.Lost = true;
    Arrived(P, RawIn, Now);
  }
  bool Up = !P.Lost && HangupSignalCount() == static_cast<std::sig_atomic_t>(HangupsAtStart) && P.Line->Carrier();
  if (!Up) {
    LineDown(P);
  } else if (!P.Carrier) {
    // Carrier back (a modem's DCD may return): watch the line again.
    P.Carrier = true;
    if (Wait) Wait->AddInputFd(P.Line->InputFd());
  }
}

bool FossilDriver::HasCarrier(Port& P) {
  Look(P, false);
  return P.Open && P.Carrier;
}

void FossilDriver::Flush(Port& P) {
  if (!P.Open || P.Pending() == 0) return;
  if (P.Lost || !P.Carrier) {
    Discard(P);
    return;
  }
  std::size_t Written = 0;
  LineIo R = P.Line->Write(P.Tx.data() + P.TxHead, P.Pending(), Written);
  P.TxHead += Written;
  if (R == LineIo::Lost) {
    P.Lost = true;
    LineDown(P);
    return;
  }
  if (P.Pending() == 0) {
    Discard(P);
    return;
  }
  std::uint64_t Now = NowMs();
  if (Written > 0 || P.StalledMs == 0) P.StalledMs = Now;  // the stall is counted from the last progress
  P.OldestMs = Now;
  if (P.TxHead >= TxSize) {
    P.Tx.erase(0, P.TxHead);
    P.TxHead = 0;
  }
}

void FossilDriver::WaitLine(Port& P, short Events, int Ms) {
  if (!P.Open) return;
  struct pollfd Fd = {Events == POLLIN ? P.Line->InputFd() : P.Line->OutputFd(), Events, 0};
  poll(&Fd, 1, Ms);  // EINTR: the caller looks again
}

std::uint8_t FossilDriver::StatusAh(Port& P) {
  std::uint8_t Ah = 0;
  if (P.RxHead < P.Rx.size()) Ah |= FossilDataReady;
  // Room when the buffer has it, when carrier is gone (bytes are then
  // discarded), or when the stall has lasted the time-out, so that the
  // next transmit answers the time-out instead of the door waiting forever;
  // and once an end signal has come, when the byte will be dropped.
  if (!Full(P) || !P.Carrier || TimedOut(P, NowMs()) || EndRequested()) Ah |= FossilRoom;
  if (P.Pending() == 0) Ah |= FossilTxEmpty;
  return Ah;
}

void FossilDriver::Transmit(FossilRegs& R, Port& P) {
  std::uint64_t Now = Look(P, false);
  if (!P.Open || !P.Carrier) {
    R.SetAH(static_cast<std::uint8_t>(FossilRoom | FossilTxEmpty));
    return;
  }
  while (Full(P)) {
    Flush(P);
    if (!Full(P)) break;
    Now = Look(P, false);
    if (!P.Carrier) break;
    if (EndRequested()) {
      // The door is ending: a caller who does not read gets no more of
      // what it was sending (the line keeps what it took), and the door
      // goes on to its ending at once.
      R.SetAH(StatusAh(P));
      return;
    }
    if (TimedOut(P, Now)) {
      R.SetAH(FossilTimeOut);  // the byte was not sent
      return;
    }
    std::uint64_t Left = Settings.TxTimeoutMs - (Now - P.StalledMs);
    WaitLine(P, POLLOUT, static_cast<int>(std::min<std::uint64_t>(Left, RoomSliceMs)));
  }
  if (P.Carrier) {
    if (P.Pending() == 0) P.OldestMs = Now;
    Queue(P, R.AL());
    if (Full(P) || Now - P.OldestMs >= FlushAgeMs) Flush(P);
  }
  R.SetAH(StatusAh(P));
}

void FossilDriver::TransmitBlock(FossilRegs& R, Port& P) {
  const std::size_t Want = R.EsDi ? R.CX : 0;
  const std::uint64_t Now = NowMs();
  const std::size_t Pending = P.Pending();
  // The usual call: nothing due (no look at the line, no flush), a raw
  // line, and the whole block fits with room to spare: one copy.
  if (P.Open && P.Carrier && P.Verbatim && !P.LookNow && Now - P.LastLookMs < LookEveryMs &&
      Pending + Want < TxSize && (Pending == 0 || Now - P.OldestMs < FlushAgeMs)) {
    if (Pending == 0) P.OldestMs = Now;
    P.Tx.append(reinterpret_cast<const char*>(R.EsDi), Want);
    R.AX = static_cast<std::uint16_t>(Want);
    return;
  }
  TransmitBlockDue(R, P, Now, Want);
}

void FossilDriver::TransmitBlockDue(FossilRegs& R, Port& P, std::uint64_t Now, std::size_t Want) {
  LookIfDue(P, Now, false);
  if (!P.Open || !P.Carrier) {
    R.AX = static_cast<std::uint16_t>(Want);  // taken and discarded, as function 01h does
    return;
  }
  // What fits goes into the buffer; a full buffer is written out and
  // filled again while the line takes bytes. Nothing here waits: the kit
  // waits for room the way it does for a single byte.
  std::size_t Took = 0;
  if (P.Verbatim && P.Pending() + Want <= TxSize) {
    // The whole block fits as it is (the usual case): one copy.
    if (P.Pending() == 0) P.OldestMs = Now;
    P.Tx.append(reinterpret_cast<const char*>(R.EsDi), Want);
    Took = Want;
  }
  while (Took < Want) {
    if (Full(P)) {
      Flush(P);
      if (!P.Carrier) {
        Took = Want;  // the line dropped: the rest is discarded with it
        break;
      }
      if (Full(P)) break;
    }
    if (P.Pending() == 0) P.OldestMs = Now;
    Took += QueueBlock(P, R.EsDi + Took, Want - Took, TxSize - P.Pending());
  }
  if (P.Carrier && P.Pending() > 0 && (Full(P) || Now - P.OldestMs >= FlushAgeMs)) Flush(P);
  R.AX = static_cast<std::uint16_t>(Took);
}

void FossilDriver::Queue(Port& P, std::uint8_t Byte) {
  if (P.Wrap.Watching()) QueueWrapped(P, &Byte, 1, 1);
  else QueueCharset(P, Byte);
}

std::size_t FossilDriver::QueueBlock(Port& P, const std::uint8_t* Data, std::size_t Size, std::size_t Room) {
  return P.Wrap.Watching() ? QueueWrapped(P, Data, Size, Room) : QueueCharset(P, Data, Size, Room);
}

std::size_t FossilDriver::QueueWrapped(Port& P, const std::uint8_t* Data, std::size_t Size, std::size_t Room) {
  // The column follows exactly the bytes that go on: each span is taken
  // whole by the character-set step (as many bytes as Room has wire bytes
  // left, so a span may add more wire bytes than Room, as a UTF-8
  // character at its end does anyway).
  const std::size_t Start = P.Tx.size();
  std::size_t Took = 0;
  while (Took < Size && P.Tx.size() - Start < Room) {
    bool Due = false;
    const std::size_t Left = Room - (P.Tx.size() - Start);
    const std::size_t Span = P.Wrap.Pass(Data + Took, std::min(Size - Took, Left), Due);
    QueueCharset(P, Data + Took, Span, static_cast<std::size_t>(-1));
    Took += Span;
    if (Due) {
      // A glyph went into column 80: the cursor to where a BBS terminal's is.
      QueueCharset(P, '\r');
      QueueCharset(P, '\n');
    }
  }
  return Took;
}

void FossilDriver::QueueCharset(Port& P, std::uint8_t Byte) {
  if (!P.Codec.IsUtf8()) {
    if (P.LateCharset) P.Codec.Follow(Byte);
    P.Line->Encode(Byte, P.Tx);
    return;
  }
  Wide.clear();
  P.Codec.Encode(Byte, Wide);
  for (char C : Wide) P.Line->Encode(static_cast<std::uint8_t>(C), P.Tx);
}

std::size_t FossilDriver::QueueCharset(Port& P, const std::uint8_t* Data, std::size_t Size, std::size_t Room) {
  if (!P.Codec.IsUtf8()) {
    const std::size_t Took = P.RawWire ? AppendRaw(Data, Size, Room, P.Tx) : P.Line->EncodeBlock(Data, Size, Room, P.Tx);
    // A late answer may yet make the terminal a UTF-8 one: the iCE colour
    // state is followed for it.
    if (P.LateCharset)
      for (std::size_t I = 0; I < Took; ++I) P.Codec.Follow(Data[I]);
    return Took;
  }
  const std::size_t Start = P.Tx.size();
  std::size_t Took = 0;
  if (P.RawWire) {
    // The wire form is the characters themselves: each straight into the buffer.
    while (Took < Size && P.Tx.size() - Start < Room) P.Codec.Encode(Data[Took++], P.Tx);
    return Took;
  }
  while (Took < Size && P.Tx.size() - Start < Room) QueueCharset(P, Data[Took++]);
  return Took;
}

void FossilDriver::Settle(Port& P) {
  const bool Utf8 = P.Codec.IsUtf8();
  WrapColumn::Mode M = WrapColumn::Mode::Off;
  if (Settings.Wrap == CallerWrap::Xterm) {
    M = WrapColumn::Mode::Wrap;
  } else if (Settings.Wrap == CallerWrap::Auto) {
    // Settled by the answer; while a late one may come, the column is
    // followed so that the door can switch at once.
    M = P.Defers ? (*P.Defers ? WrapColumn::Mode::Wrap : WrapColumn::Mode::Off)
                 : P.LateWrap ? WrapColumn::Mode::Follow : WrapColumn::Mode::Off;
  } else if (!Settings.Wrap) {
    // The default follows the character set, which a late answer may change.
    M = Utf8 ? WrapColumn::Mode::Wrap : P.LateCharset ? WrapColumn::Mode::Follow : WrapColumn::Mode::Off;
  }
  if (M == WrapColumn::Mode::Wrap && P.Wrap.GetMode() == WrapColumn::Mode::Follow && P.Wrap.Waiting()) {
    // The terminal's cursor waits in column 80 where a BBS terminal's has
    // gone on to the next line.
    QueueCharset(P, '\r');
    QueueCharset(P, '\n');
    P.Wrap.WrappedNow();
  }
  P.Wrap.SetMode(M);
  P.Wrap.SetUtf8(Utf8);
  // While a late answer may come, the bytes go through the character-set
  // step, which follows them for it.
  P.Verbatim = P.RawWire && !Utf8 && !P.Wrap.Watching() && !P.LateCharset;
}

void FossilDriver::Probe(Port& P, bool AskCharset, bool AskWrap) {
  // Both questions go at once and share the wait; the terminal answers them
  // in the order asked, the charset question's first.
  ReportProbe Ask(NowMs(), (AskCharset ? 1 : 0) + (AskWrap ? 1 : 0));
  const std::string Question = (AskCharset ? CharsetProbe::Question() : std::string()) +
                               (AskWrap ? WrapQuestion() : std::string());
  for (char C : Question) P.Line->Encode(static_cast<std::uint8_t>(C), P.Tx);
  for (;;) {
    Flush(P);
    const std::uint64_t Now = NowMs();
    // A hang-up or a board stopping the door ends the wait; the session
    // clock acts on it at its first tick.
    if (Ask.Done(Now) || P.Lost || !P.Carrier || EndSignalSeen ||
        HangupSignalCount() != static_cast<std::sig_atomic_t>(HangupsAtStart))
      break;
    struct pollfd Fds[2] = {{P.Line->InputFd(), POLLIN, 0}, {P.Line->OutputFd(), POLLOUT, 0}};
    const nfds_t Count = P.Pending() > 0 ? 2 : 1;
    poll(Fds, Count, static_cast<int>(std::min<std::uint64_t>(Ask.LeftMs(Now), 100)));
    RawIn.clear();
    if (P.Line->Read(RawIn, RxSize) == LineIo::Lost || !P.Line->Carrier()) P.Lost = true;
    Ask.Feed(RawIn, NowMs());
  }
  const std::uint64_t Now = NowMs();
  const std::string NoAnswer = Ask.LeftMs(Now) == 0
                                   ? "no answer within " + std::to_string(ReportProbe::WaitMs) + " ms"
                                   : std::string("the wait ended early (line lost or the door stopped)");
  const std::vector<int>& Columns = Ask.Columns();
  std::size_t Next = 0;  // the next answer to read
  if (AskCharset) {
    const bool Answered = Next < Columns.size();
    const bool Utf8 = Answered && CharsetProbe::CharsetOf(Columns[Next]) == CallerCharset::Utf8;
    P.Codec.SetUtf8(Utf8);
    if (Answered) {
      Note(P, "CALLER_CHARSET=auto", "the terminal answered column " + std::to_string(Columns[Next++]) + ": " +
                                         (Utf8 ? "utf-8" : "cp437"));
    } else {
      // The answer may still come (a telnet client in line mode sends it
      // with the caller's first Enter): it is then no key of the caller's.
      P.LateCharset = true;
      Note(P, "CALLER_CHARSET=auto", NoAnswer + ": cp437");
    }
  }
  if (AskWrap) {
    if (Next < Columns.size()) {
      P.Defers = DefersWrap(Columns[Next]);
      Note(P, "CALLER_WRAP=auto", "the terminal answered column " + std::to_string(Columns[Next++]) + ": " +
                                      (*P.Defers ? "xterm" : "bbs"));
    } else {
      P.LateWrap = true;
      Note(P, "CALLER_WRAP=auto", NoAnswer + ": bbs");
    }
  }
  P.Late.Expect((P.LateCharset ? 1 : 0) + (P.LateWrap ? 1 : 0));
  const std::string Erase = AskWrap ? WrapErase(P.Defers) : CharsetProbe::Erase();
  for (char C : Erase) P.Line->Encode(static_cast<std::uint8_t>(C), P.Tx);
  Settle(P);
  // Keys typed while the terminal was asked are the caller's first input.
  Arrived(P, Ask.TakeKeys(), Now);
}

void FossilDriver::Arrived(Port& P, std::string_view Raw, std::uint64_t AtMs) {
  if (!P.Late.Expecting()) {
    P.Codec.Decode(Raw, P.Rx);
    return;
  }
  Clean.clear();
  P.Late.Feed(Raw, AtMs, Clean);
  // Keys before a late answer were typed in the old character set, keys
  // after it in the new.
  const std::string_view Keys = Clean;
  std::size_t Decoded = 0;
  while (const std::optional<int> Column = P.Late.TakeColumn()) {
    P.Codec.Decode(Keys.substr(Decoded, P.Late.KeysBefore() - Decoded), P.Rx);
    Decoded = P.Late.KeysBefore();
    LateReport(P, *Column);
  }
  P.Codec.Decode(Keys.substr(Decoded), P.Rx);
}

void FossilDriver::LateReport(Port& P, int Column) {
  const std::string Col = std::to_string(Column);
  if (P.LateCharset) {
    // A late answer of column 2 is a UTF-8 terminal as surely as a timely
    // one: what the door sends from here on is readable to the caller,
    // instead of code page 437 bytes for the rest of the call. What was
    // sent already stays as it went; the switch is between two bytes, so no
    // character is cut in two.
    P.LateCharset = false;
    const bool Utf8 = CharsetProbe::CharsetOf(Column) == CallerCharset::Utf8;
    if (Utf8) {
      Wide.clear();
      P.Codec.StartUtf8(Wide);
      for (char C : Wide) P.Line->Encode(static_cast<std::uint8_t>(C), P.Tx);
    }
    Note(P, "CALLER_CHARSET=auto", "a late answer, column " + Col + ": " + (Utf8 ? "utf-8 from now on" : "cp437 kept"));
    const bool Followed = P.Wrap.GetMode() == WrapColumn::Mode::Follow;
    Settle(P);
    if (!Settings.Wrap && Followed && P.Wrap.GetMode() == WrapColumn::Mode::Wrap)
      Note(P, "CALLER_WRAP", "xterm from now on (the default for a UTF-8 caller)");
    return;
  }
  if (P.LateWrap) {
    P.LateWrap = false;
    P.Defers = DefersWrap(Column);
    Note(P, "CALLER_WRAP=auto", "a late answer, column " + Col + ": " + (*P.Defers ? "xterm from now on" : "bbs kept"));
    Settle(P);
  }
}

void FossilDriver::Note(const Port& P, const char* Setting, const std::string& What) {
  Notes.push_back(std::string(Setting) + " on COM" + std::to_string(&P - Ports.data() + 1) + ": " + What);
  if (NoteMade) NoteMade();
}

std::string FossilDriver::TakeNote() {
  std::string N;
  TakeNote(N);
  return N;
}

bool FossilDriver::TakeOldestNote(std::string& Line) {
  if (Notes.empty()) return false;
  Line = std::move(Notes.front());
  Notes.erase(Notes.begin());
  return true;
}

void FossilDriver::Receive(FossilRegs& R, Port& P) {
  Look(P, true);
  while (P.RxHead == P.Rx.size()) {
    if (!P.Open || !P.Carrier || EndRequested()) {
      R.AX = static_cast<std::uint16_t>(FossilTimeOut << 8);  // nothing came and nothing will
      return;
    }
    Flush(P);  // the door waits: what it sent goes first
    WaitLine(P, POLLIN, 100);
    Look(P, true);
  }
  R.AX = static_cast<std::uint8_t>(P.Rx[P.RxHead++]);
}

void FossilDriver::Status(FossilRegs& R, Port& P) {
  if (P.Open) {
    // Most calls come within the same millisecond as the last and find
    // nothing due (no look at the line, no flush, room in the buffer): one
    // clock reading and a few comparisons answer them.
    const std::uint64_t Now = NowMs();
    const std::size_t Pending = P.Pending();
    if (!P.LookNow && Now - P.LastLookMs < LookEveryMs && Pending < TxSize &&
        (Pending == 0 || Now - P.OldestMs < FlushAgeMs)) {
      std::uint8_t Ah = FossilRoom;
      if (P.RxHead < P.Rx.size()) Ah |= FossilDataReady;
      if (Pending == 0) Ah |= FossilTxEmpty;
      R.AX = static_cast<std::uint16_t>(Ah << 8 | FossilAlwaysSet | (P.Carrier ? FossilCarrier : 0));
      return;
    }
    StatusDue(P, Now);
  }
  R.SetAH(StatusAh(P));
  // A DOS driver is resident before the door initialises the port and
  // reports the modem's carrier all along. Before the first initialisation
  // the line is not open here yet; the board has just handed over a caller
  // on line, so carrier is reported, and the line is looked at from the
  // initialisation on. Otherwise the door's first words to the caller (an
  // error found while the drop file is read) would end it as carrier lost.
  // A line that would not open, or was closed again, has no caller.
  const bool Carrier = P.Open ? P.Carrier : !P.Tried;
  R.SetAL(static_cast<std::uint8_t>(FossilAlwaysSet | (Carrier ? FossilCarrier : 0)));
}

void FossilDriver::StatusDue(Port& P, std::uint64_t Now) {
  LookIfDue(P, Now, false);
  if (P.Pending() == 0 || (!Full(P) && Now - P.OldestMs < FlushAgeMs)) return;
  Flush(P);
  if (Full(P) && P.Carrier && !TimedOut(P, Now) && !EndRequested()) {
    // The door is waiting for room: block a slice instead of letting it spin.
    WaitLine(P, POLLOUT, RoomSliceMs);
    Flush(P);
    Look(P, false);
  }
}

void FossilDriver::OfferLine(int Number, const SharedLineRecord& Line) {
  if (Number < 0 || Number >= static_cast<int>(Ports.size())) return;
  Port& P = Ports[Number];
  if (P.Open || !P.Value.empty()) return;
  P.Shared = ChooseSharedLine(Line, &OpenAtStart);
}

bool FossilDriver::CallerOnStandardStreams(int Number) const {
  if (Number < 0 || Number >= static_cast<int>(Ports.size())) return false;
  const Port& P = Ports[Number];
  if (!P.Value.empty()) return NamesStandardStreams(P.Value);
  return P.Shared.Kind == SharedLineKind::None || P.Shared.Kind == SharedLineKind::Stdio;
}

void FossilDriver::FlushNow() {
  for (Port& P : Ports) {
    if (!P.Open) continue;
    Flush(P);
    P.LookNow = true;  // after the wait, the next call reads what came
  }
}

unsigned FossilDriver::WaitLimitMs() const {
  unsigned Ms = HostWait::NoLimit;
  for (const Port& P : Ports) {
    if (!P.Open || !P.Carrier) continue;
    // Bytes the line did not take yet go on in slices, as while sending.
    if (P.Pending() > 0) Ms = std::min<unsigned>(Ms, RoomSliceMs);
    if (!P.Line->WaitSeesHangUp()) Ms = std::min(Ms, CarrierLookMs);
    // What may be the start of the terminal's late answer passes on as
    // the caller's keys (a lone ESC) once it has waited its time.
    if (const auto Left = P.Late.HeldLeftMs(NowMs())) Ms = std::min<unsigned>(Ms, static_cast<unsigned>(*Left));
  }
  return Ms;
}

bool FossilDriver::InputPending() const {
  for (const Port& P : Ports)
    if (P.Open && P.RxHead < P.Rx.size()) return true;
  return false;
}

void FossilDriver::Shutdown() {
  if (Closed) return;
  Closed = true;
  for (Port& P : Ports) Deinit(P);
}

std::unique_ptr<FossilDriver> MakeFossilDriver(EnvService& Env, HostWait* Wait, ClockService* Clock) {
  InstallLineSignals();
  FossilSettings Settings = ReadFossilSettings(Env);
  Settings.Clock = Clock;
  return std::make_unique<FossilDriver>(std::move(Settings), Wait);
}

}  // namespace torvex::host
