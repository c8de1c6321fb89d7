#include "firmware/firmware_package.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/intel_hex_image.h"
#include "platform/base/file.h"

namespace {

constexpr uint8_t kErased = 0xFF;
constexpr size_t kMarkerLength = std::char_traits<char>::length(kCableModemMarker);
// The cable-modem block: its size at bytes 1-4, its file name at bytes 13-62 ended by a zero,
// the image from byte 256 on.
constexpr size_t kBlockSizeAt = 1;
constexpr size_t kBlockNameAt = 13;
constexpr size_t kBlockNameEnd = 63;
constexpr size_t kBlockImageAt = 256;
constexpr int kNidModels[] = {6, 8};
constexpr int kCableModemModel = 25;
constexpr UINT kWriteChunk = 1 << 20;

FirmwarePackageResult Failed(UINT messageId) { return {FALSE, messageId}; }

uint8_t NibbleOrZero(char ch) {
    const uint8_t value = HexDigitValue(ch);
    return value > 15 ? 0 : value;
}

uint8_t PairOrZero(std::string_view text, size_t at) {
    return static_cast<uint8_t>(NibbleOrZero(text[at]) << 4 | NibbleOrZero(text[at + 1]));
}

std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The lines of a text from a position, as a text-mode read gives them: without LF or CR LF.
class TextLines {
public:
    TextLines(std::string_view text, size_t from) : m_text(text), m_at(std::min(from, text.size())) {}

    bool Next(std::string_view& line) {
        if (m_at >= m_text.size()) return false;
        size_t end = m_text.find('\n', m_at);
        const size_t next = end == std::string_view::npos ? m_text.size() : end + 1;
        line = WithoutLineEnd(m_text.substr(m_at, next - m_at));
        m_at = next;
        return true;
    }

private:
    std::string_view m_text;
    size_t m_at;
};

bool LoadFile(const CString& path, std::string& bytes) {
    CFile file;
    if (!file.Open(path, CFile::modeRead)) return false;
    try {
        char buffer[65536];
        for (UINT got; (got = file.Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
        file.Close();
        return true;
    } catch (const CFileException&) {
        file.Abort();
        return false;
    }
}

void WriteAll(CFile& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const UINT chunk = static_cast<UINT>(std::min<size_t>(bytes.size(), kWriteChunk));
        file.Write(bytes.data(), chunk);
        bytes.remove_prefix(chunk);
    }
}

// Writes and closes a work file opened for writing; false when a write or the close failed.
bool FinishWorkFile(CFile& file, std::string_view bytes) {
    try {
        WriteAll(file, bytes);
        file.Close();
        return true;
    } catch (const CFileException&) {
        file.Abort();
        return false;
    }
}

bool CreateWorkFile(CFile& file, const CString& path) {
    return !path.IsEmpty() && file.Open(path, CFile::modeCreate | CFile::modeWrite);
}

bool WriteWorkFile(const CString& path, std::string_view bytes) {
    CFile file;
    return CreateWorkFile(file, path) && FinishWorkFile(file, bytes);
}

bool IsNidModel(int model) { return std::find(std::begin(kNidModels), std::end(kNidModels), model) != std::end(kNidModels); }

void AppendHexByte(std::string& text, uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += kDigits[value >> 4];
    text += kDigits[value & 0xF];
}

// "P", the address as "%08lX", each byte as "%02X", a line end as text mode writes it.
void AppendPageLine(std::string& map, uint32_t address, const uint8_t* page, size_t size) {
    map += 'P';
    for (int shift = 24; shift >= 0; shift -= 8) AppendHexByte(map, static_cast<uint8_t>(address >> shift));
    for (size_t i = 0; i < size; ++i) AppendHexByte(map, page[i]);
    map += "\r\n";
}

// The cable-modem image's file name from its block: the bytes before the first zero within the
// name field, refused when there is none, the name is empty, or it could leave the folder.
bool CableModemFileName(std::string_view block, std::string& name) {
    if (block.size() <= kBlockNameAt) return false;
    const std::string_view field = block.substr(kBlockNameAt, kBlockNameEnd - kBlockNameAt);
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
    size_t ExternalSize() const { return externalEnd > externalStart ? externalEnd - externalStart : 0; }
};

// Places one data record in the image; the message when it lies where no flash is.
UINT PlaceRecord(const CSRecord& record, const ImageLayout& layout, std::vector<uint8_t>& image, uint64_t& highest) {
    const uint64_t address = record.address;
    const uint64_t end = address + record.length;
    uint64_t offset = 0, stop = 0;
    if (address < layout.internalSize) {
        // A record that runs past the processor image keeps only its bytes inside it.
        offset = address;
        stop = std::min<uint64_t>(end, layout.internalSize);
    } else if (address < layout.externalStart) {
        return IDS_ERROR_IN_MEMORY_RANGE;
    } else if (layout.externalEnd == 0) {
        return 0;  // the package's header says there is no external image
    } else if (address >= layout.externalEnd) {
        return IDS_ERROR_IN_MEMORY_RANGE;
    } else {
        offset = layout.internalSize + (address - layout.externalStart);
        stop = std::min<uint64_t>(end, layout.externalEnd);
    }
    const size_t count = static_cast<size_t>(stop - address);
    std::copy_n(record.data, count, image.begin() + static_cast<std::ptrdiff_t>(offset));
    highest = std::max(highest, offset + count - 1);
    return 0;
}

}  // namespace

BOOL ParseSRecordLine(std::string_view line, CSRecord& record) {
    line = WithoutLineEnd(line);
    if (line.empty() || line[0] != 'S') return FALSE;
    record.address = 0;
    record.length = 0;
    record.checksum = 0;
    record.moreRecords = TRUE;
    const char type = line.size() > 1 ? line[1] : '\0';
    if (type == '7' || type == '9') {
        record.moreRecords = FALSE;
        return TRUE;
    }
    const size_t addressBytes = type == '1' ? 2 : type == '2' ? 3 : type == '3' ? 4 : 0;
    if (addressBytes == 0) return TRUE;  // header and count records carry no data

    if (line.size() < 4) return FALSE;
    const size_t count = PairOrZero(line, 2);
    if (count < addressBytes + 1 || line.size() != 4 + 2 * count) return FALSE;
    for (size_t i = 0; i < addressBytes; ++i) record.address = record.address << 8 | PairOrZero(line, 4 + 2 * i);
    record.length = static_cast<uint16_t>(count - addressBytes - 1);
    const size_t dataAt = 4 + 2 * addressBytes;
    for (size_t i = 0; i < record.length; ++i) record.data[i] = PairOrZero(line, dataAt + 2 * i);
    record.checksum = PairOrZero(line, dataAt + 2 * record.length);
    return TRUE;
}

CString WorkFilePath(const CString& documentsFolder, const char* name) {
    if (documentsFolder.IsEmpty()) return CString();
    const bool slash = documentsFolder[documentsFolder.GetLength() - 1] == '/';
    return documentsFolder + (slash ? "" : "/") + name;
}

FirmwarePackageResult ExtractFirmwarePackageFiles(const CString& path, BOOL hasHeader, const CString& documentsFolder,
                                                  FirmwarePackageState& state, CIntelHexImage& nidImage,
                                                  const FirmwarePackageHooks& hooks) {
    state.cableModemFile.Empty();
    state.nidPresent = FALSE;
    state.headerPresent = FALSE;
    std::string package;
    if (!LoadFile(path, package)) return Failed(IDS_ERROR_IN_FILE_UPGRADE);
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
    const size_t markerEnd = std::min<size_t>(hooks.findCableModemMarker ? hooks.findCableModemMarker() : 0, package.size());
    TextLines lines(package, hasHeader ? kFirmwareHeaderBytes : 0);

    CFile memoryMap;
    if (!CreateWorkFile(memoryMap, WorkFilePath(documentsFolder, kMemoryMapFile))) {
        return Failed(IDS_INTERNAL_ERROR_MEMORY_MAP);
    }
    const ImageLayout layout{state.internalFlashSize, state.externalFlashStart, state.externalFlashEnd};
    std::vector<uint8_t> image(size_t{layout.internalSize} + layout.ExternalSize(), kErased);
    uint8_t recordSum = 0;
    uint64_t highest = 0;
    CSRecord record;
    std::string_view line;
    while (record.moreRecords && lines.Next(line)) {
        if (!ParseSRecordLine(line, record)) return Failed(IDS_ERROR_IN_FILE_UPGRADE);
        if (record.length == 0) continue;
        recordSum = static_cast<uint8_t>(recordSum + record.checksum);
        if (const UINT message = PlaceRecord(record, layout, image, highest)) return Failed(message);
    }
    if (!FinishWorkFile(memoryMap, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()))) {
        return Failed(IDS_INTERNAL_ERROR_MEMORY_MAP);
    }

    state.nidVersion = kNoNidVersion;
    bool nidSection = false;
    if (lines.Next(line) && !line.empty() && line[0] == 'N') {
        nidSection = true;
        state.nidVersion = CString(line.size() > 4 ? line.substr(4) : std::string_view());
    }
    // A version of "0.0" says the package carries no auxiliary firmware.
    const bool nidFirmware = nidSection && state.nidVersion != kNoNidVersion;
    if (nidFirmware) {
        std::string hexLines;
        while (lines.Next(line) && !line.empty() && line[0] == ':') {
            hexLines.append(line);
            hexLines += "\r\n";
        }
        if (!WriteWorkFile(WorkFilePath(documentsFolder, kNidHexMapFile), hexLines)) {
            return Failed(IDS_INTERNAL_ERROR_NID_HEX_MAP);
        }
    }

    if (hasHeader && static_cast<uint8_t>(0xFF - recordSum) != state.header.checksum) {
        return Failed(IDS_ERROR_IN_CHECKSUM);
    }

    state.mapPageCount = state.programPageCount = 0;
    state.programDataPages = state.externalDataPages = 0;
    // Without a page size no page can be cut.
    if (state.flashPageSize == 0) return Failed(IDS_INTERNAL_ERROR_PROGRAM_MAP);
    std::string programMap, progExtMap;
    std::vector<uint8_t> page(state.flashPageSize);
    for (uint64_t offset = 0; offset <= highest; offset += state.flashPageSize) {
        // The last page may reach past the image: flash past it stays erased.
        std::fill(page.begin(), page.end(), kErased);
        const size_t have = offset < image.size() ? std::min<size_t>(page.size(), image.size() - offset) : 0;
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), have, page.begin());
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
    programMap += kMapEndWord;
    progExtMap += kMapEndWord;
    if (!WriteWorkFile(WorkFilePath(documentsFolder, kProgramMapFile), programMap)) {
        return Failed(IDS_INTERNAL_ERROR_PROGRAM_MAP);
    }
    if (!WriteWorkFile(WorkFilePath(documentsFolder, kProgExtMapFile), progExtMap)) {
        return Failed(IDS_INTERNAL_ERROR_PROG_EXT_MAP);
    }

    state.nidLineCount = 0;
    state.nidPresent = FALSE;
    if (IsNidModel(state.modelCode) && nidFirmware) {
        std::string hexLines;
        if (!LoadFile(WorkFilePath(documentsFolder, kNidHexMapFile), hexLines)) {
            return Failed(IDS_INTERNAL_ERROR_NID_HEX_MAP);
        }
        nidImage.Clear();
        // Every line must be taken: a line left out would leave a hole in the board's image.
        bool allTaken = true;
        TextLines hex(hexLines, 0);
        while (hex.Next(line)) allTaken = nidImage.AddLine(std::string(line).c_str()) && allTaken;
        const int count = nidImage.Finish();
        if (!allTaken || count == 0) return Failed(IDS_NID_CODE_FORMAT_ERROR);
        state.nidLineCount = count;
        state.nidPresent = TRUE;
    }

    state.cableModemSize = 0;
    if (state.modelCode == kCableModemModel && markerEnd != 0) {
        const size_t marker = package.find(kCableModemMarker);
        const size_t digits = marker + kMarkerLength;
        if (marker == std::string::npos || digits + 2 > package.size() || HexDigitValue(package[digits]) > 15 ||
            HexDigitValue(package[digits + 1]) > 15) {
            return Failed(IDS_ERROR_IN_CABLE_MODEM_HEADER);
        }
        state.cableModemChecksum = static_cast<uint8_t>(HexDigitValue(package[digits]) << 4 | HexDigitValue(package[digits + 1]));
        const std::string_view block = std::string_view(package).substr(markerEnd);
        std::string name;
        if (!CableModemFileName(block, name)) return Failed(IDS_ERROR_IN_CABLE_MODEM_HEADER);
        uint32_t size = 0;
        for (size_t i = 0; i < 4; ++i) size = size << 8 | static_cast<uint8_t>(block[kBlockSizeAt + i]);
        // An image cut short would be programmed short.
        const size_t available = block.size() > kBlockImageAt ? block.size() - kBlockImageAt : 0;
        if (size > available) return Failed(IDS_ERROR_IN_FILE_UPGRADE);
        const CString imagePath = WorkFilePath(documentsFolder, name.c_str());
        const std::string_view imageBytes = size == 0 ? std::string_view() : block.substr(kBlockImageAt, size);
        if (!WriteWorkFile(imagePath, imageBytes)) return Failed(IDS_INTERNAL_ERROR_NID_HEX_MAP);
        state.cableModemFile = imagePath;
        state.cableModemSize = static_cast<int32_t>(size);
        state.externalFlashEnd += size;
    }
    return {TRUE, 0};
}

void RemoveFirmwareWorkFiles(const CString& documentsFolder) {
    for (const char* name : {kMemoryMapFile, kProgramMapFile, kProgExtMapFile, kNidHexMapFile, kCableModemMapFile}) {
        const CString path = WorkFilePath(documentsFolder, name);
        if (path.IsEmpty()) continue;
        try {
            CFile::Remove(path);
        } catch (const CFileException&) {
            // Not there: nothing to remove.
        }
    }
}
