// Runs that end before the exchange because the hub is not set up right: each
// says why in one line naming the file, the directory or the setting, on the
// local console and in the caller log (the only record an unattended hub
// keeps), and leaves the files as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/common/door_process.h"
#include "tests/common/hub_files.h"

namespace kelvarn {
namespace {

using testing::DoorOptions;
using testing::log_entry;
using testing::run_door;
using testing::TempHub;

const std::string kName = "Kel\x04varn v4.6";

std::string entry(const std::string& text) {
  return log_entry("      12-22-26 02:01 " + text);
}
std::string opened() {
  return entry(kName + " Opened.");
}
std::string closed() {
  return entry(kName + " Closed.");
}

DoorOptions at_0201() {
  DoorOptions options;
  options.clock = "2026-12-22 02:01:00";
  return options;
}

TEST(EarlyEnd, EachSetupFaultIsNamedInTheCallerLog) {
  struct Case {
    const char* what;
    std::function<void(TempHub&, DoorOptions&)> break_hub;
    std::string console;  // a line of the local console
    std::string log;      // the caller log
  };
  const Case cases[] = {
      {"no GLOBAL.NET", [](TempHub& hub, DoorOptions&) { hub.remove("NET/GLOBAL.NET"); },
       "Unable to Find C:\\NET\\GLOBAL.NET",
       entry("Unable to Find C:\\NET\\GLOBAL.NET") + closed()},
      {"no CONF.NET", [](TempHub& hub, DoorOptions&) { hub.remove("NET/CONF.NET"); },
       "Unable to Find C:\\NET\\CONF.NET",
       opened() + entry("Unable to Find C:\\NET\\CONF.NET") + closed()},
      {"no work directory",
       [](TempHub& hub, DoorOptions&) {
         std::filesystem::remove_all(hub.path("NET/WORK"));
       },
       "Unable to Find work directory C:\\NET\\WORK\\ (GLOBAL.NET)",
       opened() + entry("Unable to Find C:\\NET\\WORK\\") + closed()},
      {"network directory on a drive that is not mapped",
       [](TempHub&, DoorOptions& options) { options.args[2] = "D:\\NET\\"; },
       "D:\\NET\\GLOBAL.NET: drive D: is not in KELVARN_DRIVES=\"C=/",
       // (the rest names the hub's temporary directory)
       "      12-22-26 02:01 Unable to Find D:\\NET\\GLOBAL.NET: drive"},
      {"KELVARN_COM1 naming no device",
       [](TempHub&, DoorOptions& options) {
         options.env.push_back({"KELVARN_COM1", "/dev/nonexistent"});
       },
       "COM1: cannot open /dev/nonexistent (No such file or directory, KELVARN_COM1). No "
       "carrier.",
       "      12-22-26 02:01 COM1: cannot open /dev/nonexistent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempHub hub;
    hub.install();
    hub.write("NET/WORK/KEEP.OUT", "x");
    DoorOptions options = at_0201();
    c.break_hub(hub, options);

    auto r = run_door(hub, options);

    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.local_console.find(c.console), std::string::npos) << r.local_console;
    const std::string log = hub.read("PCB/CALLER");
    EXPECT_EQ(log.substr(0, c.log.size()), c.log) << log;
    EXPECT_NE(log.find(closed()), std::string::npos) << log;
  }
}

// The BBS directory itself on a drive that leads nowhere: PCBOARD.SYS cannot
// be opened, so the run takes the fatal path (no caller log is known yet):
// the reason goes to the console and $door.err in the current directory.
struct DriveCase {
  const char* what;
  const char* drives;  // KELVARN_DRIVES; "" unsets it
  const char* reason;
};

void PrintTo(const DriveCase& c, std::ostream* out) {
  *out << c.what;
}

class UnmappedDrive : public ::testing::TestWithParam<DriveCase> {};

TEST_P(UnmappedDrive, NamesTheDriveAndKelvarnDrives) {
  const DriveCase& c = GetParam();
  TempHub hub;
  hub.install();
  DoorOptions options = at_0201();
  options.env.push_back({"KELVARN_DRIVES", c.drives});

  auto r = run_door(hub, options);

  EXPECT_EQ(r.exit_code, 99);
  const std::string line =
      std::string("Error: Can't open: C:\\PCB\\PCBOARD.SYS (") + c.reason + ")";
  // (shown as the caller-log entries break it)
  EXPECT_NE(r.local_console.find("Error: Can't open: C:\\PCB\\PCBOARD.SYS"),
            std::string::npos)
      << r.local_console;
  EXPECT_NE(r.local_console.find("KELVARN_DRIVES"), std::string::npos);
  EXPECT_NE(hub.read("PCB/$door.err").find(" " + line + "\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    EarlyEnd, UnmappedDrive,
    ::testing::Values(
        DriveCase{"unset", "", "drive C: is not mapped: KELVARN_DRIVES is not set"},
        DriveCase{"garbage", "garbage",
                  "drive C: is not mapped: KELVARN_DRIVES=\"garbage\" (form: "
                  "C=/srv/bbs/c;D=/mnt/d)"},
        DriveCase{
            "pointing nowhere", "C=/nonexistent/bbs",
            "drive C: is /nonexistent/bbs (KELVARN_DRIVES), which is no directory"}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

}  // namespace
}  // namespace kelvarn
