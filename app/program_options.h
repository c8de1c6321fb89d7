// The options that only inform (--help, --version): answered on standard output before any
// window or display is needed.
#pragma once

#include <optional>
#include <string>

// When the command line asks for help or the version, answers the text to show; otherwise
// answers nothing and the program starts. A text, not a stream: the program's start then builds
// no standard stream, which a window's start has no use for.
std::optional<std::string> InfoOptionText(int argc, const char* const* argv);
