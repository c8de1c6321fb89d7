#include "app/program_options.h"

#include <cstring>

#include "plan/program_version.h"

namespace {

const char kUsage[] =
    "Usage: kavlo [FILE]\n"
    "       kavlo /p FILE\n"
    "       kavlo /pt FILE PRINTER\n"
    "Channel plans, memory plans and measurements of handheld TV signal meters.\n"
    "\n"
    "  FILE          open a channel plan (.chn), memory plan (.mem), instrument link\n"
    "                document (.ovn) or spectrum (.spt)\n"
    "  /p FILE       print FILE and end (also -p)\n"
    "  /pt FILE PRINTER\n"
    "                print FILE on PRINTER and end (also -pt)\n"
    "  --help        show this help and end\n"
    "  --version     show the version and end\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/KAVLO/KAVLO Applications.ini\n";

}  // namespace

std::optional<int> AnswerInfoOption(int argc, const char* const* argv, std::ostream& out) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            out << kUsage;
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            // The version the About box shows.
            out << "KAVLO " << kKavloVersion / 100 << "." << kKavloVersion / 10 % 10 << kKavloVersion % 10 << "\n";
            return 0;
        }
    }
    return std::nullopt;
}
