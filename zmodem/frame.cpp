/*
 * Packs header fields and writes headers and subpackets as line bytes, appended to the caller's
 * string. Encoder::header() and subpacket() write the framing bytes directly and pass the contents
 * and CRC of binary frames through put_run(), which escapes by table. last_ carries the previous
 * byte from one call to the next, so one Encoder should serve a whole outgoing stream.
 */
#include "zmodem/frame.h"

#include "zmodem/crc.h"

namespace kelvarn::zmodem {

Header Header::at(std::uint8_t type, std::uint32_t position) {
  Header h;
  h.type = type;
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) h.bytes[i] = static_cast<std::uint8_t>(position >> (8 * i));
  return h;
}

Header Header::flags(std::uint8_t type, std::uint8_t f0, std::uint8_t f1) {
  Header h;
  h.type = type;
  h.bytes[3] = f0;
  h.bytes[2] = f1;
  return h;
}

std::uint32_t Header::position() const {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
         std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
}

namespace {

// What each byte needs: 0 nothing, 1 an escape, 2 an escape after '@' (CR).
struct EscapeTable {
  std::uint8_t need[256];
  constexpr explicit EscapeTable(bool controls) : need() {
    // The mask test picks 0-31 and 128-159.
    for (int b = 0; b < 256; ++b) need[b] = controls && (b & 0x60) == 0 ? 1 : 0;
    for (int b : {int{kZdle}, 0x10, 0x11, 0x13, 0x90, 0x91, 0x93}) need[b] = 1;
    // With all controls escaped, CR has its escape already and the '@' rule is not needed.
    if (!controls) need[0x0D] = need[0x8D] = 2;
  }
};
constexpr EscapeTable kEscapeSome(false), kEscapeControls(true);

}  // namespace

void Encoder::put(std::string& out, std::uint8_t byte) {
  put_run(out, &byte, 1);
}

void Encoder::put_run(std::string& out, const std::uint8_t* bytes, std::size_t size) {
  const std::uint8_t* need = (escape_controls_ ? kEscapeControls : kEscapeSome).need;
  const std::size_t at = out.size();
  // Room for the worst case, every byte escaped; the unused end is cut off below.
  out.resize(at + 2 * size);
  char* p = out.data() + at;
  std::uint8_t last = last_;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = bytes[i];
    const std::uint8_t n = need[b];
    if (n != 0 && (n == 1 || (last & 0x7F) == '@')) {
      *p++ = static_cast<char>(kZdle);
      *p++ = static_cast<char>(b ^ 0x40);
    } else {
      *p++ = static_cast<char>(b);
    }
    // The byte before escaping is remembered; the test ignores bit 7, so a CR after 0xC0 is
    // escaped too.
    last = b;
  }
  last_ = last;
  out.resize(static_cast<std::size_t>(p - out.data()));
}

void Encoder::header(std::string& out, HeaderStyle style, const Header& header) {
  std::uint8_t raw[5] = {header.type, header.bytes[0], header.bytes[1], header.bytes[2],
                         header.bytes[3]};
  if (style == HeaderStyle::hex) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::uint16_t crc = crc16_update(0, raw, 5);
    std::uint8_t all[7] = {raw[0],
                           raw[1],
                           raw[2],
                           raw[3],
                           raw[4],
                           static_cast<std::uint8_t>(crc >> 8),
                           static_cast<std::uint8_t>(crc)};
    out +=
        "**\x18"
        "B";
    for (std::uint8_t b : all) {
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
    // CR and LF with bit 7 set, as the protocol's own programs send it.
    out += "\r\x8a";
    if (header.type != kZfin && header.type != kZack) out += static_cast<char>(kXon);
    // Set even where no XON was sent: what counts is that the last byte was not '@'.
    last_ = kXon;
    return;
  }
  // The prefix goes out unescaped, as a decoder looks for a bare ZDLE here. last_ may then be
  // stale, which at worst escapes a CR needlessly.
  out += static_cast<char>(kZpad);
  out += static_cast<char>(kZdle);
  out += style == HeaderStyle::bin32 ? 'C' : 'A';
  for (std::uint8_t b : raw) put(out, b);
  if (style == HeaderStyle::bin32) {
    std::uint32_t crc = crc32_update(0, raw, 5);
    for (int i = 0; i < 4; ++i) put(out, static_cast<std::uint8_t>(crc >> (8 * i)));
  } else {
    std::uint16_t crc = crc16_update(0, raw, 5);
    put(out, static_cast<std::uint8_t>(crc >> 8));
    put(out, static_cast<std::uint8_t>(crc));
  }
}

// `crc32` must agree with the style of the frame's header, since the decoder takes the CRC size
// from there. The CRC covers the data before escaping.
void Encoder::subpacket(std::string& out, const std::uint8_t* data, std::size_t size,
                        SubpacketEnd end, bool crc32) {
  put_run(out, data, size);
  out += static_cast<char>(kZdle);
  out += static_cast<char>(end);
  const std::uint8_t end_byte = end;
  if (crc32) {
    std::uint32_t crc = crc32_update(crc32_update(0, data, size), &end_byte, 1);
    for (int i = 0; i < 4; ++i) put(out, static_cast<std::uint8_t>(crc >> (8 * i)));
  } else {
    std::uint16_t crc = crc16_update(crc16_update(0, data, size), &end_byte, 1);
    put(out, static_cast<std::uint8_t>(crc >> 8));
    put(out, static_cast<std::uint8_t>(crc));
  }
  if (end == kZcrcw) {
    out += static_cast<char>(kXon);
    last_ = kXon;
  }
}

}  // namespace kelvarn::zmodem
