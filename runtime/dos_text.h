// The runtime's text files on top of the DOS file services: PCBOARD.DAT, the
// configuration file, $door.err, the debug trace and the sysop's input file.
// Every operation first makes the file's name the DOS services' dos_name, so
// that their error lines name the right file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/text_line.h"

namespace kelvarn {

struct DosText {
  std::string name;  // in full: a cut name would open another file
  TextInput input;   // handle and read buffer; handle -1 while closed
};

// No handle, closed, the name kept (and made dos_name).
void assign_dos_text(DosText& file, std::string_view name);

// Opens for reading with a read buffer of buffer_size bytes. 0, or the DOS
// error code of the failed open (the file then has no handle).
int text_open_read(DosText& file, std::size_t buffer_size = 128);
// Creates (or truncates) for writing.
int text_create(DosText& file);
// Opens an existing file for writing at its text end (on the first Ctrl-Z of
// its last 128-byte block, else after its last byte).
int text_append(DosText& file);
// text_append when the file exists, else text_create.
int text_append_or_create(DosText& file);

bool text_is_open(const DosText& file);

// The next line without its end (CR LF or LF), at most limit - 1 characters;
// at the end of the file the line "\x1a".
void text_read_line(DosText& file, std::string& line, std::size_t limit = 256);
// True when no byte is left to read.
bool text_at_end(DosText& file);
// The next byte; 26 at the end of the file.
char text_read_char(DosText& file);

void text_write(DosText& file, std::string_view text);
void text_write_line(DosText& file, std::string_view text);  // text, CR, LF

// Closes when open; a closed file is left alone.
void text_close(DosText& file);

}  // namespace kelvarn
