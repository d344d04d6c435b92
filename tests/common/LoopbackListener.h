// A listening TCP socket on 127.0.0.1 at a free port, as a board in socket
// mode opens one for the door to connect to.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace testnet {

struct LoopbackListener {
  LoopbackListener() {
    Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in A {};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof A;
    if (bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 || listen(Fd, 1) != 0 ||
        getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len) != 0)
      ADD_FAILURE() << "no listener on 127.0.0.1";
    Port = ntohs(A.sin_port);
  }
  ~LoopbackListener() {
    if (Fd >= 0) close(Fd);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  /// The FOSSIL_COMn value that reaches it.
  std::string Value() const { return "tcp:127.0.0.1:" + std::to_string(Port); }
  int Fd = -1;
  int Port = 0;
};

}  // namespace testnet
