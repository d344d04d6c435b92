// How the caller's terminal wraps at the end of a line, and the door's part
// in it. Art is drawn for a BBS terminal (ANSI.SYS, SyncTERM-class
// programs, the door's own local screen): a glyph written in column 80
// moves the cursor to the next line at once, so a row that ends in column
// 80 is followed by CR LF and ESC[A to climb back, or by cursor moves that
// take the wrap as done. An xterm-type terminal (xterm, VTE terminals,
// tmux, screen, the Linux console, PuTTY) leaves the cursor in column 80
// until the next glyph comes, and every such row lands one line off.
//
//   bbs    the bytes as they are (a BBS terminal)
//   xterm  the caller's cursor column is followed through the door's bytes,
//          and right after a glyph written in column 80 the door sends CR
//          LF, so that the cursor stands where a BBS terminal's would;
//          nothing else is added or changed
//   auto   the terminal is asked at the start (WrapQuestion)
//
// Unset, it is xterm when the door speaks UTF-8 to the caller and bbs
// otherwise. It sits in the FOSSIL driver's encoding step before the
// character set: it sees the door's code page 437 bytes, one byte a cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screen/AnsiParser.h"

namespace torvex::host {

enum class CallerWrap { Bbs, Xterm, Auto };

/// CALLER_WRAP's value: "bbs", "xterm", "auto", in any case. Nothing for
/// any other value (an empty one is unset: the caller of this decides).
std::optional<CallerWrap> ParseCallerWrap(std::string_view Value);
const char* CallerWrapName(CallerWrap W);

/// The caller's cursor column on a terminal that defers the wrap, as the
/// door's bytes move it, and where CR LF must go in. Glyphs (20h-7Eh and
/// 80h-FFh, and in UTF-8 the control bytes it sends as the glyphs a PC
/// shows for them) take a column each; CR, BS, TAB and the sequences that move
/// the cursor (CUF, CUB, CHA, CUP/HVP, HPA, HPR, CNL, CPL, CHT, CBT, the
/// cursor save and restore in both forms, NEL, RIS) set it; a form feed
/// homes it when the character set makes it a clear and home. Every other
/// byte leaves it: the other controls (an xterm-type terminal shows them
/// as nothing), LF, ED and EL (such a terminal does not home on ESC[2J),
/// colour codes, private and other sequences, and the strings of OSC,
/// DCS, APC, PM and SOS. Controls inside a sequence act as such a terminal
/// acts on them, CAN and SUB end it, and ESC starts a new one. A sequence
/// may be cut across any number of calls.
class WrapColumn {
 public:
  static constexpr int Columns = 80;

  WrapColumn();

  enum class Mode : std::uint8_t {
    Off,     ///< nothing followed (bbs)
    Follow,  ///< the column followed, nothing added: a late answer may yet say the terminal defers the wrap
    Wrap,    ///< the column followed, and CR LF after a glyph in column 80 (xterm)
  };

  void SetMode(Mode To) { Now = To; }
  Mode GetMode() const { return Now; }
  bool Watching() const { return Now != Mode::Off; }
  /// The character-set step sends UTF-8: a form feed reaches the terminal
  /// as a clear and home (otherwise it is a line feed there), and the
  /// control bytes a PC shows as glyphs as those glyphs (otherwise the
  /// terminal shows nothing for them).
  void SetUtf8(bool On);

  /// How many of Data's Size bytes go to the caller as they are next (all
  /// of them unless a CR LF must go in first); Due is set when CR LF must
  /// follow them at once (the last of them was a glyph written in column
  /// 80 while wrapping). The column follows the bytes taken.
  std::size_t Pass(const std::uint8_t* Data, std::size_t Size, bool& Due);

  /// The cursor column (1-80) after the bytes passed.
  int Column() const { return Col; }
  /// While following: the terminal's cursor waits in column 80 after a
  /// glyph. A switch to wrapping must send CR LF at once then.
  bool Waiting() const { return Pending; }
  /// The CR LF sent for Waiting(): the cursor is on the next line.
  void WrappedNow() {
    Pending = false;
    Col = 1;
  }

 private:
  enum class State : std::uint8_t { Ground, Escape, EscapeMore, Csi, String, StringEscape };

  /// One byte inside a sequence: 1 when taken, 0 when it ended the
  /// sequence without being part of it (it is then read again).
  std::size_t Sequence(std::uint8_t B);
  /// A control byte (below 20h, or 7Fh), wherever it comes.
  void Control(std::uint8_t B);
  /// A CSI sequence ended, without a private marker or intermediates.
  [[gnu::always_inline]] inline void CsiFinal(const AnsiAction& A);
  void Moved(int To) {
    Col = To < 1 ? 1 : To > Columns ? Columns : To;
    Pending = false;
  }

  bool IsGlyph(std::uint8_t B) const { return Glyphs[B] != 0; }

  Mode Now = Mode::Off;
  bool FormFeedHomes = false;
  const std::uint8_t* Glyphs;  // 1 for each byte that takes a column, as the character set sends it
  bool Pending = false;  // following: a glyph went into column 80, the cursor waits there
  State In = State::Ground;
  int Col = 1;
  int Saved = 1;
  // The CSI sequence being read, and whether it is private or has
  // intermediates.
  AnsiAction Csi;
  AnsiParamReader Reading;
  bool Odd = false;
};

/// What CALLER_WRAP=auto sends to ask: CR, ESC[79C (column 80), a space and
/// a cursor-position request (ESC[6n). A terminal that defers the wrap
/// reports the same row and column 80 (more on a wider screen, where column
/// 80 is no edge at all); one that wraps at once has gone on to column 1 of
/// the next line (the screen scrolled on the last row, so the row number
/// says less than the column).
std::string WrapQuestion();
/// The terminal that reported Column defers the wrap.
inline bool DefersWrap(int Column) { return Column != 1; }
/// What takes the question off the screen again (with the charset question,
/// on the same row, when both were asked): back to the question's row when
/// the terminal went on to the next, then CR, spaces over what a terminal
/// without ANSI showed of the questions, CR.
std::string WrapErase(std::optional<bool> Defers);

}  // namespace torvex::host
