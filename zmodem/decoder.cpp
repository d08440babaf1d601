/*
 * Turns received bytes into headers, checked subpackets and error reports through a state machine
 * that lives across calls, so a frame may be split at any point. feed() collects header and CRC
 * bytes in got_ and subpacket data in data_, then hands over to take_header() or take_subpacket(),
 * which check the CRC, fill the event and choose the next state. Since feed() stops at the first
 * event, the caller must call again with the bytes left over. Damage and aborts go through fail(),
 * which drops the frame and hunts for a header.
 */
#include "zmodem/decoder.h"

#include <cstring>

#include "zmodem/crc.h"

namespace kelvarn::zmodem {

namespace {

int hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool carries_data(std::uint8_t type) {
  return type == kZsinit || type == kZfile || type == kZdata || type == kZcommand;
}

// The counts include the CRC: type, four bytes and CRC-16 make 7 bytes, or 14 hex digits; with
// CRC-32 it is 9 bytes.
std::size_t header_length(HeaderStyle style) {
  switch (style) {
    case HeaderStyle::hex:
      return 14;
    case HeaderStyle::bin16:
      return 7;
    case HeaderStyle::bin32:
      return 9;
  }
  return 0;
}

// The unescaped value of the byte after a ZDLE; -1 for a subpacket end, -2
// for an escape that means nothing.
int unescape(std::uint8_t c) {
  if (c >= kZcrce && c <= kZcrcw) return -1;
  if (c == 'l') return 0x7F;
  if (c == 'm') return 0xFF;
  // 0x40-0x5F and 0xC0-0xDF are control characters in escaped form: 'X' (0x58) gives back 0x18.
  if ((c & 0x60) == 0x40) return c ^ 0x40;
  return -2;
}

}  // namespace

// The buffer has its full size from the start, so the pointer put in an event does not move;
// data_size_ says how much of it is filled.
Decoder::Decoder() : data_(kMaxSubpacket) {}

// cans_ is left alone: a CAN that breaks a hex header still counts as the first of the five that
// mean an abort.
void Decoder::hunt() {
  state_ = State::hunt;
  escaped_ = false;
  got_count_ = 0;
  data_size_ = 0;
}

void Decoder::fail(Event* event, Event::Kind kind) {
  event->kind = kind;
  hunt();
}

bool Decoder::take_header(Event* event) {
  std::uint8_t raw[9];
  if (style_ == HeaderStyle::hex) {
    for (int i = 0; i < 7; ++i)
      raw[i] = static_cast<std::uint8_t>(got_[2 * i] << 4 | got_[2 * i + 1]);
  } else {
    for (std::size_t i = 0; i < got_count_; ++i) raw[i] = got_[i];
  }
  bool good;
  if (style_ == HeaderStyle::bin32) {
    std::uint32_t crc = crc32_update(0, raw, 5);
    good = raw[5] == (crc & 0xFF) && raw[6] == ((crc >> 8) & 0xFF) &&
           raw[7] == ((crc >> 16) & 0xFF) && raw[8] == (crc >> 24);
  } else {
    // The CRC's own two bytes are folded in after the five it covers, which gives 0 when they
    // match.
    good = crc16_update(0, raw, 7) == 0;
  }
  if (!good) {
    fail(event, Event::bad_header);
    return true;
  }
  event->kind = Event::got_header;
  event->style = style_;
  event->header.type = raw[0];
  for (int i = 0; i < 4; ++i) event->header.bytes[i] = raw[i + 1];
  got_count_ = 0;
  escaped_ = false;
  if (carries_data(raw[0])) {
    // Some senders put ZSINIT and the like in hex: the data follows its line end.
    state_ = style_ == HeaderStyle::hex ? State::hex_cr : State::data;
    data_crc32_ = style_ == HeaderStyle::bin32;
    data_size_ = 0;
  } else {
    state_ = State::hunt;
  }
  return true;
}

bool Decoder::take_subpacket(Event* event) {
  const std::uint8_t end_byte = end_;
  bool good;
  if (data_crc32_) {
    // The end byte is covered by the CRC too, so a damaged end type is caught.
    std::uint32_t crc =
        crc32_update(crc32_update(0, data_.data(), data_size_), &end_byte, 1);
    good = got_[0] == (crc & 0xFF) && got_[1] == ((crc >> 8) & 0xFF) &&
           got_[2] == ((crc >> 16) & 0xFF) && got_[3] == (crc >> 24);
  } else {
    std::uint16_t crc =
        crc16_update(crc16_update(0, data_.data(), data_size_), &end_byte, 1);
    good = got_[0] == (crc >> 8) && got_[1] == (crc & 0xFF);
  }
  if (!good) {
    fail(event, Event::bad_subpacket);
    return true;
  }
  event->kind = Event::got_subpacket;
  event->end = end_;
  event->data = data_.data();
  event->size = data_size_;
  // Only the count is reset; the bytes stay in data_ for the caller until a later feed() writes
  // over them.
  data_size_ = 0;
  got_count_ = 0;
  escaped_ = false;
  if (end_ == kZcrce || end_ == kZcrcw)
    state_ = State::hunt;
  else
    state_ = State::data;
  return true;
}

std::size_t Decoder::feed(const std::uint8_t* bytes, std::size_t count, Event* event) {
  event->kind = Event::none;
  for (std::size_t i = 0; i < count; ++i) {
    if (state_ == State::data && !escaped_) {
      // The bulk of a transfer: plain data bytes, copied as they are.
      std::size_t run = i;
      const std::size_t room = data_.size() - data_size_;
      // The run stops at the buffer's end too: with 8190 bytes held and 10 plain ones waiting, two
      // are copied and the third goes to the size check below.
      const std::size_t end = count - i < room ? count : i + room;
      while (run < end) {
        const std::uint8_t c = bytes[run];
        if (c == kZdle || (c & 0x7F) == 0x11 || (c & 0x7F) == 0x13) break;
        ++run;
      }
      if (run > i) {
        std::memcpy(data_.data() + data_size_, bytes + i, run - i);
        data_size_ += run - i;
        cans_ = 0;
        i = run;
        if (i == count) break;
      }
    }
    const std::uint8_t c = bytes[i];
    if (c == kZdle) {
      // Counted before the state is looked at, so an abort is also seen in the middle of a frame.
      if (++cans_ >= 5) {
        cans_ = 0;
        fail(event, Event::cancel);
        return i + 1;
      }
    } else {
      cans_ = 0;
    }
    switch (state_) {
      case State::hunt:
        if (c == kZpad) state_ = State::pad;
        continue;
      case State::pad:
        if (c == kZdle)
          state_ = State::style;
        else if (c != kZpad)
          state_ = State::hunt;
        continue;
      case State::style:
        got_count_ = 0;
        escaped_ = false;
        if (c == 'A') {
          style_ = HeaderStyle::bin16;
          state_ = State::bin_header;
        } else if (c == 'C') {
          style_ = HeaderStyle::bin32;
          state_ = State::bin_header;
        } else if (c == 'B') {
          style_ = HeaderStyle::hex;
          state_ = State::hex_header;
        } else if (c != kZdle) {
          state_ = c == kZpad ? State::pad : State::hunt;
        }
        continue;
      case State::hex_header: {
        int v = hex_value(c);
        if (v < 0) {
          fail(event, Event::bad_header);
          return i + 1;
        }
        got_[got_count_++] = static_cast<std::uint8_t>(v);
        if (got_count_ == header_length(style_) && take_header(event)) return i + 1;
        continue;
      }
      case State::hex_cr:
      case State::hex_lf: {
        const bool end =
            state_ == State::hex_cr ? (c & 0x7F) == '\r' : (c & 0x7F) == '\n';
        // A byte that is not the awaited CR or LF already belongs to the subpacket, so it leaves
        // the switch and is handled as data below.
        state_ = state_ == State::hex_cr && end ? State::hex_lf : State::data;
        if (end) continue;
        break;
      }
      default:
        break;
    }
    // The escaped states: binary header, subpacket data, subpacket CRC.
    int value;
    if (escaped_) {
      if (c == kZdle) continue;  // CANs in a row: the count above decides
      escaped_ = false;
      value = unescape(c);
      if (value == -2) {
        fail(event,
             state_ == State::bin_header ? Event::bad_header : Event::bad_subpacket);
        return i + 1;
      }
    } else if (c == kZdle) {
      escaped_ = true;
      continue;
    } else if ((c & 0x7F) == 0x11 || (c & 0x7F) == 0x13) {
      continue;
    } else {
      value = c;
    }
    if (state_ == State::data) {
      if (value == -1) {
        end_ = static_cast<SubpacketEnd>(c);
        state_ = State::data_crc;
        got_count_ = 0;
        continue;
      }
      // A full buffer is an error only when one more data byte comes; exactly 8192 bytes followed
      // by an end are accepted.
      if (data_size_ == data_.size()) {
        fail(event, Event::bad_subpacket);
        return i + 1;
      }
      data_[data_size_++] = static_cast<std::uint8_t>(value);
      continue;
    }
    // An end code has a meaning only after data, not within a binary header or a CRC.
    if (value == -1) {
      fail(event, state_ == State::bin_header ? Event::bad_header : Event::bad_subpacket);
      return i + 1;
    }
    got_[got_count_++] = static_cast<std::uint8_t>(value);
    if (state_ == State::bin_header) {
      if (got_count_ == header_length(style_) && take_header(event)) return i + 1;
    } else if (got_count_ == (data_crc32_ ? 4u : 2u) && take_subpacket(event)) {
      return i + 1;
    }
  }
  return count;
}

}  // namespace kelvarn::zmodem
