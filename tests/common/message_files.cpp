/*
 * Encodes messages, bases and indexes into blocks of kBlock bytes and decodes them again for
 * checks. message_bytes() makes one message, base_file() strings messages together behind a header
 * and notes where each begins, and split_messages() cuts such a file apart by the block counts.
 * Bytes without a field come from a seeded generator, so the same input gives the same file on
 * every run.
 */
#include "tests/common/message_files.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "tests/common/hub_files.h"

namespace kelvarn::testing {

// The top mantissa bit is 1 for every number but zero, so it is dropped and its place holds the
// sign. For 10, frexp gives 0.625 and exponent 4; the mantissa 0xA00000 loses its top bit, and the
// bytes are 00 00 20 84.
std::string mbf(double number) {
  std::string bytes(4, '\0');
  if (number == 0) return bytes;
  const bool negative = number < 0;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(number), &exponent);  // [0.5, 1)
  const auto mantissa = static_cast<std::uint32_t>(std::ldexp(fraction, 24)) & 0x7FFFFF;
  bytes[0] = static_cast<char>(mantissa & 0xFF);
  bytes[1] = static_cast<char>((mantissa >> 8) & 0xFF);
  bytes[2] = static_cast<char>(((mantissa >> 16) & 0x7F) | (negative ? 0x80 : 0));
  bytes[3] = static_cast<char>(exponent + 128);
  return bytes;
}

double mbf_value(std::string_view b) {
  const auto u = [&](int i) { return static_cast<unsigned char>(b[i]); };
  if (u(3) == 0) return 0;
  const std::uint32_t mantissa = u(0) | u(1) << 8 | (u(2) & 0x7F) << 16 | 0x800000;
  // Undoes mbf(): 129 takes off the bias and 23 the mantissa's fraction bits. For 00 00 20 84 that
  // is 0xA00000 times 2 to the power -20, which is 10.
  const double value = std::ldexp(mantissa, u(3) - 129 - 23);
  return (u(2) & 0x80) ? -value : value;
}

static std::string seeded(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::vector<Message> numbered_messages(int first, int last) {
  std::vector<Message> messages;
  for (int n = first; n <= last; ++n) {
    Message m;
    m.number = n;
    m.text = "Message number " + std::to_string(n);
    m.seed = static_cast<unsigned>(n);
    messages.push_back(m);
  }
  return messages;
}

std::string message_bytes(const Message& m) {
  std::string header = seeded(kBlock, m.seed);
  header[0] = m.status;
  header.replace(1, 4, mbf(m.number));
  header.replace(5, 4, mbf(m.reference));
  put_text(header, 10, 8, m.date);
  put_text(header, 18, 5, m.time);
  put_text(header, 23, 25, m.to);
  put_text(header, 58, 25, m.from);
  put_text(header, 83, 25, m.subject);
  header[120] = static_cast<char>(m.active);
  std::string body = m.text;
  // The largest of three needs: one block at least, the text rounded up (129 characters take 2),
  // and the count asked for.
  const std::size_t blocks = std::max<std::size_t>(
      {1, (body.size() + kBlock - 1) / kBlock, static_cast<std::size_t>(m.body_blocks)});
  body.resize(blocks * kBlock, ' ');
  // The count includes the header block and has one byte, so a body can have at most 254 blocks.
  header[9] = static_cast<char>(blocks + 1);
  return header + body;
}

std::string base_header(double high, double low, double active, unsigned seed) {
  std::string block = seeded(kBlock, seed);
  block.replace(0, 4, mbf(high));
  block.replace(4, 4, mbf(low));
  block.replace(8, 4, mbf(active));
  block.replace(16, 6, "      ");
  return block;
}

std::string base_file(const std::string& header, const std::vector<Message>& messages,
                      std::vector<double>* index) {
  std::string file = header;
  for (const Message& m : messages) {
    // Entries are block numbers counted from 1 and taken before the message is added. Behind a
    // one-block header the first is 2; if that message has two blocks, the next is 4.
    if (index) index->push_back(static_cast<double>(file.size() / kBlock + 1));
    file += message_bytes(m);
  }
  return file;
}

std::string index_bytes(const std::vector<double>& entries) {
  std::string bytes;
  for (double e : entries) bytes += mbf(e);
  return bytes;
}

// Pass 2 as first_block to skip a base's header block; 0 is not valid. A last message that is cut
// short is returned as far as it goes, and a tail under one block is dropped.
std::vector<std::string> split_messages(std::string_view file, std::size_t first_block) {
  std::vector<std::string> messages;
  std::size_t at = (first_block - 1) * kBlock;
  while (at + kBlock <= file.size()) {
    const std::size_t blocks = static_cast<unsigned char>(file[at + 9]);
    messages.emplace_back(file.substr(at, blocks * kBlock));
    // A count of 0 yields an empty message but still moves on one block, so the loop ends.
    at += std::max<std::size_t>(blocks, 1) * kBlock;
  }
  return messages;
}

double header_number(std::string_view m) {
  return mbf_value(m.substr(1, 4));
}
double header_reference(std::string_view m) {
  return mbf_value(m.substr(5, 4));
}
int header_blocks(std::string_view m) {
  return static_cast<unsigned char>(m[9]);
}
std::string header_text(std::string_view m, std::size_t at, std::size_t width) {
  return std::string(m.substr(at, width));
}

// Takes the running value, so pieces fed one after another give the same result as their
// concatenation.
static std::uint16_t crc_over(std::uint16_t crc, std::string_view bytes) {
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// The order of the pieces matters: sender and subject (58 to 107), then date, time and addressee
// (10 to 47), then the first body block. Seeded bytes 48 to 57 stay out. The message needs its
// header and a full body block.
std::uint16_t fingerprint_of(std::string_view m) {
  std::uint16_t crc = crc_over(0, m.substr(58, 50));
  crc = crc_over(crc, m.substr(10, 38));
  return crc_over(crc, m.substr(kBlock, kBlock));
}

std::uint16_t name_crc(std::string_view name25) {
  return crc_over(0, name25);
}

}  // namespace kelvarn::testing
