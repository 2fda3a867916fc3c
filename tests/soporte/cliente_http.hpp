// Test client for the loopback server: sends raw request bytes and reads the reply to its end.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quill::prueba {

// `cerrar_envio`: half-close after sending (the peer then sees the end of the request).
inline std::string pedir_http(std::uint16_t puerto, const std::string& bytes, bool cerrar_envio = false) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(puerto);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (cerrar_envio) ::shutdown(fd, SHUT_WR);
  std::string r;
  std::vector<char> buf(1 << 20);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10'000) <= 0) break;
    const ssize_t k = ::recv(fd, buf.data(), buf.size(), 0);
    if (k <= 0) break;
    r.append(buf.data(), static_cast<std::size_t>(k));
  }
  ::close(fd);
  return r;
}

}  // namespace quill::prueba
