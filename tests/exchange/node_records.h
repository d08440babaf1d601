// NodeRecords for the enrolment tests, as a node or the hub writes them.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "netfiles/node_record.h"
#include "support/mbf.h"

namespace kelvarn::testing {

using Conferences = std::vector<std::pair<std::string, double>>;

inline std::string bytes_of(const NodeRecord& r) {
  return std::string(reinterpret_cast<const char*>(r.bytes().data()), NodeRecord::kSize);
}

inline NodeRecord record_of(std::string_view bytes) {
  NodeRecord r;
  std::copy_n(bytes.begin(), std::min(bytes.size(), NodeRecord::kSize),
              r.bytes().begin());
  return r;
}

// The named conferences with their pointers, then free entries.
inline NodeRecord node(std::string_view code, const Conferences& conferences) {
  NodeRecord r;
  r.set_bbs_code(code);
  r.set_sysop("NODE SYSOP");
  r.set_tag_line("The " + std::string(code) + " board");
  r.set_regional_hub('E');
  for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) r.free_conference(i);
  for (std::size_t i = 0; i < conferences.size(); ++i) {
    r.set_conference_name(i + 1, conferences[i].first);
    r.set_conference_pointer(i + 1, number_to_mbf(conferences[i].second));
  }
  return r;
}

// The carried conferences, up to the first free entry.
inline Conferences carried(const NodeRecord& r) {
  Conferences out;
  for (std::size_t i = 1; i <= NodeRecord::kConferences && !r.conference_free(i); ++i)
    out.emplace_back(r.conference_name(i), mbf_to_number(r.conference_pointer(i)));
  return out;
}

}  // namespace kelvarn::testing
