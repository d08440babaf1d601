/*
 * Builds a node's packet, a zip archive of its own record, its user list, NETWORK.LST and its
 * messages. pack_node_packet collects these as files in a temporary staging directory: messages
 * exported from bases come first, then those written as .TXT files are appended to the same
 * conference file, and the whole is zipped last. Each export goes through export_base, which
 * changes shared registry and run state and the process environment, so two packings must not run
 * at once in one process.
 */
#include "node/node_packet.h"

#include <stdlib.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "exchange/zip_writer.h"
#include "msgbase/cutoff_date.h"
#include "msgbase/export.h"
#include "msgbase/fingerprint.h"
#include "msgbase/user_hash_list.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "node/message_text.h"
#include "platform/dos_path.h"
#include "support/name_text.h"

namespace kelvarn {

namespace {

namespace fs = std::filesystem;

bool write_bytes(const std::string& path, const std::string& bytes, bool append = false) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Drive letters for the export: the door's file names are counted strings of
// limited length (a work directory of 25 characters, a base path of 46), so the
// staging directory and the base's directory are given drives of their own.
constexpr char kStagingDrive[] = "W:\\";
constexpr char kBaseDrive[] = "B:\\";
constexpr std::size_t kBasePathMax = 46;

// Sets the drives for as long as the object lives; the destructor puts the earlier setting back
// and tells a variable that was unset from one that was empty. Copying is barred because each
// copy's destructor would restore the setting once more, at its own time.
class ExportDrives {
 public:
  ExportDrives(const std::string& staging, const std::string& base_directory) {
    const char* old = std::getenv("KELVARN_DRIVES");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("KELVARN_DRIVES", ("W=" + staging + ";B=" + base_directory).c_str(), 1);
    reset_drives();
  }
  ~ExportDrives() {
    if (had_) {
      setenv("KELVARN_DRIVES", old_.c_str(), 1);
    } else {
      unsetenv("KELVARN_DRIVES");
    }
    reset_drives();
  }
  ExportDrives(const ExportDrives&) = delete;
  ExportDrives& operator=(const ExportDrives&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// The node exports from its own base exactly as a hub does for a node whose
// pointer stands at `above`: same normalising, same reply fingerprints.
// Answers the number of messages, or -1 when the base's name is too long.
int export_base(const BaseSource& source, const std::string& staging,
                const NodeRecord& own) {
  // Made absolute so that a bare file name also has a parent directory to give to drive B:.
  const fs::path base = fs::absolute(source.base_path);
  const std::string base_name = kBaseDrive + base.filename().string();
  // The drive takes three of the 46 characters, so the file name may have 43. This return comes
  // before the environment or any shared state is changed.
  if (base_name.size() > kBasePathMax) return -1;
  // Must stay alive until export_conference has returned, since the work directory and the base
  // path both use its drives.
  const ExportDrives drives(staging, base.parent_path().string());
  NodeRecord& pending = registry_state().pending;
  // Frees what an earlier export left, so that slot 1 is the one conference in the pending record,
  // matching the 1 passed to export_conference.
  for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) pending.free_conference(i);
  pending.set_conference_name(1, source.conference);
  pending.set_conference_pointer(1, number_to_mbf(source.above));
  exchange_run().settings.set_work_directory(kStagingDrive);
  std::string sysop = own.sysop();
  sysop.resize(kNameWidth, ' ');
  exchange_run().sysop_name_buffer = sysop;
  reset_node_user_list();
  reset_cutoff_state();
  ConferenceEntry conference;
  conference.set_name(source.conference);
  conference.set_base_path(base_name);
  conference.set_origin_flag(' ');
  // A negative answer from the export counts as no messages, which leaves -1 to mean a name too
  // long.
  return std::max(0, export_conference(1, conference));
}

}  // namespace

std::string user_list_bytes(const std::vector<std::string>& names) {
  std::string bytes;
  for (std::string name : names) {
    upcase_text(name);
    const Fingerprint f = name_fingerprint(name);
    // Two bytes for a name, low byte first: a fingerprint of 0x1234 is written as 34 12.
    bytes += static_cast<char>(f & 0xFF);
    bytes += static_cast<char>(f >> 8);
  }
  return bytes;
}

NodePacketResult pack_node_packet(const NodePacketRequest& request) {
  NodePacketResult result;
  const std::string code = request.own.bbs_code();
  std::error_code error;
  const fs::path dir = fs::absolute(request.directory, error);
  if (!fs::is_directory(dir, error)) {
    result.error = "node directory " + request.directory + " does not exist";
    return result;
  }
  std::string staging = (dir / ".packing-XXXXXX").string();
  // mkdtemp writes the real name over the X's in staging itself. From here on a return has to
  // remove that directory; finish does so for the failures.
  if (mkdtemp(staging.data()) == nullptr) {
    result.error = "cannot create a staging directory in " + request.directory;
    return result;
  }
  const auto finish = [&](std::string message) {
    fs::remove_all(staging, error);
    result.error = std::move(message);
    return result;
  };
  const auto stage = [&](const std::string& name, const std::string& bytes) {
    result.members.push_back(name);
    return write_bytes(staging + "/" + name, bytes);
  };

  const auto& own = request.own.bytes();
  if (!stage(code + ".INF", std::string(own.begin(), own.end()))) {
    return finish("cannot write " + code + ".INF");
  }
  if (!request.users.empty() && !stage(code + ".USR", user_list_bytes(request.users))) {
    return finish("cannot write " + code + ".USR");
  }
  if (fs::exists(dir / "NETWORK.LST", error) &&
      !stage("NETWORK.LST", read_bytes(dir / "NETWORK.LST"))) {
    return finish("cannot copy NETWORK.LST");
  }

  std::vector<PacketConference> counts;
  // Bases of the same conference share one count. The reference points into counts and may dangle
  // once a later call adds an entry; sent below stays valid because its loop makes no such call.
  const auto count_for = [&](const std::string& name) -> std::size_t& {
    for (auto& c : counts)
      if (c.name == name) return c.messages;
    counts.push_back({name, 0});
    return counts.back().messages;
  };
  for (const BaseSource& source : request.bases) {
    if (!fs::exists(source.base_path, error)) {
      return finish("message base " + source.base_path + " does not exist");
    }
    const int exported = export_base(source, staging, request.own);
    if (exported < 0)
      return finish("the name of the message base " + source.base_path + " is too long");
    count_for(source.conference) += static_cast<std::size_t>(exported);
  }
  for (std::size_t i = 1;
       i <= NodeRecord::kConferences && !request.own.conference_free(i); ++i) {
    const std::string name = request.own.conference_name(i);
    const fs::path texts = dir / name;
    if (!fs::is_directory(texts, error)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(texts, error)) {
      std::string ext = entry.path().extension().string();
      upcase_text(ext);
      if (entry.is_regular_file() && ext == ".TXT") files.push_back(entry.path());
    }
    // Directory order is unspecified, and the message numbers follow this order. Names compare as
    // text, so 10.TXT comes before 2.TXT.
    std::sort(files.begin(), files.end());
    std::size_t& sent = count_for(name);
    for (const fs::path& file : files) {
      MessageText message;
      message.date = request.date;
      message.time = request.time;
      // Continues after the exported messages: with 3 from the bases, the first text gets number
      // 4.
      message.number = static_cast<double>(sent + 1);
      const std::string problem = parse_message_text(read_bytes(file), message);
      if (!problem.empty()) return finish(file.string() + ": " + problem);
      MessageBuffer buffer;
      const std::size_t blocks = compose_message(message, buffer);
      if (blocks == 0)
        return finish(file.string() + ": the text is too long for one message");
      const std::string bytes(reinterpret_cast<const char*>(buffer.block(1)),
                              blocks * kBlockSize);
      if (!write_bytes(staging + "/" + name, bytes, true)) {
        return finish("cannot write the conference message file " + name);
      }
      ++sent;
    }
  }
  for (const auto& c : counts) {
    if (c.messages > 0) {
      result.members.push_back(c.name);
      result.conferences.push_back(c);
    }
  }

  result.packet = (dir / (code + ".OUT")).string();
  // The old packet goes only now, so a failure in an earlier step leaves it in place, and zip_add
  // starts a new archive.
  fs::remove(result.packet, error);
  std::vector<std::string> sources;
  for (const auto& member : result.members) sources.push_back(staging + "/" + member);
  if (zip_add(result.packet, sources) != 0) {
    return finish("cannot write the packet " + result.packet);
  }
  fs::remove_all(staging, error);
  return result;
}

}  // namespace kelvarn
