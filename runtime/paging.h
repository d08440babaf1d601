// The page check before each stretch of output to the caller: at the end of
// each page of the caller's page length the "More:" prompt asks whether to go
// on. A page length of 10 or less turns the prompt off.
#pragma once

namespace kelvarn {

// True means: stop the output now (the caller is disconnected, or output was
// stopped by Ctrl-K or an N at the page prompt). Enter or Y continues for
// another page, NS makes the output non-stop, F runs the file flagging. The
// pending command line is kept intact around the prompt.
bool more_check();

}  // namespace kelvarn
