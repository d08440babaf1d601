// Messages as people write and read them: the header fields and the lines of
// the text, turned into the host's blocks (a MessageHeader block, then body
// blocks in which every line ends with the host's line end, byte 227, padded
// with spaces to whole blocks) and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/message_buffer.h"

namespace kelvarn {

inline constexpr char kHostLineEnd = '\xE3';

struct MessageText {
  char status = ' ';
  double number = 0;
  double reference = 0;  // the message this one replies to; 0 for none
  std::string date;      // "MM-DD-YY"
  std::string time;      // "HH:MM"
  std::string to = "ALL";
  std::string from;
  std::string subject;
  std::string body;  // lines ended by '\n'
};

// The most body text one message can hold: a header counts at most 255 blocks.
inline constexpr std::size_t kMaxBodyBlocks = 254;

// Writes the message into blocks 1.. of `buffer` as the host writes a new
// active message; bytes the host leaves unnamed are spaces. Returns its block
// count (header included), or 0 when the text needs more than kMaxBodyBlocks.
std::size_t compose_message(const MessageText& message, MessageBuffer& buffer);

// The text of body blocks 2 to `blocks`: every line end becomes '\n', and the
// blanks at the end of each line (the padding of a block) are dropped.
std::string message_body(const MessageBuffer& buffer, std::size_t blocks);

// A message written as text: header lines "From:", "To:", "Subject:" and
// optionally "Date:" (MM-DD-YY), "Time:" (HH:MM), "Reply:" (a message number),
// then an empty line, then the body. "" when it parsed, else what is wrong.
std::string parse_message_text(std::string_view text, MessageText& message);

// MM-DD-YY naming a day of the calendar; HH:MM from 00:00 to 23:59.
bool valid_date(std::string_view date);
bool valid_time(std::string_view time);

// Field limits: one-line error text for a value that does not fit, else "".
std::string check_message_fields(const MessageText& message);

}  // namespace kelvarn
