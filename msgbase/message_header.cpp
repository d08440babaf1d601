/*
 * Reads and writes the fields of a message header in place, at fixed offsets in a block the caller
 * owns. Readers use the base class's const pointer and setters a second, writable pointer to the
 * same bytes, so a value just set is what the next read returns. Nothing is cached, and the block
 * must outlive every view of it.
 */
#include "msgbase/message_header.h"

#include <algorithm>

#include "support/record_fields.h"

namespace kelvarn {

char MessageHeaderView::status() const {
  return static_cast<char>(block_[kHeaderStatus]);
}
MbfSingle MessageHeaderView::message_number() const {
  return mbf_at(block_ + kHeaderNumber);
}
MbfSingle MessageHeaderView::reference_number() const {
  return mbf_at(block_ + kHeaderReference);
}
// The cast undoes the sign of field_int16: bytes FE FF come back as 65534, not as -2.
std::uint16_t MessageHeaderView::reference_fingerprint() const {
  return static_cast<std::uint16_t>(field_int16(block_, kHeaderReference));
}
std::uint8_t MessageHeaderView::block_count() const {
  return block_[kHeaderBlockCount];
}
std::string_view MessageHeaderView::date() const {
  return field_text(block_, kHeaderDate, kDateWidth);
}
std::string_view MessageHeaderView::time() const {
  return field_text(block_, kHeaderTime, kTimeWidth);
}
std::string_view MessageHeaderView::to_name() const {
  return field_text(block_, kHeaderToName, kNameWidth);
}
std::string_view MessageHeaderView::from_name() const {
  return field_text(block_, kHeaderFromName, kNameWidth);
}
std::string_view MessageHeaderView::subject() const {
  return field_text(block_, kHeaderSubject, kSubjectWidth);
}
std::uint8_t MessageHeaderView::active_flag() const {
  return block_[kHeaderActiveFlag];
}
// Offset 20 is the third character of the time field at 18, the colon of "12:34". A count of 2 is
// a header and one body block. Other data can meet both tests by chance, so true is a sign and not
// a proof.
bool MessageHeaderView::plausible() const {
  return block_[kHeaderTimeColon] == ':' && block_count() >= 2;
}

// The setters are const because they change the block pointed to, not the view.
void MessageHeader::set_status(char status) const {
  writable_[kHeaderStatus] = static_cast<std::uint8_t>(status);
}
void MessageHeader::set_message_number(const MbfSingle& number) const {
  std::copy(number.begin(), number.end(), writable_ + kHeaderNumber);
}
// Covers all four bytes from offset 5, so it also replaces a reference fingerprint; a fingerprint
// meant to stay must be set after it.
void MessageHeader::set_reference_number(const MbfSingle& number) const {
  std::copy(number.begin(), number.end(), writable_ + kHeaderReference);
}
void MessageHeader::set_reference_fingerprint(std::uint16_t fingerprint) const {
  set_field_int16(writable_, kHeaderReference, static_cast<std::int16_t>(fingerprint));
}
void MessageHeader::set_block_count(std::uint8_t count) const {
  writable_[kHeaderBlockCount] = count;
}
void MessageHeader::set_date(std::string_view date) const {
  set_field_text(writable_, kHeaderDate, kDateWidth, date);
}
void MessageHeader::set_time(std::string_view time) const {
  set_field_text(writable_, kHeaderTime, kTimeWidth, time);
}
void MessageHeader::set_to_name(std::string_view name) const {
  set_field_text(writable_, kHeaderToName, kNameWidth, name);
}
void MessageHeader::set_from_name(std::string_view name) const {
  set_field_text(writable_, kHeaderFromName, kNameWidth, name);
}
void MessageHeader::set_subject(std::string_view subject) const {
  set_field_text(writable_, kHeaderSubject, kSubjectWidth, subject);
}
void MessageHeader::set_active_flag(std::uint8_t flag) const {
  writable_[kHeaderActiveFlag] = flag;
}

}  // namespace kelvarn
