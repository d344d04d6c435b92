// EXITINFO.BBS conversions: the field moves of the three records, the files
// on disk around a session, and that the board's file survives every failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "CaptureScreen.h"
#include "fakes/Fakes.h"
#include "kit/DosFile.h"
#include "kit/Ending.h"
#include "kit/KitState.h"
#include "kit/KitWiring.h"
#include "kit/TextHelpers.h"
#include "run/KitReset.h"
#include "session/ExitInfo.h"
#include "session/ExitInfoRecords.h"

namespace torvex {
namespace {

using testing::CaptureScreen;

/// Bytes that differ from their neighbours and from 0, so a misplaced or
/// dropped byte shows.
template <std::size_t N>
std::array<std::uint8_t, N> Pattern(unsigned Seed) {
  std::array<std::uint8_t, N> R{};
  unsigned X = Seed;
  for (auto& B : R) {
    X = X * 1103515245u + 12345u;
    B = static_cast<std::uint8_t>((X >> 16) | 1);
  }
  return R;
}

/// Gives every text field a sane length, as a board writes them.
template <std::size_t N>
void SaneTexts(std::array<std::uint8_t, N>& R, bool UserTexts) {
  if (UserTexts)
    for (ExitInfoText T : ExitInfoUserTexts) R[T.Offset] = static_cast<std::uint8_t>(T.Capacity - 2);
  R[420] = 3;
  R[426] = 5;
}

template <std::size_t N>
std::string AsString(const std::array<std::uint8_t, N>& R) {
  return std::string(reinterpret_cast<const char*>(R.data()), N);
}

template <std::size_t N>
std::array<std::uint8_t, N> FromString(const std::string& S) {
  std::array<std::uint8_t, N> R{};
  EXPECT_EQ(S.size(), N);
  for (std::size_t I = 0; I < N && I < S.size(); ++I) R[I] = static_cast<std::uint8_t>(S[I]);
  return R;
}

class ExitInfoTest : public testing::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Os.Screen = &Screen;
  }
  /// The directory listing, to see which spellings exist.
  std::vector<std::string> Names(const std::string& Sub = "") {
    std::vector<std::string> N;
    for (const auto& E : std::filesystem::directory_iterator(Dir->Path() / Sub))
      N.push_back(E.path().filename().string());
    std::sort(N.begin(), N.end());
    return N;
  }
  CaptureScreen Screen;
};

using Names_t = std::vector<std::string>;

// ---------------------------------------------------------------- field moves

TEST_F(ExitInfoTest, Ra004ToRa1CarriesEveryFieldAndZeroesTheRest) {
  auto Old = Pattern<476>(1);
  SaneTexts(Old, false);
  Ra1ExitInfo New = Ra004ToRa1(Old);
  for (std::size_t I = 0; I < New.size(); ++I) {
    SCOPED_TRACE(I);
    bool TextTail = (I > 420 + 3 && I < 426) || (I > 426 + 5 && I < 435);
    if (I < 453 && !TextTail) EXPECT_EQ(New[I], Old[I]);
    else if (I == 475) EXPECT_EQ(New[I], Old[I]);
    else EXPECT_EQ(New[I], 0);
  }
}

TEST_F(ExitInfoTest, QbbsToRa1MovesFieldByField) {
  auto Old = Pattern<644>(2);
  SaneTexts(Old, true);
  Ra1ExitInfo New = QbbsToRa1(Old);
  // Same offsets: the word and blocks, the byte, flags, thirteen words,
  // the fields from 418 on.
  for (auto [From, To] : {std::pair{0, 241}, {360, 391}, {418, 420}, {435, 453}})
    for (int I = From; I < To; ++I) EXPECT_EQ(New[I], Old[I]) << I;
  for (ExitInfoText T : ExitInfoUserTexts) EXPECT_EQ(GetText(New, T), GetText(Old, T)) << T.Offset;
  for (ExitInfoText T : ExitInfoLaterTexts) EXPECT_EQ(GetText(New, T), GetText(Old, T)) << T.Offset;
  // Moved bytes.
  EXPECT_EQ(New[399], Old[399]);
  EXPECT_EQ(New[406], Old[404]);
  EXPECT_EQ(New[407], Old[405]);
  EXPECT_EQ(New[408], Old[406]);
  EXPECT_EQ(New[475], Old[453]);
  // Set to 0 or not carried.
  for (auto [From, To] : {std::pair{391, 399}, {400, 406}, {409, 418}, {453, 475}, {476, 1493}})
    for (int I = From; I < To; ++I) EXPECT_EQ(New[I], 0) << I;
  EXPECT_EQ(GetWord(New, ExitInfoScreenLengthOffset), GetWord(Old, 389));
}

TEST_F(ExitInfoTest, CorruptTextLengthsAreCutToTheCapacity) {
  auto Old = Pattern<644>(3);
  SaneTexts(Old, true);
  Old[241] = 0xFF;  // text 35
  Old[345] = 6;     // text 5
  Old[426] = 9;     // text 8
  Ra1ExitInfo New = QbbsToRa1(Old);
  EXPECT_EQ(New[241], 35);
  EXPECT_EQ(GetText(New, {241, 35}), std::string_view(reinterpret_cast<const char*>(&Old[242]), 35));
  EXPECT_EQ(New[345], 5);
  EXPECT_EQ(New[426], 8);
  // The neighbours are not overwritten by the long texts.
  EXPECT_EQ(New[277], Old[277]);
  EXPECT_EQ(New[351], Old[351]);
  EXPECT_EQ(New[435], Old[435]);
}

TEST_F(ExitInfoTest, FlagBytesGiveTheFlagTexts) {
  auto Old = Pattern<476>(4);
  SaneTexts(Old, false);
  const std::uint8_t Flags[] = {0x01, 0x00, 0x80, 0xFF};
  for (std::size_t K = 0; K < 4; ++K) Old[ExitInfoFlagsOffset + K] = Flags[K];
  Ra1ExitInfo New = Ra004ToRa1(Old);
  const char* Want[] = {"X-------", "--------", "-------X", "XXXXXXXX"};
  for (std::size_t K = 0; K < ExitInfoFlagSets; ++K)
    EXPECT_EQ(FlagText(New[ExitInfoFlagsOffset + K]), Want[K]);
}

TEST_F(ExitInfoTest, RecordAccessorsAreLittleEndian) {
  Ra1ExitInfo R{};
  PutWord(R, 389, 0x1234);
  PutLong(R, 437, -2);
  EXPECT_EQ(R[389], 0x34);
  EXPECT_EQ(R[390], 0x12);
  EXPECT_EQ(GetWord(R, 389), 0x1234);
  EXPECT_EQ(GetLong(R, 437), -2);
  EXPECT_EQ(R[440], 0xFF);
  // A shorter text leaves the old characters past its length.
  PutText(R, {420, 5}, "abcde");
  PutText(R, {420, 5}, "xy");
  EXPECT_EQ(AsString(R).substr(420, 6), std::string("\x02xycde", 6));
  PutText(R, {420, 5}, "toolong");
  EXPECT_EQ(GetText(R, {420, 5}), "toolo");
}

// ---------------------------------------------------------------- round trips on disk

TEST_F(ExitInfoTest, Ra004RoundTripGivesBackTheBoardsFile) {
  // The board is in a subdirectory and writes its names in capitals.
  auto Board = Pattern<476>(5);
  SaneTexts(Board, false);
  Dir->Write("BBS/EXITINFO.BBS", AsString(Board));
  DoorSession.ExitPath = "BBS/";

  ConvertRa004Exitinfo("BBS/exitinfo.bbs");
  EXPECT_TRUE(DoorSession.BbsRa004);
  EXPECT_FALSE(DoorSession.BbsRa1xx);
  EXPECT_EQ(Names("BBS"), (Names_t{"EXITINFO.BBS", "EXITINFO.RA0"}));
  EXPECT_EQ(Dir->Read("BBS/EXITINFO.RA0"), AsString(Board));
  EXPECT_EQ(Dir->Read("BBS/EXITINFO.BBS"), AsString(Ra004ToRa1(Board)));

  RestoreRa004Exitinfo();
  EXPECT_EQ(Names("BBS"), (Names_t{"EXITINFO.BBS"}));
  auto Want = Board;
  for (std::size_t I = 453; I < 475; ++I) Want[I] = 0;
  for (std::size_t I = 420 + 1 + 3; I < 426; ++I) Want[I] = 0;
  for (std::size_t I = 426 + 1 + 5; I < 435; ++I) Want[I] = 0;
  EXPECT_EQ(Dir->Read("BBS/EXITINFO.BBS"), AsString(Want));
}

TEST_F(ExitInfoTest, QbbsRoundTripWithoutChangeIsByteForByte) {
  auto Board = Pattern<644>(6);
  SaneTexts(Board, true);
  Dir->Write("EXITINFO.BBS", AsString(Board));

  ConvertQbbsExitinfo("exitinfo.bbs");
  EXPECT_TRUE(DoorSession.BbsQbbs275);
  EXPECT_FALSE(DoorSession.BbsRa1xx);
  EXPECT_EQ(Names(), (Names_t{"EXITINFO.BBS", "EXITINFO.QCK"}));
  EXPECT_EQ(Dir->Read("EXITINFO.QCK"), AsString(Board));
  EXPECT_EQ(Dir->Read("EXITINFO.BBS").size(), 1493u);

  RestoreQbbsExitinfo();
  EXPECT_EQ(Names(), (Names_t{"EXITINFO.BBS"}));
  EXPECT_EQ(Dir->Read("EXITINFO.BBS"), AsString(Board));
}

TEST_F(ExitInfoTest, KeptNamesFollowTheBoardsLetterCase) {
  struct Case { const char* Board; bool Qbbs; Names_t During; Names_t After; };
  const Case Cases[] = {
      {"exitinfo.bbs", false, {"exitinfo.bbs", "exitinfo.ra0"}, {"exitinfo.bbs"}},
      {"ExitInfo.Bbs", false, {"ExitInfo.Bbs", "ExitInfo.Ra0"}, {"ExitInfo.Bbs"}},
      {"exitinfo.bbs", true, {"exitinfo.bbs", "exitinfo.qck"}, {"exitinfo.bbs"}},
      {"EXITINFO.BBS", true, {"EXITINFO.BBS", "EXITINFO.QCK"}, {"EXITINFO.BBS"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Board) + (C.Qbbs ? " qbbs" : " ra004"));
    std::filesystem::remove_all(Dir->Path() / "B");
    Dir->Write(std::string("B/") + C.Board, std::string(C.Qbbs ? 644 : 476, '\x01'));
    DoorSession.ExitPath = "B/";
    if (C.Qbbs) ConvertQbbsExitinfo("B/exitinfo.bbs");
    else ConvertRa004Exitinfo("B/exitinfo.bbs");
    EXPECT_EQ(Names("B"), C.During);
    if (C.Qbbs) RestoreQbbsExitinfo();
    else RestoreRa004Exitinfo();
    EXPECT_EQ(Names("B"), C.After);
  }
}

TEST_F(ExitInfoTest, QbbsRestoreTakesTheCarriedFieldsAndKeepsTheRest) {
  auto Board = Pattern<644>(7);
  SaneTexts(Board, true);
  Dir->Write("EXITINFO.BBS", AsString(Board));
  ConvertQbbsExitinfo("exitinfo.bbs");

  // The session changes the 1.xx file (as a door that updates the caller would).
  auto Cur = FromString<1493>(Dir->Read("EXITINFO.BBS"));
  EXPECT_EQ(Cur[475], Board[453]);
  Cur[475] = static_cast<std::uint8_t>(Board[453] ^ 0x5A);
  PutWord(Cur, 0, 0xBEEF);
  PutText(Cur, {241, 35}, "Ann");  // shorter: the old tail stays in the kept record
  Cur[399] ^= 0xFF;                 // not written back
  Cur[406] ^= 0xFF;
  PutWord(Cur, 389, 50);
  Dir->Write("EXITINFO.BBS", AsString(Cur));

  RestoreQbbsExitinfo();
  auto Want = Board;
  Want[453] = Cur[475];
  PutWord(Want, 0, 0xBEEF);
  PutText(Want, {241, 35}, "Ann");
  PutWord(Want, 389, 50);
  EXPECT_EQ(Dir->Read("EXITINFO.BBS"), AsString(Want));
}

TEST_F(ExitInfoTest, RecordsLongerThanOneAreReadFromTheStart) {
  // A record file may hold more than one record; only the first counts.
  auto Board = Pattern<644>(8);
  SaneTexts(Board, true);
  Dir->Write("exitinfo.bbs", AsString(Board) + "trailing");
  ConvertQbbsExitinfo("exitinfo.bbs");
  EXPECT_EQ(Dir->Read("exitinfo.bbs"), AsString(QbbsToRa1(Board)));
}

// ---------------------------------------------------------------- notices

TEST_F(ExitInfoTest, SysopNoticesAndDebugTexts) {
  DebugOn = true;
  Dir->Write("EXITINFO.BBS", std::string(644, '\0'));
  ConvertQbbsExitinfo("exitinfo.bbs");
  RestoreQbbsExitinfo();
  Dir->Write("EXITINFO.BBS", std::string(476, '\0'));
  ConvertRa004Exitinfo("exitinfo.bbs");
  RestoreRa004Exitinfo();
  EXPECT_EQ(Screen.Out,
            "\xFE Converting QBBS V2.75 ExitInfo.Bbs to RA V1.00\r\n"
            " \xFE Converting RA V1.xx ExitInfo.Bbs back to QBBS V2.75\r\n"
            "\xFE Converting RA 0.04 EXITINFO.BBS to RA 1.xx format\r\n"
            "\xFE Converting RA 1.xx EXITINFO.BBS back to RA 0.04 format\r\n");
  std::string Log = Dir->Read("QZ_Debug.Log");
  std::size_t At = 0;
  for (const char* Line :
       {"Converting QBBS 2.75 Exitinfo.bbs to RA 1.xx", "Reading EXITINFO.QCK", "Reading Exitinfo.bbs",
        "Reading into QBBS 2.75 Exitinfo Record", "Updating QBBS 2.75 Exitinfo.qck", "Deleting Exitinfo.bbs",
        "Renaming Exitinfo.qck to Exitinfo.bbs", "Done!", "Converting RA 0.04 Exitinfo.bbs to RA 1.xx"}) {
    std::size_t Found = Log.find(Line, At);
    EXPECT_NE(Found, std::string::npos) << Line;
    if (Found != std::string::npos) At = Found;
  }
}

// ---------------------------------------------------------------- failures

TEST_F(ExitInfoTest, MissingFileAtTheStartEndsWithFive) {
  EXPECT_EQ(testing::RunAsProgram([] { ConvertRa004Exitinfo("exitinfo.bbs"); }), 5);
  EXPECT_FALSE(ExitState.ErrorPending);
  EXPECT_EQ(Screen.Out, "");  // silently
  EXPECT_EQ(testing::RunAsProgram([] { ConvertQbbsExitinfo("exitinfo.bbs"); }), 5);
  EXPECT_FALSE(ExitState.ErrorPending);
  EXPECT_EQ(Screen.Out,
            "\xFE Converting QBBS V2.75 ExitInfo.Bbs to RA V1.00\r\n \r\n"
            "\x07 \xFE exitinfo.bbs Not Found!\r\n");
}

TEST_F(ExitInfoTest, StartFailuresAreRunTimeErrorsAndLeaveTheBoardsFile) {
  struct Case { const char* Name; std::string Board; const char* Leftover; bool Qbbs; int Code; };
  const Case Cases[] = {
      {"leftover RA0 blocks the rename", std::string(476, 'a'), "EXITINFO.RA0", false, 5},
      {"leftover ra0 in other letters", std::string(476, 'a'), "exitinfo.ra0", false, 5},
      {"file shorter than a 0.04 record", std::string(476, 'a'), nullptr, false, 100},
      {"file shorter than a QuickBBS record", std::string(644, 'a'), nullptr, true, 100},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ResetKitState();
    for (const auto& N : Names()) std::filesystem::remove(Dir->Path() / N);
    // The short cases write one byte less than the size that chose the conversion.
    std::string Bytes = C.Code == 100 ? C.Board.substr(1) : C.Board;
    Dir->Write("EXITINFO.BBS", Bytes);
    if (C.Leftover) Dir->Write(C.Leftover, "old");
    int Code = testing::RunAsProgram([&] {
      if (C.Qbbs) ConvertQbbsExitinfo("exitinfo.bbs");
      else ConvertRa004Exitinfo("exitinfo.bbs");
    });
    EXPECT_EQ(Code, C.Code);
    EXPECT_TRUE(ExitState.ErrorPending);
    EXPECT_EQ(Dir->Read("EXITINFO.BBS"), Bytes);
    EXPECT_FALSE(DoorSession.BbsRa004);
  }
}

TEST_F(ExitInfoTest, LeftoverQckIsReplacedAtTheStart) {
  auto Board = Pattern<644>(9);
  SaneTexts(Board, true);
  Dir->Write("EXITINFO.BBS", AsString(Board));
  Dir->Write("EXITINFO.QCK", "stale");
  ConvertQbbsExitinfo("exitinfo.bbs");
  EXPECT_EQ(Names(), (Names_t{"EXITINFO.BBS", "EXITINFO.QCK"}));
  EXPECT_EQ(Dir->Read("EXITINFO.QCK"), AsString(Board));
}

TEST_F(ExitInfoTest, MissingKeptFileAtExitIsARunTimeErrorAndTheEndingCompletes) {
  struct Case { const char* Name; bool Qbbs; };
  for (const Case& C : {Case{"RA 0.04", false}, Case{"QuickBBS", true}}) {
    SCOPED_TRACE(C.Name);
    ResetKitState();
    for (const auto& N : Names()) std::filesystem::remove(Dir->Path() / N);
    Dir->Write("EXITINFO.BBS", std::string(1493, '\x01'));
    int HookRuns = 0;
    ExitHook = [&] {
      ++HookRuns;
      EXPECT_TRUE(ExitState.ErrorPending);
    };
    int Code = testing::RunAsProgram([&] {
      DoorSession.ReadExitinfo = true;
      // As a conversion leaves it: the board's record kept for the exit.
      if (C.Qbbs) DoorSession.BbsQbbs275 = DoorSession.QbbsExitinfoKept = true;
      else DoorSession.BbsRa004 = true;
    });
    EXPECT_EQ(Code, 2);  // file not found
    EXPECT_EQ(HookRuns, 1);
    if (C.Qbbs) EXPECT_EQ(Dir->Read("EXITINFO.BBS"), std::string(1493, '\x01'));
    else EXPECT_EQ(Dir->Read("EXITINFO.BBS").size(), 476u);
  }
}

TEST_F(ExitInfoTest, RestoresRunFromTheExitProcedureOnlyWhenExitinfoWasRead) {
  Dir->Write("EXITINFO.BBS", std::string(644, '\x02'));
  EXPECT_EQ(testing::RunAsProgram([] { ConvertQbbsExitinfo("exitinfo.bbs"); EndProgram(3); }), 3);
  EXPECT_EQ(Names(), (Names_t{"EXITINFO.BBS"}));
  EXPECT_EQ(Dir->Read("EXITINFO.BBS"), std::string(644, '\x02'));

  ResetKitState();
  Dir->Write("EXITINFO.BBS", std::string(644, '\x02'));
  EXPECT_EQ(testing::RunAsProgram([] {
              ConvertQbbsExitinfo("exitinfo.bbs");
              DoorSession.ReadExitinfo = false;
            }),
            0);
  EXPECT_EQ(Names(), (Names_t{"EXITINFO.BBS", "EXITINFO.QCK"}));
}

TEST_F(ExitInfoTest, DeleteIfExists) {
  Dir->Write("EXITINFO.QCK", "x");
  DeleteIfExists("exitinfo.qck");
  EXPECT_FALSE(Dir->Has("EXITINFO.QCK"));
  DeleteIfExists("exitinfo.qck");  // nothing there: nothing happens
}

// ---------------------------------------------------------------- crash safety

/// The real file system, except that a file being written fails half way,
/// as a full disk would.
class HalfWriteFiles : public host::PosixFiles {
 public:
  class Half : public FileHandle {
   public:
    explicit Half(std::unique_ptr<FileHandle> F) : Inner(std::move(F)) {}
    int Read(void* B, std::size_t S, std::size_t& G) override { return Inner->Read(B, S, G); }
    int Write(const void* B, std::size_t S) override {
      Inner->Write(B, S / 2);
      return 101;
    }
    int Seek(std::int64_t O) override { return Inner->Seek(O); }
    int Size(std::int64_t& O) override { return Inner->Size(O); }
    int Sync() override { return Inner->Sync(); }
    int Close() override { return Inner->Close(); }
    std::unique_ptr<FileHandle> Inner;
  };
  int Open(std::string_view Name, OpenMode Mode, std::unique_ptr<FileHandle>& Out) override {
    int Err = PosixFiles::Open(Name, Mode, Out);
    if (Err == 0 && Mode == OpenMode::Create) Out = std::make_unique<Half>(std::move(Out));
    return Err;
  }
};

TEST_F(ExitInfoTest, AFailedWriteNeverLeavesAHalfRecordUnderTheBoardsName) {
  HalfWriteFiles Failing;
  struct Case { const char* Name; bool Qbbs; };
  for (const Case& C : {Case{"RA 0.04", false}, Case{"QuickBBS", true}}) {
    SCOPED_TRACE(C.Name);
    ResetKitState();
    Os.Files = &Files;
    for (const auto& N : Names()) std::filesystem::remove(Dir->Path() / N);
    std::string Board(C.Qbbs ? 644 : 476, '\x03');
    Dir->Write("EXITINFO.BBS", Board);
    if (C.Qbbs) ConvertQbbsExitinfo("exitinfo.bbs");
    else ConvertRa004Exitinfo("exitinfo.bbs");
    const std::string Session = Dir->Read("EXITINFO.BBS");
    ASSERT_EQ(Session.size(), 1493u);

    // At exit the disk is full.
    Os.Files = &Failing;
    DoorSession.ReadExitinfo = true;
    EXPECT_EQ(testing::RunAsProgram([] {}), 101);
    // EXITINFO.BBS is still the whole 1.xx record, the kept copy still the board's.
    EXPECT_EQ(Names(), (Names_t{"EXITINFO.BBS", C.Qbbs ? "EXITINFO.QCK" : "EXITINFO.RA0"}));
    EXPECT_EQ(Dir->Read("EXITINFO.BBS"), Session);
    EXPECT_EQ(Dir->Read(C.Qbbs ? "EXITINFO.QCK" : "EXITINFO.RA0"), Board);
  }
}

}  // namespace
}  // namespace torvex
