// SendDescriptor: the 706-byte record of a *.SND file, which names a file the
// network distributes and the nodes still to receive it. It lives beside the
// file in the hub's file-send directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/byte_record.h"

namespace kelvarn {

class SendDescriptor : public ByteRecord<706> {
 public:
  static constexpr std::size_t kSlots = 50;

  // The distributed file, without directory: counted, up to 255.
  std::string file_name() const;

  // Slot i, 1 <= i <= 50: counted, up to 8; the BBS code of a node still to
  // receive the file, "" for a node served or no node. A node may send "ALL"
  // in slot 1 for every registered node.
  std::string slot(std::size_t i) const;
  void set_slot(std::size_t i, std::string_view code);
};

}  // namespace kelvarn
