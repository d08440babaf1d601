// A node's own record code.INF, enrolled once for a registered node and once
// for a new one. BBS.NET keeps whole records, the other nodes' records as they
// were and the caller once; the caller's record carries only conferences the
// hub exchanges, each with a pointer within its base.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/enrolment.h"
#include "exchange/network_files.h"
#include "fuzz/fuzz_hub.h"
#include "netfiles/conference_table.h"
#include "netfiles/node_record.h"
#include "tests/common/message_files.h"

namespace kelvarn::fuzzing {
namespace {

constexpr double kGenHigh = 800;
constexpr double kTechHigh = 50;

std::string record(std::string_view code, std::string_view conference, double pointer) {
  NodeRecord r;
  r.bytes().fill(0xA5);
  r.set_bbs_code(code);
  r.set_sysop("SYSOP OF " + std::string(code));
  for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) r.free_conference(i);
  r.set_conference_name(1, conference);
  r.set_conference_pointer(1, number_to_mbf(pointer));
  return std::string(r.bytes().begin(), r.bytes().end());
}

void enrol(const std::string& inf, bool registered) {
  FuzzHub fuzz;
  fuzz.hub.conferences = {{"GEN", "C:\\NET\\GEN"},
                          {"TECH", "C:\\NET\\TECH"},
                          {"LOCAL", "C:\\NET\\LOCAL", 'N'},
                          {"NOBASE", "C:\\NET\\NOBASE"}};
  fuzz.install();
  load_conference_table();
  fuzz.hub.write("NET/GEN", testing::base_header(kGenHigh, 1, kGenHigh));
  fuzz.hub.write("NET/TECH", testing::base_header(kTechHigh, 1, kTechHigh));
  fuzz.hub.write("NET/LOCAL", testing::base_header(70, 1, 70));
  const std::string others[] = {record("HUB", "GEN", 700), record("N2", "TECH", 40)};
  fuzz.hub.write("NET/BBS.NET",
                 others[0] + (registered ? record("ABC", "GEN", 500) : "") + others[1]);
  fuzz.hub.write("NET/ABC.HST", record("ABC", "TECH", 3));
  fuzz.hub.write("NET/WORK/ABC.INF", inf);
  fuzz.snapshot();

  const bool went_on = fuzz.run(enrol_node);

  fuzz.check_writes({"NET/WORK/", "NET/BBS.NET", "NET/ABC.HST", "PCB/CALLER"});
  const std::string registry = fuzz.hub.read("NET/BBS.NET");
  const std::size_t size = NodeRecord::kSize;
  if (registry.size() % size != 0) finding("BBS.NET holds a part record");
  if (registry.compare(0, size, others[0]) != 0) finding("another node's record changed");
  std::size_t callers = 0;
  for (std::size_t at = 0; at < registry.size(); at += size) {
    NodeRecord r;
    std::copy_n(registry.begin() + at, size, r.bytes().begin());
    if (r.bbs_code() == "N2" && registry.compare(at, size, others[1]) != 0) {
      finding("another node's record changed");
    }
    if (r.bbs_code() != "ABC") continue;
    ++callers;
    for (std::size_t i = 1; i <= NodeRecord::kConferences && !r.conference_free(i); ++i) {
      const std::string name = r.conference_name(i);
      const double pointer = mbf_to_number(r.conference_pointer(i));
      const double high = name == "GEN" ? kGenHigh : name == "TECH" ? kTechHigh : -1;
      if (name == "NOBASE") continue;  // no base: the request stands
      if (high < 0) finding("carried a conference the hub does not exchange: " + name);
      // A request between 0 and 1 stands as it is: it asks for every message.
      if (pointer <= 0 || pointer > high) finding("a pointer outside its base: " + name);
    }
  }
  if (callers != (went_on || registered ? 1u : 0u))
    finding("the caller is not in BBS.NET once");
}

}  // namespace
}  // namespace kelvarn::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string inf(reinterpret_cast<const char*>(data), size);
  kelvarn::fuzzing::enrol(inf, true);
  kelvarn::fuzzing::enrol(inf, false);
  return 0;
}
