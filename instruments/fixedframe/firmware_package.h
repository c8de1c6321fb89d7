// The family's ".vrn" firmware package: where its sections lie, the work files it is split
// into, and the bookkeeping that the flash programming reads back.
//
// A package is the main image (behind a 40-byte header), optionally a second firmware, and
// sections that each begin after a marker line. The markers of image sections carry two
// hexadecimal characters (the section's checksum byte) before their CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

namespace fixedframe {

// The markers in the order they are searched; the order of the package's sections, the second
// firmware last.
enum class Section {
    Languages,
    Mpeg,
    Mpeg4Palvek,
    Mpeg4Peldan,
    Ecc,
    MsbFpga,
    Fpga,
    Ofdm,
    Data,
    Qam,
    CableModem,
    SecondCm,
    SecondFw,
};
constexpr int kSectionCount = 13;

std::string_view SectionMarker(Section section);

// The offset just behind the line of the first occurrence of the marker, or 0 when there is
// none. A marker on the last line without a line feed yields the length plus one.
DWORD FindMarker(std::span<const BYTE> package, std::string_view marker);

// Work files, in the upgrade's private work folder.
constexpr const char* kMainImageFile = "/fw.hex";
constexpr const char* kSecondImageFile = "/secondFw.hex";
constexpr const char* kLanguageFileFormat = "/lingua%d.dat";
constexpr const char* kDataFile = "/binary.dat";
constexpr const char* kFpgaFile = "/fpga.hex";
constexpr const char* kOfdmFile = "/ofdm.hex";
constexpr const char* kMpegFile = "/mpeg.hex";
constexpr const char* kPalvekFile = "/mpeg4Palvek.hex";
constexpr const char* kPeldanFile = "/mpeg4Peldan.hex";
constexpr const char* kEccFile = "/ecc.hex";
constexpr const char* kMsbFpgaFile = "/msb_fpga.hex";
constexpr const char* kQamFile = "/qam.hex";
constexpr const char* kModemFile = "/cm.hex";
constexpr const char* kSecondModemFile = "/second_cm.hex";
constexpr int kMaxLanguageFiles = 100;
constexpr int kMaxDataRecords = 100;

// One image's check byte as its programming works it out: the 8-bit sum of its work file's bytes
// from `summedFrom`, with the end byte 0xFF the transfer adds when `withEnd`, plus `increment`,
// negated.
struct CImageCheck {
    const char* file;
    size_t summedFrom;
    bool withEnd;
    BYTE increment;
    BYTE expected;
    UINT failureId;  // the image's failure text
};
BYTE ImageCheckByte(std::span<const BYTE> bytes, size_t summedFrom, bool withEnd, BYTE increment);

// The main image's check: its bytes and the end byte, plus 3, against the firmware header's check
// byte (none when the package had no header).
std::vector<CImageCheck> MainImageCheck(bool hasHeader, BYTE expected);

// Where the multistream board's image data begin in its work file; the bytes before are headers.
constexpr size_t kBoardDataAt = 320;

// The two bytes the flash loader wants in an erase frame: the profile's, else the defaults.
std::array<BYTE, 2> EraseConfirmation();

// Every work file the extraction may write, each language file included.
std::vector<CString> WorkFileNames();
// The name in the upgrade's work folder (platform/base/upgrade_work_folder.h).
CString WorkFilePath(const char* name);
// The whole file; false when it cannot be opened or read.
bool ReadFileBytes(const char* path, std::vector<BYTE>& bytes);
bool ReadWorkFile(const char* name, std::vector<BYTE>& bytes);
// What the meter takes of the data work file: of each record (a byte, a byte, its length N
// little-endian, N bytes) the first N bytes, the record's first four among them.
std::vector<BYTE> DataBlob(std::span<const BYTE> records);
void RemoveWorkFile(const char* name);

// Sizes recorded by the extraction, as the progress bookkeeping counts them.
enum class SectionSize {
    Languages,
    Mpeg,
    Mpeg4Palvek,
    Mpeg4Peldan,
    Ecc,
    MsbFpga,
    Fpga,
    Ofdm,
    Data,
    Qam,
    CableModem,
    SecondCm,
};
constexpr int kSectionSizeCount = 12;

// What the extraction leaves for the programming.
struct CPackageState {
    int languageFiles = 0;
    int dataRecords = 0;
    DWORD mainImageBytes = 0;
    DWORD secondImageBytes = 0;
    std::array<DWORD, kSectionSizeCount> sizes{};
    // Checksum bytes of the ten image sections, by their Section value (Languages, Data and
    // SecondFw stay 0).
    std::array<BYTE, kSectionCount> checksums{};
    DWORD mpegVersion = 0;
    DWORD palvekVersion = 0;
    DWORD peldanVersion = 0;
    std::array<BYTE, 50> cableModemText{};
    std::array<BYTE, 50> secondCableModemText{};
    // The progress range's terms: one step stands for 256 bytes of image.
    DWORD progressTotal = 0;
    DWORD progressDone = 0;
    DWORD progressDivisor = 2560;
    WORD pageCountTerm = 256;
    WORD kernelSizeTerm = 0;
    BYTE externalFlash = 0;
    BYTE nidBoard = 0;
    DWORD mainImageBlocks = 0;

    DWORD& Size(SectionSize which) { return sizes[static_cast<size_t>(which)]; }
    DWORD Size(SectionSize which) const { return sizes[static_cast<size_t>(which)]; }
    BYTE Checksum(Section which) const { return checksums[static_cast<size_t>(which)]; }
    // The upgrade window's global range.
    int GlobalRange() const;
    // The steps of a section's bytes: size × 10 / divisor.
    int SectionSteps(DWORD size) const;
};

}  // namespace fixedframe
