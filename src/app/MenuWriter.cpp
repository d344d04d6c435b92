#include "app/MenuWriter.h"

#include <algorithm>
#include <memory>

#include "kit/Services.h"
#include "kit/TextHelpers.h"

namespace torvex {

namespace {

constexpr char MenuName[] = "menu.ans";
constexpr int HeaderLines = 2;
constexpr int EntryRows = MenuLines - HeaderLines;
constexpr int Columns = 80;
constexpr int NumberWidth = 3;            // 1 to 999
constexpr int EntryMargin = NumberWidth + 2;  // the number, a space, and the gap to the next column
constexpr int LeastText = 6;              // narrower than this, the columns hold numbers alone

// Colours: the numbers bright yellow, the titles white, "by" cyan, the
// authors grey; the header's line cyan.
const std::string NumberColor = "\x1b[0;1;33m", TitleColor = "\x1b[0;1;37m", ByColor = "\x1b[0;36m",
                  AuthorColor = "\x1b[0;37m", Reset = "\x1b[0m";

// A SAUCE text as menu text: a control byte in it (an ESC would start a
// code in the menu, a NUL shows nothing) becomes a space.
std::string MenuText(std::string_view Cp437) {
  std::string Out(Cp437);
  for (char& C : Out)
    if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F) C = ' ';
  return Out;
}

// One picture's entry in a column of Width characters, and how many it takes.
std::string Entry(const PictureFile& P, int TextWidth, int& Shown) {
  std::string Number = std::to_string(P.Number);
  std::string Out = NumberColor + std::string(static_cast<std::size_t>(NumberWidth) - Number.size(), ' ') + Number;
  Shown = NumberWidth;
  if (TextWidth <= 0) return Out;
  std::string Title = P.Sauce.Present ? MenuText(P.Sauce.Title) : "";
  std::string Author = P.Sauce.Present ? MenuText(P.Sauce.Author) : "";
  if (Title.empty()) Title = P.Name;
  const std::size_t Room = static_cast<std::size_t>(TextWidth);
  Title = Title.substr(0, Room);
  Out += " " + TitleColor + Title;
  std::size_t Used = Title.size();
  if (!Author.empty() && Used + 4 < Room) {
    Author = Author.substr(0, Room - Used - 4);
    Out += ByColor + " by " + AuthorColor + Author;
    Used += 4 + Author.size();
  }
  Shown += 1 + static_cast<int>(Used);
  return Out;
}

}  // namespace

std::string BuildMenu(const std::vector<PictureFile>& Pictures, std::size_t& Listed) {
  const int N = static_cast<int>(Pictures.size());
  // The fewest columns that hold them all; when those leave too little
  // room for titles, numbers alone, as many as fit.
  int Cols = std::max(1, (N + EntryRows - 1) / EntryRows);
  int Width = Columns / Cols;
  int TextWidth = Width - EntryMargin;
  if (TextWidth < LeastText) {
    Width = NumberWidth + 1;
    Cols = std::min(Cols, Columns / Width);
    TextWidth = 0;
  }
  Listed = static_cast<std::size_t>(std::min(N, Cols * EntryRows));
  const int Rows = (static_cast<int>(Listed) + Cols - 1) / Cols;

  std::string Out = TitleColor + " Pictures " + ByColor + std::string(Columns - 2 - 10, '\xC4') + Reset + "\r\n\r\n";
  for (int Row = 0; Row < Rows; ++Row) {
    int At = 0;  // columns taken on this line
    for (int Col = 0; Col < Cols; ++Col) {
      const int I = Col * Rows + Row;
      if (I >= static_cast<int>(Listed)) break;
      if (Col > 0) {
        Out.append(static_cast<std::size_t>(Col * Width - At), ' ');
        At = Col * Width;
      }
      int Shown = 0;
      Out += Entry(Pictures[static_cast<std::size_t>(I)], TextWidth, Shown);
      At += Shown;
    }
    Out += Reset + "\r\n";
  }
  return Out;
}

int WriteMenu(const std::string& Dir, bool Force, std::string& Report) {
  const std::string Prefix = Dir.empty() ? "" : Dir.back() == DirSep ? Dir : Dir + DirSep;
  const std::string Where = Dir.empty() ? "the current directory" : Dir;
  const std::vector<PictureFile> Pictures = FindPictures(Dir);
  if (Pictures.empty()) {
    Report = "no numbered pictures (1.ans, 2.ans, ... 999.ans) in " + Where + ": no menu written";
    return 1;
  }
  std::size_t Listed = 0;
  const std::string Menu = BuildMenu(Pictures, Listed);

  // The menu the door would show, in whatever case it is spelt.
  FoundEntry Found;
  const bool Exists = Os.Files->FindFirst(Prefix + MenuName, AttrHidden | AttrSystem | AttrDirectory, Found) == 0;
  const std::string Target = Exists ? Os.Files->Resolve(Prefix + MenuName) : Prefix + MenuName;
  if (Exists && !Force) {
    Report = Target + " is there already: not replaced (--force replaces it)";
    return 1;
  }
  if (Exists && (Found.Attr & AttrDirectory)) {
    Report = Target + " is a directory: no menu written";
    return 1;
  }
  // Made anew beside the name and renamed over it when whole: a link
  // standing there is replaced, never written through, and a failed write
  // leaves the old menu.
  std::unique_ptr<FileHandle> File;
  int Err = Os.Files->Open(Target, OpenMode::Create, File);
  if (Err == 0) Err = File->Write(Menu.data(), Menu.size());
  if (Err == 0) Err = File->Sync();
  if (Err == 0) Err = File->Close();
  if (Err != 0) {
    Report = Target + " could not be written (DOS error " + std::to_string(Err) + ")";
    return 1;
  }
  Report = "wrote " + Target + (Exists ? " (replacing the one there)" : "") + ": " + std::to_string(Listed) +
           (Listed == 1 ? " picture" : " pictures");
  if (Listed < Pictures.size())
    Report += "; " + std::to_string(Pictures.size() - Listed) + " more do not fit in " +
              std::to_string(MenuLines) + " lines and are not listed";
  return 0;
}

}  // namespace torvex
