#include "host/WatchProtocol.h"

#include <algorithm>
#include <charconv>

namespace torvex::host::watch {

namespace {

bool KnownType(std::uint8_t T) {
  switch (static_cast<Msg>(T)) {
    case Msg::Attach: case Msg::Query: case Msg::Keys: case Msg::Info:
    case Msg::Frame: case Msg::End: case Msg::Refused:
      return true;
  }
  return false;
}

bool ToInt(std::string_view S, int& Out) {
  auto [P, Ec] = std::from_chars(S.data(), S.data() + S.size(), Out);
  return Ec == std::errc() && P == S.data() + S.size();
}

}  // namespace

std::string Pack(Msg Type, std::string_view Payload) {
  std::string Out;
  Out.reserve(5 + Payload.size());
  Out.push_back(static_cast<char>(Type));
  const auto N = static_cast<std::uint32_t>(Payload.size());
  for (int I = 0; I < 4; ++I) Out.push_back(static_cast<char>((N >> (8 * I)) & 0xFF));
  Out.append(Payload);
  return Out;
}

void Reader::Feed(std::string_view Bytes) {
  if (Bad) return;  // nothing more is taken from a broken peer
  if (Pos > 0) {
    Buf.erase(0, Pos);
    Pos = 0;
  }
  Buf.append(Bytes);
}

bool Reader::Next(Msg& Type, std::string& Payload) {
  if (Bad || Held() < 5) return false;
  const char* M = Buf.data() + Pos;
  const auto T = static_cast<std::uint8_t>(M[0]);
  std::uint32_t N = 0;
  for (int I = 0; I < 4; ++I) N |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(M[1 + I])) << (8 * I);
  if (!KnownType(T) || N > MaxPayload) {
    Bad = true;
    Buf.clear();
    Pos = 0;
    return false;
  }
  if (Held() < 5 + static_cast<std::size_t>(N)) return false;
  Type = static_cast<Msg>(T);
  Payload.assign(M + 5, N);
  Pos += 5 + static_cast<std::size_t>(N);
  return true;
}

std::string FramePayload(const ScreenBuffer& Screen, bool StatusRows) {
  std::string Out;
  Out.reserve(3 + 2 * ScreenCells);
  Out.push_back(static_cast<char>(Screen.CursorX));
  Out.push_back(static_cast<char>(Screen.CursorY));
  Out.push_back(static_cast<char>((StatusRows ? FrameStatusRows : 0) | (Screen.IceColors ? FrameIceColors : 0)));
  for (const Cell& C : Screen.Cells()) {
    Out.push_back(static_cast<char>(C.Ch));
    Out.push_back(static_cast<char>(C.Attr));
  }
  return Out;
}

bool ParseFrame(std::string_view P, ScreenBuffer& Out, bool& StatusRows) {
  if (P.size() != 3 + 2 * static_cast<std::size_t>(ScreenCells)) return false;
  const int X = static_cast<std::uint8_t>(P[0]), Y = static_cast<std::uint8_t>(P[1]);
  if (X < 1 || X > ScreenColumns || Y < 1 || Y > ScreenRows) return false;
  Out.CursorX = X;
  Out.CursorY = Y;
  StatusRows = (P[2] & FrameStatusRows) != 0;
  Out.IceColors = (P[2] & FrameIceColors) != 0;
  for (std::size_t I = 0; I < Out.Cells().size(); ++I)
    Out.Cells()[I] = Cell{static_cast<std::uint8_t>(P[3 + 2 * I]), static_cast<std::uint8_t>(P[4 + 2 * I])};
  return true;
}

std::string InfoPayload(const NodeInfo& I) {
  std::string Caller = I.Caller;
  for (char& C : Caller)
    if (C == '\t' || C == '\n') C = ' ';
  return std::to_string(I.Node) + '\t' + Caller + '\t' + std::to_string(I.MinutesLeft) + '\t' + I.Started;
}

bool ParseInfo(std::string_view P, NodeInfo& Out) {
  std::string_view Field[4];
  for (int F = 0; F < 3; ++F) {
    const auto Tab = P.find('\t');
    if (Tab == std::string_view::npos) return false;
    Field[F] = P.substr(0, Tab);
    P.remove_prefix(Tab + 1);
  }
  Field[3] = P;
  if (!ToInt(Field[0], Out.Node) || !ToInt(Field[2], Out.MinutesLeft)) return false;
  Out.Caller = std::string(Field[1]);
  Out.Started = std::string(Field[3]);
  return true;
}

std::string EndPayload(int Code, std::string_view Meaning) {
  std::string Out;
  Out.push_back(static_cast<char>(Code & 0xFF));
  Out.push_back(static_cast<char>((Code >> 8) & 0xFF));
  Out.append(Meaning);
  return Out;
}

bool ParseEnd(std::string_view P, int& Code, std::string& Meaning) {
  if (P.size() < 2) return false;
  Code = static_cast<std::uint8_t>(P[0]) | (static_cast<std::uint8_t>(P[1]) << 8);
  Meaning = std::string(P.substr(2));
  return true;
}

std::string WatchDirectory(std::string_view Xdg, unsigned Uid) {
  // A relative XDG_RUNTIME_DIR is invalid by its own rules: ignored.
  if (!Xdg.empty() && Xdg.front() == '/') {
    std::string D(Xdg);
    while (D.size() > 1 && D.back() == '/') D.pop_back();
    return D + "/vistorin";
  }
  return "/tmp/vistorin-" + std::to_string(Uid);
}

std::vector<std::string> WatchDirectories(std::string_view Xdg, unsigned Uid) {
  std::vector<std::string> Out;
  for (const std::string& D : {WatchDirectory(Xdg, Uid), "/run/user/" + std::to_string(Uid) + "/vistorin",
                               WatchDirectory("", Uid)})
    if (std::find(Out.begin(), Out.end(), D) == Out.end()) Out.push_back(D);
  return Out;
}

std::string SocketPath(const std::string& Directory, int Node) {
  return Directory + "/node" + std::to_string(Node) + ".sock";
}

int NodeOfSocketName(std::string_view Name) {
  constexpr std::string_view Head = "node", Tail = ".sock";
  if (Name.size() <= Head.size() + Tail.size() || Name.substr(0, Head.size()) != Head ||
      Name.substr(Name.size() - Tail.size()) != Tail)
    return 0;
  int Node = 0;
  if (!ToInt(Name.substr(Head.size(), Name.size() - Head.size() - Tail.size()), Node) || Node < 1) return 0;
  return Node;
}

}  // namespace torvex::host::watch
