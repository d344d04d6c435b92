// The caller's screen as two kinds of terminal draw the same session: a BBS
// terminal (the door's own screen model: a glyph in column 80 moves the
// cursor to the next row at once, and a form feed clears and homes as a BBS
// terminal program does) and an xterm-class terminal (libvterm: the cursor
// waits on column 80 until the next glyph comes). Both give their 80 x 25
// cells and the rows scrolled off the top in the same terms, so that what
// two terminals showed can be compared cell for cell.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/Cp437.h"
#include "screen/AnsiInterpreter.h"
#include "screen/ScreenBuffer.h"

#if VISTORIN_HAVE_VTERM
#include <vterm.h>
#endif

namespace e2e {

/// A cell as the eye sees it: the code page 437 character, foreground 0-15,
/// background 0-7 and blink (a bright background counts as blink, as iCE
/// colours show it, so that either form of the same picture compares equal).
struct SeenCell {
  std::uint8_t Ch = ' ';
  std::uint8_t Fore = 7;
  std::uint8_t Back = 0;
  bool Blink = false;
};

/// Rows of 80 cells, top to bottom.
using SeenRows = std::vector<SeenCell>;

/// 00h, 20h and FFh show nothing but their background.
inline bool BlankGlyph(std::uint8_t Ch) { return Ch == 0x00 || Ch == ' ' || Ch == 0xFF; }

/// The cell shows its background only: a blank, or a glyph in the colour
/// of its background.
inline bool ShowsBlank(const SeenCell& C) { return BlankGlyph(C.Ch) || C.Fore == C.Back; }

/// The two cells look the same: the same glyph in the same foreground (any
/// cell that shows its background only is a blank), the same background
/// and blink.
inline bool LookAlike(const SeenCell& A, const SeenCell& B) {
  if (ShowsBlank(A) != ShowsBlank(B)) return false;
  if (!ShowsBlank(A) && (A.Ch != B.Ch || A.Fore != B.Fore)) return false;
  return A.Back == B.Back && A.Blink == B.Blink;
}

/// Cell I of Rows, or a blank on black past its end.
inline SeenCell CellOf(const SeenRows& Rows, std::size_t I) { return I < Rows.size() ? Rows[I] : SeenCell{}; }

inline int DifferingCells(const SeenRows& A, const SeenRows& B) {
  int N = 0;
  for (std::size_t I = 0; I < std::max(A.size(), B.size()); ++I) N += LookAlike(CellOf(A, I), CellOf(B, I)) ? 0 : 1;
  return N;
}

/// The rows that differ, side by side as text, and the first cells that
/// differ with their colours: for a failure message.
inline std::string Differences(const SeenRows& Want, const SeenRows& Got, int MaxRows = 30) {
  constexpr std::size_t W = torvex::ScreenColumns;
  const std::size_t Rows = (std::max(Want.size(), Got.size()) + W - 1) / W;
  auto Text = [](const SeenRows& S, std::size_t Row) {
    std::string T;
    for (std::size_t C = 0; C < W; ++C) {
      const std::uint8_t Ch = CellOf(S, Row * W + C).Ch;
      if (BlankGlyph(Ch)) T += ' ';
      else torvex::host::AppendGlyphUtf8(Ch, T);
    }
    return T;
  };
  std::string Out = "row: the BBS terminal | the xterm\n";
  std::string Cells;
  for (std::size_t R = 0; R < Rows && MaxRows > 0; ++R) {
    bool Same = true;
    for (std::size_t C = 0; C < W; ++C) {
      const SeenCell A = CellOf(Want, R * W + C), B = CellOf(Got, R * W + C);
      if (LookAlike(A, B)) continue;
      if (Same && Cells.size() < 2000) {
        char Buf[120];
        std::snprintf(Buf, sizeof Buf, "row %zu column %zu: %02X fore %d back %d blink %d | %02X fore %d back %d blink %d\n",
                      R + 1, C + 1, A.Ch, A.Fore, A.Back, A.Blink, B.Ch, B.Fore, B.Back, B.Blink);
        Cells += Buf;
      }
      Same = false;
    }
    if (Same) continue;
    --MaxRows;
    Out += std::to_string(R + 1) + ": " + Text(Want, R) + " | " + Text(Got, R) + "\n";
  }
  return Out + Cells;
}

/// A BBS terminal program: the door's own ANSI driver on an 80 x 25 screen
/// whose rows are all the caller's, with a form feed as a clear and home.
class BbsTerminal {
 public:
  BbsTerminal() : Driver(Screen) { Screen.Fill(0x07); }

  void Feed(std::string_view Bytes) {
    for (char C : Bytes) {
      // A byte scrolls the screen at most once; the screen's first cell
      // moves in memory when it does, and row 1 as it was is kept.
      const torvex::Cell* Before = Screen.Cells().data();
      std::array<torvex::Cell, torvex::ScreenColumns> Top;
      std::copy_n(Before, Top.size(), Top.begin());
      if (C == '\f') Driver.Feed("\x1b[2J");
      else Driver.Feed(std::string_view(&C, 1));
      if (Screen.Cells().data() != Before)
        for (const torvex::Cell& T : Top) Gone.push_back(SeenOf(T));
    }
  }

  /// The rows scrolled off since the last call, then the screen.
  SeenRows TakeShown() {
    SeenRows S = std::move(Gone);
    Gone.clear();
    for (const torvex::Cell& C : Screen.Cells()) S.push_back(SeenOf(C));
    return S;
  }

 private:
  static SeenCell SeenOf(torvex::Cell C) {
    return {C.Ch, static_cast<std::uint8_t>(C.Attr & 0x0F), static_cast<std::uint8_t>((C.Attr >> 4) & 7),
            (C.Attr & 0x80) != 0};
  }

  torvex::ScreenBuffer Screen;
  torvex::AnsiInterpreter Driver;
  SeenRows Gone;
};

#if VISTORIN_HAVE_VTERM
/// An xterm-class terminal in UTF-8 (libvterm), 80 x 25, bold as the bright
/// colours.
class XtermTerminal {
 public:
  XtermTerminal() : Vt(vterm_new(torvex::ScreenRows, torvex::ScreenColumns)) {
    vterm_set_utf8(Vt, 1);
    vterm_state_set_bold_highbright(vterm_obtain_state(Vt), 1);
    Screen = vterm_obtain_screen(Vt);
    Callbacks.sb_pushline = [](int Cols, const VTermScreenCell* Cells, void* Self) {
      for (int C = 0; C < torvex::ScreenColumns; ++C)
        static_cast<XtermTerminal*>(Self)->Gone.push_back(C < Cols ? SeenOf(Cells[C]) : SeenCell{});
      return 1;
    };
    vterm_screen_set_callbacks(Screen, &Callbacks, this);
    vterm_screen_reset(Screen, 1);
  }
  ~XtermTerminal() { vterm_free(Vt); }
  XtermTerminal(const XtermTerminal&) = delete;
  XtermTerminal& operator=(const XtermTerminal&) = delete;

  /// libvterm 0.1.4 reads ESC[s as DECSLRM (left and right margins, and
  /// the cursor home) even with DECLRMM off, where xterm, VTE, tmux and
  /// PuTTY save the cursor (SCOSC), and it has no ESC[u (SCORC): those two
  /// reach it as ESC 7 and ESC 8, which is what an xterm does for them.
  void Feed(std::string_view Bytes) {
    std::string In = Held + std::string(Bytes);
    Held.clear();
    std::string Out;
    for (std::size_t I = 0; I < In.size(); ++I) {
      if (In[I] == '\x1b' && (I + 1 == In.size() || (In[I + 1] == '[' && I + 2 == In.size()))) {
        Held = In.substr(I);  // may be the start of one of the two
        break;
      }
      if (In[I] == '\x1b' && In[I + 1] == '[' && (In[I + 2] == 's' || In[I + 2] == 'u')) {
        Out += In[I + 2] == 's' ? "\x1b" "7" : "\x1b" "8";
        I += 2;
        continue;
      }
      Out += In[I];
    }
    vterm_input_write(Vt, Out.data(), Out.size());
  }

  /// The rows scrolled off since the last call, then the screen.
  SeenRows TakeShown() {
    SeenRows S = std::move(Gone);
    Gone.clear();
    for (int R = 0; R < torvex::ScreenRows; ++R) {
      for (int C = 0; C < torvex::ScreenColumns; ++C) {
        VTermScreenCell V;
        vterm_screen_get_cell(Screen, VTermPos{R, C}, &V);
        S.push_back(SeenOf(V));
      }
    }
    return S;
  }

 private:
  static SeenCell SeenOf(const VTermScreenCell& V) {
    SeenCell Out;
    const char32_t Cp = V.chars[0];
    const int Glyph = Cp == 0 || Cp == U' ' ? ' ' : Cp == 0xA0 ? 0xFF : torvex::host::Cp437FromUnicode(Cp);
    Out.Ch = Glyph < 0 ? static_cast<std::uint8_t>('?') : static_cast<std::uint8_t>(Glyph);
    // Bold brightens the default colour too, as on a terminal set to show
    // bold as bright (libvterm brightens only the eight colours).
    int Fore = VTERM_COLOR_IS_INDEXED(&V.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&V.fg) ? V.fg.indexed.idx
                                                                                  : V.attrs.bold ? 15 : 7;
    int Back = VTERM_COLOR_IS_INDEXED(&V.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&V.bg) ? V.bg.indexed.idx : 0;
    if (V.attrs.reverse) std::swap(Fore, Back);
    Out.Fore = static_cast<std::uint8_t>(Pc(Fore) | (Fore & 8));
    Out.Back = Pc(Back);
    Out.Blink = V.attrs.blink || (Back & 8) != 0;
    return Out;
  }

  /// An ANSI colour number (red 1, blue 4) as the PC numbers it (blue 1, red 4).
  static std::uint8_t Pc(int Ansi) {
    static constexpr std::uint8_t Map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return Map[Ansi & 7];
  }

  VTerm* Vt;
  VTermScreen* Screen;
  VTermScreenCallbacks Callbacks{};
  SeenRows Gone;
  std::string Held;  // an ESC or ESC [ at the end of the last bytes
};
#endif

}  // namespace e2e
