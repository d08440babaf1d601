// The list of files the caller flags at the "More:" prompt of a file listing
// (answer F). It lives for the run only, up to 255 characters.
#pragma once

namespace kelvarn {

// Takes the rest of the pending command line as file names, or asks for them
// when nothing is pending, showing the list so far. "U" empties the list; other
// answers are added after a blank. The pending input is used up.
void flag_files();

}  // namespace kelvarn
