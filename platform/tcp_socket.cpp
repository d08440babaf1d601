/*
 * Makes outgoing TCP connections, and on the loopback side a listener whose connections are
 * accepted under a timeout. A descriptor handed back is the caller's to close; after a failed step
 * it is closed here and -1 comes back. Connections, dialled or accepted, have Nagle's delay
 * switched off.
 */
#include "platform/tcp_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os.h"

namespace kelvarn {

namespace {

// Small frames go out at once: the protocol's headers wait for their answers.
void no_delay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

int tcp_connect(const std::string& host_port, std::string* error) {
  // The last colon splits host from port, so an IPv6 literal keeps its own: "[::1]:23" gives
  // "[::1]" and "23", and the brackets come off before the lookup.
  size_t colon = host_port.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == host_port.size()) {
    *error = "not HOST:PORT: " + host_port;
    return -1;
  }
  std::string host = host_port.substr(0, colon), port = host_port.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    *error = host_port + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  // Addresses are tried in the resolver's order until one connects. A refused one is closed and fd
  // goes back to -1, which keeps the loop running; *error may still hold that refusal when a later
  // address succeeds.
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      *error = host_port + ": " + std::strerror(errno);
      os::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd >= 0) no_delay(fd);
  return fd;
}

int tcp_listen_loopback(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    os::close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

int tcp_accept(int listener, int timeout_ms) {
  pollfd p{listener, POLLIN, 0};
  if (os::poll(&p, 1, timeout_ms) <= 0) return -1;
  int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) no_delay(fd);
  return fd;
}

}  // namespace kelvarn
