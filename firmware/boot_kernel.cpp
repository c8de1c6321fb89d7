/*
 * Looks a kernel up by file name, in the user's folder before the installed one, and hands back
 * its bytes only when the length matches. The installed folder comes from a setting shared by the
 * whole process and read anew on each call, so a change takes effect at the next read.
 */
#include "firmware/boot_kernel.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/program_folders.h"

const BootKernelFile kKernelGze2{"gze2.kernel", 2124};
const BootKernelFile kKernelKelvo4{"kelvo4.kernel", 1120};
const BootKernelFile kKernelZk4j{"zk4j.kernel", 1606};
const BootKernelFile kKernelZk9{"zk9.kernel", 362};

namespace {

CString& InstalledFolderSetting() {
    static CString folder;
    return folder;
}

}  // namespace

CString BootKernelUserFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative value is passed over, as the XDG specification asks, and the folder under HOME is
    // used instead.
    if (dataHome && dataHome[0] == '/') return AfxPathFromOs(dataHome) + "/kavlo/kernels";
    const char* home = std::getenv("HOME");
    return AfxPathFromOs(home ? home : "") + "/.local/share/kavlo/kernels";
}

CString BootKernelInstalledFolder() {
    const CString& set = InstalledFolderSetting();
    return set.IsEmpty() ? ProgramDataFolder() + "/kernels" : set;
}

CString SetBootKernelInstalledFolder(const CString& folder) {
    // The copy must come before the assignment, since both lines work on the same static string.
    CString previous = InstalledFolderSetting();
    InstalledFolderSetting() = folder;
    return previous;
}

BOOL ReadBootKernel(const BootKernelFile& kernel, std::vector<BYTE>& bytes, CString& message) {
    const CString folders[] = {BootKernelUserFolder(), BootKernelInstalledFolder()};
    for (const CString& folder : folders) {
        const CString path = folder + "/" + kernel.fileName;
        CFileInStream file(path);
        // Only a file that does not open sends the search on: a user's file of the wrong length
        // ends it, even when the installed one is right.
        if (!file) continue;
        std::vector<BYTE> read((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad() || read.size() != kernel.length) {
            message.Format("The %s \"%s\" is %zu bytes long; it must be %u bytes.\n"
                           "Install the right file in \"%s\" or \"%s\".",
                           kernel.kind, path.GetString(), read.size(), static_cast<unsigned>(kernel.length),
                           folders[0].GetString(), folders[1].GetString());
            return FALSE;
        }
        // Assigned only after the checks, so on failure the caller's vector keeps its contents.
        bytes = std::move(read);
        return TRUE;
    }
    message.Format("The %s \"%s\" (%u bytes) is not installed.\nIt was looked for in \"%s\" and \"%s\".",
                   kernel.kind, kernel.fileName, static_cast<unsigned>(kernel.length), folders[0].GetString(),
                   folders[1].GetString());
    return FALSE;
}
