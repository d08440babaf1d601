// The door's own command interpreter. The door forms its command lines as DOS
// would run them ("DSZ port 1 ... rz -y C:\NET\WORK", "pkunzip -o ...",
// "pkzip -a ...", "erase ..."); here they are split into words at blanks and
// carried out by built-in programs. No shell ever sees them, and no word has
// any meaning beyond being a DOS name or an option:
//   DSZ ... rz [-opts] DIR     ZMODEM receive into DIR (zmodem_transfer.h)
//   DSZ ... sz [-opts] FILE... ZMODEM send
//   pkzip -a ARCHIVE NAME...   zip_add (zip_writer.h)
//   pkunzip -o ARCHIVE [DIR] [MEMBER...]  zip_extract (zip_reader.h)
//   erase PATTERN...           deletes the matching files
// The program word may carry a directory and ".EXE" or ".COM".
#pragma once

#include <string_view>

namespace kelvarn {

struct CommandStatus {
  int dos_error = 0;  // the command could not be started at all (DOS error code)
  int exit_code = 0;  // what the command reported; 0 when it did its job
};

// A command line as the command interpreter carries it out. A program the
// interpreter does not know fails as DOS does, "Bad command or file name" on
// the local console and a non-zero exit code.
CommandStatus interpret_command(std::string_view command_line);

// A program started directly with its parameter text. A program that is not
// one of the built-ins cannot be found: DOS error 2.
CommandStatus start_program(std::string_view program, std::string_view parameters);

}  // namespace kelvarn
