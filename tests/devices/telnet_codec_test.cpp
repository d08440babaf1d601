/*
 * Drives the telnet codec with hand-built byte strings, without a socket. The decode helper feeds
 * the wire to one codec in small pieces, so a sequence cut between two calls must be finished from
 * state the codec kept. The tests check that option negotiation settles, that binary data survives
 * the round trip, and how CR is treated before binary is agreed.
 */
#include "devices/telnet_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kelvarn {
namespace {

const std::uint8_t* bytes_of(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Decodes `wire` in pieces of `step` bytes; the replies are collected.
std::string decode(TelnetCodec& codec, const std::string& wire, std::string* replies,
                   std::size_t step = 1) {
  std::string out;
  for (std::size_t at = 0; at < wire.size(); at += step) {
    std::string piece = wire.substr(at, step);
    // As large as the piece: decoding drops or merges bytes but never adds any.
    std::string buf(piece.size(), '\0');
    std::size_t n = codec.decode(bytes_of(piece), piece.size(),
                                 reinterpret_cast<std::uint8_t*>(buf.data()), *replies);
    out += buf.substr(0, n);
  }
  return out;
}

const std::string kIac = "\xff";

TEST(TelnetCodec, ServerAndClientAgreeOnBinaryBothWaysAndNothingElse) {
  TelnetCodec server(TelnetCodec::Role::server), client(TelnetCodec::Role::client);
  std::string to_client = server.greeting(), to_server;
  // A client that also asks for what no BBS line needs: terminal type, linemode.
  to_server = kIac + "\xfb\x18" + kIac + "\xfd\x22";
  // Both sides read what the other sent in the previous round, and their answers cross over for
  // the next; a side that answered an answer would still be talking after the fourth.
  for (int round = 0; round < 4; ++round) {
    std::string from_client, from_server;
    decode(client, to_client, &from_client);
    decode(server, to_server, &from_server);
    to_server = from_client;
    to_client = from_server;
  }
  // The exchange has come to rest: no side keeps answering.
  EXPECT_EQ(to_server, "");
  EXPECT_EQ(to_client, "");
  EXPECT_TRUE(server.peer_binary());
  EXPECT_TRUE(server.our_binary());
  EXPECT_TRUE(client.peer_binary());
  EXPECT_TRUE(client.our_binary());
}

TEST(TelnetCodec, IacDoubledOutAndUndoneInAcrossAnySplit) {
  TelnetCodec server(TelnetCodec::Role::server);
  server.greeting();
  std::string data;
  for (int i = 0; i < 512; ++i) data += static_cast<char>(i % 3 == 0 ? 0xFF : i);
  data += "\r";
  data += '\0';  // binary: a NUL after a CR is data
  std::string wire;
  server.encode(bytes_of(data), data.size(), wire);
  // 172 of the 514 bytes are 0xFF (171 multiples of three, plus 511 cut to a byte), so the wire is
  // 686 long; a NUL added after a CR would break the sum.
  EXPECT_EQ(wire.size(), data.size() + std::count(data.begin(), data.end(), '\xff'));
  TelnetCodec client(TelnetCodec::Role::client);
  std::string replies;
  decode(client, server.greeting(), &replies);  // the client agrees to binary
  for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{7}, wire.size()}) {
    TelnetCodec reader(TelnetCodec::Role::client);
    std::string ignored;
    decode(reader, server.greeting(), &ignored);
    EXPECT_EQ(decode(reader, wire, &ignored, step), data) << step;
  }
}

TEST(TelnetCodec, CrNulIsCrOutsideBinaryAndCommandsCarryNoData) {
  TelnetCodec server(TelnetCodec::Role::server);  // no greeting: nothing agreed
  std::string replies;
  // The explicit length keeps the embedded NUL. Pieces of three cut the subnegotiation after its
  // 0x18, so the skipping must carry over into the next call.
  std::string wire = std::string("a\r\0b\r\nc", 7) + kIac + "\xf1" + kIac +
                     "\xfa\x18\x01" + kIac + "\xf0" + "d";
  EXPECT_EQ(decode(server, wire, &replies, 3), "a\rb\r\ncd");
  std::string out;
  const std::string cr = "x\ry";
  server.encode(bytes_of(cr), cr.size(), out);
  EXPECT_EQ(out, std::string("x\r\0y", 4));
}

}  // namespace
}  // namespace kelvarn
