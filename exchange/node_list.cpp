/*
 * Builds a readable report of registered nodes and writes it to a text file. The heading comes
 * first, then BBS.NET is read record by record and each record becomes one block of text, so
 * memory use does not grow with the number of nodes. The two text builders touch no files; the
 * writer does the opening, waiting and closing, and uses the shared registry state as its record
 * buffer.
 */
#include "exchange/node_list.h"

#include <algorithm>

#include "exchange/file_locked.h"
#include "netfiles/exchange_run.h"
#include "netfiles/file_report.h"
#include "netfiles/registry.h"
#include "runtime/clock_text.h"
#include "runtime/dos_text.h"
#include "support/dos_file.h"
#include "support/record_file.h"

namespace kelvarn {

namespace {

constexpr char kEnd[] = "\r\n";
constexpr std::size_t kNameField = 10;
constexpr std::size_t kNamesPerLine = 7;
constexpr std::size_t kRuleWidth = 74;
constexpr std::size_t kTitleIndent = 24;
// Centres an eight-character date under the title: the 31-character title starts at column 24, the
// date at 35.
constexpr std::size_t kDateIndent = 35;
constexpr std::uint16_t kBufferedRecords = 50;

std::string line(std::string_view text) {
  return std::string(text) + kEnd;
}

}  // namespace

std::string node_list_heading(std::string_view date) {
  const std::string indent(kTitleIndent, ' ');
  return line(indent + "Vormast Participating Node List") +
         line(indent + std::string(31, '-')) +
         line(std::string(kDateIndent, ' ') + std::string(date)) + line(" ");
}

std::string node_list_block(const NodeRecord& node) {
  std::string block = line("BBSCode      : " + node.bbs_code()) +
                      line("Sysop        : " + node.sysop()) +
                      line(std::string("Regional HUB : ") + node.regional_hub()) +
                      line("Tag          : " + node.tag_line()) + line(" ") +
                      line("Conferences Carried:") + line(" ");
  // Counts the place on the current line, from 1. After the seventh name it drops to 0 and the
  // increment below makes it 1 again.
  std::size_t n = 1;
  for (std::size_t i = 1; i <= NodeRecord::kConferences && !node.conference_free(i);
       ++i) {
    const std::string name = node.conference_name(i);
    // Pads on the left: a name of 6 characters gets 4 blanks. One of 10 or more gets none, and is
    // not cut.
    block += std::string(kNameField - std::min(name.size(), kNameField), ' ') + name;
    if (n == kNamesPerLine) {
      block += kEnd;
      n = 0;
    }
    ++n;
  }
  // A part-filled last line of names is ended by the first of the two blanks.
  return block + line(" ") + line(" ") + line(std::string(kRuleWidth, '-')) + line(" ") +
         line(" ");
}

void write_node_list() {
  const ExchangeRun& run = exchange_run();
  DosText report;
  assign_dos_text(report, run.settings.work_directory() + "NODELIST");
  if (text_create(report) != 0) return;
  text_write(report, node_list_heading(date_text()));

  const std::string registry = registry_name(run.network_directory);
  while (file_locked(registry)) {
  }
  RecordFile file;
  rec_open(file, registry, kBufferedRecords, NodeRecord::kSize);
  if (rec_status()) {
    report_file_trouble("Unable to Open", registry, dos_file_state().last_error);
    text_close(report);
    return;
  }
  // Each read overwrites the shared registry copy, so nothing kept there survives this call.
  NodeRecord& node = registry_state().registry_copy;
  for (;;) {
    rec_read(file, node.bytes().data());
    if (rec_status()) break;
    text_write(report, node_list_block(node));
  }
  rec_close(file);
  text_close(report);
}

}  // namespace kelvarn
