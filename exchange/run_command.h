// How the run starts outside programs, and when a failing one ends the run.
#pragma once

#include <string_view>

namespace kelvarn {

// Carries out a command line through the command interpreter (command_layer.h)
// and returns its exit code. Ends the run with "Error in Transmission!" when the
// command fails once the answer packet is on its way (the transmission flag),
// and with "DOS Error n performing: " and the line when it could not be started.
int run_command(std::string_view command_line);

// Starts a program directly with its parameter text; its exit code is not
// examined. Ends the run with "DOS Error n Performing: " and the program with
// its parameters when it could not be started.
void run_program(std::string_view program, std::string_view parameters);

}  // namespace kelvarn
