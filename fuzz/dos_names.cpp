// Any name through the DOS-name mapper: it never leaves the drive it starts
// on, and a name the door takes from outside (a ZIP member, a descriptor's
// file, a received file) lands directly in the directory it is joined to,
// as a file, never a device.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/zip_reader.h"
#include "fuzz/fuzz_hub.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"

namespace kelvarn::fuzzing {
namespace {

bool inside(const std::string& path, const std::string& dir) {
  return path == dir ||
         (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
          (dir == "/" || path[dir.size()] == '/'));
}

// A plain name joined to the work directory: the work directory's own entry.
void check_joined(const std::string& work, const std::string& name) {
  const HostName host = host_name("C:\\NET\\WORK\\" + name);
  if (host.device) finding("a plain file name reached a device: " + name);
  if (host.error != 0) return;
  const std::size_t slash = host.path.find_last_of('/');
  if (host.path.substr(0, slash) != work)
    finding("a plain name left its directory: " + name);
}

}  // namespace
}  // namespace kelvarn::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarn;
  using namespace kelvarn::fuzzing;
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find('\0'));  // a C string on its way to the system
  // The mapper only reads: one hub serves every input.
  static FuzzHub* const fuzz = [] {
    auto* hub = new FuzzHub;
    hub->install();
    return hub;
  }();
  (void)fuzz;
  const std::string root = drive_root('C');
  const std::string work = host_name("C:\\NET\\WORK").path;

  for (const std::string& start :
       {std::string("C:\\NET\\WORK\\"), std::string("C:"), std::string("C:\\")}) {
    const HostName host = host_name(start + name);
    if (host.error == 0 && !host.device && !inside(host.path, root))
      finding("a name left its drive: " + start + name);
  }
  if (is_dos_name(name)) check_joined(work, name);
  const std::string member = member_file_name(name);
  if (!member.empty()) check_joined(work, member);
  return 0;
}
