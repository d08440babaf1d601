// Messages, message bases and conference message files built byte by byte as
// the host and a node write them, and read back block by block, for the tests
// of export and import.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarn::testing {

inline constexpr std::size_t kBlock = 128;

struct Message {
  char status = ' ';
  double number = 0;
  double reference = 0;
  std::string date = "12-20-26";
  std::string time = "10:00";
  std::string to = "ALL";
  std::string from = "A WRITER";
  std::string subject = "A SUBJECT";
  std::uint8_t active = 225;
  // The text, spread over body blocks of 128 bytes (blank padded); at least one.
  std::string text = "Some text.";
  int body_blocks = 0;  // more than the text needs: blank blocks added
  // Uninterpreted header bytes 48-57, 108-119 and 121-127 get this seed.
  unsigned seed = 1;
};

// Messages numbered first to last, each with its own text and seed.
std::vector<Message> numbered_messages(int first, int last);

// The message's blocks: the header block, then the body.
std::string message_bytes(const Message& message);

// A BaseHeader block with random (seeded) unnamed bytes and six spaces as lock.
std::string base_header(double high, double low, double active, unsigned seed = 7);

// A message file: the header block, then the messages; the index entries that
// locate them are appended to `index` (pass nullptr to skip).
std::string base_file(const std::string& header, const std::vector<Message>& messages,
                      std::vector<double>* index);

// 4-byte MbfSingle entries.
std::string index_bytes(const std::vector<double>& entries);

// MbfSingle of a whole number, and back (exponent 0 reads 0).
std::string mbf(double number);
double mbf_value(std::string_view four_bytes);

// A message file (from `first_block` on, counted from 1) cut into messages by
// the block counts of their headers.
std::vector<std::string> split_messages(std::string_view file,
                                        std::size_t first_block = 1);

// Fields of a header block.
double header_number(std::string_view message);
double header_reference(std::string_view message);
int header_blocks(std::string_view message);
std::string header_text(std::string_view message, std::size_t at, std::size_t width);

// CRC-16/ARC of the normalised header fields and the first body block, as the
// network's fingerprint, written out independently of the door's code.
std::uint16_t fingerprint_of(std::string_view message);
std::uint16_t name_crc(std::string_view name25);

}  // namespace kelvarn::testing
