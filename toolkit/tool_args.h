// Command lines of the sysop's and the node's tools: options and their values,
// checked against the fields they go into. Every problem is a ToolError whose
// text is one line for the user; the tools print it and end with exit code 2.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvarn {

class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionRule {
  std::string name;  // without the leading "--"
  bool takes_value = true;
};

class ToolArgs {
 public:
  // "--name VALUE", "--name=VALUE" and "--flag"; "--" ends the options, so
  // everything after it is positional. An option not in `rules` is an error.
  ToolArgs(const std::vector<std::string>& words, const std::vector<OptionRule>& rules);

  const std::vector<std::string>& positional() const { return positional_; }
  // Positional word i; `what` names it in the error when it is missing.
  const std::string& word(std::size_t i, std::string_view what) const;
  // An error when more than `count` positional words were given.
  void at_most(std::size_t count) const;

  bool has(std::string_view name) const { return options_.count(std::string(name)) > 0; }
  // The last value given for the option, or `fallback`.
  std::string value(std::string_view name, std::string_view fallback = "") const;
  // Every value given for a repeated option, in order.
  std::vector<std::string> values(std::string_view name) const;

 private:
  std::vector<std::string> positional_;
  std::multimap<std::string, std::string> options_;
};

// Checked values; `what` names the option or field in the error text.
// A whole number from `min` to `max`.
std::int64_t number_value(std::string_view what, std::string_view text, std::int64_t min,
                          std::int64_t max);
// The largest message number: the host's numbers are MBF values, whole
// numbers below 2^24.
inline constexpr std::int64_t kMaxMessageNumber = (1 << 24) - 1;
// A message number or conference pointer, 0 to kMaxMessageNumber.
double message_number_value(std::string_view what, std::string_view text);
// A carried conference, "NAME" or "NAME=POINTER" (the pointer 0 when left out).
std::pair<std::string, double> carried_value(std::string_view what,
                                             std::string_view text);
// "Y" or "N" (either case), as the upper-case letter.
char yes_no_value(std::string_view what, std::string_view text);
// A single character.
char char_value(std::string_view what, std::string_view text);
// A text of at most `max` characters.
std::string text_value(std::string_view what, std::string_view text, std::size_t max);
// A BBS code or conference name: 1 to 8 characters that DOS takes in a file
// name (letters, digits and !#$%&'()-@^_`{}~), no extension.
std::string code_value(std::string_view what, std::string_view text);
// "HH:MM", 00:00 to 23:59; hours and minutes out.
void clock_value(std::string_view what, std::string_view text, int& hour, int& minute);

// The whole file, or a ToolError naming it.
std::string read_file(const std::string& path);
// Writes the file whole: a temporary file beside it, synced, then renamed over
// it, so that a failure leaves the old file as it was.
void replace_file(const std::string& path, std::string_view bytes);

}  // namespace kelvarn
