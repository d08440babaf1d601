// libzip, loaded while the door runs rather than by the program loader: it
// brings libbz2 and libcrypto with it, and mapping and relocating the three
// is some 3 ms of every start on a virtual machine, before the door can say
// it is ready for the packet. The door starts the loading on a thread of its
// own once the node's packet starts to come in, after the export ahead's fork
// (a fork while the loader works would leave the copy with its lock held); the
// first archive, once the packet is in, finds libzip there. Every call of
// libzip goes through this table.
#pragma once

#include <zip.h>

namespace kelvarn {

struct ZipLibrary {
  decltype(&::zip_close) close;
  decltype(&::zip_discard) discard;
  decltype(&::zip_error_code_zip) error_code_zip;
  decltype(&::zip_error_fini) error_fini;
  decltype(&::zip_error_init) error_init;
  decltype(&::zip_error_set) error_set;
  decltype(&::zip_error_strerror) error_strerror;
  decltype(&::zip_error_system_type) error_system_type;
  decltype(&::zip_error_to_data) error_to_data;
  decltype(&::zip_fclose) fclose;
  decltype(&::zip_file_add) file_add;
  decltype(&::zip_file_get_error) file_get_error;
  decltype(&::zip_file_replace) file_replace;
  decltype(&::zip_fopen_index) fopen_index;
  decltype(&::zip_fread) fread;
  decltype(&::zip_get_error) get_error;
  decltype(&::zip_get_name) get_name;
  decltype(&::zip_get_num_entries) get_num_entries;
  decltype(&::zip_name_locate) name_locate;
  decltype(&::zip_open_from_source) open_from_source;
  decltype(&::zip_set_file_compression) set_file_compression;
  decltype(&::zip_source_free) source_free;
  decltype(&::zip_source_function) source_function;
  decltype(&::zip_source_function_create) source_function_create;
  decltype(&::zip_source_make_command_bitmap) source_make_command_bitmap;
  decltype(&::zip_source_seek_compute_offset) source_seek_compute_offset;
  decltype(&::zip_stat_index) stat_index;
  decltype(&::zip_stat_init) stat_init;
  decltype(&::zip_strerror) strerror;
};

// Starts loading libzip on a thread of its own, once.
void start_loading_zip_library();

// Returns once a loading that was started has ended; at once when none was.
// A fork after it finds the program loader free.
void finish_zip_library_loading();

// libzip's functions: once a loading started is done, or loaded here and now.
// A libzip that cannot be loaded is a fatal error (the door cannot pack or
// unpack a packet without it).
const ZipLibrary& zip_library();

}  // namespace kelvarn
