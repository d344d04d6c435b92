// The watch protocol from both ends, with any bytes.
//
// The door's end: the input is what a peer of the door's own user sends,
// in pieces, into a real watch server on its Unix socket, on the manual
// clock. Whatever it sends, what the door holds for it stays bounded; keys
// come only after an Attach, in the order sent, and never from after a
// broken message; a peer that hangs up, or does not attach in time, is
// gone at the next look.
//
// The watcher's end: the input is what a door sends; read in pieces it
// gives the same messages as read whole, and what the watcher would print
// of a node's information, a refusal or an ending holds no control byte.
//
// Byte 0: the piece size (1 to 64, times 61 when bit 6 is set); byte 1:
// bit 0 the peer reads what the door sends, bit 1 the clock passes the
// attach time-out half way, bit 2 a look between every piece.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzKit.h"
#include "host/WatchProtocol.h"
#include "host/WatchServer.h"
#include "kit/OutsideText.h"

using namespace torvex;
using host::WatchServer;
namespace watch = host::watch;

namespace {

// One server for the whole run (a socket and a directory per input would
// cost more than the input), its peers one per input.
struct Door {
  Door() {
    Dir = (std::filesystem::temp_directory_path() / ("vistorin-fuzz-watch-" + std::to_string(getpid()))).string();
    std::string Reason;
    if (!host::PrepareWatchDirectory(Dir, geteuid(), Reason) || !Server.Offer(Dir, 1, Reason)) {
      std::fprintf(stderr, "fuzz_watch: %s\n", Reason.c_str());
      std::abort();
    }
    Server.SetScreen(&Screen);
    Server.SetInfo([] { return watch::NodeInfo{1, "John Doe", 42, "10:11:12"}; });
  }
  ~Door() {
    std::error_code Ec;
    std::filesystem::remove_all(Dir, Ec);
  }
  static Door& Instance() {
    static Door D;
    return D;
  }
  std::string Dir;
  testing::ManualClock Clock;
  ScreenBuffer Screen;
  WatchServer Server{Clock, nullptr};
};

int ConnectPeer(const std::string& Path) {
  int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::strncpy(A.sun_path, Path.c_str(), sizeof A.sun_path - 1);
  if (connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) fuzz::Fail("the door's socket did not answer");
  return Fd;
}

// What the peer's keys may be: those of whole Keys messages after an
// Attach and before anything broken, in order.
std::string KeysAllowed(std::string_view Bytes) {
  watch::Reader R;
  R.Feed(Bytes);
  std::string Keys;
  bool Attached = false;
  watch::Msg T;
  std::string P;
  while (R.Next(T, P)) {
    if (T == watch::Msg::Attach) Attached = true;
    if (T == watch::Msg::Keys && Attached) Keys += P;
  }
  return Keys;
}

bool Subsequence(const std::string& Part, const std::string& Whole) {
  std::size_t At = 0;
  for (char C : Whole)
    if (At < Part.size() && Part[At] == C) ++At;
  return At == Part.size();
}

void DoorsEnd(std::string_view Bytes, std::size_t Piece, std::uint8_t Flags) {
  Door& D = Door::Instance();
  WatchServer& S = D.Server;
  const int Peer = ConnectPeer(watch::SocketPath(D.Dir, 1));
  // What a look may hold: its reading, one message short of whole, a frame
  // and a few answers unsent, and the keys not yet read.
  const std::size_t Bound = WatchServer::ReadPerLook + 5 + watch::MaxPayload + 5 + 3 + 2 * ScreenCells +
                            (WatchServer::MaxQueuedReplies + 1) * 64 + WatchServer::MaxKeys;
  std::string Keys;
  char Sink[65536];
  auto Look = [&] {
    S.Service(true);
    if (S.Held() > Bound) fuzz::Fail("the door holds more than a look's worth for a peer");
    while (S.KeyPressed()) Keys.push_back(static_cast<char>(S.ReadKey()));
    if (Flags & 1)
      while (recv(Peer, Sink, sizeof Sink, MSG_DONTWAIT) > 0) {
      }
  };
  bool Gone = false;
  for (std::size_t At = 0; At < Bytes.size() && !Gone; At += Piece) {
    std::string_view Part = Bytes.substr(At, Piece);
    for (int Try = 0; !Part.empty() && Try < 64; ++Try) {
      const ssize_t N = send(Peer, Part.data(), Part.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (N > 0) Part.remove_prefix(static_cast<std::size_t>(N));
      else if (errno == EAGAIN || errno == EWOULDBLOCK) Look();
      else {
        Gone = true;  // the door dropped this peer
        break;
      }
    }
    if (Flags & 4) Look();
    if ((Flags & 2) && At == 0) D.Clock.Advance(WatchServer::AttachWithinMs / 2 + 1);
  }
  for (int I = 0; I < 4; ++I) Look();
  if (!Subsequence(Keys, KeysAllowed(Bytes))) fuzz::Fail("keys came that the peer did not send attached");
  close(Peer);
  Look();
  Look();
  if (S.Watchers() != 0 || S.Held() != 0) fuzz::Fail("a peer that hung up is still held");
  // The time-out also closes what never attached; the clock is the run's.
  D.Clock.Advance(WatchServer::AttachWithinMs);
}

// What the watcher prints (EscapeControls of what came) read as a
// terminal reads it: by a UTF-8 terminal (a lead byte and its continuation
// bytes make one character, anything else one replacement glyph) what was
// escaped for UTF-8, by an 8-bit one what was escaped for 8 bits. No C0
// control, no DEL, no C1 control either way.
void PrintedSafely(const std::string& Text) {
  for (unsigned char C : EscapeControls(Text, false))
    if (C < 0x20 || C == 0x7F || (C >= 0x80 && C <= 0x9F)) fuzz::Fail("a control byte would reach an 8-bit terminal");
  const std::string Out = EscapeControls(Text, true);
  for (std::size_t I = 0; I < Out.size();) {
    const auto C = static_cast<unsigned char>(Out[I]);
    if (C < 0x20 || C == 0x7F) fuzz::Fail("a control byte would reach the watcher's terminal");
    const std::size_t Len = C >= 0xF0 && C <= 0xF4 ? 4 : C >= 0xE0 ? 3 : C >= 0xC2 && C <= 0xDF ? 2 : 1;
    bool Whole = Len > 1 && I + Len <= Out.size();
    std::uint32_t Cp = C & (0x7F >> Len);
    for (std::size_t K = 1; Whole && K < Len; ++K) {
      const auto B = static_cast<unsigned char>(Out[I + K]);
      Whole = B >= 0x80 && B <= 0xBF;
      Cp = (Cp << 6) | (B & 0x3F);
    }
    if (Whole && Cp >= 0x80 && Cp <= 0x9F) fuzz::Fail("a UTF-8 C1 control would reach the watcher's terminal");
    if (!Whole && C >= 0x80 && C <= 0x9F) fuzz::Fail("an 8-bit C1 control would reach the watcher's terminal");
    I += Whole ? Len : 1;
  }
}

void WatchersEnd(std::string_view Bytes, std::size_t Piece) {
  struct Got {
    watch::Msg Type;
    std::string Payload;
    bool operator==(const Got&) const = default;
  };
  auto Take = [](watch::Reader& R, std::vector<Got>& Out) {
    watch::Msg T;
    std::string P;
    while (R.Next(T, P)) Out.push_back({T, P});
  };
  watch::Reader InPieces, Whole;
  std::vector<Got> A, B;
  for (std::size_t At = 0; At < Bytes.size(); At += Piece) {
    InPieces.Feed(Bytes.substr(At, Piece));
    Take(InPieces, A);
    if (InPieces.Held() > Piece + 5 + watch::MaxPayload) fuzz::Fail("the reader holds more than it was fed");
  }
  Whole.Feed(Bytes);
  Take(Whole, B);
  if (A != B || InPieces.Broken() != Whole.Broken()) fuzz::Fail("the messages depend on how the reads split them");
  for (const Got& M : A) {
    ScreenBuffer Screen;
    bool Rows = false;
    watch::NodeInfo Info;
    int Code = 0;
    std::string Meaning;
    switch (M.Type) {
      case watch::Msg::Frame: watch::ParseFrame(M.Payload, Screen, Rows); break;
      case watch::Msg::Info:
        if (watch::ParseInfo(M.Payload, Info)) {
          PrintedSafely(Info.Caller);
          PrintedSafely(Info.Started);
        }
        break;
      case watch::Msg::End:
        if (watch::ParseEnd(M.Payload, Code, Meaning)) PrintedSafely(Meaning);
        break;
      case watch::Msg::Refused: PrintedSafely(M.Payload); break;
      default: break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  fuzz::Input In(Data, Size);
  const std::uint8_t P = In.Byte();
  const std::size_t Piece = ((P & 0x3F) + 1) * ((P & 0x40) ? 61 : 1);
  const std::uint8_t Flags = In.Byte();
  const std::string_view Bytes = In.Rest();
  WatchersEnd(Bytes, Piece);
  DoorsEnd(Bytes, Piece, Flags);
  return 0;
}
