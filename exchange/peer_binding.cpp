/*
 * Decides whether a caller may act for a node by looking for a line that pairs the two in a text
 * file. The switch is read first, then the whole file is loaded, then its lines are searched. With
 * the switch on, each failure ends in a refusal: an unreadable or oversized file, an empty caller
 * name, or no matching line.
 */
#include "exchange/peer_binding.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/file_handle.h"
#include "platform/local_sink.h"
#include "support/dos_file.h"
#include "support/env_flag.h"

namespace kelvarn {

namespace {

constexpr char kSetting[] = "KELVARN_BIND_NODES";
constexpr std::int64_t kMaxBindingBytes = 1 << 20;

std::string_view trimmed(std::string_view text) {
  // Carriage return counts as blank, so files with CR LF line ends match as well as those with LF
  // alone.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
    // be.
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The whole file, or false when it cannot be read (or is no small text file).
bool read_binding_file(const std::string& name, std::string& text) {
  const int handle = dos_open(name, kAccessRead);
  if (handle < 0) return false;
  const std::int64_t size = dos_seek(handle, 0, kSeekEnd);
  bool done =
      size >= 0 && size <= kMaxBindingBytes && dos_seek(handle, 0, kSeekStart) == 0;
  if (done) {
    text.resize(static_cast<std::size_t>(size));
    // An empty file counts as read and so binds nobody. A short read counts as failure, so half a
    // file is never searched.
    done = size == 0 || dos_read_block(handle, text.data(), text.size()) == size;
  }
  dos_close(handle);
  return done;
}

}  // namespace

bool binding_allows(std::string_view binding_text, std::string_view code,
                    std::string_view caller) {
  const std::string_view wanted = trimmed(caller);
  // Without this, a blank caller name would go on to be compared with the lines.
  if (wanted.empty()) return false;
  while (!binding_text.empty()) {
    const std::size_t end = binding_text.find('\n');
    std::string_view line = trimmed(binding_text.substr(0, end));
    // The line is removed before it is examined, so each continue below still moves on. A last
    // line without a newline takes the rest of the text.
    binding_text.remove_prefix(end == std::string_view::npos ? binding_text.size()
                                                             : end + 1);
    if (line.empty() || line.front() == ';') continue;
    const std::size_t gap = line.find_first_of(" \t");
    if (gap == std::string_view::npos) continue;
    // For "NODE7  CALLER NAME" the gap is at 5: the code is "NODE7" and the rest, trimmed, is
    // "CALLER NAME", which also matches "Caller Name".
    if (line.substr(0, gap) == code && same_name(trimmed(line.substr(gap)), wanted)) {
      return true;
    }
  }
  return false;
}

bool caller_may_act_for_node(std::string_view network_directory, std::string_view code,
                             std::string_view caller) {
  if (!env_on(kSetting)) {
    local_write(std::string("Nodes are not bound to callers: any caller may send any "
                            "node's packet (") +
                kSetting + "=ON binds them)\r\n");
    return true;
  }
  const std::string name = std::string(network_directory) + kBindingFile;
  std::string text;
  if (!read_binding_file(name, text)) {
    local_write("Node " + std::string(code) + " refused: " + name +
                " cannot be read, so no caller is bound to it\r\n");
    return false;
  }
  if (binding_allows(text, code, caller)) return true;
  local_write("Node " + std::string(code) + " refused: the caller " +
              std::string(trimmed(caller)) + " is not bound to it in " + name + "\r\n");
  return false;
}

}  // namespace kelvarn
