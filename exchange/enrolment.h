// Node enrolment: the node's own record (code.INF) becomes the run's pending
// record. Only conferences the hub exchanges are kept, each with the pointer
// from which the export to the node starts; the record goes into BBS.NET
// (appended for a node calling for the first time) and is kept as code.HST, so
// that at its next call the node can ask for this packet again.
#pragma once

#include <string_view>

#include "netfiles/conference_table.h"
#include "netfiles/node_record.h"
#include "support/mbf.h"

namespace kelvarn {

// The export pointer of one carried conference from the node's request R
// (`own`), the pointer P of the node's registry entry for it (`stored`, null
// when the node does not carry it yet) and the base's high message number H
// (`high`, null when the base header cannot be read):
//   stored, R <= 0: P;   stored, R > 0: P - R, where 0 becomes 1;   new: R;
// then H whenever the result is 0 or less or above H. Without a header the
// result is not bounded: the conference is neither exported nor imported in
// this run, and a bound taken from another base would be wrong next time.
MbfSingle reconcile_pointer(const MbfSingle& own, const MbfSingle* stored,
                            const MbfSingle* high);

// The high message number from the BaseHeader of the base at `base_path`;
// false when no header can be read.
bool read_high_message_number(std::string_view base_path, MbfSingle& high);

// The record of `code` with the sysop, tag line and regional hub of `own`, no
// carried conferences (every entry free) and an empty date.
NodeRecord new_node_record(std::string_view code, const NodeRecord& own);

// Builds the pending record of `code`'s run from its own record and its stored
// registry record (new_node_record for a new node): new_node_record, then the
// carried conferences of `own` that the table exchanges, in its order and packed from
// entry 1, with reconciled pointers; the remaining entries free, the date empty.
void build_pending_record(std::string_view code, const NodeRecord& own,
                          const NodeRecord& stored, const ConferenceTable& table,
                          NodeRecord& pending);

// Reads code.INF (ending the run when the packet has none), builds and
// registers the pending record, offers the previous packet again (restoring
// code.HST on "Y" within 10 seconds) and writes code.HST anew.
void enrol_node();

}  // namespace kelvarn
