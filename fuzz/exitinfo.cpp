// EXITINFO.BBS in the RemoteAccess 0.04 and QuickBBS 2.75 forms, of any
// bytes and any size: converted to the 1.xx form at the start and written
// back by the ending, with the 1.xx file and the kept copy as the input says.
// The field moves themselves run on records filled from the input too.
#include <algorithm>
#include <string>

#include "FuzzKit.h"
#include "kit/KitState.h"
#include "session/ExitInfo.h"
#include "session/ExitInfoRecords.h"

using namespace torvex;

namespace {

template <std::size_t N>
std::array<std::uint8_t, N> RecordOf(std::string_view Bytes) {
  std::array<std::uint8_t, N> R{};
  std::copy_n(Bytes.begin(), std::min(N, Bytes.size()), R.begin());
  return R;
}

/// Two bytes of length, then that many bytes.
std::string_view Part(fuzz::Input& In) {
  std::size_t Len = In.Byte();
  Len = Len << 8 | In.Byte();
  return In.Take(Len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Input In(Data, Size);
  const std::uint8_t Flags = In.Byte();
  const bool Qbbs = Flags & 1;
  const std::string Board = (Flags & 2) ? "exitinfo.bbs" : "EXITINFO.BBS";
  const std::string_view Record = Part(In);

  // The field moves without files.
  {
    Ra1ExitInfo Cur = Qbbs ? QbbsToRa1(RecordOf<Qbbs275ExitInfoSize>(Record))
                           : Ra004ToRa1(RecordOf<Ra004ExitInfoSize>(Record));
    Ra004ExitInfo Back = Ra1ToRa004(Cur);
    Qbbs275ExitInfo Kept = RecordOf<Qbbs275ExitInfoSize>(In.Rest());
    Ra1IntoQbbs(Cur, Kept);
    Ra1IntoQbbs(RecordOf<Ra1ExitInfoSize>(In.Rest()), Kept);
    (void)Back;
  }

  fuzz::Kit K;
  fuzz::WriteFile(Board, Record);
  // A kept copy left from an earlier session.
  if (Flags & 4) fuzz::WriteFile(Qbbs ? "EXITINFO.QCK" : "exitinfo.ra0", Part(In));
  const std::string_view Later = Part(In);
  fuzz::Run([&] {
    DoorSession.ReadExitinfo = true;
    if (Qbbs) ConvertQbbsExitinfo(Board);
    else ConvertRa004Exitinfo(Board);
    // What the ending writes back from: the 1.xx record as the session
    // left it, or of another size or content.
    if (Flags & 8) fuzz::WriteFile(Board, Later);
    if (Flags & 16) fuzz::WriteFile(Qbbs ? "exitinfo.qck" : "EXITINFO.RA0", Later);
  });
  // A restore with nothing converted before it.
  if (Flags & 32) {
    fuzz::Run([&] {
      if (Qbbs) RestoreQbbsExitinfo();
      else RestoreRa004Exitinfo();
    });
  }
  return 0;
}
