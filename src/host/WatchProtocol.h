// What a running door and `vistorin --watch` say to each other over the
// node's Unix socket. Every message is a type byte, a 32-bit little-endian
// length and that many bytes. The door sends whole screens, never diffs:
// a frame that could not be sent is simply replaced by the next one, and a
// watcher that fell behind is whole again with the first frame it reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/ScreenBuffer.h"

namespace torvex::host::watch {

enum class Msg : std::uint8_t {
  // Watcher to door.
  Attach = 'A',   ///< send me frames; my keys follow
  Query = 'Q',    ///< only tell me who is on line (for the list of nodes)
  Keys = 'K',     ///< PC keyboard bytes, whole keys (0 and its scan code together)
  // Door to watcher.
  Info = 'I',     ///< node, caller, minutes left, start time: tab-separated
  Frame = 'F',    ///< the whole 80 x 25 screen, its cursor, and its flags (FrameStatusRows, FrameIceColors)
  End = 'E',      ///< the door has ended: exit code (2 bytes) and what it means
  Refused = 'R',  ///< one line saying why the watcher may not attach
};

/// The largest payload either side accepts; anything longer is a broken peer.
inline constexpr std::uint32_t MaxPayload = 16384;

std::string Pack(Msg Type, std::string_view Payload);

/// Collects bytes and hands out whole messages. Messages are taken from
/// an offset into what was fed, so a burst of many small ones costs the
/// length of the burst, not its square; what was taken goes at the next
/// Feed. It holds what was fed and not taken: a reader that feeds at most
/// N bytes before taking what is whole holds less than N + 5 + MaxPayload.
class Reader {
 public:
  void Feed(std::string_view Bytes);
  /// The next whole message; false when none is complete yet. Broken()
  /// tells a peer that sent an unknown type or an overlong message.
  bool Next(Msg& Type, std::string& Payload);
  bool Broken() const { return Bad; }
  /// Bytes fed and not taken yet.
  std::size_t Held() const { return Buf.size() - Pos; }

 private:
  std::string Buf;
  std::size_t Pos = 0;  ///< where the next message starts in Buf
  bool Bad = false;
};

/// A frame's third byte: the status lines stand on rows 24 and 25 (so a
/// watcher's terminal of fewer rows keeps them in view and gives up rows
/// at the top), and the screen shows iCE colours (ScreenBuffer::IceColors).
inline constexpr std::uint8_t FrameStatusRows = 0x01, FrameIceColors = 0x02;
/// The frame of Screen, with StatusRows as above.
std::string FramePayload(const ScreenBuffer& Screen, bool StatusRows);
bool ParseFrame(std::string_view Payload, ScreenBuffer& Out, bool& StatusRows);

/// What the list of running nodes shows of one door.
struct NodeInfo {
  int Node = 0;
  std::string Caller;
  int MinutesLeft = 0;
  std::string Started;  ///< "hh:mm:ss", the door's start on the node's clock
};
std::string InfoPayload(const NodeInfo& Info);
bool ParseInfo(std::string_view Payload, NodeInfo& Out);

std::string EndPayload(int ExitCode, std::string_view Meaning);
bool ParseEnd(std::string_view Payload, int& ExitCode, std::string& Meaning);

/// The sysop's own directory of node sockets: $XDG_RUNTIME_DIR/vistorin
/// when that is set, otherwise /tmp/vistorin-UID.
std::string WatchDirectory(std::string_view XdgRuntimeDir, unsigned Uid);
/// Every directory a watcher with this XDG_RUNTIME_DIR looks in, in order:
/// its own WatchDirectory, a login session's /run/user/UID/vistorin, and
/// /tmp/vistorin-UID, each once. A door started by cron or a board's
/// service has no XDG_RUNTIME_DIR, a sysop's login has one: they meet.
std::vector<std::string> WatchDirectories(std::string_view XdgRuntimeDir, unsigned Uid);
std::string SocketPath(const std::string& Directory, int Node);
/// The node a socket's file name stands for; 0 when it is no node socket.
int NodeOfSocketName(std::string_view FileName);

}  // namespace torvex::host::watch
