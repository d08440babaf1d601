#include "exchange/zmodem_transfer.h"

#include <sys/stat.h>

#include <cstdlib>

#include "devices/serial_link.h"
#include "platform/child_process.h"
#include "platform/dos_path.h"
#include "platform/local_sink.h"

namespace kelvarn {

namespace {

std::string program(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : fallback;
}

int refuse(std::string_view why) {
  local_write("ZMODEM: " + std::string(why) + "\r\n");
  return 1;
}

int run_on_line(const std::vector<std::string>& argv, const std::string& directory) {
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
  if (result.dos_error != 0) return refuse("Bad command or file name: " + argv[0]);
  return result.exit_code;
}

}  // namespace

int zmodem_receive(std::string_view directory) {
  HostName dir = host_name(directory);
  struct stat st;
  if (dir.error != 0 || ::stat(dir.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return refuse("no directory " + std::string(directory));
  return run_on_line({program("KELVARN_RZ", "rz"), "-y", "-R", "-u"}, dir.path);
}

int zmodem_send(const std::vector<std::string>& files) {
  std::vector<std::string> argv{program("KELVARN_SZ", "sz")};
  for (const auto& file : files) {
    HostName host = host_name(file);
    if (host.error != 0 || host.device) return refuse("no file " + file);
    argv.push_back(host.path);
  }
  if (files.empty()) return refuse("no file to send");
  return run_on_line(argv, "");
}

}  // namespace kelvarn
