/*
 * Creates a short-named temp dir and points the run state returned by exchange_run() at it, so a
 * MailSetup has to exist before the code under test uses that state. The destructor deletes the
 * directory but does not put the run state back.
 */
#include "tests/common/mail_setup.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "netfiles/exchange_run.h"

namespace kelvarn::testing {

namespace fs = std::filesystem;

MailSetup::MailSetup() {
  // Short: the work directory of the settings holds at most 25 characters.
  std::string pattern = "/tmp/kvmXXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  fs::create_directories(root_ + "/W");
  ExchangeRun& run = exchange_run();
  // The path is 17 characters long, 14 for the temp dir and 3 for "/W/", which fits the limit of
  // 25.
  run.settings.set_work_directory(work());
  run.sysop_name_buffer = "HUB SYSOP                ";
  run.network_directory = root_ + "/";
}

MailSetup::~MailSetup() {
  fs::remove_all(root_);
}

void MailSetup::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path(name), std::ios::binary) << bytes;
}

std::string MailSetup::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool MailSetup::exists(const std::string& name) const {
  return fs::exists(path(name));
}

std::vector<double> MailSetup::write_base(const std::string& name,
                                          const std::vector<Message>& messages, int spare,
                                          unsigned seed) const {
  std::vector<double> entries;
  // Taken from the last and first message, not searched for, so messages must be in ascending
  // order.
  const double high = messages.empty() ? 0 : messages.back().number;
  const double low = messages.empty() ? 0 : messages.front().number;
  write(name,
        base_file(base_header(high, low, static_cast<double>(messages.size()), seed),
                  messages, &entries));
  std::vector<double> index = entries;
  // Only the copy grows, so the returned entries match the messages one to one.
  index.resize(index.size() + spare, 0);
  write(name + ".NDX", index_bytes(index));
  return entries;
}

}  // namespace kelvarn::testing
