/*
 * Turns a tool's command-line words into positional words and named option values, and checks
 * texts against the limits of the fields they are meant for. The ToolArgs constructor parses once;
 * its lookups then read the two containers it filled. The checking functions hand back the
 * converted value or throw ToolError, so a caller can use a result without testing it again.
 * Reading and replacing whole files report failure in the same way.
 */
#include "toolkit/tool_args.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/file_replacement.h"

namespace kelvarn {

namespace {

std::string in_quotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

ToolArgs::ToolArgs(const std::vector<std::string>& words,
                   const std::vector<OptionRule>& rules) {
  bool options_end = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" and single-dash words such as "-x" land here as positional words too.
    if (options_end || word.size() < 2 || word.compare(0, 2, "--") != 0) {
      positional_.push_back(word);
      continue;
    }
    if (word == "--") {
      options_end = true;
      continue;
    }
    std::string name = word.substr(2);
    std::string value;
    bool inline_value = false;
    // The first "=" splits the word, so "--subject=a=b" gives the value "a=b".
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      inline_value = true;
    }
    const OptionRule* option = nullptr;
    for (const auto& s : rules)
      if (s.name == name) option = &s;
    if (!option) throw ToolError("unknown option --" + name);
    if (option->takes_value && !inline_value) {
      if (i + 1 >= words.size()) throw ToolError("option --" + name + " needs a value");
      // The next word is taken whatever it looks like: "--to --from" gives "to" the value
      // "--from". Advancing i keeps the loop from parsing that word a second time.
      value = words[++i];
    } else if (!option->takes_value && inline_value) {
      throw ToolError("option --" + name + " takes no value");
    }
    // A flag is stored with an empty value so that has() finds it. A repeated option adds an
    // entry, and the multimap keeps equal names in the order given, which value() and values()
    // rely on.
    options_.emplace(name, value);
  }
}

// The reference points into this object, so the ToolArgs must outlive it.
const std::string& ToolArgs::word(std::size_t i, std::string_view what) const {
  if (i >= positional_.size()) throw ToolError("missing " + std::string(what));
  return positional_[i];
}

void ToolArgs::at_most(std::size_t count) const {
  if (positional_.size() > count) {
    throw ToolError("unexpected argument " + in_quotes(positional_[count]));
  }
}

std::string ToolArgs::value(std::string_view name, std::string_view fallback) const {
  const auto range = options_.equal_range(std::string(name));
  if (range.first == range.second) return std::string(fallback);
  // The end of the range is one past the newest entry: "--to A --to B" gives B.
  return std::prev(range.second)->second;
}

std::vector<std::string> ToolArgs::values(std::string_view name) const {
  std::vector<std::string> out;
  const auto range = options_.equal_range(std::string(name));
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

std::int64_t number_value(std::string_view what, std::string_view text, std::int64_t min,
                          std::int64_t max) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it can't use, so "12x" leaves ptr short of the end and
  // is refused, as are a leading "+" or space. A number too big for 64 bits still consumes its
  // digits and falls through to the range error below.
  if (text.empty() || ec == std::errc::invalid_argument || ptr != end) {
    throw ToolError(std::string(what) + ": " + in_quotes(text) +
                    " is not a whole number");
  }
  if (ec == std::errc::result_out_of_range || value < min || value > max) {
    throw ToolError(std::string(what) + ": " + in_quotes(text) + " is outside " +
                    std::to_string(min) + " to " + std::to_string(max));
  }
  return value;
}

double message_number_value(std::string_view what, std::string_view text) {
  return static_cast<double>(number_value(what, text, 0, kMaxMessageNumber));
}

std::pair<std::string, double> carried_value(std::string_view what,
                                             std::string_view text) {
  // Without "=" the position is npos and substr takes the whole text as the name. "MAIN=" is an
  // error, because the empty pointer text fails the number check.
  const auto eq = text.find('=');
  std::string name = code_value(what, text.substr(0, eq));
  return {name, eq == std::string_view::npos
                    ? 0
                    : message_number_value(what, text.substr(eq + 1))};
}

char yes_no_value(std::string_view what, std::string_view text) {
  if (text == "Y" || text == "y") return 'Y';
  if (text == "N" || text == "n") return 'N';
  throw ToolError(std::string(what) + ": " + in_quotes(text) + " is not Y or N");
}

char char_value(std::string_view what, std::string_view text) {
  // Counts bytes, so a character that takes several bytes in UTF-8 is refused.
  if (text.size() != 1) {
    throw ToolError(std::string(what) + ": " + in_quotes(text) + " is not one character");
  }
  return text[0];
}

std::string text_value(std::string_view what, std::string_view text, std::size_t max) {
  if (text.size() > max) {
    throw ToolError(std::string(what) + ": " + in_quotes(text) + " is longer than " +
                    std::to_string(max) + " characters");
  }
  return std::string(text);
}

std::string code_value(std::string_view what, std::string_view text) {
  static constexpr std::string_view kSpecial = "!#$%&'()-@^_`{}~";
  if (text.empty() || text.size() > 8) {
    throw ToolError(std::string(what) + ": " + in_quotes(text) +
                    " must be 1 to 8 characters");
  }
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    (c >= '0' && c <= '9') || kSpecial.find(c) != std::string_view::npos;
    if (!ok) {
      throw ToolError(std::string(what) + ": " + in_quotes(text) +
                      " is not usable as a DOS file name");
    }
  }
  return std::string(text);
}

void clock_value(std::string_view what, std::string_view text, int& hour, int& minute) {
  const auto colon = text.find(':');
  // Exactly two characters must follow the colon, while the hour may have one digit: "9:05" has
  // its colon at 1 and size 4, and passes; "9:5" doesn't.
  if (colon == std::string_view::npos || colon == 0 || colon + 3 != text.size()) {
    throw ToolError(std::string(what) + ": " + in_quotes(text) + " is not HH:MM");
  }
  hour = static_cast<int>(number_value(what, text.substr(0, colon), 0, 23));
  minute = static_cast<int>(number_value(what, text.substr(colon + 1), 0, 59));
}

std::string read_file(const std::string& path) {
  std::error_code error;
  // Tested first because some systems let a directory be opened as a stream, and the failure would
  // then show up later and less clearly.
  if (std::filesystem::is_directory(path, error))
    throw ToolError(path + " is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError("cannot open " + path + ": " + std::strerror(errno));
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) throw ToolError("cannot read " + path);
  return bytes;
}

void replace_file(const std::string& path, std::string_view bytes) {
  FileReplacement out(path);
  if (!out.ok())
    throw ToolError("cannot write beside " + path + ": " + std::strerror(errno));
  // A failed write short-circuits, so commit is not reached and the old file is not replaced by a
  // partial one.
  if (!out.write(bytes.data(), bytes.size()) || !out.commit(true))
    throw ToolError("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace kelvarn
