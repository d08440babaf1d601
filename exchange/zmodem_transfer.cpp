#include "exchange/zmodem_transfer.h"

#include <sys/stat.h>

#include <cstdlib>

#include "devices/serial_link.h"
#include "netfiles/file_report.h"
#include "platform/child_process.h"
#include "platform/dos_path.h"
#include "platform/local_sink.h"
#include "platform/os.h"

namespace kelvarn {

namespace {

struct Program {
  std::string name;
  const char* variable;  // the setting that names it
};

Program program(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return {value != nullptr && *value != '\0' ? value : fallback, variable};
}

int refuse(std::string_view why) {
  local_write("ZMODEM: " + std::string(why) + "\r\n");
  return 1;
}

int run_on_line(const Program& program, std::vector<std::string> argv,
                const std::string& directory) {
  argv.insert(argv.begin(), program.name);
  int line = com_release_for_child();
  if (line < 0) return refuse("no caller's line to transfer on");
  ChildSpec child;
  child.argv = argv;
  child.directory = directory;
  child.stdin_fd = line;
  child.stdout_fd = line;
  child.on_stderr = [](std::string_view text) { local_write(text); };
  ChildResult result = run_child(child);
  com_reclaim_after_child();
  if (result.dos_error != 0) {
    // The run ends on it; the caller log is the unattended hub's only record.
    const std::string why =
        "Bad command or file name: " + program.name + " (" + program.variable + ")";
    log_reason(why);
    return refuse(why);
  }
  return result.exit_code;
}

}  // namespace

int zmodem_receive(std::string_view directory) {
  HostName dir = host_name(directory);
  struct stat st;
  if (dir.error != 0 || os::stat(dir.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return refuse("no directory " + std::string(directory));
  return run_on_line(program("KELVARN_RZ", "rz"), {"-y", "-R", "-u"}, dir.path);
}

int zmodem_send(const std::vector<std::string>& files) {
  std::vector<std::string> argv;
  for (const auto& file : files) {
    HostName host = host_name(file);
    if (host.error != 0 || host.device) return refuse("no file " + file);
    argv.push_back(host.path);
  }
  if (files.empty()) return refuse("no file to send");
  return run_on_line(program("KELVARN_SZ", "sz"), argv, "");
}

}  // namespace kelvarn
