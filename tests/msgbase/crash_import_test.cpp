// Crash consistency of the import: the import runs in a child process that is
// killed (SIGKILL) at its 1st, 2nd, ... file write, or whose 1st, 2nd, ... open
// or read fails with an I/O error, until a run gets through. After each the
// messages the base held are untouched; the sysop clears what the dead door
// left locked with `kelvarn-net unlock`, after which `kelvarn-net check` finds
// the base sound; and the next run imports the node's messages completely,
// each once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "exchange/identify.h"
#include "msgbase/import.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "platform/fault.h"
#include "platform/local_sink.h"
#include "tests/common/mail_setup.h"
#include "tests/common/message_files.h"

namespace kelvarn {
namespace {

using testing::MailSetup;
using testing::Message;

const std::vector<std::string> kBases = {"GENERAL", "TECH"};

Message message(const std::string& text, double number, int body_blocks = 1) {
  Message m;
  m.number = number;
  m.text = text;
  m.body_blocks = body_blocks;
  m.seed = static_cast<unsigned>(number);
  return m;
}

// The messages of a message file (from block 2), by fingerprint: how often each.
std::map<std::uint16_t, int> fingerprints(const std::string& file, std::size_t first) {
  std::map<std::uint16_t, int> found;
  for (const std::string& m : testing::split_messages(file, first)) {
    ++found[testing::fingerprint_of(m)];
  }
  return found;
}

std::string tool(const std::string& words) {
  return std::string(KELVARN_BUILD_DIR) + "/kelvarn-net " + words + " 2>&1";
}

// Runs a sysop command; its exit code, its output into `output`.
int sysop(const std::string& words, std::string& output) {
  output.clear();
  FILE* pipe = popen(tool(words).c_str(), "r");
  if (!pipe) return -1;
  char chunk[512];
  while (std::size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CrashedImport : public ::testing::Test {
 protected:
  void SetUp() override {
    caller_state().code = "N1";
    for (const std::string& name : kBases) {
      ConferenceEntry entry;
      entry.set_name(name);
      entry.set_base_path(setup_.path(name));
      entry.set_exchange_flag('Y');
      conference_table().append(entry);
    }
  }

  // The hub before the call: bases with messages, the node's two conference
  // files in the work directory, the node's record in BBS.NET.
  void install() {
    setup_.write_base("GENERAL",
                      {message("Old general one", 1, 2), message("Old general two", 2)});
    setup_.write_base("TECH", {});
    setup_.write("W/GENERAL", incoming("GENERAL"));
    setup_.write("W/TECH", incoming("TECH"));
    NodeRecord& pending = registry_state().pending;
    pending = NodeRecord{};
    pending.set_bbs_code("N1");
    for (std::size_t i = 0; i < kBases.size(); ++i) {
      pending.set_conference_name(i + 1, kBases[i]);
      pending.set_conference_pointer(i + 1, number_to_mbf(0));
    }
    const auto& bytes = pending.bytes();
    setup_.write("BBS.NET", std::string(bytes.begin(), bytes.end()));
    for (const std::string& name : kBases) before_[name] = setup_.read(name);
  }

  // The node's messages for one conference, one of them repeated.
  static std::string incoming(const std::string& name) {
    std::string bytes;
    for (int i = 1; i <= 3; ++i) {
      bytes += testing::message_bytes(
          message("New " + name + " " + std::to_string(i), 500 + i, i));
    }
    return bytes + testing::message_bytes(message("New " + name + " 1", 501, 1));
  }

  // The import in a child armed with the fault `setting`. True when the fault
  // struck (the child was killed, or a call failed).
  bool import_faulted(const std::string& setting) {
    const pid_t child = fork();
    if (child == 0) {
      set_local_sink([](std::string_view) {});  // the door's reports of the faults
      arm_faults(setting);
      merge_incoming_mail();
      _exit(fault_fired() ? 3 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGKILL) << setting;
      return true;
    }
    EXPECT_TRUE(WIFEXITED(status)) << setting;
    return WEXITSTATUS(status) != 0;
  }

  // After a fault the base lost nothing; once the sysop has recovered it the
  // node's next call imports everything once.
  void expect_recovery_after(const std::string& setting) {
    for (const std::string& name : kBases) {
      expect_old_messages_intact(name);
      sysop_recovers(name, setting);
    }
    // The node calls again with the same packet.
    setup_.write("W/GENERAL", incoming("GENERAL"));
    setup_.write("W/TECH", incoming("TECH"));
    merge_incoming_mail();
    for (const std::string& name : kBases) {
      expect_complete(name, setting);
      sysop_recovers(name, setting);
    }
  }

  // Blocks 2 onward of the base as it was are still there, byte for byte, and
  // the index still locates them.
  void expect_old_messages_intact(const std::string& name) {
    const std::string& old = before_[name];
    const std::string now = setup_.read(name);
    ASSERT_GE(now.size(), old.size()) << name;
    EXPECT_EQ(now.substr(testing::kBlock, old.size() - testing::kBlock),
              old.substr(testing::kBlock))
        << name;
    const std::string index = setup_.read(name + ".NDX");
    const std::size_t old_messages = testing::split_messages(old, 2).size();
    std::size_t block = 2;
    for (std::size_t k = 0; k < old_messages; ++k) {
      EXPECT_EQ(testing::mbf_value(index.substr(4 * k, 4)), block) << name << " " << k;
      block += testing::header_blocks(old.substr((block - 1) * testing::kBlock));
    }
  }

  // As the sysop: unlock what is marked LOCKED, then check.
  void sysop_recovers(const std::string& name, const std::string& setting) {
    std::string output;
    const std::string path = setup_.path(name);
    if (setup_.read(name).substr(16, 6) == "LOCKED") {
      EXPECT_EQ(sysop("unlock --force " + path, output), 0) << output;
    }
    EXPECT_EQ(sysop("check " + path, output), 0) << setting << ":\n" << output;
  }

  // Every message the base held and every message the node sent, each once.
  void expect_complete(const std::string& name, const std::string& setting) {
    std::map<std::uint16_t, int> wanted = fingerprints(before_[name], 2);
    for (const auto& [fingerprint, n] : fingerprints(incoming(name), 1)) {
      wanted[fingerprint] = 1;
    }
    EXPECT_EQ(fingerprints(setup_.read(name), 2), wanted) << name << ", " << setting;
  }

  MailSetup setup_;
  std::map<std::string, std::string> before_;
};

TEST_F(CrashedImport, AKillAtAnyWriteLosesNothingAndTheNextRunCompletesTheImport) {
  long kills = 0;
  for (long nth = 1;; ++nth) {
    const std::string setting = "write:" + std::to_string(nth) + ":kill";
    install();
    if (!import_faulted(setting)) break;
    ++kills;
    expect_recovery_after(setting);
    if (::testing::Test::HasFailure()) break;
  }
  // The lock, the blocks, the index, the counts and the unlock of each base.
  EXPECT_GE(kills, 10);
}

TEST_F(CrashedImport, AnIoErrorAtAnyOpenReadOrRenameLosesNothingAndTheNextRunCompletes) {
  // The import renames nothing today (it writes the bases in place, under their
  // LOCKED marker); the rename row holds whatever rename it takes up.
  const std::pair<const char*, long> calls[] = {
      {"open", 10}, {"read", 20}, {"rename", 0}};
  for (const auto& [call, at_least] : calls) {
    long faults = 0;
    for (long nth = 1;; ++nth) {
      const std::string setting = std::string(call) + ":" + std::to_string(nth) + ":EIO";
      install();
      if (!import_faulted(setting)) break;
      ++faults;
      expect_recovery_after(setting);
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GE(faults, at_least) << call;
  }
}

TEST_F(CrashedImport, AnUnlockedBaseIsLeftAsItIs) {
  install();
  std::string output;
  EXPECT_EQ(sysop("unlock --force " + setup_.path("GENERAL"), output), 0) << output;
  EXPECT_EQ(setup_.read("GENERAL"), before_["GENERAL"]);
}

}  // namespace
}  // namespace kelvarn
