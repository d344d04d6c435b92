#include "session/ExitInfo.h"

#include "session/ExitInfoRecords.h"

#include <string>

#include "kit/DebugLog.h"
#include "kit/DosError.h"
#include "kit/DosFile.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/Services.h"
#include "kit/TextHelpers.h"
#include "link/TextOutput.h"

namespace torvex {

// ---------------------------------------------------------------- field moves

Ra1ExitInfo Ra004ToRa1(const Ra004ExitInfo& Old) {
  Ra1ExitInfo New{};
  MoveBytes(Old, 0, New, 0, 420);    // word, blocks at 2, 170, 241, 399, bytes 418 and 419
  for (ExitInfoText T : ExitInfoLaterTexts) MoveText(Old, New, T);
  MoveBytes(Old, 435, New, 435, 18);  // word, two 32-bit integers, four words
  New[475] = Old[475];
  return New;
}

Ra004ExitInfo Ra1ToRa004(const Ra1ExitInfo& Cur) {
  Ra004ExitInfo Old{};
  MoveBytes(Cur, 0, Old, 0, 420);
  for (ExitInfoText T : ExitInfoLaterTexts) MoveText(Cur, Old, T);
  MoveBytes(Cur, 435, Old, 435, 18);
  Old[475] = Cur[475];
  return Old;
}

namespace {

// The fields a QuickBBS record and a 1.xx record share at the same offsets.
void MoveSharedQbbsFields(std::span<const std::uint8_t> Src, std::span<std::uint8_t> Dst) {
  MoveBytes(Src, 0, Dst, 0, 241);  // word at 0, blocks at 2 (168) and 170 (71)
  for (ExitInfoText T : ExitInfoUserTexts) MoveText(Src, Dst, T);
  MoveBytes(Src, 360, Dst, 360, 31);  // byte, four flag bytes, thirteen words to 390
  MoveBytes(Src, 418, Dst, 418, 2);
  for (ExitInfoText T : ExitInfoLaterTexts) MoveText(Src, Dst, T);
  MoveBytes(Src, 435, Dst, 435, 18);
}

}  // namespace

Ra1ExitInfo QbbsToRa1(const Qbbs275ExitInfo& Old) {
  Ra1ExitInfo New{};  // 391..398, 400..405, 409..417 stay 0
  MoveSharedQbbsFields(Old, New);
  New[399] = Old[399];
  New[406] = Old[404];
  New[407] = Old[405];
  New[408] = Old[406];
  New[475] = Old[453];
  return New;
}

void Ra1IntoQbbs(const Ra1ExitInfo& Cur, Qbbs275ExitInfo& Kept) {
  // 399 and 404..406 are not written back: the board's values stay.
  MoveSharedQbbsFields(Cur, Kept);
  Kept[453] = Cur[475];
}

// ---------------------------------------------------------------- files

namespace {

inline constexpr char Fe[] = "\xFE";

/// Reads the first record of Name into Rec: 0, a DOS error number, or 100
/// when the file is shorter than one record.
int ReadFirstRecord(std::string_view Name, std::span<std::uint8_t> Rec) {
  std::unique_ptr<FileHandle> F;
  if (int Err = Os.Files->Open(Name, OpenMode::Read, F)) return Err;
  std::size_t Have = 0;
  if (int Err = ReadFull(*F, Rec, Have)) {
    F->Close();
    return Err;
  }
  int Err = F->Close();
  return Have < Rec.size() ? IoReadError : Err;
}

/// Renames the DOS way: an existing target blocks the rename (access denied)
/// instead of being replaced.
int RenameKeeping(std::string_view From, std::string_view To) {
  if (FileExists(To)) return DosAccessDenied;
  return Os.Files->Rename(From, To);
}

/// The name of the kept copy beside Board (the name as it stands on disk):
/// the same directory and base name, and the new extension in the letter
/// case of the board's own extension, so EXITINFO.BBS keeps EXITINFO.RA0
/// and exitinfo.bbs keeps exitinfo.ra0.
std::string KeptName(const std::string& Board, std::string_view NewExt) {
  std::size_t Slash = Board.find_last_of(DirSep);
  std::size_t NameAt = Slash == std::string::npos ? 0 : Slash + 1;
  std::size_t Dot = Board.find_last_of('.');
  if (Dot == std::string::npos || Dot < NameAt) Dot = Board.size();
  std::string_view OldExt = std::string_view(Board).substr(Dot == Board.size() ? Dot : Dot + 1);
  bool Lower = false;
  std::string Ext;
  for (std::size_t I = 0; I < NewExt.size(); ++I) {
    char Was = I < OldExt.size() ? OldExt[I] : '\0';
    if (Was >= 'a' && Was <= 'z') Lower = true;
    else if (Was >= 'A' && Was <= 'Z') Lower = false;
    char C = NewExt[I];
    if (Lower && C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
    if (!Lower && C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
    Ext.push_back(C);
  }
  return Board.substr(0, Dot) + "." + Ext;
}

}  // namespace

void DeleteIfExists(std::string_view Name) {
  if (FileExists(Name)) CheckIo(Os.Files->Remove(Name));
}

void ConvertRa004Exitinfo(std::string_view Name) {
  if (!FileExists(Name)) EndProgram(5);
  LocalWriteLine(0, 15, 0, std::string(Fe) + " Converting RA 0.04 EXITINFO.BBS to RA 1.xx format");
  WriteDebugLog("Converting RA 0.04 Exitinfo.bbs to RA 1.xx");
  const std::string Board = Os.Files->Resolve(Name);
  Ra004ExitInfo Old{};
  CheckIo(ReadFirstRecord(Board, Old));
  const Ra1ExitInfo New = Ra004ToRa1(Old);
  // A leftover EXITINFO.RA0 stops the start here, with the board's file untouched.
  const std::string Kept = KeptName(Board, "RA0");
  CheckIo(RenameKeeping(Board, Kept));
  DoorSession.BbsRa004 = true;
  DoorSession.BbsRa1xx = false;
  // The 1.xx record stands in the board's file's place, with its access.
  CheckIo(WriteFileAtomically(Board, New, Kept));
}

void ConvertQbbsExitinfo(std::string_view Name) {
  LocalWriteLine(0, 15, 0, std::string(Fe) + " Converting QBBS V2.75 ExitInfo.Bbs to RA V1.00");
  WriteDebugLog("Converting QBBS 2.75 Exitinfo.bbs to RA 1.xx");
  if (!FileExists(Name)) {
    LocalWriteLine(0, 15, 0, " ");
    LocalWriteLine(0, 15, 0, std::string("\x07 ") + Fe + " " + std::string(Name) + " Not Found!");
    EndProgram(5);
  }
  const std::string Board = Os.Files->Resolve(Name);
  Qbbs275ExitInfo Old{};
  CheckIo(ReadFirstRecord(Board, Old));
  DoorSession.BbsQbbs275 = true;
  DoorSession.QbbsExitinfoKept = true;
  DoorSession.BbsRa1xx = false;
  // A leftover kept copy is stale (the board's EXITINFO.BBS is newer): it goes.
  const std::string Kept = KeptName(Board, "QCK");
  DeleteIfExists(Kept);
  CheckIo(RenameKeeping(Board, Kept));
  CheckIo(WriteFileAtomically(Board, QbbsToRa1(Old), Kept));
}

void RestoreRa004Exitinfo() {
  LocalWriteLine(0, 15, 0, std::string(Fe) + " Converting RA 1.xx EXITINFO.BBS back to RA 0.04 format");
  // The 1.xx file carries the board's spelling; the 0.04 record goes back under it.
  const std::string Name = Os.Files->Resolve(DoorSession.ExitPath + "exitinfo.bbs");
  Ra1ExitInfo Cur{};
  CheckIo(ReadFirstRecord(Name, Cur));
  // Written beside it and renamed over it: the 1.xx file goes in the same
  // step, so EXITINFO.BBS is always one whole record.
  CheckIo(WriteFileAtomically(Name, Ra1ToRa004(Cur)));
  CheckIo(Os.Files->Remove(DoorSession.ExitPath + "exitinfo.ra0"));
}

void RestoreQbbsExitinfo() {
  LocalWriteLine(0, 15, 0, std::string(" ") + Fe + " Converting RA V1.xx ExitInfo.Bbs back to QBBS V2.75");
  const std::string Kept = Os.Files->Resolve(DoorSession.ExitPath + "exitinfo.qck");
  WriteDebugLog("Reading EXITINFO.QCK");
  Qbbs275ExitInfo Rec{};
  CheckIo(ReadFirstRecord(Kept, Rec));
  WriteDebugLog("Reading Exitinfo.bbs");
  const std::string Name = Os.Files->Resolve(DoorSession.ExitPath + "ExitInfo.Bbs");
  Ra1ExitInfo Cur{};
  CheckIo(ReadFirstRecord(Name, Cur));
  WriteDebugLog("Reading into QBBS 2.75 Exitinfo Record");
  Ra1IntoQbbs(Cur, Rec);
  WriteDebugLog("Updating QBBS 2.75 Exitinfo.qck");
  CheckIo(WriteFileAtomically(Kept, Rec));
  // The kept record replaces the 1.xx file in one rename, under the
  // spelling the board used: there is no moment without an EXITINFO.BBS.
  WriteDebugLog("Deleting Exitinfo.bbs");
  WriteDebugLog("Renaming Exitinfo.qck to Exitinfo.bbs");
  CheckIo(Os.Files->Rename(Kept, Name));
  WriteDebugLog("Done!");
}

}  // namespace torvex
