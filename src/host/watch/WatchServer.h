// The door's side of `vistorin --watch`: the node's local screen offered on
// a Unix socket in the sysop's own directory, to any number of watchers of
// the door's own user (or root), whose keys count as the local keyboard.
// Nothing here may slow the door: every socket is non-blocking, each
// watcher holds at most one unsent frame, and a watcher that falls behind
// gets the next whole frame once it reads again.
//
// Nor may a peer make the door hold more than a little for it, whatever it
// sends: each look reads at most ReadPerLook bytes of each peer, a peer
// with more than MaxQueuedReplies answers it has not taken is dropped, the
// keys waiting for the kit are at most MaxKeys, and a connection that has
// not attached within AttachWithinMs is closed (its slot is another
// watcher's). Between two looks the door serves its caller.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/os/OwnedFd.h"
#include "host/watch/WatchProtocol.h"
#include "kit/Services.h"
#include "screen/ScreenBuffer.h"

namespace torvex::host {

class HostWait;

/// Makes Directory (mode 0700) when it is missing and checks that it is a
/// directory of Uid's that nobody else may enter; false and Reason when not.
bool PrepareWatchDirectory(const std::string& Directory, unsigned Uid, std::string& Reason);

class WatchServer : public KeyboardService {
 public:
  WatchServer(ClockService& C, HostWait* W) : Clock(C), Wait(W) {}
  ~WatchServer() override;
  WatchServer(const WatchServer&) = delete;
  WatchServer& operator=(const WatchServer&) = delete;

  /// Listens on the node's socket in Directory (already prepared). A socket
  /// left by a door that died is replaced; one a running door answers on is
  /// not, nor a file or a link standing there. False and Reason when the
  /// node is not offered.
  bool Offer(const std::string& Directory, int Node, std::string& Reason);
  bool Offered() const { return static_cast<bool>(ListenFd); }

  /// Where the screen is; it may move when the console is chosen.
  void SetScreen(const ScreenBuffer* S) { Screen = S; }
  /// Called before the screen is read for a frame: brings it up to date.
  void SetBeforeFrame(std::function<void()> F) { BeforeFrame = std::move(F); }
  /// Whether the status lines are on rows 24-25 now.
  void SetStatusRows(std::function<bool()> F) { StatusRows = std::move(F); }
  /// Who is on line, for watchers that list the nodes.
  void SetInfo(std::function<watch::NodeInfo()> F) { Info = std::move(F); }

  /// Takes new watchers, reads their keys and sends each a frame when the
  /// screen has changed; frames at most every FrameMs unless Now.
  /// Input is read every time.
  void Service(bool Now = false);
  /// Local output has been written: a frame is due after enough of it.
  void Wrote(std::size_t Bytes);

  /// Watchers' keys, whole: a 0 byte and its scan code come together.
  bool KeyPressed() override;
  /// 0 when no key is there: a watcher's key is never waited for.
  std::uint8_t ReadKey() override;

  /// The door has ended: the last frame and why go to every watcher (a
  /// short, bounded wait for them to take it), then the socket goes.
  void Ended(int ExitCode, const std::string& Meaning);

  /// Watchers attached now.
  int Watchers() const;
  /// The longest an idle wait may sleep: a frame interval while a watcher
  /// has not taken all it was sent (its socket was full), so the rest and
  /// the screen as it is then follow; otherwise no limit (a watcher's
  /// knock or key wakes the wait through its descriptor).
  unsigned WaitLimitMs() const;

  /// Everything held for peers now: bytes read and not yet taken, bytes
  /// not yet sent, and watchers' keys not yet read by the kit.
  std::size_t Held() const;

  static constexpr std::uint64_t FrameMs = 33;
  static constexpr std::size_t ServiceEveryBytes = 4096;
  static constexpr std::size_t MaxWatchers = 8;
  static constexpr std::size_t ReadPerLook = 64 * 1024;
  static constexpr std::size_t MaxQueuedReplies = 4;
  static constexpr std::size_t MaxKeys = 4096;
  static constexpr std::uint64_t AttachWithinMs = 5000;
  /// Connections taken at one look: a peer knocking without end does not keep the door here.
  static constexpr int AcceptPerLook = 16;

 private:
  struct Client {
    OwnedFd Fd;
    bool Attached = false;
    bool Gone = false;       ///< hung up or broken: dropped at the end of the service
    std::uint64_t ConnectedMs = 0;
    watch::Reader In;
    std::string Out;         ///< what the socket has not taken yet: at most one frame and a few short messages
    std::size_t Replies = 0; ///< answers queued since Out was last empty
    ScreenBuffer Sent;       ///< the last frame queued for it
    bool SentStatusRows = false;
    bool SentAny = false;
  };
  void Accept();
  void ReadFrom(Client& C);
  /// Acts on the whole messages C has sent.
  void Take(Client& C);
  void Flush(Client& C);
  void SendFrames();
  /// Queues the current frame for C unless it has it already (or Always).
  void QueueFrame(Client& C, bool Always);
  void Drop(std::size_t I);
  void DropGone();
  void Close();

  ClockService& Clock;
  HostWait* Wait;
  OwnedFd ListenFd;
  std::string Path;
  /// The socket this door bound at Path: only that one is taken away at
  /// the end, not one another door has bound there since.
  std::uint64_t BoundDev = 0, BoundIno = 0;
  unsigned Uid = 0;
  const ScreenBuffer* Screen = nullptr;
  std::function<void()> BeforeFrame;
  std::function<watch::NodeInfo()> Info;
  std::function<bool()> StatusRows;
  std::vector<Client> Clients;
  std::deque<std::uint8_t> Keys;
  std::uint64_t LastFrameMs = 0;
  std::size_t Unserviced = 0;
};

}  // namespace torvex::host
