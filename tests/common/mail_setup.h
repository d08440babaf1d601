// An in-process exchange for the export and import tests: a temp dir with a
// work directory and one conference base, and the run state that export and
// import read (settings, pending record, user list, cut-off, origin block).
#pragma once

#include <string>
#include <vector>

#include "tests/common/message_files.h"

namespace kelvarn::testing {

class MailSetup {
 public:
  MailSetup();
  ~MailSetup();
  MailSetup(const MailSetup&) = delete;
  MailSetup& operator=(const MailSetup&) = delete;

  // Host paths inside the temp dir; DOS names are the same strings.
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  std::string work() const { return root_ + "/W/"; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

  // Writes base `name` (its message file and ".NDX") from messages; returns the
  // index entries written. `spare` zero entries follow them in the index.
  std::vector<double> write_base(const std::string& name,
                                 const std::vector<Message>& messages, int spare = 4,
                                 unsigned seed = 7) const;

 private:
  std::string root_;
};

}  // namespace kelvarn::testing
