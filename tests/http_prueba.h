// A request written byte for byte to a local server, for the tests that need
// what no HTTP client sends (a path, a header or a body malformed on purpose).
//
//   crudo(puerto, peticion)   the status code of the answer, 0 when none came
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace prueba {

// Sends `peticion` to 127.0.0.1:`puerto` on a connection of its own and reads
// the answer to its end. The status code, or 0 when no HTTP/1.1 answer came.
inline long crudo(int puerto, const std::string& peticion) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(puerto));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string r;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, peticion.data(), peticion.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(peticion.size())) {
    char b[4096];
    ssize_t n;
    while ((n = recv(fd, b, sizeof b, 0)) > 0) r.append(b, static_cast<size_t>(n));
  }
  close(fd);
  return r.rfind("HTTP/1.1 ", 0) == 0 ? std::stol(r.substr(9, 3)) : 0;
}

}  // namespace prueba
