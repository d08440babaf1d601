// A ZIP archive on the host for libzip, read and written through the platform
// layer (libzip itself never touches the file system): what the archive's
// own file source would do, with every read, write, seek and rename counted by
// the platform's fault seam. A written archive is built under a temporary name
// beside its own and renamed over it when libzip commits (file_replacement.h).
#pragma once

#include <zip.h>

#include <string>

namespace kelvarn {

// Opens the archive at `host_path` as zip_open does with `flags` (ZIP_RDONLY,
// ZIP_CREATE, ...). nullptr on failure, with libzip's error and the system's
// errno in *error (which the caller finishes with zip_error_fini). While the
// archive is open, a failed call on its file sets *io_error to the errno: the
// layers of libzip above report such a read as a premature end of the file.
zip_t* zip_open_host(const std::string& host_path, int flags, zip_error_t* error,
                     int* io_error = nullptr);

}  // namespace kelvarn
