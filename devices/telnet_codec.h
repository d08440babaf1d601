// A telnet connection's byte layer, for the caller's line and the node tool:
// IAC doubled on the way out and undone on the way in, the options a BBS line
// needs negotiated (binary both ways, suppress go-ahead, and echo by the
// server), every other option refused, subnegotiations skipped, and CR NUL
// taken as CR while the other side does not send binary (in binary, a NUL
// after a CR is data). Pure bytes: the caller does the reading and writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvarn {

class TelnetCodec {
 public:
  enum class Role { server, client };
  explicit TelnetCodec(Role role = Role::server);

  // What the server says first (its offers and requests); nothing for a client.
  std::string greeting();

  // Appends the bytes to `out` as they go on the wire.
  void encode(const std::uint8_t* bytes, std::size_t size, std::string& out) const;

  // Decodes `size` wire bytes into `out` (room for `size` bytes); returns the
  // count of data bytes. Answers to the other side's requests go to `replies`.
  std::size_t decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                     std::string& replies);

  // Whether the other side sends binary (its WILL BINARY was agreed).
  bool peer_binary() const { return his_[kBinary]; }
  bool our_binary() const { return ours_[kBinary]; }

 private:
  static constexpr std::uint8_t kBinary = 0, kEcho = 1, kSga = 3;
  enum class State : std::uint8_t { data, iac, option, sub, sub_iac };

  bool we_may(std::uint8_t option) const;
  bool he_may(std::uint8_t option) const;
  void command(std::uint8_t verb, std::uint8_t option, std::string& replies);

  Role role_;
  State state_ = State::data;
  std::uint8_t verb_ = 0;
  bool after_cr_ = false;
  bool ours_[256] = {};     // options in force on our side
  bool his_[256] = {};      // options in force on the other side
  bool refused_[256] = {};  // options we have said no to (once each)
};

}  // namespace kelvarn
