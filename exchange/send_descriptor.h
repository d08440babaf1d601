// SendDescriptor: the 706-byte record of a *.SND file, which names a file the
// network distributes and the nodes still to receive it. It lives beside the
// file in the hub's file-send directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarn {

class SendDescriptor {
 public:
  static constexpr std::size_t kSize = 706;
  static constexpr std::size_t kSlots = 50;

  std::array<std::uint8_t, kSize>& bytes() { return bytes_; }
  const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

  // The distributed file, without directory: counted, up to 255.
  std::string file_name() const;

  // Slot i, 1 <= i <= 50: counted, up to 8; the BBS code of a node still to
  // receive the file, "" for a node served or no node. A node may send "ALL"
  // in slot 1 for every registered node.
  std::string slot(std::size_t i) const;
  void set_slot(std::size_t i, std::string_view code);

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

}  // namespace kelvarn
