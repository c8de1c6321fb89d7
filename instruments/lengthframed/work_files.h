// The firmware work files of the family: the parts of a package, each under a fixed name in the
// user's documents folder, written by the package extraction and read by the part senders.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

namespace lfwork {

constexpr const char* kMainImage = "fw.hex";
constexpr const char* kSecondImage = "fwCortex.hex";
constexpr const char* kMpegImage = "mpeg.hex";
constexpr const char* kMpeg4FirstImage = "mpeg4Palvek.hex";
constexpr const char* kMpeg4SecondImage = "mpeg4Peldan.hex";
constexpr const char* kFpgaImage = "fpga.hex";
constexpr const char* kOfdmImage = "ofdm.hex";
constexpr const char* kMemoryPlans = "memplan.vnp";
constexpr int kLanguageFileLimit = 100;  // "lingua0.dat" to "lingua99.dat"

std::string LanguageName(int index);
// The work file's path: the documents folder, then the name.
std::string Path(const std::string& name);
// The whole file; none when it cannot be read.
std::optional<std::vector<BYTE>> Read(const std::string& name);
void Remove(const std::string& name);

}  // namespace lfwork

// One work file being written. It is always made new: a file or link of its name that is still
// there makes Create fail, so the bytes never land anywhere but in a file of ours.
class CLfWorkFile {
public:
    explicit CLfWorkFile(std::string name) : m_name(std::move(name)) {}
    ~CLfWorkFile();
    CLfWorkFile(const CLfWorkFile&) = delete;
    CLfWorkFile& operator=(const CLfWorkFile&) = delete;

    BOOL Create();
    // FALSE once any byte did not reach the file.
    BOOL Write(std::span<const BYTE> bytes);
    BOOL WriteByte(BYTE value) { return Write(std::span<const BYTE>(&value, 1)); }
    // FALSE when the file was never made or not all its bytes reached it.
    BOOL Close();
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    int m_fd = -1;
    bool m_failed = false;
};
