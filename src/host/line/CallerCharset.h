// What the caller's terminal speaks, and the translation between it and the
// door's code page 437 bytes. It sits in the FOSSIL driver's encoding step,
// below every channel's own protocol work, so the kit above keeps sending
// and reading the bytes a DOS caller's terminal would see.
//
//   cp437  the bytes as they are (a BBS terminal program, the default)
//   utf-8  80h-FFh leave as their glyphs in UTF-8, and so do the control
//          bytes a PC shows as glyphs (01h ☺, 03h ♥, 16h ▬, 7Fh ⌂: art
//          draws with them); a form feed leaves as ESC[2J ESC[H (an xterm
//          does not clear on FF); UTF-8 typed by the caller arrives as its
//          code page 437 byte
//   auto   the terminal is asked at the start (CharsetProbe)
//
// The controls the door's screens act on (NUL, BEL, BS, TAB, LF, CR, ESC:
// what the local ANSI driver does not show as glyphs) are never
// translated: they are the protocol of the door's screens, not glyphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/term/Cp437.h"
#include "screen/AnsiParser.h"

namespace torvex::host {

enum class CallerCharset { Cp437, Utf8, Auto };

/// The controls of the door's screens: NUL, BEL, BS, TAB, LF, CR and ESC,
/// and the form feed of the kit's clear. The door's own ANSI driver shows
/// every other byte as its glyph.
inline constexpr bool IsScreenControl(std::uint8_t B) { return IsAnsiSpecial(B) || B == '\f'; }

/// CALLER_CHARSET's value: "cp437", "utf-8" (or "utf8"), "auto", in any
/// case; empty is cp437. Nothing for any other value.
std::optional<CallerCharset> ParseCallerCharset(std::string_view Value);
const char* CallerCharsetName(CallerCharset C);

/// iCE colours for a terminal that has no iCE mode (a UTF-8 terminal):
/// while the door has switched the caller's terminal to iCE colours
/// (ESC[?33h, until ESC[?33l), the blink of each colour code becomes a
/// bright background, SGR 100-107, as a BBS terminal in iCE mode shows it.
/// A colour code that changes neither the blink nor the background under
/// blink passes unchanged; one that does is rewritten to the same colours
/// with the background as bright (or plain) as the blink asks. It sits in
/// the encoding step before the glyphs' translation: bytes in, bytes out,
/// a code held while iCE is on until its final byte, at most MaxHeld.
class IceColorRewrite {
 public:
  /// Takes Byte of the door's stream: false when it is not part of a code
  /// (to be sent as it is); true when taken, the bytes to send for it (none
  /// while a code is held) appended to Out. A byte that breaks a held code
  /// lets it go unchanged first, and is then not taken.
  bool Feed(std::uint8_t Byte, std::string& Out);
  /// A code has begun: the next bytes must go to Feed.
  bool Busy() const { return Parser.InSequence(); }
  /// The caller's terminal is in iCE mode.
  bool On() const { return Ice; }
  /// The door's bytes so far went to the terminal as they are (code page
  /// 437) and were followed here with their output thrown away; from now
  /// on they are rewritten. Appends what makes the terminal show the
  /// colours as iCE mode has them. A code under way is sent whole at its
  /// end (its ESC breaks off the part that already went).
  void TakeUp(std::string& Out);
  static constexpr std::size_t MaxHeld = 64;

 private:
  void Final(std::uint8_t Byte, std::string& Out);
  void Let(std::string& Out);

  // The codes are read as the door's own ANSI driver reads them.
  AnsiParser Parser;
  bool Ice = false;
  std::string Held;      ///< the code so far, from its ESC, while iCE is on
  bool TooLong = false;  ///< more than MaxHeld bytes: let go as it came
  bool Dangling = false; ///< the code before the one held was let go unfinished
  // The colour state as the door's codes set it (the PC's meaning: 5 and 6
  // blink, 25 not; 40-47 and 49 the background) and the background the
  // terminal shows (0-7, bright 8-15), both as ANSI colour numbers.
  bool Blink = false;
  int Back = 0;
  int Shown = 0;
};

/// One line's translation, both ways, and the folding of the Enter key.
class CallerCodec {
 public:
  void SetUtf8(bool On) { Utf8 = On; }
  bool IsUtf8() const { return Utf8; }
  /// A code page 437 terminal found to speak UTF-8 after all (a late
  /// answer): UTF-8 from now on, and first, appended to Out, what the
  /// terminal needs to show the iCE colours the door switched on meanwhile.
  void StartUtf8(std::string& Out) {
    if (!Utf8) Ice.TakeUp(Out);
    Utf8 = true;
  }
  /// The door's byte as a code page 437 terminal is sent it (as it is),
  /// followed by the iCE colour rewrite all the same, for StartUtf8.
  void Follow(std::uint8_t Byte) {
    if (Byte != 27 && !Ice.Busy()) return;
    Unsent.clear();
    Ice.Feed(Byte, Unsent);
  }

  /// The door's byte as the caller's terminal is sent it (before the
  /// channel's own wire form), appended to Out.
  void Encode(std::uint8_t Byte, std::string& Out);
  /// The caller's terminal is in iCE mode and its colour codes are being
  /// rewritten (UTF-8 only).
  bool RewritingIce() const { return Utf8 && Ice.On(); }

  /// The caller's bytes as the door reads them, appended to To. A terminal
  /// sends CR LF or CR NUL for one Enter (telnet clients, terminals set to
  /// send CR LF); the door takes CR alone as Enter, so the LF or NUL after
  /// a CR is dropped, also when the pair is cut across two reads. A lone LF
  /// stays a key. In UTF-8, each character becomes its code page 437 byte.
  void Decode(std::string_view Raw, std::string& To);

 private:
  bool Utf8 = false;
  bool AfterCr = false;
  Utf8ToCp437 Decoder;
  IceColorRewrite Ice;  // only for UTF-8: a BBS terminal has iCE colours of its own
  std::string Unsent;   // what Follow's rewrite would have sent
};

/// How a run of the caller's bytes that starts with ESC stands against a
/// cursor-position report, ESC [ row ; column R (one to four digits each):
/// no report, the start of one cut off by the end of the bytes, or one
/// whole (Length bytes, Column its column).
enum class ReportMatch { No, Partial, Whole };
ReportMatch MatchReport(std::string_view Bytes, std::size_t& Length, int& Column);

/// Waits for the terminal's answers to cursor-position requests (ESC[6n)
/// sent together: Count reports, in the order asked, until WaitMs after
/// StartMs. No answer within the wait is an answer too (a BBS terminal
/// program without the request, or a terminal that keeps its answer to
/// itself). Pure: the bytes and the time they came go in, so the time-out
/// is tested without a clock.
class ReportProbe {
 public:
  static constexpr std::uint64_t WaitMs = 1500;

  ReportProbe(std::uint64_t StartMs, std::size_t Reports) : Deadline(StartMs + WaitMs), Count(Reports) {}

  /// The caller's bytes (after the channel's protocol) that came at NowMs.
  void Feed(std::string_view Bytes, std::uint64_t NowMs);
  /// Every report came, or the wait ran out.
  bool Done(std::uint64_t NowMs) const { return Answers.size() == Count || NowMs >= Deadline; }
  /// Milliseconds until the time-out at NowMs (0 once it has passed).
  std::uint64_t LeftMs(std::uint64_t NowMs) const { return NowMs >= Deadline ? 0 : Deadline - NowMs; }
  /// The columns reported so far, in order.
  const std::vector<int>& Columns() const { return Answers; }
  /// The bytes the caller sent that were not the reports (keys typed while
  /// the door asked): they are the caller's first input.
  std::string TakeKeys();

 private:
  /// Looks for ESC [ row ; column R in Held from its start.
  void Scan();

  std::uint64_t Deadline;
  std::size_t Count;
  std::string Held;  // bytes that may still be the start of a report
  std::string Keys;
  std::vector<int> Answers;
};

/// Asks the terminal whether it speaks UTF-8: CR, a character that is two
/// bytes in UTF-8, and a cursor-position request (ESC[6n). A UTF-8
/// terminal shows one glyph and reports column 2; a terminal of single-byte
/// characters shows two and reports column 3. No answer within WaitMs
/// means code page 437.
class CharsetProbe : public ReportProbe {
 public:
  explicit CharsetProbe(std::uint64_t StartMs) : ReportProbe(StartMs, 1) {}

  /// What is sent to ask.
  static std::string Question();
  /// What is sent after the answer (or the time-out) to take the question
  /// off the screen: back to column 1 over what it printed (two glyphs, or
  /// "<-[6n" on a terminal without ANSI), and back again.
  static std::string Erase();

  /// The answer, once there is one: at the report, or at the time-out.
  std::optional<CallerCharset> Decision(std::uint64_t NowMs) const;
  /// The column the terminal reported, once it has.
  std::optional<int> Column() const {
    return Columns().empty() ? std::nullopt : std::optional<int>(Columns().front());
  }
  /// What a reported column says.
  static CallerCharset CharsetOf(int Column) { return Column == 2 ? CallerCharset::Utf8 : CallerCharset::Cp437; }
};

/// The terminal's answer when it comes after the probe's wait: a telnet
/// client still in line mode sends what its terminal answered only with
/// the caller's first Enter, in front of the line, and a slow link may
/// bring it seconds late. Read as keys, it would be the answer to the
/// door's first question (and its "R" no answer at all). Once the wait has
/// run out, the caller's bytes pass through here: the first report is
/// taken out whole, however the reads cut it, and the rest passes on
/// unchanged and in order. As many reports are looked for as questions
/// went unanswered, however late; after them nothing more is taken out (a
/// report of the caller's own, or Shift-F3 on an xterm, which looks the
/// same, is the caller's as on any other line).
///
/// Bytes that start like a report are held until the report is whole or
/// a byte rules it out; a terminal writes its report in one piece, so
/// bytes held HoldMs are a key of the caller's (a lone ESC) and pass on.
class LateAnswer {
 public:
  static constexpr std::uint64_t HoldMs = 500;

  /// From now on Reports reports are looked for (the probe's wait ran out).
  void Expect(std::size_t Reports = 1) { Looking = Reports; }
  bool Expecting() const { return Looking > 0; }

  /// The caller's bytes that came at NowMs (none: only a look at the
  /// time): all but the report are appended to To, in order, after any
  /// held bytes that have waited HoldMs.
  void Feed(std::string_view Bytes, std::uint64_t NowMs, std::string& To);
  /// The columns of the reports taken out, one a call, in order; nothing
  /// once they are all taken.
  std::optional<int> TakeColumn();
  /// For the report TakeColumn gave last: the size To had at its place in
  /// the Feed that took it out (the driver takes the reports after each
  /// Feed). The terminal's character set may change there.
  std::size_t KeysBefore() const { return Before; }
  /// Milliseconds until held bytes pass on by themselves; nothing when
  /// none are held.
  std::optional<std::uint64_t> HeldLeftMs(std::uint64_t NowMs) const;

 private:
  struct Report {
    int Column;
    std::size_t Before;
  };
  std::size_t Looking = 0;  // reports still looked for
  std::string Held;  // the start of what may be a report
  std::uint64_t HeldSinceMs = 0;
  std::vector<Report> Found;  // taken out; those from Given on not yet given
  std::size_t Given = 0;      // of Found, given by TakeColumn
  std::size_t Before = 0;
};

}  // namespace torvex::host
