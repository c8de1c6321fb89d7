// The options that only inform (--help, --version): answered on standard output before any
// window or display is needed.
#pragma once

#include <optional>
#include <ostream>

// When the command line asks for help or the version, writes it to out and answers the exit
// status (0); otherwise answers nothing and the program starts.
std::optional<int> AnswerInfoOption(int argc, const char* const* argv, std::ostream& out);
