// The services the kit takes from the machine. DOS, the BIOS, the FOSSIL
// driver and the PC keyboard and screen are gone on Linux; each is an
// interface here, with a Linux implementation in host/ and in-memory fakes
// in tests/fakes. Nothing above host/ reaches the machine any other way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kit/DosError.h"

namespace torvex {

class ScreenBuffer;

// ---------------------------------------------------------------- clock

/// A reading of the wall clock, as DOS functions 2Ah and 2Ch gave it.
struct DateTime {
  int Year = 1992, Month = 1, Day = 1;
  int Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};

class ClockService {
 public:
  virtual ~ClockService() = default;
  /// Local date and time.
  virtual DateTime Now() = 0;
  /// Milliseconds on a clock that never goes backwards; only differences count.
  virtual std::uint64_t MonotonicMs() = 0;
};

// ---------------------------------------------------------------- waiting

/// Every way the door gives up the CPU. Implementations flush what the
/// caller's line holds and paint the local screen before they block, so a
/// waiting door always shows its latest state.
class WaitService {
 public:
  virtual ~WaitService() = default;
  /// Sleeps Ms milliseconds without reading keys (the DOS Delay).
  virtual void Pause(unsigned Ms) = 0;
  /// Blocks until a byte from the caller or a local key may be there, or
  /// MaxMs milliseconds have passed; returns at once when input is pending.
  virtual void IdleWait(unsigned MaxMs) = 0;
};

// ---------------------------------------------------------------- environment

class EnvService {
 public:
  virtual ~EnvService() = default;
  /// The value of a variable, empty when unset (the DOS GetEnv).
  virtual std::string Get(std::string_view Name) = 0;
};

// ---------------------------------------------------------------- files

/// Error numbers are DOS's (DosError.h): 0 success, DosFileNotFound,
/// DosPathNotFound, DosTooManyOpenFiles, DosAccessDenied, DosBadHandle,
/// DosNoMoreFiles, DosFileExists, IoReadError (also a read past the end),
/// IoWriteError, IoFileNotOpen.
///
/// Only regular files open: a directory, a FIFO or a device is refused with
/// DosAccessDenied (a FIFO would block the door in the open, a device would
/// read for ever).
///
/// Nothing is ever written through a link that someone else planted where
/// the door writes: a file made anew replaces a link standing at its name
/// (it is written beside it and renamed over it), and an existing file is
/// opened for writing through a link only when the link belongs to the
/// door's own user or to root (a sysop's PROG_ERR.LOG pointed at /var/log);
/// through anyone else's it is refused with DosAccessDenied. Reading
/// follows links.
enum class OpenMode {
  Read,       ///< existing file, reading only
  ReadWrite,  ///< existing file, reading and writing (record files)
  /// A new file in Name's place, writing (and reading): written under a
  /// name of its own beside Name and renamed over it by Close, so Name
  /// holds the old file or the whole new one, never a part, and a link at
  /// Name is replaced, not followed. It takes the owner and mode of the
  /// regular file it replaces (TakeAccessOf names another). A handle
  /// dropped without Close leaves Name as it was. A file there that this
  /// process may not write is refused with DosAccessDenied, as DOS refused a
  /// read-only one.
  Create,
  Append,     ///< existing file, writing at its end
  CreateNew,  ///< a file that does not exist yet, writing at its end; DosFileExists when it exists (a link included)
};

class FileHandle {
 public:
  virtual ~FileHandle() = default;
  /// Reads up to Size bytes; Got is what arrived (0 at the end). Returns 0 or an error.
  virtual int Read(void* Buffer, std::size_t Size, std::size_t& Got) = 0;
  /// Writes all Size bytes or fails with IoWriteError (disk full, other failures).
  virtual int Write(const void* Buffer, std::size_t Size) = 0;
  /// Appends Size bytes as one piece, for a file that several doors append
  /// to at once (a log): never interleaved with another door's piece, never
  /// left in part. When not all of it fits (disk full, file-size limit) the
  /// file is cut back to where the piece began and the error is returned.
  virtual int AppendWhole(const void* Buffer, std::size_t Size) { return Write(Buffer, Size); }
  virtual int Seek(std::int64_t Offset) = 0;
  virtual int Size(std::int64_t& Out) = 0;
  /// Pushes the data to the disk (fsync): used before a rename into place.
  virtual int Sync() = 0;
  /// Gives this file the owner, group and permissions of the regular file
  /// Like, as far as this process may (a board may run its doors as
  /// another user); nothing when Like is missing or no regular file. On a
  /// Create handle it stands for the access of the file being replaced.
  virtual void TakeAccessOf(std::string_view Like) {}
  /// Closes the file; a Create handle's file takes its name here.
  virtual int Close() = 0;
};

/// One entry of a directory search.
struct FoundEntry {
  std::string Name;        ///< the name as it stands on disk
  std::int64_t Size = 0;
  std::uint8_t Attr = 0;   ///< DOS attribute bits: 01h read-only, 02h hidden, 10h directory, 20h archive
};

enum : std::uint8_t {
  AttrReadOnly = 0x01, AttrHidden = 0x02, AttrSystem = 0x04,
  AttrVolume = 0x08, AttrDirectory = 0x10, AttrArchive = 0x20,
  /// Every bit: a search that finds any entry (DOS's "any file").
  AttrAnyFile = 0x3F,
};

/// Files the DOS way on a Linux file system. Names use "/"; a name that does
/// not exist as spelled is looked up case-insensitively in its directory
/// (each directory on the way too), because boards write DOOR.SYS and
/// EXITINFO.BBS in capitals and DOS programs ask for door.sys.
class FileService {
 public:
  virtual ~FileService() = default;
  virtual int Open(std::string_view Name, OpenMode Mode, std::unique_ptr<FileHandle>& Out) = 0;
  virtual int Rename(std::string_view From, std::string_view To) = 0;
  virtual int Remove(std::string_view Name) = 0;
  /// First entry matching Name (DOS wildcards * and ? in the last component)
  /// whose attributes fit Mask the DOS way: plain files always match; hidden,
  /// system and directory entries only when Mask has their bit.
  /// DosNoMoreFiles when none.
  virtual int FindFirst(std::string_view Name, std::uint8_t Mask, FoundEntry& Out) = 0;
  virtual int GetCurrentDir(std::string& Out) = 0;
  virtual int ChangeDir(std::string_view Path) = 0;
  /// The name as it stands on disk when a case-insensitive match exists,
  /// otherwise Name unchanged. Lets a file written back keep the board's spelling.
  virtual std::string Resolve(std::string_view Name) = 0;
};

// ---------------------------------------------------------------- FOSSIL

/// The register block of an INT 14h call.
struct FossilRegs {
  std::uint16_t AX = 0, BX = 0, CX = 0, DX = 0, BP = 0, SI = 0, DI = 0, DS = 0, ES = 0, Flags = 0;
  /// ES:DI, the far pointer of the block functions: function 19h takes CX
  /// bytes from here (ES and DI themselves stay 0 on Linux).
  const std::uint8_t* EsDi = nullptr;
  std::uint8_t AH() const { return static_cast<std::uint8_t>(AX >> 8); }
  std::uint8_t AL() const { return static_cast<std::uint8_t>(AX & 0xFF); }
  void SetAH(std::uint8_t V) { AX = static_cast<std::uint16_t>((AX & 0x00FF) | (V << 8)); }
  void SetAL(std::uint8_t V) { AX = static_cast<std::uint16_t>((AX & 0xFF00) | V); }
};

/// The FOSSIL functions the kit calls and the driver answers (AH of the
/// call); DX is the port, 0 for COM1.
inline constexpr std::uint8_t FossilTransmit = 0x01;       ///< AL sent, waiting for room; AH the line status
inline constexpr std::uint8_t FossilReceive = 0x02;        ///< a received byte into AL, waiting for one
inline constexpr std::uint8_t FossilStatus = 0x03;         ///< AH the line status, AL the modem status
inline constexpr std::uint8_t FossilInit = 0x04;           ///< opens port DX; AX FossilSignature when it did
inline constexpr std::uint8_t FossilDeinit = 0x05;
inline constexpr std::uint8_t FossilSetDtr = 0x06;         ///< AL 1 raises DTR, 0 drops it
inline constexpr std::uint8_t FossilFlowControl = 0x0F;    ///< AL the flow-control bits
inline constexpr std::uint8_t FossilTransmitBlock = 0x19;  ///< CX bytes at ES:DI, as many as fit; AX the count taken
inline constexpr std::uint8_t FossilInitEx = 0x1C;         ///< the later form of FossilInit, tried first
inline constexpr std::uint8_t FossilDeinitEx = 0x1D;       ///< closes a port FossilInitEx opened

/// DX of an initialisation that names no port: is a driver there at all.
inline constexpr std::uint16_t FossilNoPort = 0x00FF;
/// AX of an initialisation the driver answered.
inline constexpr std::uint16_t FossilSignature = 0x1954;

/// Line status bits, AH of FossilStatus and FossilTransmit.
inline constexpr std::uint8_t FossilDataReady = 0x01;
inline constexpr std::uint8_t FossilRoom = 0x20;     ///< the transmit buffer is not full
inline constexpr std::uint8_t FossilTxEmpty = 0x40;  ///< nothing waits to be sent
inline constexpr std::uint8_t FossilTimeOut = 0x80;  ///< the byte was not sent
/// Modem status bits, AL of FossilStatus.
inline constexpr std::uint8_t FossilAlwaysSet = 0x08;  ///< a FOSSIL driver always sets it
inline constexpr std::uint8_t FossilCarrier = 0x80;    ///< carrier detect
/// FossilFlowControl's AL bits.
inline constexpr std::uint8_t FossilXonXoffOut = 0x01;  ///< XON/XOFF from the caller stops what is sent
inline constexpr std::uint8_t FossilCtsRts = 0x02;      ///< CTS/RTS hardware flow control
inline constexpr std::uint8_t FossilXonXoffIn = 0x08;   ///< XON/XOFF sent to the caller

/// The FOSSIL driver: one entry point, like INT 14h.
class FossilService {
 public:
  virtual ~FossilService() = default;
  virtual void Call(FossilRegs& Regs) = 0;
};

// ---------------------------------------------------------------- console

/// The PC keyboard: one byte per key; a key without a character code is a 0
/// byte, and its scan code comes with the next read.
class KeyboardService {
 public:
  virtual ~KeyboardService() = default;
  virtual bool KeyPressed() = 0;
  /// Waits for a key when none is there.
  virtual std::uint8_t ReadKey() = 0;
};

/// The sysop's screen: the local console stream (standard output through
/// the ANSI driver), the cursor and clearing services of the BIOS, and the
/// text-mode buffer itself for direct writes.
class LocalScreenService {
 public:
  virtual ~LocalScreenService() = default;
  /// Writes to the local console stream; ANSI codes are interpreted.
  virtual void Write(std::string_view Bytes) = 0;
  /// Cursor column 1..80 and row 1..25.
  virtual int WhereX() = 0;
  virtual int WhereY() = 0;
  virtual void GotoXY(int Column, int Row) = 0;
  /// Clear to end of line / whole screen in the clearing colour.
  virtual void ClrEol() = 0;
  virtual void ClrScr() = 0;
  /// Rows Top to Bottom blanked in the clearing colour, as ClrEol from
  /// column 1 of each does; the cursor is left at column 1 of row Bottom.
  virtual void ClearRows(int Top, int Bottom) {
    for (int Row = Top; Row <= Bottom; ++Row) {
      GotoXY(1, Row);
      ClrEol();
    }
  }
  /// The clearing colour: a PC attribute byte (07h is light grey on black).
  virtual void SetClearAttr(std::uint8_t Attr) = 0;
  /// The 80 x 25 cells that direct screen writes go to.
  virtual ScreenBuffer& Buffer() = 0;
  /// Rings the sysop's bell.
  virtual void Bell() = 0;
  /// The console stream's text area is rows 1 to Rows: 23 while the status
  /// lines hold rows 24 and 25, else 25. Its scrolling and cursor stay there.
  virtual void SetTextRows(int Rows) = 0;
  /// iCE colours on or off: the blink bit of every cell shows as a bright
  /// background (ScreenBuffer::IceColors) instead of blinking, as on the
  /// caller's terminal while the door has it so. A screen that shows no
  /// colours has nothing to do.
  virtual void SetIceColors(bool /*On*/) {}
};

// ---------------------------------------------------------------- all of them

/// The services in force. The program's entry points these at the Linux
/// implementations; tests point them at fakes.
struct Services {
  ClockService* Clock = nullptr;
  WaitService* Wait = nullptr;
  EnvService* Env = nullptr;
  FileService* Files = nullptr;
  FossilService* Fossil = nullptr;
  KeyboardService* Keyboard = nullptr;
  LocalScreenService* Screen = nullptr;
};

extern Services Os;

}  // namespace torvex
