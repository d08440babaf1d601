#include "exchange/file_distribution.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "exchange/exchange_driver.h"
#include "exchange/exchange_log.h"
#include "exchange/file_locked.h"
#include "exchange/identify.h"
#include "exchange/run_command.h"
#include "exchange/send_descriptor.h"
#include "exchange/shown_name.h"
#include "exchange/zip_reader.h"
#include "netfiles/exchange_run.h"
#include "netfiles/net_settings.h"
#include "netfiles/registry.h"
#include "platform/dir_search.h"
#include "platform/directory_names.h"
#include "platform/local_sink.h"
#include "platform/process_state.h"
#include "platform/update_guard.h"
#include "runtime/display.h"
#include "support/dos_file.h"
#include "support/file_copy.h"
#include "support/file_query.h"
#include "support/name_text.h"
#include "support/record_file.h"

namespace kelvarn {

DistributionState& distribution_state() {
  static DistributionState state;
  return state;
}

void reset_distribution_state() {
  distribution_state() = DistributionState{};
}
KELVARN_PROCESS_STATE(file_distribution, reset_distribution_state);

namespace {

constexpr uint8_t kAnyFile = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// The descriptors in `dir`, in the order of the directory search.
std::vector<DirEntry> descriptors_in(const std::string& dir) {
  std::vector<DirEntry> found;
  dir_search(dir + "*.SND", kAnyFile, found);
  return found;
}

enum class DescriptorRead { whole, not_opened, no_record };

// Reads the descriptor at `path` (its name or host path) from `file`, opened
// here and left open only when the record was read whole.
DescriptorRead load_descriptor(RecordFile& file, const std::string& path,
                               SendDescriptor& d) {
  rec_open(file, path, 1, SendDescriptor::kSize);
  if (rec_status()) return DescriptorRead::not_opened;
  rec_read(file, d.bytes().data());
  if (!rec_status()) return DescriptorRead::whole;
  rec_close(file);
  return DescriptorRead::no_record;
}

// load_descriptor of the descriptor `name`, which logs " Error Opening " or
// " Error Reading " and answers false when there is no whole record.
bool read_descriptor(RecordFile& file, const std::string& path, const std::string& name,
                     SendDescriptor& d) {
  switch (load_descriptor(file, path, d)) {
    case DescriptorRead::whole:
      return true;
    case DescriptorRead::not_opened:
      dos_error_line(dos_file_state().last_error);
      log_event(" Error Opening " + name);
      return false;
    case DescriptorRead::no_record:
      log_event(" Error Reading " + name);
      return false;
  }
  return false;
}

// A file name that may enter a path and a command line, and names neither a
// DOS device nor a descriptor (handing one out as a file would let its sender
// take over what it lists); otherwise the descriptor is logged with the name
// and left out.
bool usable_file_name(const std::string& descriptor, const SendDescriptor& d) {
  const std::string& file = d.file_name();
  if (is_dos_name(file) && !is_device_name(file) && !dos_wildcard_match("*.SND", file))
    return true;
  std::string name = shown_name(d.file_name());
  log_event(" Bad File Name " + name);
  local_write("Send descriptor " + descriptor + " names no plain DOS file (" + name +
              "); left out\r\n");
  return false;
}

// The names of the run's own files, which a node's file must not take.
bool is_control_name(const std::string& name) {
  for (const char* pattern :
       {"*.SND", "*.OUT", "*.IN", "*.INF", "*.USR", "*.FIL", "*.HST", "NETWORK.LST",
        "BBS.NET", "CONF.NET", "GLOBAL.NET", "NODELIST", "--------"}) {
    if (dos_wildcard_match(pattern, name)) return true;
  }
  return false;
}

// The two directories of the intake, each read once: a .FIL may bring
// thousands of pairs, and every look-up of a name a directory lacks reads it
// whole.
struct Intake {
  Intake(const std::string& work, const std::string& send_dir)
      : work(work), waiting(send_dir), send_dir(send_dir) {}
  DirectoryNames work, waiting;
  std::string send_dir;
  std::unordered_set<std::string> members;    // of the .FIL, in upper case
  std::unordered_set<std::string> moved_out;  // of the work directory, in upper case
  // The files the descriptors waiting name, in upper case, read at the first
  // need; "" stands for a descriptor that could not be read.
  std::optional<std::unordered_set<std::string>> named_waiting;
};

// Whether a descriptor waiting in the file-send directory names `file`, or one
// there cannot be read to tell.
bool named_by_waiting_descriptor(Intake& intake, const std::string& file) {
  if (!intake.named_waiting) {
    intake.named_waiting.emplace();
    for (const DirEntry& entry : descriptors_in(intake.send_dir)) {
      RecordFile record;
      SendDescriptor d;
      std::string named;
      if (load_descriptor(record, entry.host_path, d) == DescriptorRead::whole) {
        rec_close(record);
        named = d.file_name();
        upcase_text(named);
      }
      intake.named_waiting->insert(named);
    }
  }
  std::string upper = file;
  upcase_text(upper);
  return intake.named_waiting->contains(upper) || intake.named_waiting->contains("");
}

void refuse(const std::string& descriptor, const std::string& file,
            const std::string& problem, const std::string& name) {
  log_event(problem + name);
  local_write("Send descriptor " + descriptor + " for " + file +
              " not taken in:" + problem + name + "\r\n");
}

// Whether two files hold the same bytes (false when either cannot be read).
bool same_contents(const std::string& a, const std::string& b) {
  const int first = dos_open(a, kAccessRead);
  const int second = first < 0 ? -1 : dos_open(b, kAccessRead);
  bool same = second >= 0;
  char x[8192], y[8192];
  while (same) {
    const long n = dos_read_block(first, x, sizeof x);
    const long m = dos_read_block(second, y, sizeof y);
    same = n == m && n >= 0 && std::equal(x, x + std::max(n, 0L), y);
    if (n <= 0) break;
  }
  if (first >= 0) dos_close(first);
  if (second >= 0) dos_close(second);
  return same;
}

// A file waiting without its descriptor, the same as the node's: a run that
// died between the two moves left it, and its descriptor follows. A file some
// waiting descriptor names is another node's, whatever it holds: a second
// descriptor for it would delete it when its own nodes are served.
bool left_by_dead_run(Intake& intake, const std::string& descriptor,
                      const std::string& file) {
  return intake.waiting.has_file(file) && !intake.waiting.has_file(descriptor) &&
         same_contents(intake.work.entry(file).path, intake.waiting.entry(file).path) &&
         !named_by_waiting_descriptor(intake, file);
}

// Whether a descriptor from the node may join the file-send directory: its
// file is an ordinary file that came out of the node's .FIL with it, and
// neither name is taken by what waits there for other nodes (a node must not
// replace or hand out another node's file).
bool may_take_in(Intake& intake, const std::string& descriptor, const std::string& file) {
  std::string upper = file;
  upcase_text(upper);
  if (is_control_name(upper) || !intake.members.contains(upper)) {
    refuse(descriptor, file, " Not a Distributed File ", file);
  } else if (!intake.work.has_file(file) || intake.moved_out.contains(upper)) {
    refuse(descriptor, file, " No File for ", descriptor);
  } else if (left_by_dead_run(intake, descriptor, file)) {
    return true;
  } else if (intake.waiting.has_file(file) || intake.waiting.has_file(descriptor)) {
    refuse(descriptor, file, " File Already Waiting ",
           intake.waiting.has_file(file) ? file : descriptor);
  } else {
    return true;
  }
  return false;
}

// The pair into the file-send directory, the file first: a descriptor there is
// served at once. Another door may take one of the names meanwhile; then
// neither moves.
bool move_pair(Intake& intake, const DirEntry& descriptor, const std::string& file) {
  const HostName file_there = intake.waiting.entry(file);
  // Already there only when a run that died after this move left it.
  const bool moved = !intake.waiting.has_file(file);
  if (moved && !move_file(intake.work.entry(file), file_there)) {
    refuse(descriptor.name, file, " Unable to Move ", file);
    return false;
  }
  if (!move_file(HostName{0, descriptor.host_path, false},
                 intake.waiting.entry(descriptor.name))) {
    if (moved) move_file(file_there, intake.work.entry(file));
    refuse(descriptor.name, file, " Unable to Move ", descriptor.name);
    return false;
  }
  std::string upper = file;
  upcase_text(upper);
  intake.moved_out.insert(upper);
  intake.waiting.added(file);
  intake.waiting.added(descriptor.name);
  return true;
}

void write_descriptor(RecordFile& file, const SendDescriptor& d) {
  rec_seek(file, 0);
  rec_write(file, d.bytes().data());
  rec_close(file);
}

}  // namespace

void distribute_outbound_files() {
  check_carrier();
  const NetSettings& settings = exchange_run().settings;
  const std::string send_dir = settings.file_send_directory();
  const std::string& code = caller_code();
  const bool accepts = registry_state().own_record.accepts_files_flag() == 'Y';
  std::vector<std::string>& served = distribution_state().served;
  served.clear();
  for (const DirEntry& entry : descriptors_in(send_dir)) {
    std::string name = send_dir + entry.name;
    while (file_locked(name)) {
    }
    RecordFile file;
    SendDescriptor d;
    // A descriptor that cannot be read is left as it is rather than
    // rewritten empty and deleted with its file.
    if (!read_descriptor(file, name, name, d)) continue;
    rec_close(file);
    if (!usable_file_name(entry.name, d)) continue;
    // A descriptor that lists nobody any more goes too, with its file.
    bool listed = false, empty = true;
    for (std::size_t i = 1; i <= SendDescriptor::kSlots; ++i) {
      listed = listed || d.slot(i) == code;
      empty = empty && d.slot(i).empty();
    }
    if (empty) {
      served.push_back(name);
      continue;
    }
    if (!listed) continue;
    if (accepts) {
      run_command("pkzip -a " + settings.work_directory() + code + ".FIL" + " " +
                  send_dir + d.file_name());
    }
    served.push_back(name);
  }
}

void strike_served_files() {
  const std::string send_dir = exchange_run().settings.file_send_directory();
  const std::string& code = caller_code();
  for (const std::string& name : distribution_state().served) {
    // Other doors strike their own nodes from the same descriptor.
    const UpdateGuard guard(name);
    while (file_locked(name)) {
    }
    RecordFile file;
    SendDescriptor d;
    if (!read_descriptor(file, name, name, d)) continue;
    bool done = true;
    for (std::size_t i = 1; i <= SendDescriptor::kSlots; ++i) {
      if (d.slot(i) == code) d.set_slot(i, "");
      if (!d.slot(i).empty()) done = false;
    }
    write_descriptor(file, d);
    if (done) {
      dos_delete(name);
      if (is_dos_name(d.file_name())) dos_delete(send_dir + d.file_name());
    }
  }
  distribution_state().served.clear();
}

void receive_distributed_files() {
  const std::string work = exchange_run().settings.work_directory();
  // Not through the command layer: after the send a failed unpacking would end
  // the run before the import; what cannot be read is reported and left out.
  zip_extract(work + caller_code() + ".OUT", work, {"*.FIL"});
  take_in_distributed_files(work, caller_code());
}

void take_in_distributed_files(const std::string& work, const std::string& code) {
  const ExchangeRun& run = exchange_run();
  const std::string send_dir = run.settings.file_send_directory();
  const std::string packet = work + code + ".FIL";
  if (!file_exists(packet)) return;
  if (run.settings.incoming_files_flag() != 'Y') {
    dos_delete(packet);
    return;
  }
  zip_extract(packet, work, {});
  Intake intake(work, send_dir);
  for (std::string& member : zip_member_files(packet)) intake.members.insert(member);
  // One pass over the descriptors found: each leaves the work directory as it
  // is handled, and one that cannot be moved must not be found again forever.
  for (const DirEntry& entry : descriptors_in(work)) {
    std::string name = work + entry.name;
    RecordFile file;
    SendDescriptor d;
    if (!read_descriptor(file, entry.host_path, name, d)) return;
    if (!usable_file_name(entry.name, d) ||
        !may_take_in(intake, entry.name, d.file_name())) {
      rec_close(file);
      continue;
    }
    std::string first = d.slot(1);
    upcase_text(first);
    if (first == "ALL") {
      NodeSlots slots;
      for (std::size_t i = 1; i <= SendDescriptor::kSlots; ++i) slots[i - 1] = d.slot(i);
      std::size_t filled =
          list_other_nodes(run.network_directory, run.settings.hub_code(), code, slots);
      for (std::size_t i = 1; i <= filled; ++i) d.set_slot(i, slots[i - 1]);
    }
    write_descriptor(file, d);
    if (move_pair(intake, entry, d.file_name())) display(".");
  }
  newline();
}

}  // namespace kelvarn
