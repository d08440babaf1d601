#include "exchange/export_ahead.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "exchange/deflate_piece.h"
#include "exchange/enrolment.h"
#include "exchange/identify.h"
#include "exchange/written_deflater.h"
#include "exchange/zip_library.h"
#include "msgbase/cutoff_date.h"
#include "msgbase/user_hash_list.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "netfiles/shared_file_wait.h"
#include "platform/background_work.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/fault.h"
#include "platform/forked_work.h"
#include "platform/os.h"
#include "platform/process_state.h"
#include "platform/sharing.h"
#include "runtime/close_down.h"
#include "runtime/door_state.h"
#include "support/env_flag.h"
#include "support/name_text.h"
#include "support/record_file.h"

namespace kelvarn {

namespace {

constexpr char kDirectoryName[] = ".kvahead";
// A packet that comes in faster than a copy of the door starts and ends (its
// memory copied as either side writes it) gains nothing from one: on a
// pseudo-terminal, below about a megabyte; on a modem line every packet takes
// seconds, and the export it hides is then too small to matter.
constexpr std::uint64_t kDefaultFrom = std::uint64_t{1} << 20;

// What the copy hands back, field after field.
class Answer {
 public:
  Answer() = default;
  explicit Answer(std::string bytes) : bytes_(std::move(bytes)) {}

  const std::string& bytes() const { return bytes_; }
  bool ok() const { return ok_; }
  bool ended() const { return at_ == bytes_.size(); }

  void put(std::uint64_t value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put(const std::string& text) {
    put(text.size());
    bytes_ += text;
  }
  std::uint64_t number() {
    std::uint64_t value = 0;
    if (take(sizeof value))
      std::memcpy(&value, bytes_.data() + at_ - sizeof value, sizeof value);
    return value;
  }
  // A count of fields to come: none when more than the bytes left could hold.
  std::size_t count() {
    const std::uint64_t n = number();
    ok_ = ok_ && n <= bytes_.size() - at_;
    return ok_ ? static_cast<std::size_t>(n) : 0;
  }
  std::string text() {
    const std::uint64_t size = number();
    return take(size) ? bytes_.substr(at_ - size, size) : "";
  }

 private:
  bool take(std::uint64_t size) {
    ok_ = ok_ && size <= bytes_.size() - at_;
    if (ok_) at_ += size;
    return ok_;
  }

  std::string bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

struct Ahead {
  std::string code;
  std::unique_ptr<ForkedWork> copy;
  std::optional<std::string> answer;  // once the copy has ended
};

std::unique_ptr<Ahead>& ahead() {
  static std::unique_ptr<Ahead> run;
  return run;
}

void stop_copy() {
  ahead().reset();
}
KELVARN_PROCESS_STATE(export_ahead, stop_copy);

std::unique_ptr<BackgroundWork>& leftovers_removal() {
  static std::unique_ptr<BackgroundWork> removal;
  return removal;
}

void end_leftovers_removal() {
  leftovers_removal().reset();
}
KELVARN_PROCESS_STATE(packing_leftovers, end_leftovers_removal);

std::string directory_host_path() {
  const HostName work = host_name(exchange_run().settings.work_directory());
  return work.error == 0 ? work.path + "/" + kDirectoryName : "";
}

// With the system's calls alone (a host path as a DOS name is the path
// itself), so that a thread beside the run's own may do it: none of its files
// has a DOS name for the run's error reports.
void remove_directory(const std::string& path) {
  std::vector<std::string> files;
  if (path.empty() || dir_all_files(path + "/", files) != 0) return;
  for (const std::string& file : files) os::unlink(file.c_str());
  os::rmdir(path.c_str());
}

std::string record_bytes(const NodeRecord& record) {
  return std::string(reinterpret_cast<const char*>(record.bytes().data()),
                     NodeRecord::kSize);
}

NodeRecord record_from(const std::string& bytes) {
  NodeRecord record;
  if (bytes.size() == NodeRecord::kSize)
    std::memcpy(record.bytes().data(), bytes.data(), NodeRecord::kSize);
  return record;
}

// The carried conferences and their pointers: what the export reads of the
// pending record.
bool same_carried(const NodeRecord& a, const NodeRecord& b) {
  for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) {
    if (a.conference_free(i) != b.conference_free(i)) return false;
    if (a.conference_free(i)) continue;
    if (a.conference_name(i) != b.conference_name(i) ||
        a.conference_pointer(i) != b.conference_pointer(i))
      return false;
  }
  return true;
}

// In the copy: the pending record a call of `code` asking nothing again would
// get, and the export on it into `directory` (a host path).
std::string export_in_copy(const std::string& code, const std::string& directory) {
  door_state().work_copy = true;
  // A file another program holds is not waited for: the copy gives up, and
  // the run, which waits for it at the end of the receive, exports itself.
  set_shared_file_probe([](std::string_view name) {
    if (share_probe(name) == kDosSharingViolation) door_close(false);
    return false;
  });
  // Half the cores: the receive and the node's sender need theirs meanwhile.
  limit_compressing_threads(std::max(1u, compressing_threads() / 2));
  ExchangeRun& run = exchange_run();
  // The line is not the copy's: a wait of the copy never ends on its carrier,
  // as none of the run's does once the answer is on its way.
  run.transmission_flag = true;
  RegistryState& registry = registry_state();
  RecordFile file;
  const RegistryScan scan = scan_registry(file, run.network_directory, code);
  rec_close(file);
  if (!scan.found) return "";
  const NodeRecord stored = registry.registry_copy;
  NodeRecord asks_nothing = stored;
  for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) {
    if (!asks_nothing.conference_free(i))
      asks_nothing.set_conference_pointer(i, number_to_mbf(0));
  }
  build_pending_record(code, asks_nothing, stored, conference_table(), registry.pending);
  Answer answer;
  answer.put(record_bytes(registry.pending));
  node_user_list().clear();
  cutoff_state().in_force = false;
  const std::vector<Exported> exported =
      export_carried_conferences(directory + "/", nullptr);
  answer.put(record_bytes(registry.pending));
  answer.put(exported.size());
  for (const Exported& e : exported) {
    answer.put(e.name);
    answer.put(static_cast<std::uint64_t>(e.count));
  }
  const std::vector<EndedStream> streams = ended_written_streams();
  answer.put(streams.size());
  for (const EndedStream& s : streams) {
    answer.put(s.host_path);
    answer.put(s.spill_path);
    answer.put(s.stream_size);
    answer.put(std::uint64_t{s.crc});
    answer.put(s.size);
  }
  return answer.bytes();
}

// The copy's conference message files moved into the work directory under
// their names, each with its stream; false at the first that cannot be, with
// those moved in before it gone again (the export that follows makes only the
// files it writes messages into).
bool move_in(const std::vector<Exported>& exported,
             const std::vector<EndedStream>& streams) {
  const std::string directory = directory_host_path();
  const std::string work = exchange_run().settings.work_directory();
  for (const Exported& e : exported) {
    const std::string made = directory + "/" + e.name;
    if (e.count > 0 &&
        std::none_of(streams.begin(), streams.end(),
                     [&made](const EndedStream& s) { return s.host_path == made; }))
      return false;
  }
  std::vector<std::string> moved;
  bool ok = true;
  for (const EndedStream& s : streams) {
    const std::size_t cut = s.host_path.find_last_of('/');
    ok = cut != std::string::npos && s.host_path.substr(0, cut) == directory;
    const HostName target = host_name(work + s.host_path.substr(cut + 1));
    ok = ok && target.error == 0 && !target.device &&
         os::rename(s.host_path.c_str(), target.path.c_str(), 0) == 0;
    if (ok) moved.push_back(target.path);
    ok = ok && deflate_as_written(target.path, true).take(s);
    if (!ok) break;
  }
  if (!ok) {
    for (const std::string& path : moved) os::unlink(path.c_str());
  }
  return ok;
}

}  // namespace

std::string packet_worked_ahead(const std::string& received_name, std::uint64_t size) {
  const ExchangeRun& run = exchange_run();
  const auto from = static_cast<std::uint64_t>(
      env_number("KELVARN_EXPORT_AHEAD", static_cast<long>(kDefaultFrom), 0));
  if (faults_armed() || !run.settings_loaded || size < from) return "";
  std::string name = received_name;
  upcase_text(name);
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".OUT") != 0) return "";
  const std::string code = strip_extension(name);
  if (!valid_caller_code(code) || code == run.settings.hub_code()) return "";
  return code;
}

void start_export_ahead(const std::string& received_name, std::uint64_t size) {
  if (ahead() != nullptr) return;
  const std::string code = packet_worked_ahead(received_name, size);
  if (code.empty()) return;
  const std::string directory = directory_host_path();
  if (directory.empty()) return;
  remove_directory(directory);
  if (os::mkdir(directory.c_str(), 0700) != 0) return;
  // A fork while libzip is being loaded on its own thread would leave the
  // copy with the program loader's lock held. The receive starts the loading
  // only after this fork, so that the packet does not wait for it.
  finish_zip_library_loading();
  auto started = std::make_unique<Ahead>();
  started->code = code;
  started->copy = std::make_unique<ForkedWork>(
      [code, directory] { return export_in_copy(code, directory); });
  if (!started->copy->started()) {
    remove_directory(directory);
    return;
  }
  ahead() = std::move(started);
}

void end_export_ahead() {
  Ahead* run = ahead().get();
  if (run == nullptr || run->copy == nullptr) return;
  run->answer = run->copy->result();
  run->copy.reset();
}

std::optional<std::vector<Exported>> take_export_ahead(bool usable) {
  std::unique_ptr<Ahead> taken = std::move(ahead());
  std::optional<std::string> bytes;
  if (taken != nullptr && usable && taken->code == caller_code()) {
    if (taken->copy != nullptr) taken->answer = taken->copy->result();
    bytes = std::move(taken->answer);
  }
  taken.reset();
  if (!bytes || bytes->empty()) {
    clear_export_ahead();
    return std::nullopt;
  }
  Answer answer(std::move(*bytes));
  RegistryState& registry = registry_state();
  const NodeRecord before = record_from(answer.text());
  const NodeRecord after = record_from(answer.text());
  std::vector<Exported> exported(answer.count());
  for (Exported& e : exported) {
    e.name = answer.text();
    e.count = static_cast<int>(answer.number());
  }
  std::vector<EndedStream> streams(answer.count());
  for (EndedStream& s : streams) {
    s.host_path = answer.text();
    s.spill_path = answer.text();
    s.stream_size = answer.number();
    s.crc = static_cast<std::uint32_t>(answer.number());
    s.size = answer.number();
  }
  if (!answer.ok() || !answer.ended() || !same_carried(before, registry.pending) ||
      !move_in(exported, streams)) {
    // What was moved in is made again by the export that follows.
    drop_written_deflaters();
    clear_export_ahead();
    return std::nullopt;
  }
  for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) {
    if (!registry.pending.conference_free(i))
      registry.pending.set_conference_pointer(i, after.conference_pointer(i));
  }
  return exported;
}

void clear_export_ahead() {
  end_leftovers_removal();
  stop_copy();
  if (exchange_run().settings_loaded) remove_directory(directory_host_path());
}

void drop_packing_leftovers() {
  end_leftovers_removal();
  stop_copy();
  const std::string directory =
      exchange_run().settings_loaded ? directory_host_path() : std::string();
  auto streams = std::make_shared<std::vector<std::unique_ptr<WrittenDeflater>>>(
      take_written_deflaters());
  auto remove = [streams, directory] {
    streams->clear();
    remove_directory(directory);
  };
  if (faults_armed()) {
    remove();
  } else {
    leftovers_removal() = std::make_unique<BackgroundWork>(remove);
  }
}

}  // namespace kelvarn
