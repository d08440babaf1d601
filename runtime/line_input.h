// Whole lines typed by the caller (or the sysop), and the prompts that ask for
// them. The last command line is kept in pending_input (upper-cased) and taken
// word by word into scratch_line.
#pragma once

#include <string>
#include <string_view>

namespace kelvarn {

// Edits line in place (it may hold text to start with) until Enter, at most max
// characters. Without echo every character shows as '.'. With auto_enter the
// line ends by itself when it reaches max. A lost caller leaves the one-byte
// line 227 at once; callers treat it as the end of the dialogue.
void edit_line(std::string& line, int max, bool echo, bool auto_enter);
// edit_line on an emptied line, with echo, without auto_enter.
void input_line(std::string& line, int max);

// Reads pending_input (up to 255 characters, upper-cased). With prompt_width
// above 0 the prompt line is wiped afterwards, else the line ends. A trailing
// " NS" (or ";NS") is taken off and makes the output non-stop.
void get_command_line(int prompt_width);

// The title in yellow, a blank, the text in green.
void prompt(std::string_view title, std::string_view text);
// prompt and get_command_line(0), again while the caller's Ctrl-K keeps the
// output stopped.
void ask(std::string_view title, std::string_view text);
// ask with "(Enter)=none? " after the text.
void ask_none(std::string_view title, std::string_view text);

// Moves the first word of pending_input (words end at a blank, ';' or ',') into
// scratch_line, at most 128 characters of it.
void next_word();

}  // namespace kelvarn
