// The subcommands of kelvarn-net. Each takes the words after its name, prints
// what it did, and returns the exit code; bad input is a ToolError.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "msgbase/catalog_check.h"
#include "node/message_text.h"

namespace kelvarn {

using Words = std::vector<std::string>;

int show_command(const Words& words);
int global_command(const Words& words);
int conf_command(const Words& words);
int node_command(const Words& words);
int newbase_command(const Words& words);
int post_command(const Words& words);
int check_command(const Words& words);
int unlock_command(const Words& words);
int held_command(const Words& words);
int sample_hub_command(const Words& words);
int doctor_command(const Words& words);

// A new empty message base with an index of `entries` entries.
void create_base(const std::string& base, std::size_t entries);

struct PostedMessage {
  double number = 0;
  std::size_t block = 0;        // its header block
  std::size_t index_entry = 0;  // the entry that points at it
};
// Adds the message at the end of the base as the host writes it, numbered
// after the header's high message number, with its index entry and the header
// counts; the base is marked LOCKED meanwhile. A base another program has
// marked is a ToolError, not a wait.
PostedMessage post_message(const std::string& base, MessageText message);

// What `check` finds in a message base: one line per problem (none when the
// base is sound) and what it holds. A file that is no message base (by its
// name, or too short for a base header) is a ToolError.
struct BaseCheck {
  std::vector<std::string> problems;
  std::size_t messages = 0;
  std::size_t active = 0;
  std::size_t indexed = 0;  // index entries in use
  CatalogCheck catalog;     // the door's catalog, checked apart from the base
};
BaseCheck check_base(const std::string& base);
// The problem line of a catalog that disagrees with its base; "" for one the
// door may use or would rebuild.
std::string catalog_problem(const std::string& base, const CatalogCheck& catalog);

// Refuses to change a shared network file or base while another program
// (a running door) has it open.
void ensure_not_in_use(const std::string& path);

}  // namespace kelvarn
