// What one door holds for its whole run against the other doors of the hub:
// its work directory, and the calling node.
#pragma once

namespace kelvarn {

// Before the work directory is emptied: waits while another door
// holds the run's work directory ("...File Locked...Retrying...." and the
// carrier check, as every wait), then holds it until the run ends.
void claim_work_directory();

// Whether claim_work_directory has returned in this run: only then is the
// work directory this run's to empty.
bool work_directory_claimed();

// Right after the caller is identified, before the registry is read: a node
// that is in an exchange on another line is refused (caller's screen and
// caller log) and the run ends; otherwise the node is held until it does.
void claim_calling_node();

// Lets go of both (tests; a real run lets go when the process ends).
void reset_run_claims();

}  // namespace kelvarn
