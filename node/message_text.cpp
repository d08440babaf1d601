/*
 * Converts a message between the text a person writes and the host's blocks. parse_message_text
 * fills a MessageText and ends with check_message_fields, so a message that parsed has fields that
 * fit; compose_message itself checks nothing but the length of the text, so a MessageText filled
 * in another way needs that check first. message_body reads back the layout compose_message
 * writes, with the header in block 1 and the body from block 2 on.
 */
#include "node/message_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "msgbase/message_header.h"
#include "support/mbf.h"

namespace kelvarn {

namespace {

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
    text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return std::string(text);
}

// The caller must know that at + 1 lies inside the text, since [] on a string_view checks no
// range. The cast keeps bytes above 127 from reaching isdigit as negative values.
bool is_two_digits(std::string_view text, std::size_t at) {
  return std::isdigit(static_cast<unsigned char>(text[at])) &&
         std::isdigit(static_cast<unsigned char>(text[at + 1]));
}

int two_digits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

// MM-DD-YY naming a day of the calendar (29-02 in years divisible by four, as
// every two-digit year from 1901 to 2099).
bool valid_date(std::string_view d) {
  if (!(d.size() == 8 && is_two_digits(d, 0) && d[2] == '-' && is_two_digits(d, 3) &&
        d[5] == '-' && is_two_digits(d, 6)))
    return false;
  // February has 29 days here, so 02-30 fails on the table and 02-29 is left to the year test:
  // 02-29-24 passes, as 24 % 4 is 0, and 02-29-26 fails with a remainder of 2.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int month = two_digits(d, 0), day = two_digits(d, 3), year = two_digits(d, 6);
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  return !(month == 2 && day == 29 && year % 4 != 0);
}

// HH:MM from 00:00 to 23:59.
bool valid_time(std::string_view t) {
  return t.size() == 5 && is_two_digits(t, 0) && t[2] == ':' && is_two_digits(t, 3) &&
         two_digits(t, 0) < 24 && two_digits(t, 3) < 60;
}

std::size_t compose_message(const MessageText& message, MessageBuffer& buffer) {
  std::string body;
  std::size_t start = 0;
  std::string_view text = message.body;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    body.append(line);
    body += kHostLineEnd;
    start = end + 1;
  }
  // Rounds up: one byte over a full block takes a second block, and an empty body still takes one
  // block of blanks. The limit check returns before the buffer is touched and keeps body_blocks +
  // 1 within 255, so the cast to one byte below loses nothing.
  const std::size_t body_blocks =
      std::max<std::size_t>(1, (body.size() + kBlockSize - 1) / kBlockSize);
  if (body_blocks > kMaxBodyBlocks) return 0;
  body.resize(body_blocks * kBlockSize, ' ');

  std::uint8_t* block = buffer.block(1);
  // Has to come before the setters, or it would wipe their fields.
  std::memset(block, ' ', kBlockSize);
  const MessageHeader header = buffer.header();
  header.set_status(message.status);
  header.set_message_number(number_to_mbf(message.number));
  header.set_reference_number(number_to_mbf(message.reference));
  header.set_block_count(static_cast<std::uint8_t>(body_blocks + 1));
  header.set_date(message.date);
  header.set_time(message.time);
  header.set_to_name(message.to);
  header.set_from_name(message.from);
  header.set_subject(message.subject);
  header.set_active_flag(kActiveMessage);
  std::memcpy(buffer.block(2), body.data(), body.size());
  return body_blocks + 1;
}

std::string message_body(const MessageBuffer& buffer, std::size_t blocks) {
  if (blocks < 2) return "";
  const std::string_view body(reinterpret_cast<const char*>(buffer.block(2)),
                              (blocks - 1) * kBlockSize);
  // The blanks that pad a block (before an appended origin block, say) are
  // no part of a line.
  std::string text;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find(kHostLineEnd, start);
    const bool last = end == std::string_view::npos;
    if (last) end = body.size();
    std::string_view line = body.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    // What follows the last line end is normally padding, which is empty once stripped and adds no
    // line. Other text found there is kept and gets a '\n'.
    if (!last || !line.empty()) text.append(line).append("\n");
    start = end + 1;
  }
  return text;
}

// Fields without a header line keep what the caller put in message, which is how a default date
// and time get in. After an error, message may be partly changed.
std::string parse_message_text(std::string_view text, MessageText& message) {
  bool has_from = false;
  std::size_t start = 0;
  for (;;) {
    if (start >= text.size())
      return "no empty line between the header lines and the text";
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (line.empty()) break;
    // Only the first colon splits the line, so "Time: 12:30" gives the value 12:30.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      return "header line without a colon: \"" + std::string(line) + "\"";
    }
    std::string key(line.substr(0, colon));
    for (char& c : key)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string value = trimmed(line.substr(colon + 1));
    if (key == "from") {
      message.from = value;
      has_from = true;
    } else if (key == "to") {
      message.to = value;
    } else if (key == "subject") {
      message.subject = value;
    } else if (key == "date") {
      message.date = value;
    } else if (key == "time") {
      message.time = value;
    } else if (key == "reply") {
      if (value.empty() || !std::all_of(value.begin(), value.end(), ::isdigit) ||
          value.size() > 7) {
        return "Reply: is not a message number: \"" + value + "\"";
      }
      message.reference = std::stod(value);
    } else {
      return "unknown header line \"" + std::string(line) + "\"";
    }
  }
  if (!has_from) return "no From: line";
  // If the empty line is a lone '\r' ending the text, start is one past the size, where substr
  // would throw; the min gives an empty body instead.
  message.body = std::string(text.substr(std::min(start, text.size())));
  return check_message_fields(message);
}

std::string check_message_fields(const MessageText& m) {
  const auto too_long = [](const char* field, const std::string& value) {
    return std::string(field) + " \"" + value + "\" is longer than 25 characters";
  };
  if (m.from.empty()) return "the from name is empty";
  if (m.from.size() > kNameWidth) return too_long("from name", m.from);
  if (m.to.size() > kNameWidth) return too_long("to name", m.to);
  if (m.subject.size() > kSubjectWidth) return too_long("subject", m.subject);
  if (!valid_date(m.date))
    return "date \"" + m.date + "\" is not a day written MM-DD-YY (12-24-26)";
  if (!valid_time(m.time))
    return "time \"" + m.time + "\" is not a time written HH:MM, 00:00 to 23:59";
  return "";
}

}  // namespace kelvarn
