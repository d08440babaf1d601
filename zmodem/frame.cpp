#include "zmodem/frame.h"

#include "zmodem/crc.h"

namespace kelvarn::zmodem {

Header Header::at(std::uint8_t type, std::uint32_t position) {
  Header h;
  h.type = type;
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

void Encoder::put(std::string& out, std::uint8_t byte) {
  bool escape;
  switch (byte) {
    case kZdle:
    case 0x10:
    case 0x11:
    case 0x13:
    case 0x90:
    case 0x91:
    case 0x93:
      escape = true;
      break;
    case 0x0D:
    case 0x8D:
      escape = escape_controls_ || (last_ & 0x7F) == '@';
      break;
    default:
      escape = escape_controls_ && (byte & 0x60) == 0;
  }
  last_ = byte;
  if (escape) {
    out += static_cast<char>(kZdle);
    byte ^= 0x40;
  }
  out += static_cast<char>(byte);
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
    last_ = kXon;
    return;
  }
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

void Encoder::subpacket(std::string& out, const std::uint8_t* data, std::size_t size,
                        SubpacketEnd end, bool crc32) {
  out.reserve(out.size() + size + size / 8 + 16);
  for (std::size_t i = 0; i < size; ++i) put(out, data[i]);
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
