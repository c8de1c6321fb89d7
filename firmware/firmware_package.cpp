#include "firmware/firmware_package.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/intel_hex_image.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/upgrade_work_folder.h"

namespace {

constexpr uint8_t kErased = 0xFF;
// The ".vrn" header's lines, before the records.
constexpr uint32_t kHeaderLines = 5;
constexpr size_t kMarkerLength = std::char_traits<char>::length(kCableModemMarker);
// The cable-modem block: its size at bytes 1-4, its file name at bytes 13-62 ended by a zero,
// the image from byte 256 on.
constexpr size_t kBlockSizeAt = 1;
constexpr size_t kBlockNameAt = 13;
constexpr size_t kBlockNameEnd = 63;
constexpr size_t kBlockImageAt = 256;
constexpr int kNidModels[] = {6, 8};
constexpr int kCableModemModel = 25;
// The marker's line is read back from its end: its start lies at most this far before it.
constexpr uint64_t kMarkerLineLimit = 1024;

FirmwarePackageResult Failed(UINT messageId) { return {FALSE, messageId, CString()}; }

// A work file that could not be made or written: its text and what the system said of the
// folder or file, so that a full disk is never taken for a damaged package.
FirmwarePackageResult WorkFailed(UINT messageId) { return {FALSE, messageId, WorkFailureText(messageId)}; }

std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The package's lines from a position, read as they stream, as a text-mode read of 1023
// characters gives them: without LF or CR LF; a longer line goes on as the next one.
class PackageLines {
public:
    explicit PackageLines(std::FILE* file) : m_file(file) {}

    bool Next(std::string& line) {
        line.clear();
        bool read = false;
        for (int c; line.size() < kMaxLine && (c = getc_unlocked(m_file)) != EOF;) {
            read = true;
            if (c == '\n') break;
            line.push_back(static_cast<char>(c));
        }
        if (!read) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

private:
    static constexpr size_t kMaxLine = 1023;
    std::FILE* m_file;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using PackageFile = std::unique_ptr<std::FILE, FileCloser>;

// A work file written in pieces as they are made; Finish tells whether every byte reached it.
class WorkFileWriter {
public:
    explicit WorkFileWriter(const char* name) : m_file(name) {}
    bool Create() {
        RemoveUpgradeWorkFile(m_file.Name());
        return m_file.Create();
    }
    void Append(std::string_view text) {
        m_buffer.append(text);
        if (m_buffer.size() >= kFlushAt) Flush();
    }
    bool Finish() {
        Flush();
        return m_file.Close() && !m_failed;
    }

private:
    static constexpr size_t kFlushAt = 1 << 16;
    void Flush() {
        if (!m_file.Write(m_buffer)) m_failed = true;
        m_buffer.clear();
    }
    CUpgradeWorkFile m_file;
    std::string m_buffer;
    bool m_failed = false;
};

bool LoadWorkFile(const char* name, std::string& bytes) {
    const CString path = UpgradeWorkFilePath(name);
    PackageFile file(path.IsEmpty() ? nullptr : AfxOpenForReading(path));
    if (!file) return false;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) bytes.append(buffer, got);
    return !std::ferror(file.get());
}

bool IsNidModel(int model) { return std::find(std::begin(kNidModels), std::end(kNidModels), model) != std::end(kNidModels); }

void AppendHexByte(std::string& text, uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += kDigits[value >> 4];
    text += kDigits[value & 0xF];
}

// "P", the address as "%08lX", each byte as "%02X", a line end as text mode writes it.
void AppendPageLine(WorkFileWriter& map, uint32_t address, const uint8_t* page, size_t size) {
    std::string line = "P";
    for (int shift = 24; shift >= 0; shift -= 8) AppendHexByte(line, static_cast<uint8_t>(address >> shift));
    for (size_t i = 0; i < size; ++i) AppendHexByte(line, page[i]);
    map.Append(line + "\r\n");
}

// The cable-modem image's file name from its block's head: the bytes before the first zero
// within the name field, refused when there is none, the name is empty, or it could leave the
// folder.
bool CableModemFileName(std::string_view head, std::string& name) {
    if (head.size() <= kBlockNameAt) return false;
    const std::string_view field = head.substr(kBlockNameAt, kBlockNameEnd - kBlockNameAt);
    const size_t zero = field.find('\0');
    if (zero == std::string_view::npos || zero == 0) return false;
    name.assign(field.substr(0, zero));
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

// The page senders only need the image; the layout maps image offsets to flash addresses.
struct ImageLayout {
    uint32_t internalSize;
    uint32_t externalStart;
    uint32_t externalEnd;
    bool externalWritten;
    size_t ExternalSize() const { return externalEnd > externalStart ? externalEnd - externalStart : 0; }
};

// The image being filled, with the bytes that some record gave.
struct PackageImage {
    std::vector<uint8_t> bytes;
    std::vector<bool> given;
    uint64_t highest = 0;
    uint32_t records = 0;       // data records placed
    uint32_t clashAddress = 0;  // the address that two records gave two values, once found
};

// Places one data record (read from the file's line `line`) in the image: the refusal when it
// does not lie wholly inside one flash area of the model, or gives an address another value than
// an earlier record did.
FirmwarePackageResult PlaceRecord(const CSRecord& record, uint32_t line, const ImageLayout& layout, PackageImage& image) {
    const uint64_t address = record.address;
    const uint64_t end = address + record.length;
    uint64_t offset = 0;
    // A record whose tail runs past a flash's end is refused as one that starts outside: its
    // head alone would leave the flash short of what the package holds. Also where the header
    // says the model has no external image.
    if (end <= layout.internalSize) {
        offset = address;
    } else if (address >= layout.externalStart && end <= layout.externalEnd) {
        offset = layout.internalSize + (address - layout.externalStart);
        // Erased bytes ask nothing of the flash; data there would never reach it.
        const bool data = std::any_of(record.data, record.data + record.length, [](uint8_t b) { return b != kErased; });
        if (!layout.externalWritten && data) {
            CString text;
            text.Format("%s\nLine %u: the record's bytes 0x%08llX to 0x%08llX hold data for the meter's external "
                        "flash, which its upgrade cannot program. Nothing was sent.",
                        CString::FromId(IDS_ERROR_IN_MEMORY_RANGE).GetString(), static_cast<unsigned>(line),
                        static_cast<unsigned long long>(address), static_cast<unsigned long long>(end - 1));
            return {FALSE, IDS_ERROR_IN_MEMORY_RANGE, text};
        }
    } else {
        CString text;
        text.Format("%s\nLine %u: the record's bytes 0x%08llX to 0x%08llX do not lie inside one flash area of the meter.",
                    CString::FromId(IDS_ERROR_IN_MEMORY_RANGE).GetString(), static_cast<unsigned>(line),
                    static_cast<unsigned long long>(address), static_cast<unsigned long long>(end - 1));
        return {FALSE, IDS_ERROR_IN_MEMORY_RANGE, text};
    }
    const size_t count = record.length;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(offset) + i;
        if (image.given[at] && image.bytes[at] != record.data[i]) {
            CString text;
            text.Format("%s\nLine %u: two records give the address 0x%08X different values.",
                        CString::FromId(IDS_ERROR_IN_FILE_UPGRADE).GetString(), static_cast<unsigned>(line),
                        static_cast<unsigned>(address + i));
            return {FALSE, IDS_ERROR_IN_FILE_UPGRADE, text};
        }
        image.bytes[at] = record.data[i];
        image.given[at] = true;
    }
    image.highest = std::max(image.highest, offset + count - 1);
    ++image.records;
    return {TRUE, 0, CString()};
}

// "Error in File Upgrade" and what is wrong with the file.
FirmwarePackageResult Refused(const CString& why) {
    CString text;
    text.Format("%s\n%s", CString::FromId(IDS_ERROR_IN_FILE_UPGRADE).GetString(), why.GetString());
    return {FALSE, IDS_ERROR_IN_FILE_UPGRADE, text};
}

}  // namespace

SRecordFault DecodeSRecordLine(std::string_view line, CSRecord& record) {
    line = WithoutLineEnd(line);
    record.type = '\0';
    record.address = 0;
    record.length = 0;
    record.checksum = 0;
    record.moreRecords = TRUE;
    if (line.size() < 2 || line[0] != 'S') return SRecordFault::NotARecord;
    if (line[1] < '0' || line[1] > '9') return SRecordFault::UnknownType;
    const char type = record.type = line[1];
    // The address bytes of each type; S5 and S6 carry a count in their place.
    static constexpr int kAddressBytes[10] = {2, 2, 3, 4, -1, 2, 3, 4, 3, 2};
    const int addressBytes = kAddressBytes[type - '0'];
    if (addressBytes < 0) return SRecordFault::UnknownType;
    // Each pair a hexadecimal byte: a flipped digit must never reach the flash.
    if (line.size() % 2 != 0) return SRecordFault::WrongCount;
    uint8_t bytes[256];
    const size_t pairs = (line.size() - 2) / 2;
    if (pairs > sizeof bytes) return SRecordFault::WrongCount;
    unsigned sum = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const uint8_t high = HexDigitValue(line[2 + 2 * i]), low = HexDigitValue(line[3 + 2 * i]);
        if (high > 15 || low > 15) return SRecordFault::NotHex;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
        sum += bytes[i];
    }
    if (pairs < 2 || bytes[0] != pairs - 1) return SRecordFault::WrongCount;
    const size_t count = bytes[0];
    const bool dataRecord = type >= '0' && type <= '3';
    // Records without data have their exact length; a data record at least its address.
    if (dataRecord ? count < static_cast<size_t>(addressBytes) + 1 : count != static_cast<size_t>(addressBytes) + 1)
        return SRecordFault::WrongCount;
    if ((sum & 0xFF) != 0xFF) return SRecordFault::WrongChecksum;

    for (int i = 0; i < addressBytes; ++i) record.address = record.address << 8 | bytes[1 + i];
    record.checksum = bytes[count];
    if (type >= '7') record.moreRecords = FALSE;
    if (type >= '1' && type <= '3') {
        record.length = static_cast<uint16_t>(count - static_cast<size_t>(addressBytes) - 1);
        std::copy_n(bytes + 1 + addressBytes, record.length, record.data);
    }
    return SRecordFault::None;
}

BOOL ParseSRecordLine(std::string_view line, CSRecord& record) {
    return DecodeSRecordLine(line, record) == SRecordFault::None ? TRUE : FALSE;
}

BOOL CSRecordGrammar::Refuse(const CString& why) {
    m_fault.Format("Line %u: %s", static_cast<unsigned>(Line()), why.GetString());
    return FALSE;
}

BOOL CSRecordGrammar::Take(std::string_view line, CSRecord& record) {
    ++m_line;
    record.type = '\0';
    record.length = 0;
    if (!m_fault.IsEmpty()) return FALSE;
    if (line.empty()) {
        if (m_ended) return TRUE;
        return Refuse("the line is empty; an S-record file has blank lines only after its end record.");
    }
    if (m_ended) return Refuse("records or text follow the end record: the end record must be the last.");
    CString why;
    switch (DecodeSRecordLine(line, record)) {
    case SRecordFault::None: break;
    case SRecordFault::NotARecord: return Refuse("the line is not an S-record.");
    case SRecordFault::UnknownType:
        if (line[1] <= ' ' || line[1] > '~') return Refuse("the record's type is no type of S-record.");
        why.Format("\"S%c\" is no type of S-record.", line[1]);
        return Refuse(why);
    case SRecordFault::NotHex: return Refuse("the record holds a character that is not a hexadecimal digit.");
    case SRecordFault::WrongCount: return Refuse("the record's count does not match its length or its type.");
    case SRecordFault::WrongChecksum: return Refuse("the record's checksum does not match its bytes.");
    }
    ++m_records;
    switch (record.type) {
    case '0':
        if (m_records != 1) return Refuse("a header record (S0) may stand only at the start of the file.");
        // A data record whose type digit became 0 would otherwise pass for one.
        if (record.address != 0) return Refuse("a header record (S0) carries the address 0000.");
        break;
    case '1':
    case '2':
    case '3': ++m_dataRecords; break;
    case '5':
    case '6':
        if (record.address != m_dataRecords) {
            why.Format("the count record says %u data records; the file has %u before it.",
                       static_cast<unsigned>(record.address), static_cast<unsigned>(m_dataRecords));
            return Refuse(why);
        }
        break;
    default: m_ended = true; break;
    }
    return TRUE;
}

CString WorkFailureText(UINT messageId) {
    CString problem = UpgradeWorkProblem();
    if (problem.IsEmpty()) problem = "The upgrade's work files cannot be written.";
    if (messageId == 0) return problem;
    CString text;
    text.Format("%s\n%s", CString::FromId(messageId).GetString(), problem.GetString());
    return text;
}

CString PackageTooLargeText(uint64_t size) {
    CString text;
    text.Format("%s\nThe file is %llu bytes long; no meter takes a firmware package larger than %llu bytes (%llu MB).",
                CString::FromId(IDS_ERROR_IN_FILE_UPGRADE).GetString(), static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(kLargestFirmwarePackage),
                static_cast<unsigned long long>(kLargestFirmwarePackage >> 20));
    return text;
}

CString SectionCutText(const char* section) {
    CString text;
    text.Format("%s\nThe package ends inside its %s section, without the byte that closes it: the file may be cut.",
                CString::FromId(IDS_ERROR_IN_FILE_UPGRADE).GetString(), section);
    return text;
}

CString ImageCheckText(const char* image) {
    CString text;
    text.Format("%s\nThe %s's bytes do not give the check byte its header names: the file may be cut or damaged. "
                "Nothing was sent.",
                CString::FromId(IDS_ERROR_IN_CHECKSUM).GetString(), image);
    return text;
}

CString NoImageText() {
    CString text;
    text.Format("%s\nThe package holds no firmware image behind its header: the file may be cut. Nothing was sent.",
                CString::FromId(IDS_ERROR_IN_FILE_UPGRADE).GetString());
    return text;
}

FirmwarePackageResult ExtractFirmwarePackageFiles(const CString& path, BOOL hasHeader, FirmwarePackageState& state,
                                                  CIntelHexImage& nidImage, const FirmwarePackageHooks& hooks) {
    state.cableModemFile.Empty();
    state.nidPresent = FALSE;
    state.headerPresent = FALSE;
    state.header = FirmwareHeader{};
    PackageFile package(AfxOpenForReading(path));
    if (!package) return Failed(IDS_ERROR_IN_FILE_UPGRADE);
    if (hasHeader) {
        bool noExternalImage = false;
        switch (ReadFirmwareHeaderFile(path, state.header, &noExternalImage)) {
            case FirmwareHeaderRead::CannotOpen: return Failed(IDS_ERROR_IN_FILE_UPGRADE);
            case FirmwareHeaderRead::Damaged: return Failed(IDS_ERROR_IN_HEADER_FILE_UPGRADE);
            case FirmwareHeaderRead::Ok: break;
        }
        if (noExternalImage) state.externalFlashStart = state.externalFlashEnd = 0;
        state.headerPresent = TRUE;
    }
    if (hooks.acceptPackage && !hooks.acceptPackage(state)) return Failed(0);
    struct stat info {};
    if (::fstat(::fileno(package.get()), &info) != 0) return Failed(IDS_ERROR_IN_FILE_UPGRADE);
    const uint64_t packageSize = static_cast<uint64_t>(info.st_size);
    if (packageSize > kLargestFirmwarePackage) return {FALSE, IDS_ERROR_IN_FILE_UPGRADE, PackageTooLargeText(packageSize)};
    // Only the cable-modem model's package carries a block behind its records.
    const bool modemBlock = state.modelCode == kCableModemModel && hooks.findCableModemMarker;
    const uint64_t markerEnd = std::min<uint64_t>(modemBlock ? hooks.findCableModemMarker() : 0, packageSize);
    if (std::fseek(package.get(), hasHeader ? kFirmwareHeaderBytes : 0, SEEK_SET) != 0) return Failed(IDS_ERROR_IN_FILE_UPGRADE);
    PackageLines lines(package.get());

    WorkFileWriter memoryMap(kMemoryMapFile);
    if (!memoryMap.Create()) return WorkFailed(IDS_INTERNAL_ERROR_MEMORY_MAP);
    const ImageLayout layout{state.internalFlashSize, state.externalFlashStart, state.externalFlashEnd,
                             state.externalFlashWritten};
    const size_t imageSize = size_t{layout.internalSize} + layout.ExternalSize();
    PackageImage image{std::vector<uint8_t>(imageSize, kErased), std::vector<bool>(imageSize, false)};
    uint8_t recordSum = 0;
    CSRecord record;
    std::string line;
    // The lines are counted as an editor counts them: the header's five first.
    CSRecordGrammar grammar(hasHeader ? kHeaderLines + 1 : 1);
    while (!grammar.Ended() && lines.Next(line)) {
        if (!grammar.Take(line, record)) return Refused(grammar.Fault());
        if (record.length == 0) continue;
        recordSum = static_cast<uint8_t>(recordSum + record.checksum);
        if (FirmwarePackageResult placed = PlaceRecord(record, grammar.Line(), layout, image); !placed.ok) return placed;
    }
    if (image.records == 0) return Refused("The file holds no data for the meter's flash: there is nothing to program.");
    // A file cut at a line boundary reads as records up to where it was cut.
    if (!grammar.Ended()) return Refused(kNoEndRecordText);
    memoryMap.Append(std::string_view(reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size()));
    if (!memoryMap.Finish()) return WorkFailed(IDS_INTERNAL_ERROR_MEMORY_MAP);

    // Behind the end record: the auxiliary firmware's "N" line and its HEX lines, or the line of
    // the cable-modem marker with its block; then only blank lines to the end of the file.
    state.nidVersion = kNoNidVersion;
    WorkFileWriter hexMap(kNidHexMapFile);
    bool nidFirmware = false;
    enum class Behind { NidLine, HexLines, Blank } behind = Behind::NidLine;
    while (lines.Next(line)) {
        if (modemBlock && markerEnd != 0 && line.find(kCableModemMarker) != std::string::npos) break;
        if (behind == Behind::NidLine) {
            behind = Behind::Blank;
            if (!line.empty() && line[0] == 'N') {
                grammar.Pass();
                behind = Behind::HexLines;
                state.nidVersion = CString(line.size() > 4 ? std::string_view(line).substr(4) : std::string_view());
                // A version of "0.0" says the package carries no auxiliary firmware.
                nidFirmware = state.nidVersion != kNoNidVersion;
                if (nidFirmware && !hexMap.Create()) return WorkFailed(IDS_INTERNAL_ERROR_NID_HEX_MAP);
                continue;
            }
        }
        if (behind == Behind::HexLines) {
            if (!line.empty() && line[0] == ':') {
                grammar.Pass();
                if (nidFirmware) hexMap.Append(line + "\r\n");
                continue;
            }
            behind = Behind::Blank;
        }
        if (!grammar.Take(line, record)) return Refused(grammar.Fault());
    }
    if (nidFirmware && !hexMap.Finish()) return WorkFailed(IDS_INTERNAL_ERROR_NID_HEX_MAP);

    if (hasHeader && static_cast<uint8_t>(0xFF - recordSum) != state.header.checksum) {
        return Failed(IDS_ERROR_IN_CHECKSUM);
    }

    state.mapPageCount = state.programPageCount = 0;
    state.programDataPages = state.externalDataPages = 0;
    // Without a page size no page can be cut.
    if (state.flashPageSize == 0) return Failed(IDS_INTERNAL_ERROR_PROGRAM_MAP);
    WorkFileWriter programMap(kProgramMapFile), progExtMap(kProgExtMapFile);
    if (!programMap.Create()) return WorkFailed(IDS_INTERNAL_ERROR_PROGRAM_MAP);
    if (!progExtMap.Create()) return WorkFailed(IDS_INTERNAL_ERROR_PROG_EXT_MAP);
    std::vector<uint8_t> page(state.flashPageSize);
    const uint64_t highest = image.highest;
    for (uint64_t offset = 0; offset <= highest; offset += state.flashPageSize) {
        // The last page may reach past the image: flash past it stays erased.
        std::fill(page.begin(), page.end(), kErased);
        const size_t have = offset < imageSize ? std::min<size_t>(page.size(), imageSize - offset) : 0;
        std::copy_n(image.bytes.begin() + static_cast<std::ptrdiff_t>(offset), have, page.begin());
        const bool blank = std::all_of(page.begin(), page.end(), [](uint8_t b) { return b == kErased; });
        if (offset < layout.internalSize) {
            ++state.programPageCount;
            AppendPageLine(programMap, static_cast<uint32_t>(offset), page.data(), page.size());
            if (!blank) ++state.programDataPages;
        } else {
            const uint32_t address = static_cast<uint32_t>(offset - layout.internalSize + layout.externalStart);
            AppendPageLine(progExtMap, address, page.data(), page.size());
            if (!blank) ++state.externalDataPages;
        }
        ++state.mapPageCount;
    }
    programMap.Append(kMapEndWord);
    progExtMap.Append(kMapEndWord);
    if (!programMap.Finish()) return WorkFailed(IDS_INTERNAL_ERROR_PROGRAM_MAP);
    if (!progExtMap.Finish()) return WorkFailed(IDS_INTERNAL_ERROR_PROG_EXT_MAP);

    state.nidLineCount = 0;
    state.nidPresent = FALSE;
    if (IsNidModel(state.modelCode) && nidFirmware) {
        std::string hexLines;
        if (!LoadWorkFile(kNidHexMapFile, hexLines)) return WorkFailed(IDS_INTERNAL_ERROR_NID_HEX_MAP);
        nidImage.Clear();
        // Every line must be taken: a line left out would leave a hole in the board's image.
        bool allTaken = true;
        size_t at = 0;
        while (at < hexLines.size()) {
            size_t end = hexLines.find('\n', at);
            if (end == std::string::npos) end = hexLines.size();
            std::string hexLine = hexLines.substr(at, end - at);
            if (!hexLine.empty() && hexLine.back() == '\r') hexLine.pop_back();
            allTaken = nidImage.AddLine(hexLine.c_str()) && allTaken;
            at = end + 1;
        }
        const int count = nidImage.Finish();
        if (!allTaken || count == 0) return Failed(IDS_NID_CODE_FORMAT_ERROR);
        state.nidLineCount = count;
        state.nidPresent = TRUE;
    }

    state.cableModemSize = 0;
    if (state.modelCode == kCableModemModel && markerEnd != 0) {
        // The marker's line: the two checksum digits follow the marker.
        std::string head(static_cast<size_t>(std::min<uint64_t>(markerEnd, kMarkerLineLimit)), '\0');
        const uint64_t lineStart = markerEnd - head.size();
        if (std::fseek(package.get(), static_cast<long>(lineStart), SEEK_SET) != 0 ||
            std::fread(head.data(), 1, head.size(), package.get()) != head.size()) {
            return Failed(IDS_ERROR_IN_FILE_UPGRADE);
        }
        const size_t marker = head.find(kCableModemMarker);
        const size_t digits = marker + kMarkerLength;
        if (marker == std::string::npos || digits + 2 > head.size() || HexDigitValue(head[digits]) > 15 ||
            HexDigitValue(head[digits + 1]) > 15) {
            return Failed(IDS_ERROR_IN_CABLE_MODEM_HEADER);
        }
        state.cableModemChecksum = static_cast<uint8_t>(HexDigitValue(head[digits]) << 4 | HexDigitValue(head[digits + 1]));
        std::string blockHead(kBlockImageAt, '\0');
        blockHead.resize(std::fread(blockHead.data(), 1, blockHead.size(), package.get()));
        std::string name;
        if (!CableModemFileName(blockHead, name)) return Failed(IDS_ERROR_IN_CABLE_MODEM_HEADER);
        uint32_t size = 0;
        for (size_t i = 0; i < 4; ++i) size = size << 8 | static_cast<uint8_t>(blockHead[kBlockSizeAt + i]);
        // An image cut short would be programmed short.
        const uint64_t available = packageSize > markerEnd + kBlockImageAt ? packageSize - markerEnd - kBlockImageAt : 0;
        if (size > available) return Failed(IDS_ERROR_IN_FILE_UPGRADE);
        WorkFileWriter modemImage(name.c_str());
        if (!modemImage.Create()) return WorkFailed(IDS_INTERNAL_ERROR_NID_HEX_MAP);
        char buffer[65536];
        for (uint32_t left = size; left > 0;) {
            const size_t got = std::fread(buffer, 1, std::min<size_t>(left, sizeof buffer), package.get());
            if (got == 0) return Failed(IDS_ERROR_IN_FILE_UPGRADE);
            modemImage.Append(std::string_view(buffer, got));
            left -= static_cast<uint32_t>(got);
        }
        if (!modemImage.Finish()) return WorkFailed(IDS_INTERNAL_ERROR_NID_HEX_MAP);
        state.cableModemFile = UpgradeWorkFilePath(name);
        state.cableModemSize = static_cast<int32_t>(size);
        state.externalFlashEnd += size;
    }
    return {TRUE, 0, CString()};
}

void RemoveFirmwareWorkFiles() {
    for (const char* name : {kMemoryMapFile, kProgramMapFile, kProgExtMapFile, kNidHexMapFile, kCableModemMapFile})
        RemoveUpgradeWorkFile(name);
    RemoveUpgradeWorkFolder();
}
