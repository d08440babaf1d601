/*
 * Each log text is cut to size, optionally shown to the caller and printed, then written to the
 * file as one fixed-length record. log_wrapped breaks a long text into pieces for log_line, which
 * indents them for log_raw, where the output is done. The log is opened and closed for each entry,
 * so no handle or file position has to be kept between calls.
 */
#include "runtime/caller_log.h"

#include "platform/file_handle.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "runtime/paging.h"
#include "support/dos_file.h"
#include "support/file_query.h"

namespace kelvarn {

namespace {

// The screen and the printer get more of a text than the file does: up to 128 characters enter
// log_raw, but the entry keeps 62.
constexpr std::size_t kLogTextLimit = 128;
constexpr std::size_t kEntryText = 62;
constexpr char kIndent[] = "      ";

// Escape sequences are left out of the printed copy: ESC '[' up to and
// including the first character from 'A' on, or ESC and the one after it.
std::string without_escapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != 27) {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      // For ESC "[1;31mHi" this lands on the '1', the loop stops at the 'm', and the for loop's
      // own step passes it, leaving "Hi".
      i += 2;
      while (i < text.size() && std::uint8_t(text[i]) < 'A') ++i;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string caller_log_entry(std::string_view text) {
  std::string entry(text.substr(0, kEntryText));
  entry.resize(kEntryText, ' ');
  return entry + "\r\n";
}

void log_raw(std::string_view text, bool echo) {
  DoorState& s = door_state();
  text = text.substr(0, kLogTextLimit);
  if (echo) {
    if (!more_check()) display(colour_code(kColourWhite));
    // The min keeps substr from throwing on a text shorter than the indentation.
    display_line(text.substr(std::min<std::size_t>(6, text.size()), 64));
  }
  if (!s.pcboard.printer_flag().empty() && s.pcboard.printer_flag()[0] == '-')
    print_copy("    " + std::string(text) + "\r\n");

  const std::string& path = s.board.caller_log_path;
  // The test comes after echo and printing, so both still work when the log is turned off.
  if (path.size() < 3) return;
  int handle;
  if (file_exists(path)) {
    handle = dos_open(path, kAccessReadWrite);
    if (handle >= 0) dos_seek_text_end(handle);
  } else {
    handle = dos_create(path);
  }
  // A log that can be neither opened nor created loses the entry without a message; the door runs
  // on.
  if (handle < 0) return;
  std::string entry = caller_log_entry(text);
  dos_write_block(handle, entry.data(), entry.size());
  dos_close(handle);
}

void log_line(std::string_view text, bool echo) {
  log_raw(kIndent + std::string(text.substr(0, kLogTextLimit)), echo);
}

void log_wrapped(std::string_view lead_text, std::string_view text, bool echo) {
  std::string lead(lead_text);
  const std::size_t room = kEntryText - (sizeof kIndent - 1);
  // A lead of 15 characters, such as date and time, leaves 56 - 15 = 41 for the text. The minimum
  // of 1 makes every pass take something, so the loop ends even under an overlong lead.
  const std::size_t width = lead.size() < room ? room - lead.size() : 1;
  do {
    std::size_t take = text.size();
    // A blank just past the limit means the last word fits exactly, so no earlier break is looked
    // for.
    if (take > width && text[width] == ' ') {
      take = width;
    } else if (take > width) {
      const std::size_t cut = text.substr(0, width).find_last_of(" \\/");
      // The separator stays at the end of this entry. With none, or only one in the first
      // position, the text is cut at the full width.
      take = cut == std::string_view::npos || cut == 0 ? width : cut + 1;
    }
    log_line(lead + std::string(text.substr(0, take)), echo);
    // Blanks of the same length keep the further entries aligned and the width valid for them.
    lead.assign(lead.size(), ' ');
    text.remove_prefix(take);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  } while (!text.empty());
}

void print_copy(std::string_view text) {
  int handle = dos_open("LPT" + door_state().board.printer_number, kAccessWrite);
  if (handle < 0) return;
  std::string out = without_escapes(text);
  dos_write_block(handle, out.data(), out.size());
  dos_close(handle);
}

}  // namespace kelvarn
