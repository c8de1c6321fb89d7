#include "app/program_options.h"

#include <cstring>
#include <string>

#include "exchange/text_plan_database.h"
#include "firmware/boot_kernel.h"
#include "plan/program_version.h"

#ifndef KAVLO_DOC_DIR
#define KAVLO_DOC_DIR "/usr/local/share/doc/kavlo"
#endif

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

// Where the program looks for the data it does not carry, as this user's run would look.
std::string Usage() {
    std::string usage = kUsage;
    usage += "Satellite data (Sat_data): ";
    usage += CTextPlanDatabase::SatelliteDataUserFolder().GetString();
    usage += ", else ";
    usage += CTextPlanDatabase::SatelliteDataInstalledFolder().GetString();
    usage += "\n  (a program run from its build folder also finds share/kavlo/ beside it)\n";
    usage += "Flash kernels for firmware upgrades: ";
    usage += BootKernelUserFolder().GetString();
    usage += ", else ";
    usage += BootKernelInstalledFolder().GetString();
    usage += "\nGuide: README.md in " KAVLO_DOC_DIR " (or at the top of KAVLO's source tree)\n";
    return usage;
}

}  // namespace

std::optional<int> AnswerInfoOption(int argc, const char* const* argv, std::ostream& out) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            out << Usage();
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
