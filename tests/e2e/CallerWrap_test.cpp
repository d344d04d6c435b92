// Every test picture through the built door to a UTF-8 caller on an
// xterm-class terminal is the screen a BBS terminal shows for the same
// picture's code page 437 bytes, cell for cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "common/TestData.h"
#include "e2e/CallerScreens.h"
#include "e2e/DoorBoard.h"
#include "e2e/TmuxPane.h"

#if VISTORIN_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using namespace e2e;

struct Picture {
  std::string Name;
  std::string Bytes;
};

/// The real art of the test data: the corpus and the pieces made for a
/// board of today.
std::vector<Picture> TestPictures() {
  std::vector<Picture> All;
  for (const char* Dir : {"ansi", "ansi-board"}) {
    std::vector<std::string> Names;
    for (const auto& E : std::filesystem::directory_iterator(testdata::Path(Dir)))
      if (E.path().extension() != ".md") Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    for (const std::string& N : Names) All.push_back({N, testdata::Read(std::string(Dir) + "/" + N)});
  }
  return All;
}

/// One call that shows every picture in turn: what the caller received,
/// and for each picture where its bytes start (after the echo of its
/// number) and where its screen is complete (at the clear of the menu that
/// follows it).
struct Session {
  std::string Received;
  std::vector<std::size_t> Start, Done;
};

void ShowEvery(const std::vector<Picture>& Pictures, const std::map<std::string, std::string>& Env, Session& Out) {
  DoorBoard Board;
  for (std::size_t I = 0; I < Pictures.size(); ++I) Board.Write(std::to_string(I + 1) + ".ans", Pictures[I].Bytes);
  DoorOptions O = Board.Options();
  for (const auto& [K, V] : Env) O.Env[K] = V;
  DoorProcess Door(O);
  ASSERT_NO_FATAL_FAILURE(ToPicturePrompt(Door));
  const std::string Menu = "MENU\r\n" + PicturePrompt();
  for (std::size_t I = 0; I < Pictures.size(); ++I) {
    SCOPED_TRACE(Pictures[I].Name);
    const std::size_t From = Door.Received.size();
    // The key after the picture waits in the line until the picture is out.
    const std::string Number = std::to_string(I + 1);
    Door.Type(Number + "\rk");
    ASSERT_TRUE(Door.ReadUntil(Number + "\r\n", 10000, From));
    Out.Start.push_back(Door.Received.find(Number + "\r\n", From) + Number.size() + 2);
    ASSERT_TRUE(Door.ReadUntil(Menu, 30000, From)) << Visible(Door.Received.substr(From, 400));
    const std::size_t At = Door.Received.find(Menu, From);
    // The menu's clear: a form feed, or ESC [2J for a UTF-8 caller.
    std::size_t Clear = Door.Received.rfind('\f', At);
    const std::size_t Ed = Door.Received.rfind("\x1b[2J", At);
    if (Clear == std::string::npos || (Ed != std::string::npos && Ed > Clear)) Clear = Ed;
    ASSERT_TRUE(Clear != std::string::npos && Clear >= From);
    Out.Done.push_back(Clear);
  }
  Door.Type("\r");
  EXPECT_EQ(Door.Wait(), 0);
  Out.Received = Door.Received;
}

/// What Terminal showed of each picture of the session: the rows that
/// scrolled off while it was drawn, then the screen it left.
template <typename Terminal>
std::vector<SeenRows> ShownOn(const Session& S) {
  Terminal T;
  std::vector<SeenRows> Shown;
  std::size_t At = 0;
  for (std::size_t I = 0; I < S.Done.size(); ++I) {
    T.Feed(std::string_view(S.Received).substr(At, S.Start[I] - At));
    T.TakeShown();
    T.Feed(std::string_view(S.Received).substr(S.Start[I], S.Done[I] - S.Start[I]));
    At = S.Done[I];
    Shown.push_back(T.TakeShown());
  }
  return Shown;
}

TEST(CallerWrapTest, EveryPictureOnAnXtermIsTheScreenABbsTerminalShows) {
#if !VISTORIN_HAVE_VTERM
  GTEST_SKIP() << "libvterm is not installed (tools/install-deps --test installs libvterm-dev)";
#else
  const std::vector<Picture> Pictures = TestPictures();
  ASSERT_EQ(Pictures.size(), 20u);
  Session Pc, Wrapped, Unwrapped;
  ASSERT_NO_FATAL_FAILURE(ShowEvery(Pictures, {{"CALLER_CHARSET", "cp437"}}, Pc));
  ASSERT_NO_FATAL_FAILURE(ShowEvery(Pictures, {{"CALLER_CHARSET", "utf-8"}}, Wrapped));
  ASSERT_NO_FATAL_FAILURE(ShowEvery(Pictures, {{"CALLER_CHARSET", "utf-8"}, {"CALLER_WRAP", "bbs"}}, Unwrapped));
  const std::vector<SeenRows> Want = ShownOn<BbsTerminal>(Pc);
  const std::vector<SeenRows> Got = ShownOn<XtermTerminal>(Wrapped);
  const std::vector<SeenRows> Before = ShownOn<XtermTerminal>(Unwrapped);
  int Damaged = 0;
  for (std::size_t I = 0; I < Pictures.size(); ++I) {
    const int Now = DifferingCells(Want[I], Got[I]);
    const int Then = DifferingCells(Want[I], Before[I]);
    std::printf("%-22s %4zu rows shown, cells that differ: %5d as the bytes are (CALLER_WRAP=bbs), %5d by default\n",
                Pictures[I].Name.c_str(), Want[I].size() / 80, Then, Now);
    Damaged += Then > 0 ? 1 : 0;
    EXPECT_EQ(0, Now) << Pictures[I].Name << "\n" << Differences(Want[I], Got[I]);
  }
  // The comparison sees the damage the wrap rule does: most of this art
  // lands off on an xterm that is sent the bytes as they are.
  EXPECT_GE(Damaged, 5);
#endif
}

/// ansilove's drawing (PNG) of the file Name in Dir, with iCE colours;
/// empty when it drew nothing.
std::string AnsiloveOf(const std::filesystem::path& Dir, const std::string& Name, const std::string& Options = "") {
  const std::filesystem::path Out = Dir / (Name + ".png");
  Shell("ansilove -q -i " + Options + " -o '" + Out.string() + "' '" + (Dir / Name).string() + "' >/dev/null 2>&1");
  return std::filesystem::exists(Out) ? testdata::ReadPath(Out) : std::string();
}

#if VISTORIN_HAVE_ZLIB
/// A PNG of ansilove's as its pixels' colours, row after row; empty when it
/// is no PNG of the kinds ansilove writes (a palette of up to 8 bits a
/// pixel, no interlace).
struct Pixels {
  std::size_t Width = 0, Height = 0;
  std::vector<std::uint32_t> Rgb;
};

Pixels PixelsOf(const std::string& Png) {
  Pixels P;
  if (Png.size() < 8 || Png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return P;
  auto Be32 = [&Png](std::size_t At) {
    std::uint32_t V = 0;
    for (std::size_t I = 0; I < 4; ++I) V = V << 8 | static_cast<unsigned char>(Png[At + I]);
    return V;
  };
  int Depth = 0, Kind = 0;
  std::string Data, Palette;
  for (std::size_t At = 8; At + 12 <= Png.size();) {
    const std::uint32_t N = Be32(At);
    const std::string Type = Png.substr(At + 4, 4);
    if (At + 12 + N > Png.size()) return P;
    const std::string Body = Png.substr(At + 8, N);
    if (Type == "IHDR" && N >= 13) {
      P.Width = Be32(At + 8);
      P.Height = Be32(At + 12);
      Depth = static_cast<unsigned char>(Body[8]);
      Kind = static_cast<unsigned char>(Body[9]);
      if (Body[12] != 0) return {};  // interlaced
    } else if (Type == "PLTE") {
      Palette = Body;
    } else if (Type == "IDAT") {
      Data += Body;
    }
    At += 12 + N;
  }
  if (Kind != 3 || Depth < 1 || Depth > 8 || P.Width == 0 || P.Width > 4096 || P.Height > 65536) return {};
  const std::size_t Stride = (P.Width * static_cast<std::size_t>(Depth) + 7) / 8;
  std::string Raw((Stride + 1) * P.Height, '\0');
  uLongf Size = static_cast<uLongf>(Raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(Raw.data()), &Size, reinterpret_cast<const Bytef*>(Data.data()),
                 static_cast<uLong>(Data.size())) != Z_OK ||
      Size != Raw.size())
    return {};
  std::vector<std::uint8_t> Prev(Stride, 0), Line(Stride);
  for (std::size_t Y = 0; Y < P.Height; ++Y) {
    const auto* Row = reinterpret_cast<const std::uint8_t*>(Raw.data()) + Y * (Stride + 1);
    for (std::size_t X = 0; X < Stride; ++X) {
      const int A = X > 0 ? Line[X - 1] : 0, B = Prev[X], C = X > 0 ? Prev[X - 1] : 0;
      int Predict = 0;
      switch (Row[0]) {
        case 1: Predict = A; break;
        case 2: Predict = B; break;
        case 3: Predict = (A + B) / 2; break;
        case 4: {
          const int Pa = std::abs(B - C), Pb = std::abs(A - C), Pc = std::abs(A + B - 2 * C);
          Predict = Pa <= Pb && Pa <= Pc ? A : Pb <= Pc ? B : C;
          break;
        }
        default: break;
      }
      Line[X] = static_cast<std::uint8_t>(Row[1 + X] + Predict);
    }
    for (std::size_t X = 0; X < P.Width; ++X) {
      const std::size_t Bit = X * static_cast<std::size_t>(Depth);
      const unsigned Index = (Line[Bit / 8] >> (8 - Depth - Bit % 8)) & ((1u << Depth) - 1);
      std::uint32_t Rgb = 0;
      for (std::size_t K = 0; K < 3 && Index * 3 + K < Palette.size(); ++K)
        Rgb = Rgb << 8 | static_cast<unsigned char>(Palette[Index * 3 + K]);
      P.Rgb.push_back(Rgb);
    }
    Prev = Line;
  }
  return P;
}
#endif

TEST(CallerWrapTest, TheBbsTerminalHereDrawsPicturesAsAnsiloveDoes) {
#if !VISTORIN_HAVE_ZLIB
  GTEST_SKIP() << "zlib is not installed (tools/install-deps --test installs zlib1g-dev)";
#else
  if (Shell("command -v ansilove").empty())
    GTEST_SKIP() << "ansilove is not installed (tools/install-deps --test installs it)";
  // ansilove draws a file on a canvas as tall as the picture, without
  // scrolling: the rows the screen scrolled off and then the screen are
  // that canvas. The pictures of CR LF lines without NUL bytes: ansilove
  // takes a lone LF as a new line and a NUL as a blank cell, where a BBS
  // terminal moves down only and shows nothing.
  std::vector<Picture> Pictures;
  for (const char* Name : {"ELM.ANS", "XTC2.ANS", "ave-love.ans", "b7-information.ans", "bs-alove.ans",
                           "bs-ansilove.ans", "cl-al05.ans", "rad-PIRANHA.ANS"})
    Pictures.push_back({Name, testdata::Read(std::string("ansi/") + Name)});
  Session Pc;
  ASSERT_NO_FATAL_FAILURE(ShowEvery(Pictures, {{"CALLER_CHARSET", "cp437"}}, Pc));
  const std::vector<SeenRows> Shown = ShownOn<BbsTerminal>(Pc);
  testdirs::ScratchDir Dir("vistorin-ansilove");
  for (std::size_t I = 0; I < Pictures.size(); ++I) {
    SCOPED_TRACE(Pictures[I].Name);
    Dir.Write(Pictures[I].Name, Pictures[I].Bytes);
    const Pixels Art = PixelsOf(AnsiloveOf(Dir.Path(), Pictures[I].Name));
    const std::size_t Rows = Art.Height / 16;
    ASSERT_GT(Rows, 0u) << "ansilove drew nothing";
    // What the screen showed, as text-mode memory for the same program.
    std::string Memory;
    for (std::size_t C = 0; C < Rows * torvex::ScreenColumns; ++C) {
      const SeenCell Cell = CellOf(Shown[I], C);
      Memory.push_back(static_cast<char>(Cell.Ch));
      Memory.push_back(static_cast<char>(Cell.Fore | Cell.Back << 4 | (Cell.Blink ? 0x80 : 0)));
    }
    Dir.Write(Pictures[I].Name + ".bin", Memory);
    const Pixels Screen = PixelsOf(AnsiloveOf(Dir.Path(), Pictures[I].Name + ".bin", "-t bin -c 80"));
    ASSERT_EQ(Art.Width, Screen.Width);
    ASSERT_EQ(Art.Rgb.size(), Screen.Rgb.size());
    std::size_t Cells = 0;  // that differ somewhere
    for (std::size_t Cell = 0; Cell < Rows * torvex::ScreenColumns; ++Cell) {
      const std::size_t X0 = Cell % 80 * (Art.Width / 80), Y0 = Cell / 80 * 16;
      bool Same = true;
      for (std::size_t Y = Y0; Y < Y0 + 16 && Same; ++Y)
        for (std::size_t X = X0; X < X0 + Art.Width / 80 && Same; ++X)
          Same = Art.Rgb[Y * Art.Width + X] == Screen.Rgb[Y * Art.Width + X];
      Cells += Same ? 0 : 1;
    }
    EXPECT_EQ(0u, Cells) << Rows << " rows drawn by ansilove: cells differ from what the screen showed";
  }
#endif
}

}  // namespace
