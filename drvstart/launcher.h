// drvstart, the driver setup launcher: copies the installer edition that suits the running
// kernel from the package folder into its driver/ folder and starts it there, detached. A
// program of its own: it uses the C++ library and libc only.
#pragma once

#include <string>
#include <string_view>

namespace drvstart {

inline constexpr std::string_view kCommitArgument = "/Commit";
// One installer file name for both editions: x64/ and x86/ hold the same script.
inline constexpr std::string_view kInstallerName = "setup-instruments.sh";
inline constexpr std::string_view kDriverFolder = "driver/";
inline constexpr std::string_view kFailureText = "The process cannot be started.\n";

// "x64/" for a 64-bit kernel, given its machine name as uname reports it (a 32-bit launcher on a
// 64-bit kernel sees the kernel's name); "x86/" otherwise, also for an empty or unknown name.
std::string_view EditionFolder(std::string_view kernelMachine);

// The folder of the running executable with its trailing slash; empty when it cannot be read.
std::string OwnFolder();

// Copies source to destination byte for byte, under a temporary name in the destination's
// folder that is made executable and renamed over the destination only once complete. Returns
// a read-only, close-on-exec descriptor of the file written, which the caller closes: whatever
// lies at the destination's path later, the descriptor holds this copy. -1 on any failure
// (source missing or not a regular file, folder missing, failed or short write); the
// destination is then unchanged and no temporary file is left.
int CopyInstaller(const std::string& source, const std::string& destination);

// Starts the program that the descriptor holds (not whatever its path names by then), with no
// arguments but name, in a session of its own, with only descriptors 0 to 2 (and, for a script,
// the one its interpreter reads it through) and the launcher's environment and folder, and does
// not wait for it. False when it could not be started.
bool StartDetached(int program, const std::string& name);

// The whole program: exit code 0, or 1 (with the failure text on standard output when the
// installer could not be copied or started).
int Run(int argc, char** argv);

}  // namespace drvstart
