// TCP connections for telnet lines: the node tool calls a BBS at HOST:PORT,
// tests listen on the loopback interface. Descriptors are close-on-exec.
#pragma once

#include <string>

namespace kelvarn {

// Connects to "HOST:PORT"; the descriptor, or -1 with *error saying why.
int tcp_connect(const std::string& host_port, std::string* error);

// Listens on 127.0.0.1 at a port the system picks (*port); -1 on failure.
int tcp_listen_loopback(int* port);

// The next connection within timeout_ms, or -1.
int tcp_accept(int listener, int timeout_ms);

}  // namespace kelvarn
