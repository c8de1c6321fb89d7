// Flash kernels of the classic boot-mode upgrade. They are the instrument maker's firmware,
// not part of this program: a user installs them as data files, one per kernel, which the
// upgrade finds at run time in the user's data folder ($XDG_DATA_HOME/kavlo/kernels, else
// ~/.local/share/kavlo/kernels) or in share/kavlo/kernels under the install prefix, and
// checks against the length its family states.
#pragma once

#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

// The family's routines that go into the instrument's RAM besides the kernel are installed and
// read the same way; `kind` names the file's kind in the messages.
struct BootKernelFile {
    const char* fileName;
    WORD length;
    const char* kind = "boot kernel";
};

// The kernels of the older serial families, by the family whose image each one is.
extern const BootKernelFile kKernelGze2;   // GZE2_3, GZE5, GXE2, KELVO2, KELVO3
extern const BootKernelFile kKernelKelvo4; // KELVO4, XZV7
extern const BootKernelFile kKernelZk4j;   // the ZK4J line and the ZK8J
extern const BootKernelFile kKernelZk9;    // ZK9, ZK3, ZK9K

// The folders searched, in order: the user's, then the installed one.
CString BootKernelUserFolder();
CString BootKernelInstalledFolder();
// Tests point the installed folder elsewhere; empty restores the built-in one. Answers the
// previous setting.
CString SetBootKernelInstalledFolder(const CString& folder);

// Reads the kernel from the first folder that holds its file. FALSE when no folder holds it or
// the file found is not exactly the stated length; the message then names the file and the
// folders searched.
BOOL ReadBootKernel(const BootKernelFile& kernel, std::vector<BYTE>& bytes, CString& message);
