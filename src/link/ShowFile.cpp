#include "link/ShowFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "kit/DebugLog.h"
#include "kit/DosFile.h"
#include "kit/EndSignal.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "kit/Services.h"
#include "kit/TextHelpers.h"
#include "link/FossilPort.h"
#include "link/KeyInput.h"
#include "link/Playback.h"
#include "link/ScreenFileReader.h"
#include "link/TextOutput.h"

namespace torvex {

namespace {

constexpr char Esc = 27;

// DOS marked a screen file read-only while it was shown and archive-only
// afterwards. Linux has no such bits, and a picture's permissions are the
// board's business: both steps leave the file as it is.
void SetShowAttributes(std::string_view /*Name*/, std::uint8_t /*Attr*/) {}

// Waits for room in the transmit buffer. A port that never has room again
// (clear-to-send held low after the caller dropped) would hold the door
// here for ever, so the wait watches carrier and sleeps between polls.
void WaitTransmitRoom() {
  while (!TransmitRoom()) {
    if (!DoorSession.LocalMode && !CarrierPresent()) EndProgram(1);
    CheckEndSignal();
    Os.Wait->Pause(1);
  }
}

// "[2J" in either case, tested in place: art files hold an ESC every few
// bytes, and an upper-cased copy for each was a heap allocation per code.
bool IsClearCode(std::string_view After) {
  return After.size() == 3 && After[0] == '[' && After[1] == '2' && (After[2] == 'J' || After[2] == 'j');
}

// The caller is told only that the file is not there; the sysop, who may
// have started the door from the wrong directory, is told where it was
// looked for (standard error and the debug log).
void ReportUnopened(std::string_view Name, int Err) {
  std::string Dir;
  if (Os.Files->GetCurrentDir(Dir) != 0) Dir.assign(1, '.');  // not = ".": GCC 12 warns falsely (-Wrestrict)
  std::string File(Name);
  const std::size_t Sep = File.find_last_of(DirSep);
  if (Sep != std::string::npos) {
    Dir = File[0] == DirSep ? File.substr(0, Sep) : Dir + DirSep + File.substr(0, Sep);
    if (Dir.empty()) Dir = std::string(1, DirSep);
    File.erase(0, Sep + 1);
  }
  const std::string Why = ErrorWords(static_cast<std::int16_t>(Err));
  const std::string Line = "Cannot open screen file \"" + File + "\" in " + Dir + ": " + Why + " (error " +
                           std::to_string(Err) + ")";
  WriteDebugLog(Line);
  if (SysopNotice) SysopNotice(Line);
}

// Where the first 'J' or 'j' at or after From stands in Data's Size bytes,
// or Size. Sixteen bytes are looked at together: an art line has an ESC
// every few bytes but a J seldom, so this is most of finding clear codes.
std::size_t NextJ(const char* Data, std::size_t From, std::size_t Size) {
  using Block = unsigned char __attribute__((vector_size(16)));
  // The place of the first J among the sixteen bytes at At, or 16.
  const auto FirstJ = [Data](std::size_t At) -> std::size_t {
    Block B;
    std::memcpy(&B, Data + At, sizeof B);
    const auto Hit = (B | 0x20) == 'j';  // each byte all ones or zero
    std::uint64_t Half[2];
    std::memcpy(Half, &Hit, sizeof Half);
    const auto InHalf = [](std::uint64_t H) {
      return static_cast<std::size_t>(std::endian::native == std::endian::little ? std::countr_zero(H)
                                                                                 : std::countl_zero(H)) / 8;
    };
    return Half[0] ? InHalf(Half[0]) : Half[1] ? 8 + InHalf(Half[1]) : 16;
  };
  if (From + sizeof(Block) > Size) {
    for (std::size_t I = From; I < Size; ++I)
      if ((static_cast<unsigned char>(Data[I]) | 0x20) == 'j') return I;
    return Size;
  }
  std::size_t At = From;
  for (; At + sizeof(Block) <= Size; At += sizeof(Block))
    if (const std::size_t J = FirstJ(At); J < sizeof(Block)) return At + J;
  if (At == Size) return Size;
  // The last bytes, in a block that overlaps the one before: its first
  // bytes were looked at already and hold no J.
  const std::size_t Last = Size - sizeof(Block);
  const std::size_t J = FirstJ(Last);
  return J < sizeof(Block) ? Last + J : Size;
}

// Where the first clear code ESC "[2J" (either case) at or after From
// starts, or npos: found by its last byte.
std::size_t NextClearCode(std::string_view Line, std::size_t From) {
  for (std::size_t K = NextJ(Line.data(), From + 3, Line.size()); K < Line.size();
       K = NextJ(Line.data(), K + 1, Line.size()))
    if (Line[K - 3] == Esc && IsClearCode(Line.substr(K - 2, 3))) return K - 3;
  return std::string_view::npos;
}

// The session clock while a file goes out at full speed. A line of art
// takes well under a microsecond to send, so a tick around every line
// would read the clock millions of times a second to find, nearly every
// time, that nothing is due: the clock is read once a block instead, and
// ticks when the last tick is TickEveryMs old (so a five-second slot, and
// with it the minute, is seen at most that late), and at once for an end
// signal or a note of the driver's. Carrier is tested after every block,
// with the room for it (one status call).
class FileClock {
 public:
  /// The longest a file goes out without a tick.
  static constexpr std::uint64_t TickEveryMs = 5;

  void Tick() {
    ClockTick();
    DueMs = Os.Clock->MonotonicMs() + TickEveryMs;
    Ticked = true;
  }
  bool Due() const { return EndSignalSeen || FossilNoteWaiting || Os.Clock->MonotonicMs() >= DueMs; }
  void TickIfDue() {
    if (Due()) Tick();
  }
  /// A tick came since the last look (it may have written to the caller,
  /// an on-line message, and so changed the current colour).
  bool TakeTicked() {
    const bool T = Ticked;
    Ticked = false;
    return T;
  }

 private:
  std::uint64_t DueMs = 0;
  bool Ticked = false;
};

// The end of the last whole line (CR LF) among Bytes' first Max bytes, or
// 0 when none ends there.
std::size_t LastLineEnd(std::string_view Bytes, std::size_t Max) {
  for (std::size_t N = std::min(Max, Bytes.size()); N >= 2; --N) {
    const void* Lf = memrchr(Bytes.data(), '\n', N);
    if (!Lf) return 0;
    N = static_cast<std::size_t>(static_cast<const char*>(Lf) - Bytes.data()) + 1;
    if (N >= 2 && Bytes[N - 2] == '\r') return N;
  }
  return 0;
}

// The end of the first whole line (CR LF) from From on, or Bytes' size.
std::size_t NextLineEnd(std::string_view Bytes, std::size_t From) {
  // A line that ends right at From ends there.
  for (std::size_t At = From > 0 ? From - 1 : 0; At < Bytes.size();) {
    const void* Lf = std::memchr(Bytes.data() + At, '\n', Bytes.size() - At);
    if (!Lf) break;
    const std::size_t I = static_cast<std::size_t>(static_cast<const char*>(Lf) - Bytes.data());
    if (I > 0 && Bytes[I - 1] == '\r') return I + 1;
    At = I + 1;
  }
  return Bytes.size();
}

// The local screen's part of bytes sent to the caller: shown while snooping.
void LocalPart(std::string_view Part) {
  if (SnoopOn) LocalEcho(Part);
}

// Bytes of a line to the caller and the local screen, as EmitChar sends
// them one by one with a wait for room after each: the caller's bytes go
// in blocks, and the wait comes whenever the driver's buffer is full.
void LineBytes(std::string_view Part) {
  if (Part.empty()) return;
  if (!DoorSession.LocalMode) {
    for (std::string_view Rest = Part; !Rest.empty();) {
      std::size_t Took = TransmitBlock(Rest);
      if (Took == 0) {
        // Nothing fits: the single-byte path, which may end the door with 7.
        SendChar(static_cast<std::uint8_t>(Rest.front()));
        Took = 1;
      }
      Rest.remove_prefix(Took);
      if (!OutputBuffered) WaitTransmitRoom();
    }
  }
  if (DoorSession.LocalMode) LocalConsole(Part);
  else LocalPart(Part);
}

// The caller's part of a block of whole lines at full speed: up to the
// driver's block in one call, the wait for room after each as in
// LineBytes. When the driver takes less (the line is slower than the door)
// and the clock has work, the block stops at the next line end for the
// tick. Returns how many bytes went.
std::size_t CallerBlock(std::string_view Block, const FileClock& Clock) {
  std::size_t Sent = 0, Stop = Block.size();
  while (Sent < Stop) {
    std::size_t Took = TransmitBlock(Block.substr(Sent, Stop - Sent));
    if (Took == 0) {
      // Nothing fits: the single-byte path, which may end the door with 7.
      SendChar(static_cast<std::uint8_t>(Block[Sent]));
      Took = 1;
    }
    Sent += Took;
    if (!OutputBuffered) WaitTransmitRoom();
    if (Sent < Stop && Stop == Block.size() && Clock.Due()) Stop = NextLineEnd(Block, Sent);
  }
  return Sent;
}

// Bytes of many lines at full speed: in blocks of whole lines (a line
// longer than a block in pieces), each to the caller and then to the local
// screen, the clock ticking between blocks when it has work.
void FileBytes(std::string_view Bytes, FileClock& Clock) {
  constexpr std::size_t MostAtOnce = MaxBlock;
  while (!Bytes.empty()) {
    std::size_t N = Bytes.size();
    if (N > MostAtOnce) {
      N = LastLineEnd(Bytes, MostAtOnce);
      if (N == 0) N = MostAtOnce;
    }
    std::string_view Block = Bytes.substr(0, N);
    if (!DoorSession.LocalMode) {
      Block = Block.substr(0, CallerBlock(Block, Clock));
      // The carrier test of the ticks of every line: the driver's answer
      // about the line is the one status call a block (its room was waited
      // for above).
      if (!PortState().Carrier) Clock.Tick();
      LocalPart(Block);
    } else {
      LocalConsole(Block);
    }
    Bytes.remove_prefix(Block.size());
    Clock.TickIfDue();
    // After a tick between two lines, the next line is in the file's
    // colour again, as every line is.
    if (Clock.TakeTicked() && Block.size() >= 2 && Block.substr(Block.size() - 2) == "\r\n") UseColor(0, 15, 0);
  }
}

// How the stretches of a line go out: at full speed, or at the pace of a
// playback (which Escape may end, the rest then not sent).
struct FullSpeed {
  void operator()(std::string_view Part) const { LineBytes(Part); }
  static constexpr bool Ended() { return false; }
};
// Full speed for many lines at once, the clock as FileClock keeps it.
struct InBlocks {
  FileClock& Clock;
  void operator()(std::string_view Part) const { FileBytes(Part, Clock); }
  static constexpr bool Ended() { return false; }
};
struct AtPace {
  Playback& Play;
  void operator()(std::string_view Part) const {
    while (Play.Paced() && !Part.empty()) {
      const std::size_t Now = Play.Allow(Part.size());
      LineBytes(Part.substr(0, Now));
      Part.remove_prefix(Now);
    }
    if (!Play.Ended()) LineBytes(Part);
  }
  bool Ended() const { return Play.Ended(); }
};

// A stretch of a line to the caller and the sysop. A clear code in the
// file would take the local status rows with it: it goes out as four 0
// bytes and the kit's own clear runs instead. The code must stand whole in
// Bytes (ScreenFileReader never splits one).
template <typename Out>
void SendFileBytes(std::string_view Bytes, const Out& Send) {
  std::size_t From = 0;
  for (std::size_t I = NextClearCode(Bytes, 0); I != std::string_view::npos; I = NextClearCode(Bytes, I + 4)) {
    Send(Bytes.substr(From, I - From));
    if (Send.Ended()) return;
    ClearScreen();
    Send(std::string_view("\0\0\0\0", 4));
    From = I + 4;
  }
  Send(Bytes.substr(From));
}

// Bytes and, with CrLf, the line end. A short line and its CR LF go as one
// stretch (a copy on the stack): the same bytes, in one block instead of two.
template <typename Out>
void SendFileLine(std::string_view Bytes, bool CrLf, const Out& Send) {
  constexpr std::size_t Copy = 512;
  if (CrLf && Bytes.size() <= Copy - 2) {
    char Line[Copy];
    if (!Bytes.empty()) std::memcpy(Line, Bytes.data(), Bytes.size());
    Line[Bytes.size()] = '\r';
    Line[Bytes.size() + 1] = '\n';
    SendFileBytes(std::string_view(Line, Bytes.size() + 2), Send);
    return;
  }
  SendFileBytes(Bytes, Send);
  if (CrLf && !Send.Ended()) SendFileBytes("\r\n", Send);
}

}  // namespace

void FileLineOut(int CrLf, std::uint8_t Back, std::uint8_t Fore, std::uint8_t Blink, std::string_view Text) {
  ClockTick();
  UseColor(Back, Fore, Blink);
  SendFileLine(Text, CrLf == 1, FullSpeed{});
  ClockTick();
}

void ShowFile(std::string_view Name) {
  SetShowAttributes(Name, AttrReadOnly);
  std::unique_ptr<FileHandle> File;
  if (int Err = Os.Files->Open(Name, OpenMode::Read, File)) {
    ReportUnopened(Name, Err);
    DoorWriteLine(0, 14, 0, "Error :" + std::to_string(Err) + " File Not Found...");
    SetShowAttributes(Name, AttrArchive);
    return;
  }
  // A SAUCE record at the end (and its comment block) is the art's
  // metadata, not art: it is not shown, whether or not a Ctrl-Z stands
  // before it. A file whose size is unknown is shown to its end.
  std::int64_t Limit = -1, Size = 0;
  SauceRecord Sauce;
  if (File->Size(Size) == 0) {
    std::int64_t Length = Size;
    CheckIo(PictureLength(*File, Size, Length, &Sauce));
    CheckIo(File->Seek(0));
    if (Length < Size) Limit = Length;
  }
  ClearScreen();
  // Art drawn for iCE colours has the terminal show the blink bit as a
  // bright background while it is on the screen: from right before its
  // first byte until the door next shows a file without them (after that
  // file's clear) or ends. Only then: a terminal switched back while the
  // picture is still there would make its bright backgrounds blink.
  SetIceColors(Sauce.IceColors());
  Playback Play(PaceBps);
  if (!Play.Paced()) {
    // Full speed: the file in blocks, many lines to the caller and the
    // local screen at once, the clock ticking as FileClock says.
    ScreenFileReader Reader(*File, Limit, ScreenFileReader::BlockSize);
    FileClock Clock;
    Clock.Tick();
    for (;;) {
      ScreenFileReader::Run R;
      CheckIo(Reader.NextRun(R));
      if (R.EndOfFile) break;
      if (R.LineStart) UseColor(0, 15, 0);
      Clock.TakeTicked();
      SendFileBytes(R.Bytes, InBlocks{Clock});
      if (!R.Tail.empty()) FileBytes(R.Tail, Clock);
    }
    Clock.Tick();
    CheckIo(File->Close());
    SetShowAttributes(Name, AttrArchive);
    return;
  }
  // At a modem's pace: every byte of every line, however long, through one
  // bounded buffer. The clock ticks before each piece (for a line longer
  // than the buffer, at every refill too) and after each line.
  ScreenFileReader Reader(*File, Limit);
  for (;;) {
    ScreenFileReader::Piece P;
    CheckIo(Reader.Next(P));
    if (P.EndOfFile) break;
    ClockTick();
    if (P.LineStart) UseColor(0, 15, 0);
    if (Play.Paced()) SendFileLine(P.Bytes, P.LineEnd, AtPace{Play});
    else SendFileLine(P.Bytes, P.LineEnd, FullSpeed{});
    if (P.LineEnd) ClockTick();
    if (Play.Ended()) {
      // Escape: the rest is not sent, and the caller's terminal leaves the
      // picture's colours for the door's own (a code cut short by the stop
      // gives way to it, as every ESC starts a code afresh).
      SetColor(CurBack, CurFore, CurBlink);
      break;
    }
  }
  CheckIo(File->Close());
  SetShowAttributes(Name, AttrArchive);
}

}  // namespace torvex
