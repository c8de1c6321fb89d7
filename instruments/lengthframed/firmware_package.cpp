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
//
// The extraction runs before the upgrade restarts the meter into its boot loader, and proves the
// package whole from the file before any work file is written: its size, before it is read; the
// headers and their tags, before it is loaded; then every length a section declares, the sizes
// the meter takes and the images' check bytes. A package it takes cannot fail the upgrade
// half-way for anything the file shows.
#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/firmware_header.h"
#include "firmware/firmware_package.h"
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
// A size the meter cannot take: what has it, its bytes, the most the meter takes.
constexpr const char* kSizeRefusal = "Error in File Upgrade\n%s has %llu bytes; the meter takes at most %llu.";

// No package of the family comes near this: two main images of the largest flash (6 MiB each),
// the second processor's, the language image (200,000 bytes), the FPGA image (327,680), a
// hundred memory plans of up to 64 KiB and the decoder images. A larger file is no package of
// ours and is refused before it is read.
constexpr ULONGLONG kPackageLimit = 64ull << 20;
constexpr UINT kScanChunk = 64 * 1024;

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
constexpr size_t kLanguageImageHead = 6;    // the language image's bytes before the entries
constexpr int kEntryLimit = 100;
constexpr BYTE kNoMoreEntries = 0xFF;
constexpr BYTE kImageEnd = 0xFF;
// The main image's check counts the 0xFF that closes its work file and the end value read after
// it; the second image's only the closing 0xFF.
constexpr size_t kMainCheckClosing = 2;
constexpr size_t kSecondCheckClosing = 1;
// The second generation also sends the record that holds only the two end values.
constexpr size_t kVyEndValues = 2;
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

BOOL RefuseSize(const char* what, ULONGLONG bytes, ULONGLONG limit) {
    CString text;
    text.Format(kSizeRefusal, what, static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(limit));
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

// What is wrong with the file, found before anything is sent.
BOOL RefuseText(const CString& text) {
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

// A section whose entries run to the end of the file without their closing 0xFF.
BOOL RefuseCut(const char* section) { return RefuseText(SectionCutText(section)); }

BOOL Refuse(UINT message) {
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

struct Marker {
    bool found = false;
    size_t textAt = 0;  // where the marker's text begins
    size_t after = 0;   // just after the line feed that ends its line
};

// The first place of each text in a file read chunk by chunk, and the end of the line it stands
// on: one pass, holding no more of the file than a chunk and the start of a text cut by its end.
class CMarkerScan {
public:
    explicit CMarkerScan(std::span<const std::string_view> texts)
        : m_texts(texts.begin(), texts.end()), m_markers(texts.size()), m_lineOpen(texts.size(), false) {
        for (std::string_view text : texts) m_keep = std::max(m_keep, text.size() - 1);
    }

    void Feed(std::span<const BYTE> chunk) {
        m_window.insert(m_window.end(), chunk.begin(), chunk.end());
        for (size_t i = 0; i < m_texts.size(); ++i) {
            Marker& marker = m_markers[i];
            const std::string_view text = m_texts[i];
            if (!marker.found && !text.empty()) {
                const auto at = std::search(m_window.begin(), m_window.end(), text.begin(), text.end(),
                                            [](BYTE a, char b) { return a == static_cast<BYTE>(b); });
                if (at != m_window.end()) {
                    marker = {.found = true, .textAt = m_windowAt + static_cast<size_t>(at - m_window.begin())};
                    m_lineOpen[i] = true;
                }
            }
            if (m_lineOpen[i]) {
                const size_t textEnd = marker.textAt + text.size();
                const size_t from = textEnd > m_windowAt ? textEnd - m_windowAt : 0;
                const auto lineEnd = std::find(m_window.begin() + static_cast<std::ptrdiff_t>(from), m_window.end(), '\n');
                if (lineEnd != m_window.end()) {
                    marker.after = m_windowAt + static_cast<size_t>(lineEnd - m_window.begin()) + 1;
                    m_lineOpen[i] = false;
                }
            }
        }
        if (m_window.size() > m_keep) {
            const size_t drop = m_window.size() - m_keep;
            m_window.erase(m_window.begin(), m_window.begin() + static_cast<std::ptrdiff_t>(drop));
            m_windowAt += drop;
        }
    }

    // A marker whose line has no line feed ends with the file.
    std::vector<Marker> End(size_t fileSize) {
        for (size_t i = 0; i < m_markers.size(); ++i)
            if (m_lineOpen[i]) m_markers[i].after = fileSize;
        return m_markers;
    }

private:
    std::vector<std::string_view> m_texts;
    std::vector<Marker> m_markers;
    std::vector<bool> m_lineOpen;  // found, the line feed after it not yet
    std::vector<BYTE> m_window;
    size_t m_windowAt = 0;  // the file offset of m_window's first byte
    size_t m_keep = 0;      // the bytes kept between chunks: a text cut by a chunk's end
};

// The markers of the texts in the file's first `size` bytes, read from its start.
std::vector<Marker> ScanMarkers(CFile& file, ULONGLONG size, std::span<const std::string_view> texts) {
    CMarkerScan scan(texts);
    std::vector<BYTE> chunk(kScanChunk);
    file.SeekToBegin();
    ULONGLONG done = 0;
    while (done < size) {
        const UINT got = file.Read(chunk.data(), static_cast<UINT>(std::min<ULONGLONG>(kScanChunk, size - done)));
        if (got == 0) break;
        scan.Feed(std::span<const BYTE>(chunk).first(got));
        done += got;
    }
    return scan.End(static_cast<size_t>(done));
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
    explicit LineReader(std::span<const BYTE> bytes) : m_bytes(bytes) {}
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
    size_t m_at = 0;
};

void CopyTag(const std::string& line, char (&tag)[9]) {
    std::memset(tag, 0, sizeof tag);
    std::memcpy(tag, line.data(), std::min<size_t>(line.size(), 8));
}

// The header block's five lines: model tag, second tag, version ("1.23": its first four
// characters without the point are major × 100 + minor), a line not used, the image's check
// byte as two hex digits.
std::optional<FirmwareHeader> ReadHeaderBlock(std::span<const BYTE> block) {
    LineReader reader(block);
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

// The header block of the section that starts at `at`, read from the file alone.
std::optional<FirmwareHeader> ReadHeaderAt(CFile& file, ULONGLONG size, size_t at) {
    if (at >= size) return std::nullopt;
    std::vector<BYTE> block(static_cast<size_t>(std::min<ULONGLONG>(kHeaderLines * kLineLimit, size - at)));
    file.Seek(static_cast<LONGLONG>(at), CFile::begin);
    block.resize(file.Read(block.data(), static_cast<UINT>(block.size())));
    return ReadHeaderBlock(block);
}

// The whole file; none when it no longer has the size it was scanned with.
std::optional<std::vector<BYTE>> LoadPackage(CFile& file, ULONGLONG size) {
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    file.SeekToBegin();
    BYTE more = 0;
    if (file.Read(bytes.data(), static_cast<UINT>(size)) != size || file.Read(&more, 1) != 0) return std::nullopt;
    return bytes;
}

// A work file as the extraction lays it out: its parts one after the other, then the 0xFF end
// byte when endByte is set.
struct WorkFile {
    std::string name{};
    std::vector<std::span<const BYTE>> parts{};
    bool endByte = false;
    bool step = true;  // one progress step once it is written
};

// One run of the extraction over the package in memory. Plan proves the package whole and lays
// out its work files, showing the first fault it finds; Write writes them.
class CPackageSplit {
public:
    CPackageSplit(CInstrument_ZV38& instrument, std::span<const BYTE> package, std::vector<Marker> markers)
        : m_in(instrument), m_package(package), m_markers(std::move(markers)) {}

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

    // The work files of the package, every one proven whole; none (reported) at the first fault.
    // The main image lies from mainFrom to mainEnd; secondSection: the second processor's is
    // extracted.
    std::optional<std::vector<WorkFile>> Plan(size_t mainFrom, size_t mainEnd, bool secondSection) {
        std::vector<WorkFile> files;
        CInstrument_ZV38::PackageValues& values = m_in.m_package;
        const bool checked = m_in.m_bHasFirmwareHeader != 0;
        const int model = m_in.m_nModelCode;

        // No image (a package that ends within its header block, say) is no firmware: the
        // meter would be restarted into its boot loader for nothing.
        const std::span<const BYTE> main = Bytes(mainFrom, mainEnd);
        if (main.empty()) return Failed(RefuseText(NoImageText()));
        const LfMainFlash flash = LfMainFlashOf(model);
        const size_t mainLimit = flash.eraseSize - (LfIsVyLine(model) ? kVyEndValues : 0);
        if (main.size() > mainLimit) return Failed(RefuseSize("The firmware image", main.size(), mainLimit));
        // The image has no length of its own: a file cut inside it, or damaged, shows only here.
        // It is the file that is wrong, not the meter's flash.
        if (checked && LfImageCheck(main, kMainCheckClosing) != m_in.m_firmwareHeader.checksum)
            return Failed(RefuseText(ImageCheckText("firmware image")));
        files.push_back({.name = lfwork::kMainImage, .parts = {main}, .endByte = true});
        values.mainBytes = static_cast<DWORD>(main.size());

        if (secondSection) {
            // Without a header there is no image to tell from the main one: the file stays empty.
            WorkFile second{.name = lfwork::kSecondImage, .step = false};
            if (checked) {
                const size_t from = At(kSecond).after + kHeaderBlock;
                const std::span<const BYTE> image =
                    Bytes(from, EndBefore(from, {kLanguages, kMpeg, kMpeg4First, kMpeg4Second, kFpga, kOfdm, kMemoryPlans}));
                if (LfImageCheck(image, kSecondCheckClosing) != values.secondHeader.checksum)
                    return Failed(RefuseText(ImageCheckText("second firmware image")));
                second = {.name = lfwork::kSecondImage, .parts = {image}, .endByte = true};
                values.secondBytes = static_cast<DWORD>(image.size());
            }
            files.push_back(std::move(second));
        }

        if (!Languages(files) || !Decoders(files) || !Ofdm(files) || !MemoryPlans(files)) return std::nullopt;
        return files;
    }

    BOOL Write(const std::vector<WorkFile>& files) const {
        for (const WorkFile& file : files) {
            CLfWorkFile out(file.name);
            BOOL ok = out.Create();
            for (std::span<const BYTE> part : file.parts) ok = ok && out.Write(part);
            if (file.endByte) ok = ok && out.WriteByte(kImageEnd);
            if (!(ok && out.Close())) return WorkFileFailed(file.name);
            if (file.step) Step();
        }
        return TRUE;
    }

    static BOOL WorkFileFailed(const std::string& name) {
        CString text;
        text.Format(kWorkFileError, name.c_str());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }

private:
    static std::nullopt_t Failed(BOOL) { return std::nullopt; }

    // The language entries into "lingua0.dat" and on; they end a byte before the next section's
    // marker text. Every entry must hold the bytes its length announces, and the language image
    // they make must fit the model's sender.
    BOOL Languages(std::vector<WorkFile>& files) {
        if (!Has(kLanguages)) return TRUE;
        const size_t next = EndBefore(At(kLanguages).after, {kMpeg, kMpeg4First, kMpeg4Second, kFpga, kOfdm, kMemoryPlans});
        const size_t stop = next == m_package.size() ? next : next - 1;
        size_t at = At(kLanguages).after;
        int count = 0;
        DWORD total = 0;
        size_t imageBytes = kLanguageImageHead;
        while (count < kEntryLimit && at < stop && m_package[at] != kNoMoreEntries) {
            if (at + kEntryHead > stop) return Refuse(IDS_ERROR_IN_FILE_UPGRADE);
            const size_t n = LoadBE16(&m_package[at + 2]);
            const size_t end = at + n + kLanguageEntryExtra;
            if (end > stop) return Refuse(IDS_ERROR_IN_FILE_UPGRADE);
            files.push_back({.name = lfwork::LanguageName(count), .parts = {Bytes(at, end)}, .step = false});
            total += static_cast<DWORD>(n + kLanguageSizeExtra);
            imageBytes += end - at;
            ++count;
            at = end;
        }
        // Entries that run to the end of the file without the closing 0xFF: the package was cut
        // inside the section, perhaps just after an entry.
        if (count < kEntryLimit && next == m_package.size() && at >= stop)
            return RefuseCut("language");
        const size_t limit = LfLanguageImageLimit(m_in.m_nModelCode);
        if (count > 0 && imageBytes > limit) return RefuseSize("The language image", imageBytes, limit);
        if (count > 0) files.back().step = true;
        m_in.m_byLanguageFileCount = static_cast<BYTE>(count);
        m_in.m_dwLanguageByteTotal = total;
        return TRUE;
    }

    struct Image {
        BYTE check = 0;
        DWORD length = 0;  // L
        DWORD word = 0;
    };

    // A section with a check byte and a 256-byte image header. Its file gets the header (when
    // withHeader) and the L data bytes, which the package must hold. Where the format allows it
    // (endWhenStopped, the decoder images before the next edition) the text of one of `stopAt`
    // may come first: the data end there and the file gets the 0xFF end byte; anywhere else the
    // section is short.
    std::optional<Image> ImageSection(std::vector<WorkFile>& files, Section s, const char* name, UINT damaged,
                                      bool withHeader, std::initializer_list<Section> stopAt, bool endWhenStopped) const {
        const std::optional<BYTE> check = MarkerCheckByte(m_package, At(s), kMarkers[s].size());
        const size_t headerAt = At(s).after;
        // A header cut short by the end of the package is no image header either.
        if (!check || headerAt + kImageHeader > m_package.size()) return Failed(Refuse(damaged));
        const Image image{.check = *check,
                          .length = LoadBE32(&m_package[headerAt + 1]),
                          .word = LoadBE32(&m_package[headerAt + 5])};
        const size_t dataAt = headerAt + kImageHeader;
        if (image.length > m_package.size() - dataAt) return Failed(Refuse(damaged));
        const size_t wanted = dataAt + image.length;
        const size_t end = std::min(wanted, EndBefore(dataAt, stopAt));
        const bool stopped = end < wanted;
        if (stopped && !endWhenStopped) return Failed(Refuse(damaged));
        WorkFile file{.name = name, .endByte = stopped};
        if (withHeader) file.parts.push_back(Bytes(headerAt, dataAt));
        file.parts.push_back(Bytes(dataAt, end));
        files.push_back(std::move(file));
        return image;
    }

    BOOL Decoders(std::vector<WorkFile>& files) {
        CInstrument_ZV38::PackageValues& values = m_in.m_package;
        if (!Has(kMpeg) && !Has(kMpeg4First) && !Has(kMpeg4Second)) {
            if (!Has(kFpga)) return TRUE;
            const auto fpga = ImageSection(files, kFpga, lfwork::kFpgaImage, IDS_ERROR_IN_FPGA_HEADER, true, {kOfdm}, false);
            if (!fpga) return FALSE;
            const size_t bytes = fpga->length + kImageHeader;
            if (bytes > kLfFpgaImageLimit) return RefuseSize("The FPGA image", bytes, kLfFpgaImageLimit);
            values.fpgaCheck = fpga->check;
            values.fpgaSize = static_cast<DWORD>(bytes);
            return TRUE;
        }
        if (Has(kMpeg)) {
            const auto mpeg = ImageSection(files, kMpeg, lfwork::kMpegImage, IDS_ERROR_IN_MPEG_HEADER, true,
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
            const auto image = e == 0 ? ImageSection(files, kMpeg4First, names[e], IDS_ERROR_IN_MPEG_HEADER, false, {kMpeg4Second}, true)
                                      : ImageSection(files, kMpeg4Second, names[e], IDS_ERROR_IN_MPEG_HEADER, false, {}, false);
            if (!image) return FALSE;
            values.mpeg4Check[e] = image->check;
            values.mpeg4Word[e] = image->word;
            values.mpeg4Size[e] = image->length;
        }
        return TRUE;
    }

    BOOL Ofdm(std::vector<WorkFile>& files) {
        if (!Has(kOfdm)) return TRUE;
        const auto ofdm = ImageSection(files, kOfdm, lfwork::kOfdmImage, IDS_ERROR_IN_OFDM_HEADER, true, {kMemoryPlans}, false);
        if (!ofdm) return FALSE;
        m_in.m_package.ofdmCheck = ofdm->check;
        m_in.m_package.ofdmSize = ofdm->length + kImageHeader;
        return TRUE;
    }

    // Each entry rewrites "memplan.vnp": the last one stays. Every entry must hold its n bytes.
    BOOL MemoryPlans(std::vector<WorkFile>& files) {
        if (!Has(kMemoryPlans)) return TRUE;
        size_t at = At(kMemoryPlans).after;
        std::optional<std::span<const BYTE>> last;
        DWORD total = 0;
        int count = 0;
        for (; count < kEntryLimit && at < m_package.size() && m_package[at] != kNoMoreEntries; ++count) {
            if (at + kEntryHead > m_package.size()) return Refuse(IDS_ERROR_IN_FILE_UPGRADE);
            const size_t n = LoadLE16(&m_package[at + 2]);
            if (n > m_package.size() - at - kEntryHead) return Refuse(IDS_ERROR_IN_FILE_UPGRADE);
            last = Bytes(at, at + kEntryHead + n);
            total += static_cast<DWORD>(n);
            at += kEntryHead + n;
        }
        if (count < kEntryLimit && at >= m_package.size()) return RefuseCut("memory plan");
        if (last) files.push_back({.name = lfwork::kMemoryPlans, .parts = {*last}});
        m_in.m_package.memoryPlanSize = total;
        return TRUE;
    }

    CInstrument_ZV38& m_in;
    std::span<const BYTE> m_package;
    std::vector<Marker> m_markers;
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
    const std::string_view text(marker, static_cast<size_t>(markerLength));
    const Marker found = ScanMarkers(*file, file->GetLength(), std::span<const std::string_view>(&text, 1)).front();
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
    m_dwExternalDataPages = 0;
    m_bNidPresent = 0;
    m_wMapPageCount = kMapPageCount;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary)) return finish(Refuse(IDS_ERROR_IN_FILE_UPGRADE));
    try {
        const ULONGLONG size = file.GetLength();
        if (size > kPackageLimit) return finish(RefuseSize("The file", size, kPackageLimit));
        std::vector<Marker> markers = ScanMarkers(file, size, kMarkers);

        // Newer firmware and boot loaders take the main image of the third section.
        const int model = LfCurrentModelCode();
        const WORD revision = GetFirmwareRevision();
        const bool third = revision == 0 ? m_byBootVersionMajor == kThirdSectionBootMajor
                                         : (IsOneOf(model, {43, 49}) && revision >= kThirdSectionRevisionA) ||
                                               (IsOneOf(model, {37, 42, 44, 1001}) && revision >= kThirdSectionRevisionB);
        if (third && !markers[kThird].found) return finish(Refuse(IDS_ERROR_IN_HEADER_FILE_UPGRADE));
        const size_t mainAt = third ? markers[kThird].after : 0;
        const bool secondSection = HasSecondProcessor(m_nModelCode) && markers[kSecond].found;

        if (packed) {
            // The second processor's header first: both must carry a tag the instrument takes,
            // and the main one stays in firmwareHeader. Read before the package is loaded.
            const auto takeHeader = [&](size_t at, bool second) -> BOOL {
                const std::optional<FirmwareHeader> header = ReadHeaderAt(file, size, at);
                if (!header) return Refuse(IDS_ERROR_IN_HEADER_FILE_UPGRADE);
                m_firmwareHeader = *header;
                m_bHasFirmwareHeader = 1;
                if (second) m_package.secondHeader = *header;
                return CheckFirmwareTag();
            };
            if (secondSection && !takeHeader(markers[kSecond].after, true)) return finish(FALSE);
            if (!takeHeader(mainAt, false)) return finish(FALSE);
        }

        const std::optional<std::vector<BYTE>> package = LoadPackage(file, size);
        if (!package) return finish(Refuse(IDS_ERROR_IN_FILE_UPGRADE));
        // A file without a header is taken only as the image it holds: never Motorola or Intel
        // HEX text, which would be programmed as the characters it is written in, nor nothing.
        if (!packed) {
            const FirmwareFileStart start =
                FirmwareFileStartOf(std::span(package->data(), std::min<size_t>(package->size(), 2)));
            if (start != FirmwareFileStart::Header) {
                AfxMessageBox(NotAPackageText(start), MB_OK | MB_ICONEXCLAMATION);
                return finish(FALSE);
            }
        }
        CPackageSplit split(*this, *package, std::move(markers));

        int found = 0;
        for (Section s : {kSecond, kLanguages, kMpeg, kMpeg4First, kMpeg4Second, kFpga, kOfdm, kMemoryPlans}) {
            if (split.Has(s)) ++found;
            split.Step();
        }
        m_pUpgradeProgress->SetFunction(kExtracting, 1 + found);

        const size_t from = mainAt + (m_bHasFirmwareHeader ? kHeaderBlock : 0);
        // The legacy image also ends where a third section begins.
        const size_t end = third ? split.EndBefore(from, {kSecond, kLanguages, kMpeg, kMpeg4First, kMpeg4Second, kFpga, kOfdm, kMemoryPlans})
                                 : split.EndBefore(from, {kThird, kSecond, kLanguages, kMpeg, kMpeg4First, kMpeg4Second, kFpga, kOfdm, kMemoryPlans});
        const std::optional<std::vector<WorkFile>> files = split.Plan(from, end, secondSection);
        if (!files || !split.Write(*files)) return finish(FALSE);
    } catch (const CFileException&) {
        return finish(Refuse(IDS_ERROR_IN_FILE_UPGRADE));
    }

    m_dwExternalFlashStart = 0;
    m_dwExternalFlashEnd = m_dwLanguageByteTotal + m_package.mpegSize + m_package.mpeg4Size[0] +
                           m_package.mpeg4Size[1] + m_package.fpgaSize + m_package.ofdmSize +
                           m_package.memoryPlanSize;
    m_dwExternalEraseDivisor = kProgressDivisor;
    m_dwProgramDataPages = m_package.mainBytes / MainRecordLength(m_nModelCode);
    return finish(TRUE);
}
