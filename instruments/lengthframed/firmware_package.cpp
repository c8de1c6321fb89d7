// The family's firmware package: one file that carries every image an instrument may need, each
// section but the first opened by a marker line, split into work files in the documents folder
// (work_files.h) with the sizes, counts and check bytes the part senders need.
//
// Layout, every section optional, in this order:
//   legacy main firmware   from offset 0: 40-byte header block, image
//   "StartThirdFWFile"     CR LF, 40-byte header block, the main image
//   "StartSecondFWFile"    CR LF, 40-byte header block, the second processor's image
//   "StartLanguagesFiles"  CR LF, entries: 2 bytes, n (big-endian 16), n + 12 bytes
//   "StartMPEGFile", "StartMPEG4PALVEKFile", "StartMPEG4PELDANFile", "StartFPGAFile",
//   "StartOFDMFile"        two hex digits (the check byte), CR LF, a 256-byte image header
//                          (length L big-endian at 1, a word at 5), L data bytes
//   "StartMEMPLANFiles"    CR LF, entries: 2 bytes, n (little-endian 16), n bytes
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string_view>

#include "instruments/lengthframed/frames.h"
#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/models.h"
#include "instruments/lengthframed/work_files.h"
#include "platform/base/byte_order.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

enum : UINT {
    IDS_UPGRADE_FIRMWARE = 21807,
    IDS_ERROR_IN_MPEG_HEADER = 21861,
    IDS_ERROR_IN_FPGA_HEADER = 21903,
    IDS_ERROR_IN_OFDM_HEADER = 21905,
};
constexpr const char* kInitializing = "Initializing...";
constexpr const char* kExtracting = "Extracting datas...";
// A work file that cannot be made or written stops the extraction with this, naming the file.
constexpr const char* kWorkFileError = "Internal Error (File %s )";

constexpr int kGlobalSteps = 13;
constexpr int kSearchSteps = 8;
constexpr DWORD kProgressDivisor = 2560;
constexpr WORD kMapPageCount = 256;
constexpr DWORD kFlashPage = 256;
constexpr size_t kHeaderBlock = 40;
constexpr size_t kHeaderLines = 5;
constexpr size_t kLineLimit = 1023;  // longer lines come as several
constexpr size_t kImageHeader = 256;
constexpr size_t kEntryHead = 4;
constexpr size_t kLanguageEntryExtra = 16;  // the entry's bytes beyond n
constexpr size_t kLanguageSizeExtra = 12;   // what the language size counts beyond n
constexpr int kEntryLimit = 100;
constexpr BYTE kNoMoreEntries = 0xFF;
constexpr BYTE kImageEnd = 0xFF;
constexpr WORD kThirdSectionRevisionA = 220;  // models 43 and 49
constexpr WORD kThirdSectionRevisionB = 103;  // models 37, 42, 44 and 1001
constexpr BYTE kThirdSectionBootMajor = 2;

enum Section { kThird, kSecond, kLanguages, kMpeg, kMpeg4First, kMpeg4Second, kFpga, kOfdm, kMemoryPlans, kSections };

constexpr std::array<std::string_view, kSections> kMarkers = {
    "StartThirdFWFile", "StartSecondFWFile", "StartLanguagesFiles", "StartMPEGFile", "StartMPEG4PALVEKFile",
    "StartMPEG4PELDANFile", "StartFPGAFile", "StartOFDMFile", "StartMEMPLANFiles",
};

constexpr int kSecondProcessorModels[] = {43, 44, 49, 55, 58, 59, 65, 67, 68, 69, 70, 79,
                                          80, 81, 83, 86, 87, 88, 93, 94, 95, 96, 1001};

bool IsOneOf(int code, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool HasSecondProcessor(int model) {
    return std::find(std::begin(kSecondProcessorModels), std::end(kSecondProcessorModels), model) !=
           std::end(kSecondProcessorModels);
}

// The whole record of the main image ('P') on the model, which its record count goes by.
DWORD MainRecordLength(int model) {
    const size_t length = LfBootRecordLength(model, 'P');
    return length ? static_cast<DWORD>(length) : kFlashPage;
}

struct Marker {
    bool found = false;
    size_t textAt = 0;  // where the marker's text begins
    size_t after = 0;   // just after the line feed that ends its line
};

Marker FindMarker(std::span<const BYTE> package, std::string_view text) {
    const auto at = std::search(package.begin(), package.end(), text.begin(), text.end(),
                                [](BYTE a, char b) { return a == static_cast<BYTE>(b); });
    if (text.empty() || at == package.end()) return {};
    const auto lineEnd = std::find(at + static_cast<std::ptrdiff_t>(text.size()), package.end(), '\n');
    Marker marker{.found = true, .textAt = static_cast<size_t>(at - package.begin())};
    marker.after = lineEnd == package.end() ? package.size() : static_cast<size_t>(lineEnd - package.begin()) + 1;
    return marker;
}

// The check byte: the two hex digits that follow the marker's text.
std::optional<BYTE> MarkerCheckByte(std::span<const BYTE> package, const Marker& marker, size_t markerLength) {
    const size_t at = marker.textAt + markerLength;
    if (at + 2 > package.size()) return std::nullopt;
    const uint8_t high = HexDigitValue(static_cast<char>(package[at]));
    const uint8_t low = HexDigitValue(static_cast<char>(package[at + 1]));
    if ((high | low) & 0x80) return std::nullopt;
    return static_cast<BYTE>(high << 4 | low);
}

// Lines as a C runtime reads them: up to and with the line feed, at most kLineLimit bytes.
class LineReader {
public:
    LineReader(std::span<const BYTE> bytes, size_t at) : m_bytes(bytes), m_at(std::min(at, bytes.size())) {}
    std::optional<std::string> Next() {
        if (m_at >= m_bytes.size()) return std::nullopt;
        std::string line;
        while (m_at < m_bytes.size() && line.size() < kLineLimit) {
            line.push_back(static_cast<char>(m_bytes[m_at++]));
            if (line.back() == '\n') break;
        }
        return line;
    }

private:
    std::span<const BYTE> m_bytes;
    size_t m_at;
};

void CopyTag(const std::string& line, char (&tag)[9]) {
    std::memset(tag, 0, sizeof tag);
    std::memcpy(tag, line.data(), std::min<size_t>(line.size(), 8));
}

// The header block's five lines: model tag, second tag, version ("1.23": its first four
// characters without the point are major × 100 + minor), a line not used, the image's check
// byte as two hex digits.
std::optional<FirmwareHeader> ReadHeaderBlock(std::span<const BYTE> package, size_t at) {
    LineReader reader(package, at);
    std::array<std::string, kHeaderLines> lines;
    for (std::string& line : lines) {
        auto next = reader.Next();
        if (!next) return std::nullopt;
        line = std::move(*next);
    }
    FirmwareHeader header;
    CopyTag(lines[0], header.modelTag);
    CopyTag(lines[1], header.secondTag);
    int version = 0;
    for (char ch : lines[2].substr(0, 4)) {
        if (ch == '.') continue;
        if (ch < '0' || ch > '9') break;
        version = version * 10 + (ch - '0');
    }
    header.versionMajor = static_cast<uint8_t>(version / 100);
    header.versionMinor = static_cast<uint8_t>(version % 100);
    header.headerValue = 0;
    const uint8_t high = lines[4].size() >= 2 ? HexDigitValue(lines[4][0]) : 255;
    const uint8_t low = lines[4].size() >= 2 ? HexDigitValue(lines[4][1]) : 255;
    if ((high | low) & 0x80) return std::nullopt;
    header.checksum = static_cast<uint8_t>(high << 4 | low);
    return header;
}

std::optional<std::vector<BYTE>> ReadPackage(const CString& path) {
    std::ifstream in(AfxOsPath(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// One run of the extraction; its members are what the steps share.
class CPackageSplit {
public:
    CPackageSplit(CInstrument_ZV38& instrument, std::span<const BYTE> package)
        : m_in(instrument), m_package(package) {
        for (int s = 0; s < kSections; ++s) m_markers[s] = FindMarker(m_package, kMarkers[s]);
    }

    const Marker& At(Section s) const { return m_markers[s]; }
    bool Has(Section s) const { return m_markers[s].found; }

    void Step() const {
        if (m_in.m_pUpgradeProgress) m_in.m_pUpgradeProgress->Step();
    }

    // Where a part that begins at `from` ends: at the text of the first marker found at or after
    // it among `sections`, else at the end of the package.
    size_t EndBefore(size_t from, std::initializer_list<Section> sections) const {
        size_t end = m_package.size();
        for (Section s : sections)
            if (Has(s) && At(s).textAt >= from) end = std::min(end, At(s).textAt);
        return std::max(end, std::min(from, m_package.size()));
    }

    std::span<const BYTE> Bytes(size_t from, size_t end) const {
        from = std::min(from, m_package.size());
        return m_package.subspan(from, std::min(end, m_package.size()) - from);
    }

    // A work file of the bytes given, then those of `tail`; FALSE (reported) when it cannot be
    // written whole.
    BOOL WriteFile(const std::string& name, std::span<const BYTE> bytes, std::span<const BYTE> tail = {}) const {
        CLfWorkFile file(name);
        if (file.Create() && file.Write(bytes) && file.Write(tail) && file.Close()) return TRUE;
        return WorkFileFailed(name);
    }

    static BOOL WorkFileFailed(const std::string& name) {
        CString text;
        text.Format(kWorkFileError, name.c_str());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }

    // The language entries into "lingua0.dat" and on; they end a byte before the next section's
    // marker text.
    BOOL Languages() {
        if (!Has(kLanguages)) return TRUE;
        const size_t next = EndBefore(At(kLanguages).after, {kMpeg, kMpeg4First, kMpeg4Second, kFpga, kOfdm, kMemoryPlans});
        const size_t stop = next == m_package.size() ? next : next - 1;
        size_t at = At(kLanguages).after;
        int count = 0;
        DWORD total = 0;
        while (count < kEntryLimit && at < stop && m_package[at] != kNoMoreEntries) {
            const size_t n = at + kEntryHead <= m_package.size() ? LoadBE16(&m_package[at + 2]) : 0;
            const size_t end = at + n + kLanguageEntryExtra;
            if (!WriteFile(lfwork::LanguageName(count), Bytes(at, std::min(end, stop)))) return FALSE;
            total += static_cast<DWORD>(n + kLanguageSizeExtra);
            ++count;
            at = end;
        }
        m_in.m_byLanguageFileCount = static_cast<BYTE>(count);
        m_in.m_dwLanguageByteTotal = total;
        Step();
        return TRUE;
    }

    struct Image {
        BYTE check = 0;
        DWORD length = 0;  // L
        DWORD word = 0;
    };

    // A section with a check byte and a 256-byte image header. Its file gets the header (when
    // withHeader) and the L data bytes, fewer when the text of one of `stopAt` comes first; then
    // the 0xFF end byte when that happened and endWhenStopped is set.
    std::optional<Image> ImageSection(Section s, const std::string& name, UINT damaged, bool withHeader,
                                      std::initializer_list<Section> stopAt, bool endWhenStopped) const {
        const std::optional<BYTE> check = MarkerCheckByte(m_package, At(s), kMarkers[s].size());
        const size_t headerAt = At(s).after;
        // A header cut short by the end of the package is no image header either.
        if (!check || headerAt + kImageHeader > m_package.size()) {
            AfxMessageBox(damaged, MB_OK | MB_ICONEXCLAMATION);
            return std::nullopt;
        }
        const Image image{.check = *check,
                          .length = LoadBE32(&m_package[headerAt + 1]),
                          .word = LoadBE32(&m_package[headerAt + 5])};
        const size_t dataAt = headerAt + kImageHeader;
        const size_t wanted = dataAt + std::min<size_t>(image.length, m_package.size() - dataAt);
        const size_t end = std::min(wanted, EndBefore(dataAt, stopAt));
        const bool stopped = end < wanted && endWhenStopped;
        const std::span<const BYTE> header = withHeader ? Bytes(headerAt, dataAt) : std::span<const BYTE>();
        CLfWorkFile file(name);
        if (!(file.Create() && file.Write(header) && file.Write(Bytes(dataAt, end)) &&
              (!stopped || file.WriteByte(kImageEnd)) && file.Close())) {
            WorkFileFailed(name);
            return std::nullopt;
        }
        Step();
        return image;
    }

    BOOL Decoders() {
        CInstrument_ZV38::PackageValues& values = m_in.m_package;
        if (!Has(kMpeg) && !Has(kMpeg4First) && !Has(kMpeg4Second)) {
            if (!Has(kFpga)) return TRUE;
            const auto fpga = ImageSection(kFpga, lfwork::kFpgaImage, IDS_ERROR_IN_FPGA_HEADER, true, {kOfdm}, false);
            if (!fpga) return FALSE;
            values.fpgaCheck = fpga->check;
            values.fpgaSize = fpga->length + kImageHeader;
            return TRUE;
        }
        if (Has(kMpeg)) {
            const auto mpeg = ImageSection(kMpeg, lfwork::kMpegImage, IDS_ERROR_IN_MPEG_HEADER, true,
                                           {kMpeg4First, kMpeg4Second}, true);
            if (!mpeg) return FALSE;
            values.mpegCheck = mpeg->check;
            values.mpegWord = mpeg->word;
            values.mpegSize = mpeg->length + kImageHeader;
        }
        const Section editions[] = {kMpeg4First, kMpeg4Second};
        const char* const names[] = {lfwork::kMpeg4FirstImage, lfwork::kMpeg4SecondImage};
        for (int e = 0; e < 2; ++e) {
            if (!Has(editions[e])) continue;
            const auto image = e == 0 ? ImageSection(kMpeg4First, names[e], IDS_ERROR_IN_MPEG_HEADER, false, {kMpeg4Second}, true)
                                      : ImageSection(kMpeg4Second, names[e], IDS_ERROR_IN_MPEG_HEADER, false, {}, false);
            if (!image) return FALSE;
            values.mpeg4Check[e] = image->check;
            values.mpeg4Word[e] = image->word;
            values.mpeg4Size[e] = image->length;
        }
        return TRUE;
    }

    BOOL Ofdm() {
        if (!Has(kOfdm)) return TRUE;
        const auto ofdm = ImageSection(kOfdm, lfwork::kOfdmImage, IDS_ERROR_IN_OFDM_HEADER, true, {kMemoryPlans}, false);
        if (!ofdm) return FALSE;
        m_in.m_package.ofdmCheck = ofdm->check;
        m_in.m_package.ofdmSize = ofdm->length + kImageHeader;
        return TRUE;
    }

    // Each entry rewrites "memplan.vnp": the last one stays.
    BOOL MemoryPlans() {
        if (!Has(kMemoryPlans)) return TRUE;
        size_t at = At(kMemoryPlans).after;
        std::optional<std::span<const BYTE>> last;
        DWORD total = 0;
        for (int count = 0; count < kEntryLimit && at < m_package.size() && m_package[at] != kNoMoreEntries; ++count) {
            const size_t n = at + kEntryHead <= m_package.size() ? LoadLE16(&m_package[at + 2]) : 0;
            last = Bytes(at, at + kEntryHead + n);
            total += static_cast<DWORD>(n);
            at += kEntryHead + n;
        }
        if (last && !WriteFile(lfwork::kMemoryPlans, *last)) return FALSE;
        m_in.m_package.memoryPlanSize = total;
        Step();
        return TRUE;
    }

private:
    CInstrument_ZV38& m_in;
    std::span<const BYTE> m_package;
    std::array<Marker, kSections> m_markers;
};

void RemoveOldWorkFiles() {
    for (const char* name : {lfwork::kMainImage, lfwork::kSecondImage, lfwork::kMpegImage, lfwork::kMpeg4FirstImage,
                             lfwork::kMpeg4SecondImage, lfwork::kFpgaImage, lfwork::kOfdmImage, lfwork::kMemoryPlans})
        lfwork::Remove(name);
    for (int i = 0; i < lfwork::kLanguageFileLimit; ++i) lfwork::Remove(lfwork::LanguageName(i));
}

}  // namespace

DWORD CInstrument_ZV38::FindSectionMarker(CFile* file, const char* marker, int markerLength) {
    if (!file || !marker || markerLength <= 0) return 0;
    std::vector<BYTE> bytes;
    file->SeekToBegin();
    BYTE chunk[4096];
    for (UINT got; (got = file->Read(chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    const Marker found = FindMarker(bytes, std::string_view(marker, static_cast<size_t>(markerLength)));
    return found.found ? static_cast<DWORD>(found.after) : 0;
}

int CInstrument_ZV38::ExtractFirmwarePackage(const CString& path, int packed) {
    // Nothing of an earlier package is taken for this one's.
    m_bHasFirmwareHeader = 0;
    m_package = PackageValues{};
    m_byLanguageFileCount = 0;
    m_dwLanguageByteTotal = 0;

    m_pUpgradeProgress = std::make_shared<CUpgradeProgressDlg>();
    m_pUpgradeProgress->Show(IDS_UPGRADE_FIRMWARE);
    m_pUpgradeProgress->SetGlobalRange(kGlobalSteps);
    m_pUpgradeProgress->SetFunction(kInitializing, kSearchSteps);
    m_pUpgradeProgress->Step();
    const auto finish = [this](int result) {
        m_pUpgradeProgress->Close();
        m_pUpgradeProgress.reset();
        return result;
    };

    RemoveOldWorkFiles();
    CLfWorkFile mainFile(lfwork::kMainImage);
    if (!mainFile.Create()) return finish(CPackageSplit::WorkFileFailed(mainFile.Name()));
    m_dwExternalDataPages = 0;
    m_bNidPresent = 0;
    m_wMapPageCount = kMapPageCount;
    const std::optional<std::vector<BYTE>> package = ReadPackage(path);
    if (!package) {
        AfxMessageBox(IDS_ERROR_IN_FILE_UPGRADE, MB_OK | MB_ICONEXCLAMATION);
        return finish(FALSE);
    }
    CPackageSplit split(*this, *package);

    // Newer firmware and boot loaders take the main image of the third section.
    const int model = LfCurrentModelCode();
    const WORD revision = GetFirmwareRevision();
    const bool third = revision == 0 ? m_byBootVersionMajor == kThirdSectionBootMajor
                                     : (IsOneOf(model, {43, 49}) && revision >= kThirdSectionRevisionA) ||
                                           (IsOneOf(model, {37, 42, 44, 1001}) && revision >= kThirdSectionRevisionB);
    if (third && !split.Has(kThird)) {
        AfxMessageBox(IDS_ERROR_IN_HEADER_FILE_UPGRADE, MB_OK | MB_ICONEXCLAMATION);
        return finish(FALSE);
    }
    const size_t mainAt = third ? split.At(kThird).after : 0;
    const bool secondSection = HasSecondProcessor(m_nModelCode) && split.Has(kSecond);

    if (packed) {
        // The second processor's header first: both must carry a tag the instrument takes, and
        // the main one stays in firmwareHeader.
        struct Block {
            size_t at;
            bool second;
        };
        std::vector<Block> blocks;
        if (secondSection) blocks.push_back({split.At(kSecond).after, true});
        blocks.push_back({mainAt, false});
        for (const Block& block : blocks) {
            const std::optional<FirmwareHeader> header = ReadHeaderBlock(*package, block.at);
            if (!header) {
                AfxMessageBox(IDS_ERROR_IN_HEADER_FILE_UPGRADE, MB_OK | MB_ICONEXCLAMATION);
                return finish(FALSE);
            }
            m_firmwareHeader = *header;
            m_bHasFirmwareHeader = 1;
            if (block.second) m_package.secondHeader = *header;
            if (!CheckFirmwareTag()) return finish(FALSE);
        }
    }

    int found = 0;
    for (Section s : {kSecond, kLanguages, kMpeg, kMpeg4First, kMpeg4Second, kFpga, kOfdm, kMemoryPlans}) {
        if (split.Has(s)) ++found;
        split.Step();
    }
    m_pUpgradeProgress->SetFunction(kExtracting, 1 + found);

    if (secondSection) {
        CLfWorkFile secondFile(lfwork::kSecondImage);
        if (!secondFile.Create()) return finish(CPackageSplit::WorkFileFailed(secondFile.Name()));
        if (m_bHasFirmwareHeader) {
            const size_t from = split.At(kSecond).after + kHeaderBlock;
            const std::span<const BYTE> image =
                split.Bytes(from, split.EndBefore(from, {kLanguages, kMpeg, kMpeg4First, kMpeg4Second, kFpga, kOfdm, kMemoryPlans}));
            if (!(secondFile.Write(image) && secondFile.WriteByte(kImageEnd))) return finish(CPackageSplit::WorkFileFailed(secondFile.Name()));
            m_package.secondBytes = static_cast<DWORD>(image.size());
            split.Step();
        }
        if (!secondFile.Close()) return finish(CPackageSplit::WorkFileFailed(secondFile.Name()));
    }
    const size_t from = mainAt + (m_bHasFirmwareHeader ? kHeaderBlock : 0);
    // The legacy image also ends where a third section begins.
    const size_t end = third ? split.EndBefore(from, {kSecond, kLanguages, kMpeg, kMpeg4First, kMpeg4Second, kFpga, kOfdm, kMemoryPlans})
                             : split.EndBefore(from, {kThird, kSecond, kLanguages, kMpeg, kMpeg4First, kMpeg4Second, kFpga, kOfdm, kMemoryPlans});
    const std::span<const BYTE> image = split.Bytes(from, end);
    if (!(mainFile.Write(image) && mainFile.WriteByte(kImageEnd) && mainFile.Close()))
        return finish(CPackageSplit::WorkFileFailed(mainFile.Name()));
    m_package.mainBytes = static_cast<DWORD>(image.size());
    split.Step();

    if (!split.Languages() || !split.Decoders() || !split.Ofdm() || !split.MemoryPlans()) return finish(FALSE);

    m_dwExternalFlashStart = 0;
    m_dwExternalFlashEnd = m_dwLanguageByteTotal + m_package.mpegSize + m_package.mpeg4Size[0] +
                           m_package.mpeg4Size[1] + m_package.fpgaSize + m_package.ofdmSize +
                           m_package.memoryPlanSize;
    m_dwExternalEraseDivisor = kProgressDivisor;
    m_dwProgramDataPages = m_package.mainBytes / MainRecordLength(m_nModelCode);
    return finish(TRUE);
}
