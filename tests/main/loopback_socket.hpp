// Listening TCP sockets on 127.0.0.1, at a given port or one the system picks, for
// the test servers that must misbehave in ways a ready-made server will not.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A listener on 127.0.0.1 at `port` itself (0: one the system picks), or -1
// when the port is taken or below 1024 without the right to bind it.
inline int listen_on_loopback_port(int port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0) {
    ::close(listener);
    return -1;
  }
  return listener;
}

// Returns the socket and sets `port` to the one the system picked.
inline int listen_on_loopback(int& port) {
  const int listener = listen_on_loopback_port(0);
  EXPECT_GE(listener, 0);
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return listener;
}
