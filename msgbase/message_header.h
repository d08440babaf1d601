// MessageHeader: the first 128-byte block of every message, in a message file
// and in a conference message file alike. The header is a view over a block
// held elsewhere (the message buffer, a record read from a file); it changes
// only the bytes of the field it is asked to set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/mbf.h"

namespace kelvarn {

// Field offsets and widths of the header block.
inline constexpr std::size_t kHeaderStatus = 0;
inline constexpr std::size_t kHeaderNumber = 1;
inline constexpr std::size_t kHeaderReference = 5;
inline constexpr std::size_t kHeaderBlockCount = 9;
inline constexpr std::size_t kHeaderDate = 10;  // "MM-DD-YY"
inline constexpr std::size_t kDateWidth = 8;
inline constexpr std::size_t kHeaderTime = 18;  // "HH:MM"
inline constexpr std::size_t kTimeWidth = 5;
inline constexpr std::size_t kHeaderTimeColon = 20;  // ':' marks a header block
inline constexpr std::size_t kHeaderToName = 23;
inline constexpr std::size_t kHeaderFromName = 58;
inline constexpr std::size_t kNameWidth = 25;
inline constexpr std::size_t kHeaderSubject = 83;
inline constexpr std::size_t kSubjectWidth = 25;
inline constexpr std::size_t kHeaderActiveFlag = 120;
inline constexpr std::uint8_t kActiveMessage = 225;

// Read access to a header block.
class MessageHeaderView {
 public:
  explicit MessageHeaderView(const std::uint8_t* block) : block_(block) {}

  const std::uint8_t* bytes() const { return block_; }

  char status() const;
  MbfSingle message_number() const;
  MbfSingle reference_number() const;
  // The first two bytes of the reference number, low byte first: in a
  // conference message file they carry the fingerprint of the message replied to.
  std::uint16_t reference_fingerprint() const;
  std::uint8_t block_count() const;  // header block included
  std::string_view date() const;
  std::string_view time() const;
  std::string_view to_name() const;    // 25 characters, blank padded
  std::string_view from_name() const;  // 25 characters
  std::string_view subject() const;    // 25 characters
  std::uint8_t active_flag() const;
  bool active() const { return active_flag() == kActiveMessage; }

  // ':' at offset 20 and a block count of at least 2: the sign by which the
  // exchange finds message headers while it steps through a file.
  bool plausible() const;

 protected:
  const std::uint8_t* block_;
};

// Read and write access to a header block.
class MessageHeader : public MessageHeaderView {
 public:
  explicit MessageHeader(std::uint8_t* block)
      : MessageHeaderView(block), writable_(block) {}

  std::uint8_t* bytes() const { return writable_; }

  void set_status(char status) const;
  void set_message_number(const MbfSingle& number) const;
  void set_reference_number(const MbfSingle& number) const;
  // Overwrites bytes 5 and 6 only; bytes 7 and 8 keep what they hold.
  void set_reference_fingerprint(std::uint16_t fingerprint) const;
  void set_block_count(std::uint8_t count) const;
  // Texts are cut or padded with spaces to the field width.
  void set_date(std::string_view date) const;
  void set_time(std::string_view time) const;
  void set_to_name(std::string_view name) const;
  void set_from_name(std::string_view name) const;
  void set_subject(std::string_view subject) const;
  void set_active_flag(std::uint8_t flag) const;

 private:
  std::uint8_t* writable_;
};

}  // namespace kelvarn
