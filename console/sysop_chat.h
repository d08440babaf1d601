// The sysop's chat with the caller: both type on one screen, the caller in
// white and the sysop in green (for callers with ANSI graphics), with word wrap
// near the right edge. An ESC from the sysop ends it; an ESC from the caller
// does not. A lost caller ends it too. Chat cannot be entered twice.
#pragma once

namespace kelvarn {

void sysop_chat();

}  // namespace kelvarn
