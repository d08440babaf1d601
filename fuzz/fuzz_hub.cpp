#include "fuzz/fuzz_hub.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "netfiles/exchange_run.h"
#include "netfiles/node_record.h"
#include "platform/fatal.h"
#include "platform/local_sink.h"
#include "platform/process_state.h"
#include "runtime/door_state.h"

// The linker sends every call of door_close here (fuzz/CMakeLists.txt).
extern "C" [[noreturn]] void __wrap__ZN7kelvarn10door_closeEb(bool) {
  throw kelvarn::fuzzing::RunEnded{};
}

namespace kelvarn::fuzzing {

namespace fs = std::filesystem;

constexpr char kCurrentDirectory[] = "CWD";
// Drive C: a link to the hub of the current input, so that the drive mapping
// stays the same for the whole process.
constexpr char kDriveLink[] = "C";

// The sentinel directory of the process: TMPDIR for the hubs and, below it,
// the current directory. Made once, removed when the process ends (the name is
// never freed, so that the exit handler can still use it).
const std::string& sentinel() {
  static const std::string* root = [] {
    auto* pattern = new std::string("/tmp/kvfz-XXXXXX");
    if (mkdtemp(pattern->data()) == nullptr) finding("cannot make a sentinel directory");
    const std::string current = *pattern + "/" + kCurrentDirectory;
    fs::create_directory(current);
    setenv("TMPDIR", pattern->c_str(), 1);
    setenv("KELVARN_DRIVES", ("C=" + *pattern + "/" + kDriveLink).c_str(), 1);
    if (chdir(current.c_str()) != 0) finding("cannot enter the sentinel directory");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(*root, ignored);
    });
    return pattern;
  }();
  return *root;
}

namespace {

bool below(const std::string& name, const std::vector<std::string>& writable) {
  for (const std::string& w : writable) {
    if (name == w || (w.ends_with('/') && name.starts_with(w))) return true;
  }
  return false;
}

}  // namespace

void finding(std::string_view what) {
  std::fprintf(stderr, "FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

std::map<std::string, std::string> files_below(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    if (e.is_directory()) {
      files[name + "/"] = "";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return files;
}

FuzzHub::FuzzHub() {
  reset_process_state();
  const std::string link = sentinel() + "/" + kDriveLink;
  std::error_code ignored;
  fs::remove(link, ignored);
  fs::create_directory_symlink(hub.root(), link);
  set_local_sink([this](std::string_view text) { console_ += text; });
  // Nothing a node sends may bring the door down through its fatal path.
  set_fatal_handler(
      [](std::string_view line) { finding("fatal error: " + std::string(line)); });
  // The caller is gone: a prompt is answered at once with "no key", and
  // nothing waits for the line.
  DoorState& door = door_state();
  door.local_login = false;
  door.dropped = true;
  door.board.caller_log_path = "C:\\PCB\\CALLER";
  door.board.users_path = "C:\\PCB\\USERS";
  caller_state().code = "ABC";
}

FuzzHub::~FuzzHub() {
  reset_process_state();
}

void FuzzHub::install() {
  hub.install();
  const std::string bytes = testing::global_net(hub.net);
  ExchangeRun& run = exchange_run();
  std::copy(bytes.begin(), bytes.end(), run.settings.bytes().begin());
  run.settings_loaded = true;
  run.network_directory = "C:\\NET\\";
  run.sysop_name_buffer = hub.net.sysop_name;
  run.sysop_name_buffer.resize(25, ' ');
}

void FuzzHub::snapshot() {
  files_ = files_below(hub.root());
}

bool FuzzHub::run(const std::function<void()>& phase) {
  try {
    phase();
    return true;
  } catch (const RunEnded&) {
    return false;
  }
}

void FuzzHub::check_writes(const std::vector<std::string>& writable) const {
  const auto now = files_below(hub.root());
  for (const auto& [name, bytes] : now) {
    if (below(name, writable)) continue;
    const auto was = files_.find(name);
    if (was == files_.end()) finding("a file appeared: " + name);
    if (was->second != bytes) finding("a file changed: " + name);
  }
  for (const auto& [name, bytes] : files_) {
    if (!below(name, writable) && !now.contains(name))
      finding("a file vanished: " + name);
  }
  const std::string hub_name = fs::path(hub.root()).filename();
  for (const auto& e : fs::directory_iterator(sentinel())) {
    const std::string name = e.path().filename();
    if (name == hub_name || name == kDriveLink) continue;
    if (name != kCurrentDirectory) finding("written beside the hub: " + name);
    if (!fs::is_empty(e.path())) finding("written into the current directory");
  }
}

std::string registry_of(const std::vector<std::string>& codes) {
  std::string all;
  for (const std::string& code : codes) {
    NodeRecord r;
    r.set_bbs_code(code);
    all.append(r.bytes().begin(), r.bytes().end());
  }
  return all;
}

}  // namespace kelvarn::fuzzing

// libFuzzer calls this once, before the first input: the hubs go below the
// sentinel directory, which is also the current directory.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kelvarn::fuzzing::sentinel();
  return 0;
}
