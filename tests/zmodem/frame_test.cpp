/*
 * Encodes ZMODEM headers and subpackets into a string, feeds that string to the decoder in pieces
 * of a chosen size, and compares the events that come out with what went in. decode_all is the
 * common path for this, and data_frame builds the intact frame that later tests damage, cut or add
 * bytes to. Everything happens in memory, so a failure points to the framing code and not to a
 * line or a process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zmodem/crc.h"
#include "zmodem/decoder.h"
#include "zmodem/frame.h"

namespace kelvarn::zmodem {
namespace {

const std::uint8_t* bytes_of(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

TEST(ZmodemCrc, CheckValues) {
  const std::string digits = "123456789";
  EXPECT_EQ(crc16_update(0, bytes_of(digits), 9), 0x31C3);
  // The start value is 0 and the result is the usual CRC-32 check value, so crc32_update does the
  // customary inversions itself. It must do them so that a result can be passed back in, as the
  // split into 4 and 5 digits below shows.
  EXPECT_EQ(crc32_update(0, bytes_of(digits), 9), 0xCBF43926u);
  // A CRC over several runs is the CRC of their concatenation.
  EXPECT_EQ(crc32_update(crc32_update(0, bytes_of(digits), 4), bytes_of(digits) + 4, 5),
            0xCBF43926u);
}

// Everything the decoder gives for `wire`, fed `step` bytes at a time.
std::vector<Event> decode_all(const std::string& wire, std::size_t step,
                              std::vector<std::string>* payloads) {
  // One decoder lives through all the pieces, so a header or an escape pair cut between two of
  // them must be carried over.
  Decoder decoder;
  std::vector<Event> events;
  std::size_t at = 0;
  while (at < wire.size()) {
    std::size_t chunk = std::min(step, wire.size() - at);
    std::size_t used = 0;
    while (used < chunk) {
      Event event;
      // feed returns how many bytes it used and may stop early when it has an event to give. The
      // inner loop offers the remainder of the piece again until it is used up.
      used += decoder.feed(bytes_of(wire) + at + used, chunk - used, &event);
      if (event.kind == Event::none) continue;
      events.push_back(event);
      // Headers add an entry as well, so payloads[i] always belongs to events[i]. The bytes are
      // copied at once because the event only points to them.
      if (payloads != nullptr)
        payloads->emplace_back(reinterpret_cast<const char*>(event.data), event.size);
    }
    at += chunk;
  }
  return events;
}

// Three rounds of 256 values and the four bytes at the end make 772 bytes, so each byte value has
// to survive the escaping.
std::string every_byte() {
  std::string all;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += "@\r@\x8d";  // the CR-after-@ rule
  return all;
}

struct WireCase {
  HeaderStyle style;
  bool escape_controls;
  std::size_t step;
};

class ZmodemWire : public testing::TestWithParam<WireCase> {};

TEST_P(ZmodemWire, HeaderAndSubpacketsComeBackExactly) {
  const WireCase c = GetParam();
  Encoder encoder;
  encoder.set_escape_controls(c.escape_controls);
  // Text ahead of the first frame must be skipped without an event; the count of five below leaves
  // no room for one.
  std::string wire = "noise before the frame\r\n";
  encoder.header(wire, c.style, Header::at(kZdata, 0x12345678));
  const std::string data = every_byte();
  const bool crc32 = c.style == HeaderStyle::bin32;  // a hex header's data has CRC-16
  encoder.subpacket(wire, bytes_of(data), data.size(), kZcrcg, crc32);
  encoder.subpacket(wire, bytes_of(data), 100, kZcrcq, crc32);
  // An empty subpacket is valid and must still arrive as an event with its own end mark.
  encoder.subpacket(wire, nullptr, 0, kZcrce, crc32);
  encoder.header(wire, HeaderStyle::hex, Header::flags(kZrinit, kCanFdx | kCanFc32));

  if (c.escape_controls) {
    // Past the frame marks, no control character is left bare.
    for (std::size_t i = 4; i < wire.size(); ++i) {
      unsigned char u = static_cast<unsigned char>(wire[i]);
      // The mask is zero for 0x00-0x1F and 0x80-0x9F, the control characters with and without the
      // high bit, so 0x93 would be reported. The values let through are ZDLE, which starts each
      // escape, and the line ends and XON that belong to the noise line or to the closing hex
      // header.
      if ((u & 0x60) == 0 && u != 0x18 && u != '\r' && u != 0x8a && u != 0x11 &&
          u != '\n')
        ADD_FAILURE() << "bare control byte " << int(u) << " at " << i;
    }
  }
  std::vector<std::string> payloads;
  std::vector<Event> events = decode_all(wire, c.step, &payloads);
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, Event::got_header);
  EXPECT_EQ(events[0].style, c.style);
  EXPECT_EQ(events[0].header.type, kZdata);
  EXPECT_EQ(events[0].header.position(), 0x12345678u);
  EXPECT_EQ(events[1].kind, Event::got_subpacket);
  EXPECT_EQ(events[1].end, kZcrcg);
  EXPECT_EQ(payloads[1], data);
  EXPECT_EQ(events[2].end, kZcrcq);
  EXPECT_EQ(payloads[2], data.substr(0, 100));
  EXPECT_EQ(events[3].end, kZcrce);
  EXPECT_EQ(payloads[3], "");
  EXPECT_EQ(events[4].kind, Event::got_header);
  EXPECT_EQ(events[4].header.type, kZrinit);
  EXPECT_EQ(events[4].header.f0(), kCanFdx | kCanFc32);
}

// A step of 1 cuts every escape pair in two, 3 and 7 cut at shifting places, and 100000 is more
// than the whole wire, which then goes in at one go.
INSTANTIATE_TEST_SUITE_P(Styles, ZmodemWire,
                         testing::Values(WireCase{HeaderStyle::hex, false, 1},
                                         WireCase{HeaderStyle::bin16, false, 1},
                                         WireCase{HeaderStyle::bin32, false, 7},
                                         WireCase{HeaderStyle::bin16, true, 3},
                                         WireCase{HeaderStyle::bin32, true, 100000}));

std::string data_frame(const std::string& data, bool crc32) {
  Encoder encoder;
  std::string wire;
  encoder.header(wire, crc32 ? HeaderStyle::bin32 : HeaderStyle::bin16,
                 Header::at(kZdata, 0));
  encoder.subpacket(wire, bytes_of(data), data.size(), kZcrcw, crc32);
  return wire;
}

TEST(ZmodemDecoder, DamageIsReportedAndTheNextHeaderFound) {
  const std::string data(3000, 'x');
  struct Case {
    const char* what;
    std::size_t offset;  // from the end of the first frame's header
    Event::Kind expected;
  } cases[] = {{"a data byte", 500, Event::bad_subpacket},
               {"the header", 0, Event::bad_header}};
  for (const Case& c : cases) {
    for (bool crc32 : {false, true}) {
      std::string wire = data_frame(data, crc32);
      // Byte 4 lies in the header, behind the three lead-in bytes and the type. Offset 500 gives
      // byte 520, well inside the 3000 data bytes.
      std::size_t at = c.offset == 0 ? 4 : 20 + c.offset;
      // Flipping the lowest bit turns 'x' into 'y', an ordinary character, so only the CRC can
      // reveal the damage.
      wire[at] = static_cast<char>(wire[at] ^ 0x01);
      Encoder encoder;
      encoder.header(wire, HeaderStyle::hex, Header::at(kZeof, 3000));
      std::vector<Event> events = decode_all(wire, 64, nullptr);
      ASSERT_FALSE(events.empty()) << c.what;
      bool seen = false;
      for (const Event& e : events) seen = seen || e.kind == c.expected;
      EXPECT_TRUE(seen) << c.what << " crc32=" << crc32;
      // The intact header after the damaged frame must be the last event, which shows that the
      // decoder found its way back into step.
      EXPECT_EQ(events.back().kind, Event::got_header) << c.what;
      EXPECT_EQ(events.back().header.type, kZeof) << c.what;
    }
  }
}

TEST(ZmodemDecoder, FiveCansAbortAnywhereAndFourDoNot) {
  const std::string frame = data_frame(std::string(2000, 'y'), true);
  // The cuts put the abort before a frame, inside its lead-in and in the middle of its data.
  for (std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{600}}) {
    std::string wire = frame.substr(0, cut) + std::string(5, '\x18') + "\b\b\b\b\b";
    std::vector<Event> events = decode_all(wire, 1, nullptr);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Event::cancel) << cut;
  }
  // CAN and ZDLE are the same byte, 0x18. The frame starts with another byte, so the run stays at
  // four and both the header and the data must come through.
  std::vector<Event> events = decode_all(std::string(4, '\x18') + frame, 9, nullptr);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, Event::got_subpacket);
}

TEST(ZmodemDecoder, OverlongSubpacketAndBareXonXoff) {
  Encoder encoder;
  std::string wire;
  encoder.header(wire, HeaderStyle::bin16, Header::at(kZdata, 0));
  // One byte more than the limit is enough: the subpacket is well formed, and its length alone
  // makes it bad.
  std::string big(kMaxSubpacket + 1, 'z');
  encoder.subpacket(wire, bytes_of(big), big.size(), kZcrcg, false);
  std::vector<Event> events = decode_all(wire, 4096, nullptr);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, Event::bad_subpacket);

  // XON/XOFF that flow control put in the stream are not data.
  std::string frame = data_frame("abc", false);
  // Puts XOFF, XON and XOFF with its high bit set into a finished frame. They are not part of what
  // the CRC covers, so the decoder has to drop them before it checks.
  std::string with_xoff = frame.substr(0, 12) + "\x13\x11\x93" + frame.substr(12);
  std::vector<std::string> payloads;
  events = decode_all(with_xoff, 1, &payloads);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(payloads[1], "abc");
}

}  // namespace
}  // namespace kelvarn::zmodem
