/*
 * Turns a command line, or a program name with its parameter text, into a list of words and
 * dispatches on the first one to a built-in. Each built-in drops the option words and reads the
 * remaining names by position before calling the transfer, zip or delete routines. A negative
 * result from the dispatcher means no built-in matched, and the two entry points report that
 * differently: one as a printed message with an exit code, the other as a DOS error.
 */
#include "exchange/command_layer.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "exchange/zip_reader.h"
#include "exchange/zip_writer.h"
#include "exchange/zmodem_transfer.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/local_sink.h"
#include "platform/os.h"
#include "support/dos_file.h"
#include "support/name_text.h"

namespace kelvarn {

namespace {

using Words = std::vector<std::string>;

// Blanks only separate, so no word is ever empty, and quotes have no special meaning.
Words split_words(std::string_view text) {
  Words words;
  size_t i = 0;
  while (i < text.size()) {
    size_t start = text.find_first_not_of(" \t", i);
    if (start == std::string_view::npos) break;
    size_t end = text.find_first_of(" \t", start);
    // For the last word end is npos; the count is then huge and substr cuts it at the end of the
    // text.
    words.emplace_back(text.substr(start, end - start));
    i = end == std::string_view::npos ? text.size() : end;
  }
  return words;
}

// "C:\PKZIP\PKZIP.EXE" and "pkzip" both name PKZIP.
std::string program_name(std::string_view word) {
  size_t cut = word.find_last_of("\\/:");
  std::string name(cut == std::string_view::npos ? word : word.substr(cut + 1));
  upcase_text(name);
  for (const char* extension : {".EXE", ".COM"}) {
    // The length test keeps a bare ".EXE" from becoming an empty name.
    if (name.size() > 4 && name.ends_with(extension)) name.resize(name.size() - 4);
  }
  return name;
}

bool is_option(const std::string& word) {
  return !word.empty() && word[0] == '-';
}

int fail(std::string_view line) {
  local_write(std::string(line) + "\r\n");
  return 1;
}

// DSZ's own options ("port 1", "pB4096", "ha on") are DSZ's business; the
// ZMODEM command follows them.
int dsz(const Words& args) {
  size_t i = 0;
  std::string command;
  while (i < args.size()) {
    std::string word = args[i];
    upcase_text(word);
    if (word == "RZ" || word == "SZ") {
      command = word;
      ++i;
      break;
    }
    // PORT and HA take their value as a separate word, so both are stepped over: in "port 1 rz -y
    // C:\NET\WORK", i goes from 0 to 2 and finds RZ there. If the value is absent, i passes the
    // end and the loop stops.
    i += (word == "PORT" || word == "HA") ? 2 : 1;
  }
  Words names;
  for (; i < args.size(); ++i) {
    if (!is_option(args[i])) names.push_back(args[i]);
  }
  if (command == "RZ" && names.size() == 1) return zmodem_receive(names[0]);
  if (command == "SZ" && !names.empty()) return zmodem_send(names);
  return fail("DSZ: no transfer to carry out");
}

int pkzip(const Words& args) {
  Words names;
  for (const auto& word : args) {
    if (!is_option(word)) names.push_back(word);
  }
  if (names.size() < 2) return fail("PKZIP: no archive and files given");
  return zip_add(names[0], Words(names.begin() + 1, names.end()));
}

// Needs a non-empty word. A closing separator or colon settles it without a look at the disk.
bool names_directory(const std::string& word) {
  char last = word.back();
  if (last == '\\' || last == '/' || last == ':') return true;
  HostName host = host_name(word);
  struct stat st;
  return host.error == 0 && os::stat(host.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int pkunzip(const Words& args) {
  Words names;
  for (const auto& word : args) {
    if (!is_option(word)) names.push_back(word);
  }
  if (names.empty()) return fail("PKUNZIP: no archive given");
  size_t first_member = 1;
  std::string directory = ".";
  // The second name is the target only if it names a directory; otherwise it is the first member,
  // and extraction goes to the current directory.
  if (names.size() > 1 && names_directory(names[1])) {
    directory = names[1];
    first_member = 2;
  }
  return zip_extract(names[0], directory,
                     Words(names.begin() + first_member, names.end()));
}

int erase(const Words& patterns) {
  if (patterns.empty()) return fail("Required parameter missing");
  for (const auto& pattern : patterns) {
    std::vector<DirEntry> found;
    // The matches are collected in full before the first delete.
    dir_search(pattern, kAttrHidden | kAttrSystem | kAttrArchive, found);
    if (found.empty()) local_write("File not found - " + pattern + "\r\n");
    for (const auto& entry : found) dos_delete(entry.host_path);
  }
  return 0;
}

// The built-in that carries out `words`; -1 when there is none.
int run_builtin(const Words& words) {
  // Needs at least one word.
  std::string name = program_name(words[0]);
  Words args(words.begin() + 1, words.end());
  if (name == "DSZ") return dsz(args);
  if (name == "PKZIP") return pkzip(args);
  if (name == "PKUNZIP") return pkunzip(args);
  if (name == "ERASE" || name == "DEL") return erase(args);
  return -1;
}

}  // namespace

CommandStatus interpret_command(std::string_view command_line) {
  Words words = split_words(command_line);
  CommandStatus status;
  if (words.empty()) return status;
  status.exit_code = run_builtin(words);
  if (status.exit_code < 0) status.exit_code = fail("Bad command or file name");
  return status;
}

CommandStatus start_program(std::string_view program, std::string_view parameters) {
  Words words = split_words(parameters);
  // Inserted whole, so a program path containing blanks stays one word.
  words.insert(words.begin(), std::string(program));
  CommandStatus status;
  status.exit_code = run_builtin(words);
  if (status.exit_code < 0) {
    status.exit_code = 0;
    status.dos_error = kDosFileNotFound;
  }
  return status;
}

}  // namespace kelvarn
