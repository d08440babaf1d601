// NodeRecord: one node of the network in 3421 bytes, the layout of BBS.NET
// records, of the node's own record code.INF and of the history record
// code.HST. Bytes 97 to 105 hold the node's options in a .INF and the "last
// sent" date in BBS.NET and .HST records. Bytes no field names are kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/byte_record.h"
#include "support/mbf.h"

namespace kelvarn {

class NodeRecord : public ByteRecord<3421> {
 public:
  static constexpr std::size_t kConferences = 255;
  // The name of a free conference entry: exactly 8 spaces.
  static constexpr std::string_view kFreeName = "        ";

  std::string bbs_code() const;  // counted, up to 8
  void set_bbs_code(std::string_view code);
  std::string sysop() const;  // counted, up to 25
  void set_sysop(std::string_view sysop);
  std::string tag_line() const;  // counted, up to 60
  void set_tag_line(std::string_view tag_line);
  char regional_hub() const;
  void set_regional_hub(char hub);

  // Bytes 97 to 105 as the node sends them in its .INF.
  char node_list_flag() const;  // 'Y': wants the NODELIST report
  void set_node_list_flag(char flag);
  char roster_mark() const;
  void set_roster_mark(char mark);
  std::int16_t export_age_limit() const;  // days; > 0: older messages not exported
  void set_export_age_limit(std::int16_t days);
  char accepts_files_flag() const;  // 'Y': distributed files are packed for it
  void set_accepts_files_flag(char flag);
  std::int32_t outgoing_packet_limit() const;  // units of 1000 bytes; <= 0 no limit
  void set_outgoing_packet_limit(std::int32_t limit);

  // Bytes 97 to 105 in BBS.NET and .HST: counted MM-DD-YY, up to 8.
  std::string last_sent() const;
  void set_last_sent(std::string_view date);

  // Carried conference i, 1 <= i <= 255, at offset 106 + 13 * (i - 1).
  std::string conference_name(std::size_t i) const;  // counted, up to 8
  void set_conference_name(std::size_t i, std::string_view name);
  MbfSingle conference_pointer(std::size_t i) const;
  void set_conference_pointer(std::size_t i, const MbfSingle& pointer);
  // Whether entry i is free (its name is exactly 8 spaces); the first free
  // entry ends the list of carried conferences.
  bool conference_free(std::size_t i) const;
  // Makes entry i free as the hub writes it: 8 spaces, pointer 0.
  void free_conference(std::size_t i);
};

}  // namespace kelvarn
