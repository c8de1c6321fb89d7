/*
 * Answers the command-line options that need no window: help and version. InfoOptionText scans the
 * arguments and either returns the finished text or nothing, in which case the normal start goes
 * on. The help text joins a fixed part with the folders looked up at that moment, so it follows
 * the user's current settings.
 */
#include "app/program_options.h"

#include <cstring>
#include <string>

#include "exchange/text_plan_database.h"
#include "firmware/boot_kernel.h"
#include "plan/program_version.h"
#include "platform/base/file.h"
#include "platform/base/profile.h"
#include "platform/base/program_folders.h"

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
    "\n";

// The folders and files this user's run really uses, as the system names them.
std::string Usage() {
    const auto shown = [](const CString& path) { return AfxOsPath(path); };
    std::string usage = kUsage;
    usage += "Settings: " + shown(CProfile::DefaultPath()) + "\n";
    usage += "Satellite data (Sat_data): " + shown(CTextPlanDatabase::SatelliteDataUserFolder()) + ", else " +
             shown(CTextPlanDatabase::SatelliteDataInstalledFolder()) + "\n";
    // An empty path means that neither of the two folders named above holds the data, and the help
    // then says so.
    const CString satelliteData = CTextPlanDatabase::FindSatelliteData();
    usage += satelliteData.IsEmpty() ? std::string("  (no Sat_data found in either)\n")
                                     : "  (found: " + shown(satelliteData) + ")\n";
    usage += "Flash kernels for firmware upgrades: " + shown(BootKernelUserFolder()) + ", else " +
             shown(BootKernelInstalledFolder()) + "\n";
    const CString guide = ProgramGuide();
    usage += "Guide: " + (guide.IsEmpty() ? std::string("README.md (not installed)") : shown(guide)) + "\n";
    return usage;
}

}  // namespace

// The scan skips the program name at index 0, and the first matching option wins wherever it
// stands. Whole arguments are compared, so "--helpful.chn" is not taken for "--help".
std::optional<std::string> InfoOptionText(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Usage();
        // The version is held as a whole number of hundredths. 591 gives 591 / 100 = 5, then 591 /
        // 10 % 10 = 9 and 591 % 10 = 1, so "5.91". Taking the two decimals one by one keeps a
        // zero, as in 605 for "6.05".
        if (std::strcmp(argv[i], "--version") == 0) {
            // The version the About box shows.
            return "KAVLO " + std::to_string(kKavloVersion / 100) + "." + std::to_string(kKavloVersion / 10 % 10) +
                   std::to_string(kKavloVersion % 10) + "\n";
        }
    }
    return std::nullopt;
}
