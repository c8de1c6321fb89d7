// The family's ".vrn" package split into work files (see firmware_package.h).
//
// The package is read whole into memory: sections are located by marker searches over it and
// copied out by offsets, which is what a byte-by-byte reader with rewinds would do.
#include "instruments/fixedframe/firmware_package.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "firmware/firmware_header.h"
#include "firmware/firmware_package.h"
#include "instruments/fixedframe/instrument_x_7.h"
#include "plan/app_state.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "platform/base/upgrade_work_folder.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace fixedframe {

namespace {

constexpr std::string_view kMarkers[kSectionCount] = {
    "StartLanguagesFiles", "StartMPEGFile",       "StartMPEG4PALVEKFile", "StartMPEG4PELDANFile", "StartECCFile",
    "StartMSBFPGAFile",    "StartFPGAFile",       "StartOFDMFile",        "StartDATAFile",        "StartQAMFile",
    "StartCableModemFile", "StartSecondCMFile",   "StartSecondFWFile",
};

constexpr BYTE kLineFeed = 0x0A;
constexpr BYTE kSectionEnd = 0xFF;

}  // namespace

std::string_view SectionMarker(Section section) { return kMarkers[static_cast<size_t>(section)]; }

DWORD FindMarker(std::span<const BYTE> package, std::string_view marker) {
    if (marker.empty()) return 0;
    const auto found = std::search(package.begin(), package.end(), marker.begin(), marker.end());
    if (found == package.end()) return 0;
    size_t pos = static_cast<size_t>(found - package.begin()) + marker.size();
    for (;;) {
        // The read that meets the end of the file counts too.
        if (pos >= package.size()) return static_cast<DWORD>(package.size() + 1);
        if (package[pos++] == kLineFeed) return static_cast<DWORD>(pos);
    }
}

std::vector<CString> WorkFileNames() {
    std::vector<CString> names = {kMainImageFile, kSecondImageFile};
    for (int n = 0; n < kMaxLanguageFiles; ++n) {
        CString name;
        name.Format(kLanguageFileFormat, n);
        names.push_back(name);
    }
    for (const char* name : {kMpegFile, kPalvekFile, kPeldanFile, kEccFile, kMsbFpgaFile,
                             kFpgaFile, kOfdmFile, kDataFile, kQamFile, kModemFile, kSecondModemFile})
        names.emplace_back(name);
    return names;
}

CString WorkFilePath(const char* name) { return UpgradeWorkFilePath(name); }

bool ReadFileBytes(const char* path, std::vector<BYTE>& bytes) {
    FILE* file = AfxOpenForReading(path);
    if (!file) return false;
    bytes.clear();
    // Room for the whole file at once: growing by doubling would hold two copies for a moment.
    ULONGLONG size = 0;
    if (AfxFileSize(path, size)) bytes.reserve(static_cast<size_t>(size));
    BYTE buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool ReadWorkFile(const char* name, std::vector<BYTE>& bytes) { return ReadFileBytes(WorkFilePath(name), bytes); }

void RemoveWorkFile(const char* name) { RemoveUpgradeWorkFile(name); }

BYTE ImageCheckByte(std::span<const BYTE> bytes, size_t summedFrom, bool withEnd, BYTE increment) {
    BYTE sum = withEnd ? kSectionEnd : 0;
    for (size_t i = summedFrom; i < bytes.size(); ++i) sum = static_cast<BYTE>(sum + bytes[i]);
    return static_cast<BYTE>(-static_cast<BYTE>(sum + increment));
}

std::vector<CImageCheck> MainImageCheck(bool hasHeader, BYTE expected) {
    constexpr UINT IDS_MICRO_FLASH_FAILURE = 21754;
    if (!hasHeader) return {};
    return {{kMainImageFile, 0, true, 3, expected, IDS_MICRO_FLASH_FAILURE}};
}

std::vector<BYTE> DataBlob(std::span<const BYTE> records) {
    std::vector<BYTE> blob;
    for (size_t at = 0; at + 4 <= records.size();) {
        const size_t length = records[at + 2] | static_cast<size_t>(records[at + 3]) << 8;
        const size_t take = std::min(length, records.size() - at);
        blob.insert(blob.end(), records.begin() + static_cast<std::ptrdiff_t>(at),
                    records.begin() + static_cast<std::ptrdiff_t>(at + take));
        at += length + 4;
    }
    return blob;
}

int CPackageState::GlobalRange() const {
    const int64_t remaining = static_cast<int64_t>(progressTotal) - static_cast<int64_t>(progressDone);
    return static_cast<int>(pageCountTerm + remaining * 10 / std::max<DWORD>(progressDivisor, 1) + kernelSizeTerm +
                            2 * externalFlash + static_cast<int64_t>(mainImageBlocks));
}

int CPackageState::SectionSteps(DWORD size) const {
    return static_cast<int>(static_cast<uint64_t>(size) * 10 / std::max<DWORD>(progressDivisor, 1));
}

namespace {

constexpr UINT IDS_UPGRADE_FIRMWARE = 21807;
constexpr UINT IDS_ERROR_MPEG_HEADER = 21861;
constexpr UINT IDS_ERROR_ECC_HEADER = 21919;
constexpr UINT IDS_ERROR_FPGA_HEADER = 21903;
constexpr UINT IDS_ERROR_OFDM_HEADER = 21905;
constexpr UINT IDS_ERROR_QAM_HEADER = 22199;
constexpr UINT IDS_ERROR_CM_HEADER = 21924;
constexpr UINT IDS_DISPLAY_FAILURE = 22255;
constexpr int kInitialGlobalRange = 13;
constexpr int kInitialSteps = 8;
constexpr size_t kMaxHeaderLine = 1023;
constexpr size_t kTagBytes = 8;
constexpr size_t kImageHeader = 256;
constexpr size_t kCableModemTextAt = 13;

bool Has(DWORD offset) { return offset != 0; }

// How an image section's work file is made.
enum class Copy { WholeHeader, PayloadOnly };

struct CSectionRow {
    Section section;
    const char* file;
    Copy copy;
    SectionSize size;
    UINT badChecksumId;  // also for a section that holds fewer bytes than its header declares
};

constexpr CSectionRow kImageSections[] = {
    {Section::Mpeg, kMpegFile, Copy::WholeHeader, SectionSize::Mpeg, IDS_ERROR_MPEG_HEADER},
    {Section::Mpeg4Palvek, kPalvekFile, Copy::PayloadOnly, SectionSize::Mpeg4Palvek, IDS_ERROR_MPEG_HEADER},
    {Section::Mpeg4Peldan, kPeldanFile, Copy::PayloadOnly, SectionSize::Mpeg4Peldan, IDS_ERROR_MPEG_HEADER},
    {Section::Ecc, kEccFile, Copy::WholeHeader, SectionSize::Ecc, IDS_ERROR_ECC_HEADER},
    {Section::MsbFpga, kMsbFpgaFile, Copy::WholeHeader, SectionSize::MsbFpga, IDS_ERROR_FPGA_HEADER},
    {Section::Fpga, kFpgaFile, Copy::WholeHeader, SectionSize::Fpga, IDS_ERROR_FPGA_HEADER},
    {Section::Ofdm, kOfdmFile, Copy::WholeHeader, SectionSize::Ofdm, IDS_ERROR_OFDM_HEADER},
    {Section::Qam, "/qam.hex", Copy::WholeHeader, SectionSize::Qam, IDS_ERROR_QAM_HEADER},
    {Section::CableModem, "/cm.hex", Copy::PayloadOnly, SectionSize::CableModem, IDS_ERROR_CM_HEADER},
    {Section::SecondCm, "/second_cm.hex", Copy::PayloadOnly, SectionSize::SecondCm, IDS_ERROR_CM_HEADER},
};

const CSectionRow& RowOf(Section section) {
    return *std::find_if(std::begin(kImageSections), std::end(kImageSections),
                         [section](const CSectionRow& row) { return row.section == section; });
}

// A section's limit: where the copy stops (and whether a 0xFF then ends the file), or, for an
// "at or behind" bound, where nothing more is copied.
struct CBound {
    int64_t at;
    bool appendEnd;
    bool atOrBehind;
};

class CPackageReader {
public:
    CPackageReader(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {
        for (int i = 0; i < kSectionCount; ++i) m_offsets[i] = FindMarker(m_bytes, kMarkers[i]);
    }

    DWORD Offset(Section s) const { return m_offsets[static_cast<size_t>(s)]; }
    bool Found(Section s) const { return Has(Offset(s)); }
    size_t Size() const { return m_bytes.size(); }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

    // The position of the marker's first character.
    int64_t MarkerStart(Section s) const {
        const bool imageSection = s != Section::Languages && s != Section::Data && s != Section::SecondFw;
        return static_cast<int64_t>(Offset(s)) - static_cast<int64_t>(kMarkers[static_cast<size_t>(s)].size()) -
               (imageSection ? 4 : 2);
    }
    // M − n − 4 of the first found marker of the list; the callers subtract one more where
    // their bound lies a byte earlier.
    std::optional<std::pair<Section, int64_t>> FirstFound(std::initializer_list<Section> list) const {
        for (Section s : list) {
            if (Found(s))
                return std::pair{s, static_cast<int64_t>(Offset(s)) -
                                        static_cast<int64_t>(kMarkers[static_cast<size_t>(s)].size()) - 4};
        }
        return std::nullopt;
    }

    // Bytes [from, the first of: from + count, a bound, the end); a 0xFF follows when a bound
    // that asks for it stopped the copy (not counted in `copied`).
    struct CCopy {
        std::vector<BYTE> bytes;
        DWORD copied = 0;
    };
    CCopy CopyOut(int64_t from, uint64_t count, const std::optional<CBound>& bound) const {
        CCopy out;
        if (from < 0 || static_cast<size_t>(from) > Size()) return out;
        int64_t end = static_cast<int64_t>(std::min<uint64_t>(static_cast<uint64_t>(from) + count, Size()));
        bool endsAtBound = false;
        if (bound && (bound->atOrBehind || bound->at >= from) && bound->at < end) {
            end = std::max<int64_t>(bound->at, from);
            endsAtBound = true;
        }
        if (end > from) out.bytes.assign(m_bytes.begin() + from, m_bytes.begin() + end);
        out.copied = static_cast<DWORD>(out.bytes.size());
        if (endsAtBound && bound->appendEnd) out.bytes.push_back(kSectionEnd);
        return out;
    }

    BYTE At(size_t pos) const { return pos < Size() ? m_bytes[pos] : 0; }
    DWORD BigEndian32(size_t pos) const {
        return static_cast<DWORD>(At(pos)) << 24 | static_cast<DWORD>(At(pos + 1)) << 16 |
               static_cast<DWORD>(At(pos + 2)) << 8 | At(pos + 3);
    }

    // One header line from pos, up to and including its line feed (at most 1023 bytes); none at
    // the end of the package.
    std::optional<std::string> Line(size_t& pos) const {
        if (pos >= Size()) return std::nullopt;
        std::string line;
        while (pos < Size() && line.size() < kMaxHeaderLine) {
            const char ch = static_cast<char>(m_bytes[pos++]);
            line.push_back(ch);
            if (ch == '\n') break;
        }
        return line;
    }

private:
    std::vector<BYTE> m_bytes;
    std::array<DWORD, kSectionCount> m_offsets{};
};

bool WriteWorkFile(const char* name, const std::vector<BYTE>& bytes) { return WriteUpgradeWorkFile(name, bytes); }

// The refusal of an image whose check byte does not match, found before anything was sent: it
// says what is wrong with the file (the image's programming failure would say the meter failed).
CString CheckByteRefusal(const char* file, bool nothingBehindTheHeader) {
    static constexpr struct {
        const char* file;
        const char* image;
    } kImages[] = {
        {kMainImageFile, "firmware image"}, {kSecondImageFile, "second firmware image"}, {kFpgaFile, "FPGA image"},
        {kOfdmFile, "OFDM image"},          {kMpegFile, "MPEG image"},                   {kEccFile, "multistream board's image"},
        {kMsbFpgaFile, "multistream board's FPGA image"}, {kQamFile, "QAM image"},
    };
    if (nothingBehindTheHeader) return NoImageText();
    const char* image = "image";
    for (const auto& row : kImages)
        if (std::strcmp(row.file, file) == 0) image = row.image;
    return ImageCheckText(image);
}

// The five header lines into the record; false for a line that is missing or a checksum that is
// not two hexadecimal digits.
bool ReadHeaderLines(const CPackageReader& package, size_t pos, FirmwareHeader& header) {
    std::string lines[5];
    for (std::string& line : lines) {
        std::optional<std::string> read = package.Line(pos);
        if (!read) return false;
        line = *read;
    }
    const auto copyTag = [](const std::string& line, char* tag) {
        const size_t n = std::min(line.size(), kTagBytes);
        std::copy_n(line.begin(), n, tag);
        std::fill(tag + n, tag + kTagBytes + 1, '\0');
    };
    copyTag(lines[0], header.modelTag);
    copyTag(lines[1], header.secondTag);
    header.headerValue = 0;
    const uint8_t high = HexDigitValue(lines[4].size() > 0 ? lines[4][0] : '\0');
    const uint8_t low = HexDigitValue(lines[4].size() > 1 ? lines[4][1] : '\0');
    if (high > 15 || low > 15) return false;
    header.checksum = static_cast<uint8_t>(high << 4 | low);
    return true;
}

// The 28 bytes of a header record: two tag fields, the version bytes, the 32-bit value (low byte
// first), the checksum byte.
void StoreHeaderRecord(const FirmwareHeader& header, BYTE (&record)[28]) {
    std::fill(std::begin(record), std::end(record), 0);
    std::copy_n(header.modelTag, 9, record);
    std::copy_n(header.secondTag, 9, record + 9);
    record[18] = header.versionMajor;
    record[19] = header.versionMinor;
    for (int i = 0; i < 4; ++i) record[20 + i] = static_cast<BYTE>(header.headerValue >> (8 * i));
    record[24] = header.checksum;
}

}  // namespace

}  // namespace fixedframe

using namespace fixedframe;

DWORD CInstrument_X_7::FindSectionMarker(CFile* file, const char* marker, int markerLength) {
    if (!file || !marker || markerLength <= 0) return 0;
    std::vector<BYTE> bytes;
    file->SeekToBegin();
    BYTE buffer[65536];
    for (UINT got = 0; (got = file->Read(buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
    const DWORD offset = FindMarker(bytes, std::string_view(marker, static_cast<size_t>(markerLength)));
    file->Seek(static_cast<LONGLONG>(offset ? std::min<DWORD>(offset, static_cast<DWORD>(bytes.size())) : bytes.size()),
               CFile::begin);
    return offset;
}

int CInstrument_X_7::RemoveWorkFiles(const char*) {
    // No map files here; what the upgrade did not consume goes, so no image lingers for the next
    // package to be mistaken for.
    for (const CString& name : WorkFileNames()) RemoveWorkFile(name);
    return TRUE;
}

int CInstrument_X_7::ExtractFirmwarePackage(const CString& path, int checkHeader) {
    CPackageState& state = m_package;
    // Each package brings its own header or none.
    m_bHasFirmwareHeader = 0;

    auto window = std::make_shared<CUpgradeProgressDlg>();
    m_pUpgradeProgress = window;
    window->Show(IDS_UPGRADE_FIRMWARE);
    window->SetGlobalRange(kInitialGlobalRange);
    window->SetFunction("Initializing...", kInitialSteps);
    window->Step();
    const auto fail = [this] {
        if (m_pUpgradeProgress) m_pUpgradeProgress->Close();
        m_pUpgradeProgress.reset();
        return FALSE;
    };
    const auto headerFault = [&fail] {
        AfxMessageBox(IDS_ERROR_IN_HEADER_FILE_UPGRADE, MB_OK | MB_ICONEXCLAMATION);
        RemoveWorkFile(kMainImageFile);
        return fail();
    };
    // A damaged package leaves no work file behind for a later upgrade to take.
    const auto refuseText = [&fail](const CString& text) {
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        for (const CString& name : WorkFileNames()) RemoveWorkFile(name);
        return fail();
    };
    const auto refuse = [&refuseText](UINT message) { return refuseText(CString::FromId(message)); };
    // A section whose entries run to the end of the file without the 0xFF that closes them.
    const auto refuseCut = [&refuseText](const char* section) { return refuseText(SectionCutText(section)); };
    // What the work files hold, for the check bytes compared at the end.
    std::map<std::string, std::vector<BYTE>> extracted;
    const auto put = [&extracted](const char* name, std::vector<BYTE> bytes) {
        if (!WriteWorkFile(name, bytes)) return false;
        extracted[name] = std::move(bytes);
        return true;
    };

    for (const CString& name : WorkFileNames()) RemoveWorkFile(name);
    state.externalFlash = 0;
    state.nidBoard = 0;
    state.pageCountTerm = 256;

    // No meter takes a package this large: refused before it is read into memory.
    ULONGLONG packageBytes = 0;
    if (AfxFileSize(path, packageBytes) && packageBytes > kLargestFirmwarePackage) {
        AfxMessageBox(PackageTooLargeText(packageBytes), MB_OK | MB_ICONEXCLAMATION);
        return fail();
    }
    std::vector<BYTE> bytes;
    if (!ReadFileBytes(path, bytes)) {
        AfxMessageBox(IDS_ERROR_IN_FILE_UPGRADE, MB_OK | MB_ICONEXCLAMATION);
        return fail();
    }
    // A file without a header is taken only as the image it holds: never Motorola or Intel HEX
    // text, which would be programmed as the characters it is written in, and never nothing.
    if (checkHeader != 1) {
        const FirmwareFileStart start = FirmwareFileStartOf(std::span(bytes.data(), std::min<size_t>(bytes.size(), 2)));
        if (start != FirmwareFileStart::Header) {
            AfxMessageBox(NotAPackageText(start), MB_OK | MB_ICONEXCLAMATION);
            return fail();
        }
    }
    if (!WriteWorkFile(kMainImageFile, {})) {
        AfxMessageBox(WorkFailureText(0), MB_OK | MB_ICONEXCLAMATION);
        return fail();
    }
    const CPackageReader package(std::move(bytes));

    // The connected instrument's revisions decide which of two firmwares the instrument takes.
    const CAppState* app = GetAppState();
    CInstrument* current = app && app->m_pInstrument ? app->m_pInstrument : this;
    const WORD revision = current->GetFirmwareRevision();
    const WORD secondRevision = current->GetSecondRevision();
    const int model = m_nModelCode;
    const DWORD secondFw = package.Offset(Section::SecondFw);
    const bool takesSecond = ((model == 47 || model == 50) && revision >= 104) || (model == 39 && revision >= 101) ||
                             (model == 46 && (revision >= 103 || secondRevision >= 200));
    const bool flaggedVariant = (model == 21 && m_hardwareVariant[HwRevision21]) ||
                                (model == 24 && m_hardwareVariant[HwRevision24]) ||
                                (model == 34 && m_hardwareVariant[HwRevision34]);
    DWORD headerOffset = 0;
    if (takesSecond) {
        if (!Has(secondFw)) return headerFault();
        headerOffset = secondFw;
    }
    // The older model-46 meters take both firmwares of their package: the first as their main
    // image, the second into its own flash area, checked against the second header. That header
    // is read only with the first one: without it the second image is not extracted.
    const bool secondOfOlder46 = model == 46 && !takesSecond && Has(secondFw) && checkHeader == 1;

    if (checkHeader == 1) {
        const int passes = model == 48 && Has(secondFw) ? 2 : 1;
        for (int pass = 1; pass <= passes; ++pass) {
            DWORD at = headerOffset;
            if (model == 48) at = pass == 1 && passes == 2 ? secondFw : 0;
            else if (flaggedVariant) at = secondFw;
            FirmwareHeader header = m_firmwareHeader;
            if (!ReadHeaderLines(package, at, header)) return headerFault();
            m_firmwareHeader = header;
            m_bHasFirmwareHeader = 1;
            if (model == 48 && pass == 1 && passes == 2) StoreHeaderRecord(header, m_secondFirmwareHeader);
            if (!CheckFirmwareTag()) {
                RemoveWorkFile(kMainImageFile);
                return fail();
            }
        }
        if (secondOfOlder46) {
            FirmwareHeader second = m_firmwareHeader;
            if (!ReadHeaderLines(package, secondFw, second)) return headerFault();
            StoreHeaderRecord(second, m_secondFirmwareHeader);
        }
    }

    int found = 0;
    for (int i = 0; i < kSectionCount; ++i) {
        if (package.Found(static_cast<Section>(i))) ++found;
        window->Step();
    }
    state.languageFiles = 0;
    state.dataRecords = 0;
    window->SetFunction("Extracting datas...", 1 + found);

    // ---- main image(s) ----
    const auto mainImageEnd = [&](bool model48SecondPass, DWORD start) -> std::optional<CBound> {
        std::vector<int64_t> ends;
        const bool otherModel = model != 48 && model != 47 && model != 50 && model != 39 && model != 46;
        if (Has(secondFw) && ((model == 48 && model48SecondPass) || (otherModel && !flaggedVariant)))
            ends.push_back(package.MarkerStart(Section::SecondFw));
        if (Has(secondFw) && (model == 47 || model == 50 || model == 39 || model == 46) && headerOffset == 0)
            ends.push_back(package.MarkerStart(Section::SecondFw));
        if (package.Found(Section::Languages)) {
            ends.push_back(package.MarkerStart(Section::Languages));
        } else if (auto first = package.FirstFound({Section::Mpeg, Section::Mpeg4Palvek, Section::Mpeg4Peldan,
                                                     Section::Ecc, Section::MsbFpga, Section::Fpga, Section::Ofdm,
                                                     Section::Data, Section::Qam, Section::CableModem,
                                                     Section::SecondCm})) {
            ends.push_back(first->second);
        }
        std::optional<CBound> bound;
        for (int64_t end : ends) {
            if (end < static_cast<int64_t>(start)) continue;
            if (!bound || end < bound->at) bound = CBound{.at = end, .appendEnd = true, .atOrBehind = false};
        }
        return bound;
    };
    state.mainImageBytes = 0;
    state.secondImageBytes = 0;
    const int imagePasses = (model == 48 && Has(secondFw)) || secondOfOlder46 ? 2 : 1;
    for (int pass = 1; pass <= imagePasses; ++pass) {
        DWORD start = 0;
        const char* output = kMainImageFile;
        if (!m_bHasFirmwareHeader) start = headerOffset;
        else if (imagePasses == 2 && pass == 1) {
            start = secondFw + kFirmwareHeaderBytes;
            output = kSecondImageFile;
        } else if (model == 48) start = kFirmwareHeaderBytes;
        else if (flaggedVariant && Has(secondFw)) start = secondFw + kFirmwareHeaderBytes;
        else start = headerOffset + kFirmwareHeaderBytes;
        const bool secondPass = model == 48 && pass == imagePasses;
        const auto image = package.CopyOut(start, package.Size(), mainImageEnd(secondPass, start));
        const DWORD copied = image.copied;
        if (!put(output, image.bytes)) {
            AfxMessageBox(WorkFailureText(0), MB_OK | MB_ICONEXCLAMATION);
            return fail();
        }
        state.mainImageBytes += copied;
        if (output == kSecondImageFile) state.secondImageBytes = copied;
        window->Step();
    }

    state.progressDone = 0;
    state.progressDivisor = 2560;
    state.sizes.fill(0);
    state.progressTotal = 0;
    state.checksums.fill(0);
    const auto record = [&state](SectionSize which, DWORD size) {
        state.Size(which) += size;
        state.progressTotal += size;
    };

    // ---- language records ----
    if (package.Found(Section::Languages)) {
        std::optional<CBound> bound;
        if (auto first = package.FirstFound({Section::Mpeg, Section::Mpeg4Palvek, Section::Mpeg4Peldan, Section::Ecc,
                                             Section::MsbFpga, Section::Fpga, Section::Ofdm, Section::Data,
                                             Section::Qam, Section::CableModem, Section::SecondCm})) {
            bound = CBound{.at = first->second - 1, .appendEnd = false, .atOrBehind = true};
        }
        size_t pos = package.Offset(Section::Languages);
        int n = 0;
        while (n < kMaxLanguageFiles && pos < package.Size()) {
            if (bound && static_cast<int64_t>(pos) >= bound->at) break;
            if (package.At(pos) == kSectionEnd) break;
            const DWORD length = model == 48 ? (package.At(pos + 2) | package.At(pos + 3) << 8)
                                             : (package.At(pos + 2) << 8 | package.At(pos + 3));
            std::vector<BYTE> languageRecord = package.CopyOut(static_cast<int64_t>(pos), 4, std::nullopt).bytes;
            const std::vector<BYTE> body = package.CopyOut(static_cast<int64_t>(pos + 4), length + 12, bound).bytes;
            // A record cut by the end of the package or the next section is not sent in part.
            if (languageRecord.size() < 4 || body.size() < length + 12) return refuse(IDS_ERROR_IN_FILE_UPGRADE);
            languageRecord.insert(languageRecord.end(), body.begin(), body.end());
            CString name;
            name.Format(kLanguageFileFormat, n);
            if (!WriteWorkFile(name, languageRecord)) {
                AfxMessageBox(WorkFailureText(0), MB_OK | MB_ICONEXCLAMATION);
                return fail();
            }
            record(SectionSize::Languages, length + 12);
            pos += 4 + body.size();
            ++n;
        }
        if (n < kMaxLanguageFiles && pos >= package.Size()) return refuseCut("language");
        state.languageFiles = n;
        window->Step();
    }

    // ---- image sections ----
    const auto boundOf = [&](Section s) -> std::optional<CBound> {
        const auto equalAt = [&](std::initializer_list<Section> list, int less,
                                 bool appendEnd) -> std::optional<CBound> {
            if (auto first = package.FirstFound(list))
                return CBound{.at = first->second - less, .appendEnd = appendEnd, .atOrBehind = false};
            return std::nullopt;
        };
        switch (s) {
        case Section::Mpeg:
            return equalAt({Section::Mpeg4Palvek, Section::Mpeg4Peldan, Section::Ecc, Section::MsbFpga}, 0, true);
        case Section::Mpeg4Palvek:
            return equalAt({Section::Mpeg4Peldan, Section::Ecc, Section::MsbFpga}, 0, true);
        case Section::Mpeg4Peldan:
            if (auto b = equalAt({Section::Ecc, Section::MsbFpga}, 0, true)) return b;
            return equalAt({Section::Ofdm}, 1, true);
        case Section::Ecc:
            return equalAt({Section::MsbFpga}, 1, true);
        case Section::Fpga:
            if (package.Found(Section::Ofdm)) {
                auto b = equalAt({Section::Ofdm}, 0, false);
                b->atOrBehind = true;
                return b;
            }
            if (auto b = equalAt({Section::Qam}, 1, false)) {
                b->atOrBehind = true;
                return b;
            }
            return std::nullopt;
        case Section::Qam:
            return equalAt({Section::CableModem, Section::SecondCm}, 0, false);
        case Section::CableModem:
            return equalAt({Section::SecondCm}, 0, false);
        default:
            return std::nullopt;
        }
    };
    const auto extract = [&](Section s) -> bool {
        const CSectionRow& row = RowOf(s);
        const DWORD offset = package.Offset(s);
        const uint8_t high = HexDigitValue(static_cast<char>(package.At(offset - 4)));
        const uint8_t low = HexDigitValue(static_cast<char>(package.At(offset - 3)));
        if (offset < 4 || high > 15 || low > 15) {
            AfxMessageBox(row.badChecksumId, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        state.checksums[static_cast<size_t>(s)] = static_cast<BYTE>(high << 4 | low);
        const DWORD length = package.BigEndian32(offset + 1);
        const DWORD version = package.BigEndian32(offset + 5);
        if (s == Section::Mpeg) state.mpegVersion = version;
        if (s == Section::Mpeg4Palvek) state.palvekVersion = version;
        if (s == Section::Mpeg4Peldan) state.peldanVersion = version;
        if (s == Section::CableModem || s == Section::SecondCm) {
            std::array<BYTE, 50>& text = s == Section::CableModem ? state.cableModemText : state.secondCableModemText;
            for (size_t i = 0; i < text.size(); ++i) text[i] = package.At(offset + kCableModemTextAt + i);
        }
        const bool whole = row.copy == Copy::WholeHeader;
        const uint64_t declared = whole ? static_cast<uint64_t>(length) + kImageHeader : length;
        const auto image = whole ? package.CopyOut(offset, declared, boundOf(s))
                                 : package.CopyOut(offset + kImageHeader, length, boundOf(s));
        // The header and every byte it declares must be there: a cut image is never sent.
        if (image.copied < declared || offset + kImageHeader > package.Size()) {
            refuse(row.badChecksumId);
            return false;
        }
        if (!put(row.file, image.bytes)) {
            AfxMessageBox(WorkFailureText(0), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        record(row.size, whole ? length + static_cast<DWORD>(kImageHeader) : length);
        window->Step();
        return true;
    };

    const std::initializer_list<Section> mpegGroup = {Section::Mpeg, Section::Mpeg4Palvek, Section::Mpeg4Peldan,
                                                      Section::Ecc, Section::MsbFpga};
    const bool anyMpeg = std::any_of(mpegGroup.begin(), mpegGroup.end(), [&](Section s) { return package.Found(s); });
    std::vector<Section> order;
    if (anyMpeg) order.assign(mpegGroup.begin(), mpegGroup.end());
    else order.push_back(Section::Fpga);
    order.push_back(Section::Ofdm);
    for (Section s : order) {
        if (package.Found(s) && !extract(s)) return fail();
    }

    // ---- data records: every record stays in the work file ----
    if (package.Found(Section::Data)) {
        size_t pos = package.Offset(Section::Data);
        std::vector<BYTE> records;
        int n = 0;
        while (n < kMaxDataRecords && pos < package.Size()) {
            if (package.At(pos) == kSectionEnd) break;
            const DWORD length = package.At(pos + 2) | package.At(pos + 3) << 8;
            const std::vector<BYTE> one = package.CopyOut(static_cast<int64_t>(pos), length + 4, std::nullopt).bytes;
            if (one.size() < length + 4) return refuse(IDS_ERROR_IN_FILE_UPGRADE);
            records.insert(records.end(), one.begin(), one.end());
            record(SectionSize::Data, length);
            pos += one.size();
            ++n;
        }
        if (n < kMaxDataRecords && pos >= package.Size()) return refuseCut("data");
        if (!put(kDataFile, records)) {
            AfxMessageBox(WorkFailureText(0), MB_OK | MB_ICONEXCLAMATION);
            return fail();
        }
        state.dataRecords = n;
        window->Step();
    }
    for (Section s : {Section::Qam, Section::CableModem, Section::SecondCm}) {
        if (package.Found(s) && !extract(s)) return fail();
    }

    // Model 48 programs its display before anything else and fails without its image: a package
    // that lacks it is refused here, before the meter is restarted into its boot loader.
    if (model == 48 && extracted.find(kSecondImageFile) == extracted.end()) return refuse(IDS_DISPLAY_FAILURE);

    // Every image's check byte, worked out from the bytes just extracted, before anything reaches
    // the meter: a damaged image is never half programmed.
    for (const CImageCheck& check : ImageChecks()) {
        const auto file = extracted.find(check.file);
        if (file != extracted.end() &&
            ImageCheckByte(file->second, check.summedFrom, check.withEnd, check.increment) != check.expected)
            return refuseText(CheckByteRefusal(check.file, check.file == kMainImageFile && state.mainImageBytes == 0));
    }

    state.mainImageBlocks = state.mainImageBytes / 256;
    window->Close();
    m_pUpgradeProgress.reset();
    return TRUE;
}
