/*
 * Loads libzip once per process and fills a table of its functions. The load runs either on a
 * background thread, begun by start_loading_zip_library, or on the first caller of zip_library
 * when nobody began it earlier. Both ways share one Loading state and its once flag, so only one
 * of them does the work. A failure is only recorded as text by the load; it becomes fatal when
 * zip_library is first called.
 */
#include "exchange/zip_library.h"

#include <pthread.h>
#include <signal.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/background_work.h"
#include "platform/fatal.h"
#include "platform/shared_library.h"

namespace kelvarn {

namespace {

// The function type comes from the table field, not from the symbol, so a name paired with the
// wrong field would still compile. Name and field must be kept in step by hand.
template <typename Function>
bool take(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(library_symbol(library, name));
  return function != nullptr;
}

struct Loading {
  ZipLibrary calls{};
  std::string error;  // why it could not be loaded; empty once it is
  std::unique_ptr<BackgroundWork> work;
  std::once_flag started;
};

Loading& loading() {
  static Loading state;
  return state;
}

void load(Loading& state) {
  // A stop or a hang-up is for the thread that waits on the line.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  void* library = load_shared_library(KELVARN_LIBZIP_NAME, &state.error);
  if (library == nullptr) return;
  ZipLibrary& calls = state.calls;
  bool ok = true;
  // take() stands before `&& ok` so that each lookup runs even after an earlier one has failed.
  ok = take(library, "zip_close", calls.close) && ok;
  ok = take(library, "zip_discard", calls.discard) && ok;
  ok = take(library, "zip_error_code_zip", calls.error_code_zip) && ok;
  ok = take(library, "zip_error_fini", calls.error_fini) && ok;
  ok = take(library, "zip_error_init", calls.error_init) && ok;
  ok = take(library, "zip_error_set", calls.error_set) && ok;
  ok = take(library, "zip_error_strerror", calls.error_strerror) && ok;
  ok = take(library, "zip_error_system_type", calls.error_system_type) && ok;
  ok = take(library, "zip_error_to_data", calls.error_to_data) && ok;
  ok = take(library, "zip_fclose", calls.fclose) && ok;
  ok = take(library, "zip_file_add", calls.file_add) && ok;
  ok = take(library, "zip_file_get_error", calls.file_get_error) && ok;
  ok = take(library, "zip_file_replace", calls.file_replace) && ok;
  ok = take(library, "zip_fopen_index", calls.fopen_index) && ok;
  ok = take(library, "zip_fread", calls.fread) && ok;
  ok = take(library, "zip_get_error", calls.get_error) && ok;
  ok = take(library, "zip_get_name", calls.get_name) && ok;
  ok = take(library, "zip_get_num_entries", calls.get_num_entries) && ok;
  ok = take(library, "zip_name_locate", calls.name_locate) && ok;
  ok = take(library, "zip_open_from_source", calls.open_from_source) && ok;
  ok = take(library, "zip_set_file_compression", calls.set_file_compression) && ok;
  ok = take(library, "zip_source_free", calls.source_free) && ok;
  ok = take(library, "zip_source_function", calls.source_function) && ok;
  ok = take(library, "zip_source_function_create", calls.source_function_create) && ok;
  ok =
      take(library, "zip_source_make_command_bitmap", calls.source_make_command_bitmap) &&
      ok;
  ok =
      take(library, "zip_source_seek_compute_offset", calls.source_seek_compute_offset) &&
      ok;
  ok = take(library, "zip_stat_index", calls.stat_index) && ok;
  ok = take(library, "zip_stat_init", calls.stat_init) && ok;
  ok = take(library, "zip_strerror", calls.strerror) && ok;
  if (!ok)
    state.error = std::string(KELVARN_LIBZIP_NAME) + " lacks a function the door calls";
}

}  // namespace

void start_loading_zip_library() {
  Loading& state = loading();
  // The once flag covers only the starting of the thread: call_once returns while load() may still
  // be running.
  std::call_once(state.started, [&state] {
    state.work = std::make_unique<BackgroundWork>([&state] { load(state); });
  });
}

void finish_zip_library_loading() {
  Loading& state = loading();
  if (state.work) state.work->wait();
}

const ZipLibrary& zip_library() {
  // The static's initializer runs on the first call alone, so later calls skip the flag, the wait
  // and the error check.
  static const ZipLibrary& calls = []() -> const ZipLibrary& {
    Loading& state = loading();
    std::call_once(state.started, [&state] { load(state); });
    // If the background load was started, the lambda above is skipped and this waits for it. The
    // table and the error text must not be read before that. After a load on this thread there is
    // no work to wait for.
    finish_zip_library_loading();
    if (!state.error.empty())
      fatal("Unable to load " + std::string(KELVARN_LIBZIP_NAME) + ": " + state.error);
    return state.calls;
  }();
  return calls;
}

}  // namespace kelvarn
