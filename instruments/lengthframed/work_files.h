// The firmware work files of the family: the parts of a package, each under a fixed name in the
// upgrade's private work folder, written by the package extraction and read by the part senders.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/types.h"
#include "platform/base/upgrade_work_folder.h"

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
// The work file's path in the upgrade's work folder.
std::string Path(const std::string& name);
// The whole file; none when it cannot be read.
std::optional<std::vector<BYTE>> Read(const std::string& name);
void Remove(const std::string& name);

}  // namespace lfwork

// One work file being written, made new in the upgrade's private folder.
using CLfWorkFile = CUpgradeWorkFile;
