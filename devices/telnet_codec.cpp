/*
 * Strips telnet commands from received bytes, answers option requests and escapes bytes to be
 * sent, without doing any I/O itself. The decoder is a state machine that outlives the call, so a
 * command may be split between two reads; finished requests are answered in a string the caller
 * must send. The options agreed there or in the greeting decide how both directions treat a
 * carriage return.
 */
#include "devices/telnet_codec.h"

namespace kelvarn {

namespace {

constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                       kSb = 250, kSe = 240;

void say(std::string& out, std::uint8_t verb, std::uint8_t option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

TelnetCodec::TelnetCodec(Role role) : role_(role) {}

// Echo goes one way: the server echoes what the client types, so each role allows it on that side
// alone.
bool TelnetCodec::we_may(std::uint8_t option) const {
  return option == kBinary || option == kSga ||
         (option == kEcho && role_ == Role::server);
}

bool TelnetCodec::he_may(std::uint8_t option) const {
  return option == kBinary || option == kSga ||
         (option == kEcho && role_ == Role::client);
}

std::string TelnetCodec::greeting() {
  std::string out;
  if (role_ != Role::server) return out;
  // Taken as agreed at once, so that the other side's yes needs no answer.
  for (std::uint8_t option : {kEcho, kSga, kBinary}) {
    say(out, kWill, option);
    ours_[option] = true;
  }
  for (std::uint8_t option : {kBinary, kSga}) {
    say(out, kDo, option);
    his_[option] = true;
  }
  return out;
}

void TelnetCodec::command(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  // DO/DONT ask about our side, WILL/WONT about the other; each side's rule is
  // the same: a request to stop is always agreed, a request to start is agreed
  // when the option is allowed and refused (once) when it is not.
  const bool about_us = verb == kDo || verb == kDont;
  const bool start = verb == kDo || verb == kWill;
  // An answer goes out on a change, not on a repeat, so two sides that agree cannot keep answering
  // each other. After the greeting, a client's DO for echo finds ours_ already set and gets no
  // reply.
  bool& in_force = about_us ? ours_[option] : his_[option];
  const std::uint8_t yes = about_us ? kWill : kDo, no = about_us ? kWont : kDont;
  if (!start) {
    if (in_force) say(replies, no, option);
    in_force = false;
  } else if (about_us ? we_may(option) : he_may(option)) {
    if (!in_force) say(replies, yes, option);
    in_force = true;
  } else if (!refused_[option]) {
    refused_[option] = true;
    say(replies, no, option);
  }
}

// Appends to out. A data byte 255 is doubled so that it is not read as a command, and outside
// binary mode a CR is followed by NUL: FF 0D becomes FF FF 0D 00.
void TelnetCodec::encode(const std::uint8_t* bytes, std::size_t size,
                         std::string& out) const {
  out.reserve(out.size() + size + size / 64 + 2);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = bytes[i];
    out += static_cast<char>(b);
    if (b == kIac) out += static_cast<char>(kIac);
    if (b == '\r' && !ours_[kBinary]) out += '\0';
  }
}

// At most one byte is stored for each byte read, and after it is read, so out may be the same
// buffer as in.
std::size_t TelnetCodec::decode(const std::uint8_t* in, std::size_t size,
                                std::uint8_t* out, std::string& replies) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = in[i];
    switch (state_) {
      case State::data:
        if (b == kIac) {
          state_ = State::iac;
          continue;
        }
        if (b == 0 && after_cr_ && !his_[kBinary]) {
          after_cr_ = false;
          continue;
        }
        after_cr_ = b == '\r';
        out[n++] = b;
        continue;
      case State::iac:
        state_ = State::data;
        if (b == kIac) {
          after_cr_ = false;
          out[n++] = b;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          verb_ = b;
          state_ = State::option;
        } else if (b == kSb) {
          state_ = State::sub;
        }
        continue;  // NOP, GA, AYT and the like carry nothing
      case State::option:
        command(verb_, b, replies);
        state_ = State::data;
        continue;
      case State::sub:
        // The contents of a subnegotiation are skipped up to IAC SE; a doubled 255 inside it leads
        // back here.
        if (b == kIac) state_ = State::sub_iac;
        continue;
      case State::sub_iac:
        state_ = b == kSe ? State::data : State::sub;
        continue;
    }
  }
  return n;
}

}  // namespace kelvarn
