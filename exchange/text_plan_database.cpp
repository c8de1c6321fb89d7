#include "exchange/text_plan_database.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unordered_map>

#include "plan/app_state.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "platform/base/program_folders.h"

namespace {

enum : UINT {
    IDS_FILES_MISSING = 22207,
    IDS_NEW_PLAN_POSITION = 22208,
    IDS_NEW_PLAN_SKIP = 22209,
    IDS_TEXT_FILE_ERROR = 22210,
    IDS_SUPPLY_VL = 21621,
    IDS_SUPPLY_VH = 21622,
    IDS_SUPPLY_HL = 21623,
    IDS_SUPPLY_HH = 21624,
};

constexpr char kSatelliteDataName[] = "Sat_data";
constexpr char kFilteredName[] = "csv_database.txt";
constexpr char kSeparators[] = "\t,";
constexpr char kDegree = '\xB0';
constexpr char kUtf8Degree[] = "\xC2\xB0";
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
// A position's degree sign lies within its first characters.
constexpr size_t kDegreeWithin = 9;
constexpr size_t kMaxFinderRow = 255;
constexpr char kOscillatorLabel[] = "Loc.Osc.:";
constexpr size_t kMaxOscillators = 3;
constexpr char kSkipQuestionTail[] = ". Continue skipping it?";
constexpr char kStopListing[] = "STOP";
constexpr char kSkipped[] = "OK";
constexpr const char* kExcludedSystems[] = {"DVB-ST", "Digicipher 2", "ABS", "Turbo"};

// Transponder fields, counted from 1.
enum : size_t {
    kPosition = 2,
    kLabel = 3,
    kFrequency = 4,
    kPolarisation = 5,
    kSystem = 6,
    kModulation = 7,
    kSymbolRate = 8,
    kCodeRate = 9,
    kAudio = 10,
};
// Satellite data fields.
enum : size_t { kSatName = 3, kSatTvPlan = 4, kSatOscillators = 5 };

// Manual plan rows start at sheet row 8; column J holds their FEC text.
constexpr int kManualFirstRow = 8;
constexpr int kColumnJ = 10;

// Oscillator rules, MHz.
constexpr long kBandSplit = 6000;
constexpr long kLowOscillatorFrom = 5000;
constexpr long kHighestOscillator = 0xFFFF;
constexpr long kHighBandFrom = 11700;
constexpr WORD kDefaultCBand = 5150;
constexpr WORD kDefaultKuBand = 11300;
constexpr long kUniversalLow = 9750;
constexpr long kUniversalHigh = 10600;

// Models that read "ACM" transponders; models whose sat finder leaves DVB-S2 out.
constexpr int kAcmModels[] = {59, 67, 70, 79, 83, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96};
constexpr int kFinderWithoutS2[] = {18, 20, 21, 24, 27};
constexpr WORD kFinderMinSymbolRate = 10000;

constexpr const char* kDvbFec[] = {"DVB-S", "DVB-S2", "DSS"};

CString& InstalledFolderSetting() {
    static CString folder;
    return folder;
}

bool OneOf(const std::string& text, std::initializer_list<const char*> texts) {
    return std::any_of(texts.begin(), texts.end(), [&](const char* t) { return text == t; });
}

template <typename Table>
bool Listed(const Table& table, int value) {
    return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

int CurrentModel() {
    const CAppState* app = GetAppState();
    return app ? app->m_nModelCode : 0;
}

// Fields as spreadsheet programs write them (RFC 4180): a field that starts with a quote runs to
// the closing quote, holding separators and doubled quotes (each one quote); what follows the
// closing quote up to the next separator belongs to the field too. A quote that is never closed
// takes the rest of the line.
std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        std::string field;
        if (at < line.size() && line[at] == '"') {
            for (++at; at < line.size(); ++at) {
                if (line[at] != '"') {
                    field += line[at];
                } else if (at + 1 < line.size() && line[at + 1] == '"') {
                    field += '"';
                    ++at;
                } else {
                    ++at;
                    break;
                }
            }
        }
        const size_t end = line.find_first_of(kSeparators, std::min(at, line.size()));
        field.append(line.substr(std::min(at, line.size()), end == std::string::npos ? std::string::npos : end - at));
        fields.push_back(std::move(field));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return fields;
}

const std::string& Field(const std::vector<std::string>& fields, size_t number) {
    static const std::string empty;
    return number >= 1 && number <= fields.size() ? fields[number - 1] : empty;
}

// A transponder line: it has a separator and a degree sign within field 2's first characters.
bool IsTransponderLine(const std::vector<std::string>& fields) {
    if (fields.size() < 2) return false;
    return Field(fields, kPosition).substr(0, kDegreeWithin).find(kDegree) != std::string::npos;
}

// A whole number at the start of the field, or none; a number past what a long holds is none,
// never the largest one.
bool WholeNumber(const std::string& text, long& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE) return false;
    value = parsed;
    return true;
}

std::string WithoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// The line as the duplicate test compares it: without its last field, R and L as V and H, the
// transponder label blanked to zeros, DVB-S2 8PSK as DVB-S QPSK. Made from the fields, so that a
// quoted field compares by what it holds, however it was quoted.
std::string ComparisonForm(const std::vector<std::string>& fields) {
    constexpr char kJoin = '\x1F';  // no field holds it: the fields stay apart
    std::string line;
    for (size_t i = 0; i + 1 < fields.size(); ++i) {
        if (i > 0) line += kJoin;
        line += fields[i];
    }
    const std::string join(1, kJoin);
    if (const size_t r = line.find(join + "R" + join); r != std::string::npos) line[r + 1] = 'V';
    if (const size_t l = line.find(join + "L" + join); l != std::string::npos) line[l + 1] = 'H';
    if (const size_t degree = line.find(kDegree); degree != std::string::npos) {
        for (size_t i = degree + 3; i < line.size() && line[i] != kJoin; ++i) line[i] = '0';
    }
    if (const size_t s2 = line.find("DVB-S2"); s2 != std::string::npos) {
        line.erase(s2 + 5, 1);
        const size_t after = s2 + 5;
        if (after < line.size() && line[after] == kJoin && line.compare(after + 1, 4, "8PSK") == 0)
            line.replace(after + 1, 4, "QPSK");
    }
    return line;
}

bool ExcludedSystem(std::string_view line) {
    const size_t first = line.find_first_of(kSeparators);
    if (first == std::string::npos) return false;
    const std::string_view rest = line.substr(first);
    return std::any_of(std::begin(kExcludedSystems), std::end(kExcludedSystems),
                       [&](const char* system) { return rest.find(system) != std::string_view::npos; });
}

// Valid UTF-8 throughout (no overlong forms, no surrogates) with a character beyond ASCII: a
// Windows-1252 text with its degree signs never is.
bool IsUtf8BeyondAscii(const CTextLines& lines) {
    bool beyondAscii = false;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        for (size_t i = 0; i < line.size();) {
            const auto c = static_cast<unsigned char>(line[i]);
            if (c < 0x80) {
                ++i;
                continue;
            }
            beyondAscii = true;
            const size_t extra = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
            if (extra == 0 || i + extra >= line.size()) return false;
            uint32_t cp = c & (extra == 1 ? 0x1Fu : extra == 2 ? 0x0Fu : 0x07u);
            for (size_t k = 1; k <= extra; ++k) {
                const auto next = static_cast<unsigned char>(line[i + k]);
                if ((next & 0xC0) != 0x80) return false;
                cp = cp << 6 | (next & 0x3Fu);
            }
            const bool overlongOrSurrogate = extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF));
            if (overlongOrSurrogate || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
            i += extra + 1;
        }
    }
    return beyondAscii;
}

// What is wrong with a line of the satellite data file (numbered from 1), or nothing: a byte no
// text holds (random bytes, a file of another kind), or a satellite line that ends before its
// oscillators or whose oscillators no meter can use (a file cut short). Anything else (a
// comment, a blank line) is a line that names no satellite.
std::string SatelliteDataFault(std::string_view line, size_t number) {
    CString fault;
    const auto control = std::find_if(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
    if (control != line.end()) {
        fault.Format("line %zu holds the byte 0x%02X, which no text holds", number,
                     static_cast<unsigned>(static_cast<unsigned char>(*control)));
        return fault.str();
    }
    const std::vector<std::string> fields = SplitFields(line);
    if (!IsTransponderLine(fields)) return {};
    if (fields.size() < kSatOscillators) {
        fault.Format("line %zu ends after its field %zu; a satellite's line gives its position, its name, its TV "
                     "plan and \"%s\" with its LNB oscillators",
                     number, fields.size(), kOscillatorLabel);
        return fault.str();
    }
    if (WithoutSpaces(Field(fields, kSatName)).empty()) {
        fault.Format("line %zu names no satellite", number);
        return fault.str();
    }
    std::string values = WithoutSpaces(Field(fields, kSatOscillators));
    if (values.rfind(kOscillatorLabel, 0) != 0) {
        fault.Format("field 5 of line %zu, \"%s\", does not begin with \"%s\"", number,
                     Field(fields, kSatOscillators).c_str(), kOscillatorLabel);
        return fault.str();
    }
    values.erase(0, sizeof kOscillatorLabel - 1);
    if (values.empty()) return {};
    size_t count = 0;
    for (size_t start = 0; start <= values.size();) {
        const size_t end = std::min(values.find('-', start), values.size());
        const std::string value = values.substr(start, end - start);
        long mhz = 0;
        const bool whole = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
                           WholeNumber(value, mhz);
        if (!whole) {
            fault.Format("line %zu gives the oscillator \"%s\", which is no number of MHz", number, value.c_str());
            return fault.str();
        }
        if (mhz < kLowOscillatorFrom) {
            fault.Format("line %zu gives the oscillator %ld MHz, below the %ld MHz of the lowest LNB oscillator a "
                         "meter uses",
                         number, mhz, kLowOscillatorFrom);
            return fault.str();
        }
        // A programme holds its oscillator in 16 bits: a larger one would reach the meter wrapped.
        if (mhz > kHighestOscillator) {
            fault.Format("line %zu gives the oscillator %ld MHz, above the %ld MHz a meter holds", number, mhz,
                         kHighestOscillator);
            return fault.str();
        }
        if (++count > kMaxOscillators) {
            fault.Format("line %zu gives more than %zu oscillators", number, kMaxOscillators);
            return fault.str();
        }
        start = end + 1;
    }
    return {};
}

// A text file as the database reads it, named in its messages as `kind` ("transponder list").
struct TextFile {
    const char* kind;
    uint64_t maxBytes;
};
constexpr TextFile kTransponderList{"transponder list", CTextPlanDatabase::kMaxTransponderListBytes};
constexpr TextFile kSatelliteDataFile{"satellite data file", CTextPlanDatabase::kMaxSatelliteDataBytes};

CString TooLarge(const TextFile& kind, const CString& path, uint64_t bytes) {
    CString text;
    text.Format("The %s \"%s\" is %llu bytes long; a %s may be at most %llu bytes (%llu MiB).", kind.kind,
                path.GetString(), static_cast<unsigned long long>(bytes), kind.kind,
                static_cast<unsigned long long>(kind.maxBytes), static_cast<unsigned long long>(kind.maxBytes >> 20));
    return text;
}

enum class ReadResult { read, missing, failed };

// Whole lines without their line ends. Not read when the file is missing, cannot be read or is
// larger than its kind takes; `problem` then says which of these happened, naming the file.
ReadResult ReadLines(const CString& path, const TextFile& kind, CTextLines& lines, CString& problem) {
    lines.clear();
    problem.Empty();
    CFile file;
    CFileException error;
    if (path.IsEmpty() || !file.Open(path, CFile::modeRead | CFile::typeBinary, &error)) {
        if (error.m_cause == CFileException::fileNotFound || path.IsEmpty()) {
            problem.Format("The %s \"%s\" does not exist.", kind.kind, path.GetString());
            return ReadResult::missing;
        }
        problem.Format("The %s \"%s\" cannot be read: %s.", kind.kind, path.GetString(), AfxFileFailureReason(error).c_str());
        return ReadResult::failed;
    }
    try {
        const ULONGLONG length = file.GetLength();
        if (length > kind.maxBytes) {
            problem = TooLarge(kind, path, length);
            return ReadResult::failed;
        }
        std::string text;
        text.reserve(static_cast<size_t>(length));
        std::vector<char> chunk(1u << 16);
        // A file that grows while it is read (or tells no length) is held to the bound as well.
        while (const UINT got = file.Read(chunk.data(), static_cast<UINT>(chunk.size()))) {
            if (text.size() + got > kind.maxBytes) {
                problem = TooLarge(kind, path, text.size() + got);
                return ReadResult::failed;
            }
            text.append(chunk.data(), got);
        }
        lines.Assign(std::move(text));
    } catch (const CFileException& e) {
        problem.Format("The %s \"%s\" cannot be read: %s.", kind.kind, path.GetString(), AfxFileFailureReason(e).c_str());
        return ReadResult::failed;
    }
    return ReadResult::read;
}

// A file's lines as Windows-1252: a file saved as UTF-8 (with its byte-order mark, or without one)
// is converted once here. `unheld` gets the numbers (from 1) of the lines that held characters
// Windows-1252 cannot hold, read as "?".
ReadResult ReadTextLines(const CString& path, const TextFile& kind, CTextLines& lines, std::vector<size_t>& unheld,
                         CString& problem) {
    unheld.clear();
    const ReadResult result = ReadLines(path, kind, lines, problem);
    if (result != ReadResult::read) return result;
    const bool bom = !lines.empty() && lines[0].starts_with(kUtf8Bom);
    if (!bom && !IsUtf8BeyondAscii(lines)) return result;
    std::string converted;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (i == 0 && bom) line.remove_prefix(sizeof kUtf8Bom - 1);
        const std::string text = CString::FromUtf8(line).str();
        if (std::count(text.begin(), text.end(), '?') > std::count(line.begin(), line.end(), '?'))
            unheld.push_back(i + 1);
        converted += text;
        converted += '\n';
    }
    lines.Assign(std::move(converted));
    return result;
}

// A degree sign saved as UTF-8 inside a Windows-1252 file reads as the Windows-1252 one.
void WithSingleByteDegrees(std::string& line) {
    size_t out = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == kUtf8Degree[0] && i + 1 < line.size() && line[i + 1] == kDegree) continue;
        line[out++] = line[i];
    }
    line.resize(out);
}

// The position as a text that equal positions share (SamePosition): the degrees and the
// character three places after the point, or the whole text when it has no point.
std::string PositionKey(const std::string& position) {
    const size_t dot = position.find('.');
    if (dot == std::string::npos) return position;
    std::string key = position.substr(0, dot + 1);
    if (dot + 3 < position.size()) key += position[dot + 3];
    return key;
}

CString DocumentsFile(const char* name) {
    const CAppState* app = GetAppState();
    CString path;
    path.Format("%s/%s", app ? app->m_strDocumentsFolder.GetString() : "", name);
    return path;
}

bool FileExists(const CString& path) { return AfxIsRegularFile(path); }

struct FinderEntry {
    WORD rate;
    int supplyClass;
    BYTE row;
};

// Keeps falling symbol-rate order: a new entry goes before the first whose rate is not above it.
void InsertByRate(std::vector<FinderEntry>& list, const FinderEntry& entry) {
    const auto at = std::find_if(list.begin(), list.end(), [&](const FinderEntry& e) { return e.rate <= entry.rate; });
    list.insert(at, entry);
}

constexpr const char* kSupplyClasses[] = {"OFF",        "VL(12V) - WB_V", "VH (12V-22KHz)", "HL(18V) - WB_H",
                                          "HH (18V-22KHz)", "RHCP (12V)",  "LHCP (18V)"};

}  // namespace

void CTextLines::Assign(std::string text) {
    m_text = std::move(text);
    m_spans.clear();
    // The callers bound the text far below 4 GiB, which the spans' numbers hold.
    for (size_t start = 0; start < m_text.size();) {
        size_t end = m_text.find('\n', start);
        const size_t next = end == std::string::npos ? m_text.size() : end + 1;
        if (end == std::string::npos) end = m_text.size();
        if (end > start && m_text[end - 1] == '\r') --end;
        m_spans.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(end - start));
        start = next;
    }
}

void CTextLines::clear() {
    std::string().swap(m_text);
    std::vector<std::pair<uint32_t, uint32_t>>().swap(m_spans);
}

CTextPlanDatabase::CTextPlanDatabase() = default;
CTextPlanDatabase::~CTextPlanDatabase() = default;

CString CTextPlanDatabase::SatelliteDataUserFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') return AfxPathFromOs(dataHome) + "/kavlo";
    const char* home = std::getenv("HOME");
    return AfxPathFromOs(home ? home : "") + "/.local/share/kavlo";
}

CString CTextPlanDatabase::SatelliteDataInstalledFolder() {
    const CString& set = InstalledFolderSetting();
    return set.IsEmpty() ? ProgramDataFolder() : set;
}

CString CTextPlanDatabase::SetSatelliteDataInstalledFolder(const CString& folder) {
    CString previous = InstalledFolderSetting();
    InstalledFolderSetting() = folder;
    return previous;
}

CString CTextPlanDatabase::FindSatelliteData() {
    for (const CString& folder : {SatelliteDataUserFolder(), SatelliteDataInstalledFolder()}) {
        if (folder.IsEmpty()) continue;
        const CString path = folder + "/" + kSatelliteDataName;
        if (FileExists(path)) return path;
    }
    return CString();
}

bool CTextPlanDatabase::SamePosition(const std::string& a, const std::string& b) {
    return PositionKey(a) == PositionKey(b);
}

// ---- Opening, scanning, closing -------------------------------------------------------------------

BOOL CTextPlanDatabase::OpenDatabase(BOOL readOnly) {
    m_scanned = false;
    m_satellites.clear();
    m_log.clear();
    m_logOpen = false;
    const CString satelliteData = FindSatelliteData();
    if (!satelliteData.IsEmpty()) m_strSatelliteDataPath = satelliteData;

    CTextLines dataLines;
    std::vector<size_t> unheldList;
    std::vector<size_t> unheldData;
    CString listProblem;
    CString dataProblem;
    const ReadResult list =
        ReadTextLines(m_strTextDatabasePath, kTransponderList, m_transponderLines, unheldList, listProblem);
    const bool listRead = list == ReadResult::read;
    const bool dataRead = !satelliteData.IsEmpty() && ReadTextLines(satelliteData, kSatelliteDataFile, dataLines,
                                                                     unheldData, dataProblem) == ReadResult::read;
    for (const size_t line : unheldList) {
        CString note;
        note.Format("Line %zu of the transponder list holds characters that Windows-1252 cannot hold; they were "
                    "read as \"?\".",
                    line);
        Log(note);
    }
    for (const size_t line : unheldData) {
        CString note;
        note.Format("Line %zu of the satellite data \"%s\" holds characters that Windows-1252 cannot hold; they were "
                    "read as \"?\".",
                    line, satelliteData.GetString());
        Log(note);
    }
    m_satelliteData.clear();
    m_satelliteDataLines.clear();
    m_satelliteDataByKey.clear();
    std::string dataFault;  // the first line of the satellite data that is damaged
    for (size_t i = 0; i < dataLines.size(); ++i) {
        std::string line(dataLines[i]);
        WithSingleByteDegrees(line);
        if (dataFault.empty()) dataFault = SatelliteDataFault(line, i + 1);
        Fields fields = SplitFields(line);
        if (!IsTransponderLine(fields)) continue;
        // The first line of a position names it; the lines after it are never looked at.
        if (m_satelliteDataByKey.emplace(PositionKey(Field(fields, kPosition)), m_satelliteData.size()).second) {
            m_satelliteData.push_back(std::move(fields));
            m_satelliteDataLines.push_back(i + 1);
        }
    }
    dataLines.clear();
    // A file read whole that holds nothing to use is named, never taken as a list of nothing.
    bool anyTransponder = false;
    for (size_t i = 0; i < m_transponderLines.size() && !anyTransponder; ++i)
        anyTransponder = IsTransponderLine(SplitFields(m_transponderLines[i]));
    if (listRead && !anyTransponder) {
        listProblem.Format("The %s \"%s\" holds no transponder line (a line whose second field is an orbital "
                           "position such as 19.2\xB0" "E).",
                           kTransponderList.kind, m_strTextDatabasePath.GetString());
    }
    if (dataRead && m_satelliteData.empty()) {
        dataProblem.Format("The %s \"%s\" holds no satellite line (a line whose second field is an orbital "
                           "position such as 19.2\xB0" "E).",
                           kSatelliteDataFile.kind, satelliteData.GetString());
    } else if (dataRead && !dataFault.empty()) {
        // Every satellite takes its name and its oscillators from this file: a damaged one gives
        // nothing, never plans with a part of it.
        dataProblem.Format("The %s \"%s\" is damaged: %s. Nothing is read from it.", kSatelliteDataFile.kind,
                           satelliteData.GetString(), dataFault.c_str());
    }
    // The log is made anew before anything else: a log that cannot be written refuses the open.
    CString logProblem;
    if (listRead && dataRead && listProblem.IsEmpty() && dataProblem.IsEmpty()) {
        const std::string failure = WriteLog(m_log);
        if (!failure.empty())
            logProblem.Format("The import log \"%s\" cannot be written: %s.", m_strLogPath.GetString(), failure.c_str());
        m_logOpen = failure.empty();
    }
    if (!m_logOpen) {
        // The text of a file missing only where one is; a file that is there says what it is.
        const bool missing = list == ReadResult::missing || satelliteData.IsEmpty();
        const bool named =
            !listProblem.IsEmpty() || !dataProblem.IsEmpty() || !logProblem.IsEmpty() || satelliteData.IsEmpty();
        CString text = missing || !named ? CString::FromId(IDS_FILES_MISSING) : CString();
        const auto add = [&text](const CString& line) {
            if (!text.IsEmpty()) text += "\n";
            text += line;
        };
        if (!listProblem.IsEmpty()) add(listProblem);
        if (satelliteData.IsEmpty()) {
            CString where;
            where.Format("The satellite data file \"%s\" was looked for in \"%s\" and \"%s\".", kSatelliteDataName,
                         SatelliteDataUserFolder().GetString(), SatelliteDataInstalledFolder().GetString());
            add(where);
        } else if (!dataProblem.IsEmpty()) {
            add(dataProblem);
        }
        if (!logProblem.IsEmpty()) add(logProblem);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        m_transponderLines.clear();
        m_satelliteData.clear();
        m_satelliteDataLines.clear();
        m_satelliteDataByKey.clear();
        return FALSE;
    }
    return CExcelPlanIO::OpenDatabase(readOnly);
}

BOOL CTextPlanDatabase::CloseDatabase(BOOL save) {
    // The log's last write: the notes made since, and lines no note is (a satellite the listing
    // asked about). The workbook's close then says whether it was written.
    WriteNotes();
    m_logOpen = false;
    m_transponderLines.clear();
    m_satellites.clear();
    return CExcelPlanIO::CloseDatabase(save);
}

bool CTextPlanDatabase::ReadFilteredList(const CString& path) {
    CString problem;
    return ReadLines(path, kTransponderList, m_transponderLines, problem) == ReadResult::read;
}

void CTextPlanDatabase::LogLine(std::string_view line) { Log(CString(std::string(line))); }

void CTextPlanDatabase::Log(const LogText& line) { m_log.push_back(line); }

bool CTextPlanDatabase::WriteFiltered(const std::vector<size_t>& lines) {
    // Sized once: a list near its bound is not copied while it grows.
    size_t size = 0;
    for (const size_t line : lines) size += m_transponderLines[line].size() + 2;
    std::string text;
    text.reserve(size);
    for (const size_t line : lines) {
        text += m_transponderLines[line];
        text += "\r\n";
    }
    return WriteWholeFile(DocumentsFile(kFilteredName), text);
}

const CTextPlanDatabase::Fields* CTextPlanDatabase::SatelliteData(const std::string& position) const {
    const auto found = m_satelliteDataByKey.find(PositionKey(position));
    return found == m_satelliteDataByKey.end() ? nullptr : &m_satelliteData[found->second];
}

bool CTextPlanDatabase::AskToSkip(const std::string& position) {
    const CString question =
        CString::FromId(IDS_NEW_PLAN_POSITION) + CString(position) + CString::FromId(IDS_NEW_PLAN_SKIP);
    return AfxMessageBox(question, MB_YESNO | MB_ICONWARNING) == IDYES;
}

BOOL CTextPlanDatabase::ScanDatabase(int& tvPlans, int& manualPlans, int& satellites) {
    if (m_scanned) {
        tvPlans = m_nTvPlanCount;
        manualPlans = m_nManualPlanCount;
        satellites = m_nSatelliteCount;
        return m_scanResult ? TRUE : FALSE;
    }
    m_scanned = true;
    m_scanResult = false;
    tvPlans = manualPlans = satellites = 0;
    // The workbook's satellite lists are not read: the satellites come from the list.
    int lists = 0;
    ClassifySheets(false, tvPlans, manualPlans, lists);
    for (const LogText& note : m_notes) Log(note);
    m_nNotesWritten = m_notes.size();

    std::vector<size_t> kept;  // the lines kept, by number
    std::string lastPosition;
    std::string lastForm;
    // Satellites of the lines kept so far, as IndexSatellites will count them: a list of more
    // plans than the tool takes is refused as soon as one too many appears.
    int keptSatellites = 0;
    std::string lastKeptKey;
    bool stopped = false;
    bool tooMany = false;
    for (size_t number = 0; number < m_transponderLines.size(); ++number) {
        const std::string_view line = m_transponderLines[number];
        const Fields fields = SplitFields(line);
        if (!IsTransponderLine(fields)) {
            LogLine(line);
            continue;
        }
        const std::string& position = Field(fields, kPosition);
        if (!SatelliteData(position)) {
            LogLine(line);
            if (position != lastPosition) {
                lastPosition = position;
                if (!AskToSkip(position)) {
                    stopped = true;
                    break;
                }
            }
            continue;
        }
        const std::string form = ComparisonForm(fields);
        if (!kept.empty() && form == lastForm) {
            LogLine(line);
            continue;
        }
        if (ExcludedSystem(line)) {
            LogLine(line);
            continue;
        }
        std::string key = PositionKey(position);
        if (kept.empty() || key != lastKeptKey) {
            lastKeptKey = std::move(key);
            if (tvPlans + manualPlans + ++keptSatellites > kPlanSlots) {
                tooMany = true;
                break;
            }
        }
        kept.push_back(number);
        lastForm = form;
        if (!SamePosition(position, lastPosition)) lastPosition = position;
    }
    // A log that cannot be written is said by the close, which writes it once more first.
    m_strLogFailure = WriteLog(m_log);
    if (stopped || tooMany) {
        // No filtered list of an earlier run stays beside this run's log.
        AfxDiscardFile(DocumentsFile(kFilteredName));
        satellites = tooMany ? keptSatellites : 0;
        return FALSE;
    }

    const CString filtered = DocumentsFile(kFilteredName);
    if (!WriteFiltered(kept) || !ReadFilteredList(filtered)) {
        m_transponderLines.clear();
        AfxMessageBox(IDS_TEXT_FILE_ERROR, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_strTextDatabasePath = filtered;
    // The satellites counted are those the getters find in the filtered list.
    IndexSatellites();
    // A satellite's name reaches the meter's plan list cut to its field.
    for (const Satellite& satellite : m_satellites) {
        const auto found = m_satelliteDataByKey.find(PositionKey(satellite.key));
        if (found == m_satelliteDataByKey.end()) continue;
        const CString name(Field(m_satelliteData[found->second], kSatName));
        NoteLongPlanName("Line " + LogText::Number(static_cast<long long>(m_satelliteDataLines[found->second])) +
                             " of the satellite data \"" + m_strSatelliteDataPath + "\", \"" + name + "\": its name ",
                         name);
    }
    satellites = static_cast<int>(m_satellites.size());
    m_nTvPlanCount = tvPlans;
    m_nListedPlanCount = manualPlans + satellites;
    m_nManualPlanCount = manualPlans;
    m_nSatelliteCount = satellites;
    m_scanResult = true;
    return TRUE;
}

void CTextPlanDatabase::IndexSatellites() {
    m_satellites.clear();
    // Per position: its first unbroken run of lines, the transponders of every satellite of it.
    struct Run {
        std::vector<size_t> lines;
        bool ended = false;
    };
    std::unordered_map<std::string, Run> runs;
    std::string satelliteKey;
    const std::string* previousKey = nullptr;  // the key of the line before, when it is a transponder
    for (size_t i = 0; i < m_transponderLines.size(); ++i) {
        const Fields fields = SplitFields(m_transponderLines[i]);
        if (!IsTransponderLine(fields)) {
            previousKey = nullptr;
            continue;
        }
        const std::string& position = Field(fields, kPosition);
        std::string key = PositionKey(position);
        if (m_satellites.empty() || key != satelliteKey) {
            m_satellites.push_back({position, {}});
            satelliteKey = key;
        }
        auto [at, added] = runs.try_emplace(std::move(key));
        Run& run = at->second;
        if (!added && previousKey != &at->first) run.ended = true;
        if (!run.ended) {
            run.lines.push_back(i);
        } else {
            // The spreadsheet's order is kept: a position's later run is not joined to its first.
            CString note;
            note.Format("Line \"%s\": its position came earlier in the list, with other positions between; only the "
                        "first run of lines of a position is read, and the transponder is left out.",
                        std::string(m_transponderLines[i]).c_str());
            AddNote(note, {-1, static_cast<int>(i)});
        }
        previousKey = &at->first;
    }
    for (Satellite& satellite : m_satellites) satellite.lines = runs.at(PositionKey(satellite.key)).lines;
}

// ---- Plans ------------------------------------------------------------------------------------------

bool CTextPlanDatabase::IsSatellite(int plan) const {
    return !(plan <= m_nTvPlanCount + m_nManualPlanCount && SheetOfPlan(plan) != 0);
}

const CTextPlanDatabase::Satellite* CTextPlanDatabase::SatelliteOf(int plan) const {
    const int k = plan - m_nTvPlanCount - m_nManualPlanCount;
    return k >= 1 && static_cast<size_t>(k) <= m_satellites.size() ? &m_satellites[static_cast<size_t>(k) - 1] : nullptr;
}

// A list typed by hand: blanks around a field and the case of a system, modulation or
// polarisation letter do not change what the field says.
CTextPlanDatabase::Fields CTextPlanDatabase::Transponder(int plan, int row) const {
    const Satellite* satellite = SatelliteOf(plan);
    if (!satellite || row < 0 || static_cast<size_t>(row) >= satellite->lines.size()) return {};
    Fields fields = SplitFields(m_transponderLines[satellite->lines[static_cast<size_t>(row)]]);
    for (std::string& field : fields) {
        const size_t first = field.find_first_not_of(" \t");
        field = first == std::string::npos ? std::string() : field.substr(first, field.find_last_not_of(" \t") - first + 1);
    }
    const auto canonical = [&](size_t number, std::initializer_list<const char*> names) {
        if (number > fields.size()) return;
        std::string& field = fields[number - 1];
        for (const char* name : names)
            if (strcasecmp(field.c_str(), name) == 0) field = name;
    };
    canonical(kSystem, {"DVB-S", "DVB-S2", "DVB-ST", "DSS", "PAL", "SECAM", "NTSC"});
    canonical(kModulation, {"QPSK", "8PSK", "ACM"});
    canonical(kPolarisation, {"V", "H", "R", "L"});
    return fields;
}

std::string CTextPlanDatabase::TransponderLine(int plan, int row) const {
    const Satellite* satellite = SatelliteOf(plan);
    if (!satellite || row < 0 || static_cast<size_t>(row) >= satellite->lines.size()) return {};
    return std::string(m_transponderLines[satellite->lines[static_cast<size_t>(row)]]);
}

void CTextPlanDatabase::NoteTransponder(int plan, int row, size_t field, const std::string& read, const char* what) {
    CString note;
    note.Format("Line \"%s\", field %zu: \"%s\" %s.", TransponderLine(plan, row).c_str(), field, read.c_str(), what);
    AddNote(note, {-plan, row});
}

void CTextPlanDatabase::NoteLeftOut(int plan, int row, BOOL manual, const CString& why) {
    if (!IsSatellite(plan)) {
        CExcelPlanIO::NoteLeftOut(plan, row, manual, why);
        return;
    }
    if (!TransponderLine(plan, row).empty())
        NoteTransponder(plan, row, kFrequency, Field(Transponder(plan, row), kFrequency), why.GetString());
}

void CTextPlanDatabase::WriteNotes() {
    for (size_t i = m_nNotesWritten; i < m_notes.size(); ++i) Log(m_notes[i]);
    m_nNotesWritten = m_notes.size();
    // Nothing is written before the open made the log, nor after the close; a failure is said by
    // the close.
    if (m_logOpen) m_strLogFailure = WriteLog(m_log);
}

CString CTextPlanDatabase::GetPlanName(int kind, int plan) {
    if (!IsSatellite(plan)) return CExcelPlanIO::GetPlanName(kind, plan);
    const Satellite* satellite = SatelliteOf(plan);
    if (!satellite) return CString();
    if (const Fields* data = SatelliteData(satellite->key)) return CString(Field(*data, kSatName));
    if (kind != 1) return CString();
    const bool skip = AskToSkip(satellite->key);
    CString logged = CString::FromId(IDS_NEW_PLAN_POSITION) + CString(satellite->key) + CString::FromId(IDS_NEW_PLAN_SKIP);
    logged.Replace(kSkipQuestionTail, "");
    Log(logged);
    return skip ? CString(kSkipped) : CString(kStopListing);
}

void CTextPlanDatabase::SelectPlan(int plan) {
    if (!IsSatellite(plan)) CExcelPlanIO::SelectPlan(plan);
}

CString CTextPlanDatabase::GetProgramName(int plan, int row, BOOL manual) {
    if (!IsSatellite(plan)) return CExcelPlanIO::GetProgramName(plan, row, manual);
    const Fields fields = Transponder(plan, row);
    const std::string& label = Field(fields, kLabel);
    const char* prefix = Field(fields, kSystem) == "DVB-S2" ? "TS" : "TP";
    CString name;
    if (!label.empty() && label != "?") {
        name = label.size() <= 3 ? CString(prefix) + CString(label) : CString(label);
    } else {
        name.Format("%s%d", prefix, row + 1);
    }
    return name;
}

int CTextPlanDatabase::GetRowCount(int plan, int manual) {
    if (!IsSatellite(plan)) return CExcelPlanIO::GetRowCount(plan, manual);
    const Satellite* satellite = SatelliteOf(plan);
    return satellite ? static_cast<int>(satellite->lines.size()) : 0;
}

CString CTextPlanDatabase::GetProgramKind(int plan, int row) {
    if (!IsSatellite(plan)) return CExcelPlanIO::GetProgramKind(plan, row);
    const Fields fields = Transponder(plan, row);
    if (Field(fields, kModulation) == "ACM" && !Listed(kAcmModels, CurrentModel())) return CString();
    const std::string& system = Field(fields, kSystem);
    if (OneOf(system, {"DVB-S", "DVB-S2", "DVB-ST", "DSS"})) return "QPSK";
    if (OneOf(system, {"PAL", "SECAM", "NTSC"})) return "AN.SAT";
    return CString();
}

CString CTextPlanDatabase::GetProgramStandard(int plan, int row, BOOL raw) {
    if (!IsSatellite(plan)) return CExcelPlanIO::GetProgramStandard(plan, row, raw);
    const std::string system = Field(Transponder(plan, row), kSystem);
    if (system.empty()) return CString();
    if (raw) return CString(system);
    if (OneOf(system, {"DVB-S", "DVB-S2", "DVB-ST"})) return "DVB";
    if (system == "DSS") return "DSS";
    if (OneOf(system, {"PAL", "SECAM", "NTSC"})) return "NORMAL 50";
    return CString();
}

WORD CTextPlanDatabase::Oscillator(const Fields& transponder, int plan, int& highOscillators) const {
    highOscillators = 0;
    long f = 0;
    WholeNumber(Field(transponder, kFrequency), f);
    const Satellite* satellite = SatelliteOf(plan);
    const Fields* data = satellite ? SatelliteData(satellite->key) : nullptr;
    long oscillator = 0;
    std::array<long, 2> high = {0, 0};
    if (data) {
        std::string values = WithoutSpaces(Field(*data, kSatOscillators));
        if (values.rfind(kOscillatorLabel, 0) == 0) values.erase(0, sizeof kOscillatorLabel - 1);
        size_t start = 0;
        for (size_t taken = 0; taken < kMaxOscillators && start <= values.size(); ++taken) {
            const size_t end = values.find('-', start);
            long value = 0;
            const bool number = WholeNumber(values.substr(start, end == std::string::npos ? std::string::npos : end - start), value);
            if (number && f < kBandSplit && value >= kLowOscillatorFrom && value <= kBandSplit) {
                oscillator = value;
                break;
            }
            if (number && f > kBandSplit && value > kBandSplit && highOscillators < 2)
                high[static_cast<size_t>(highOscillators++)] = value;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    if (f < kBandSplit) return static_cast<WORD>(oscillator != 0 ? oscillator : kDefaultCBand);
    if (f == kBandSplit) return 0;
    if (highOscillators == 0) return kDefaultKuBand;
    if (f < kHighBandFrom && (high[0] == kUniversalHigh || high[1] == kUniversalHigh)) return kUniversalLow;
    if (f > kHighBandFrom && high[0] == kUniversalLow) return static_cast<WORD>(high[1] != 0 ? high[1] : kUniversalHigh);
    return static_cast<WORD>(high[0]);
}

WORD CTextPlanDatabase::GetLocalOscillator(int plan, int row) {
    if (!IsSatellite(plan)) return CExcelPlanIO::GetLocalOscillator(plan, row);
    const Fields fields = Transponder(plan, row);
    if (Field(fields, kFrequency).empty()) return 0;
    int high = 0;
    return Oscillator(fields, plan, high);
}

DWORD CTextPlanDatabase::GetIntermediateFrequency(int plan, int row, BOOL satellite, BOOL raw) {
    if (!IsSatellite(plan)) return CExcelPlanIO::GetIntermediateFrequency(plan, row, satellite, raw);
    const Fields fields = Transponder(plan, row);
    long f = 0;
    if (Field(fields, kFrequency).empty() || !WholeNumber(Field(fields, kFrequency), f) || f < 0) return 0;
    // A frequency no 32 bits hold is none, never one wrapped into them.
    if (raw) return f > 0xFFFFFFFFL ? 0 : static_cast<DWORD>(f);
    int high = 0;
    const long distance = std::labs(static_cast<long>(Oscillator(fields, plan, high)) - f);
    constexpr long kWidest = 0xFFFFFFFFL / 10000;  // the widest distance 32 bits hold in 1/10000 MHz
    return distance > kWidest ? 0xFFFFFFFFu : static_cast<DWORD>(distance * 10000);
}

CString CTextPlanDatabase::GetChannelLabel(int plan, int row) {
    return IsSatellite(plan) ? CString() : CExcelPlanIO::GetChannelLabel(plan, row);
}

CString CTextPlanDatabase::GetPolarisationText(int plan, int row) {
    if (!IsSatellite(plan)) return CExcelPlanIO::GetPolarisationText(plan, row);
    const Fields fields = Transponder(plan, row);
    const std::string& polarisation = Field(fields, kPolarisation);
    const char letter = polarisation.size() == 1 ? polarisation[0] : '\0';
    const bool vertical = letter == 'V' || letter == 'R';
    if (!vertical && letter != 'H' && letter != 'L') {
        // Never the supply of the transponder before: the LNB stays unpowered, and the log says so.
        NoteTransponder(plan, row, kPolarisation, polarisation,
                        "is not a polarisation (V, H, R or L); the transponder takes \"OFF\", an unpowered LNB");
        return CString("OFF");
    }
    long f = 0;
    WholeNumber(Field(fields, kFrequency), f);
    int high = 0;
    Oscillator(fields, plan, high);
    if (f >= kHighBandFrom && high == 2) return CString::FromId(vertical ? IDS_SUPPLY_VH : IDS_SUPPLY_HH);
    return CString::FromId(vertical ? IDS_SUPPLY_VL : IDS_SUPPLY_HL);
}

WORD CTextPlanDatabase::GetProgramParameter(int plan, int row) {
    if (!IsSatellite(plan)) return CExcelPlanIO::GetProgramParameter(plan, row);
    const Fields fields = Transponder(plan, row);
    const std::string& system = Field(fields, kSystem);
    if (OneOf(system, {"DVB-S", "DVB-S2", "DVB-ST", "DSS"})) {
        // kS/s, or MS/s when written so small that no rate in kS/s is ("27.500", "27,5").
        std::string text = Field(fields, kSymbolRate);
        std::replace(text.begin(), text.end(), ',', '.');
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        const double rate = std::round(value < 1000.0 ? value * 1000.0 : value);
        // The whole field is the number: "27500x" is no symbol rate.
        if (text.empty() || end == text.c_str() || *end != '\0' || !std::isfinite(value) || rate < 1.0 ||
            rate > 65535.0) {
            NoteTransponder(plan, row, kSymbolRate, Field(fields, kSymbolRate),
                            "is not a symbol rate the meter can hold; the transponder takes 0");
            return 0;
        }
        return static_cast<WORD>(rate);
    }
    if (OneOf(system, {"PAL", "SECAM", "NTSC"})) {
        const std::string& audio = Field(fields, kAudio);
        const std::string megahertz = audio.substr(0, audio.find(':'));
        char* end = nullptr;
        const double value = std::strtod(megahertz.c_str(), &end);
        if (megahertz.empty() || end == megahertz.c_str() || *end != '\0' || !std::isfinite(value) || value < 0 ||
            value > 65.535) {
            NoteTransponder(plan, row, kAudio, audio,
                            "is not a sound carrier in MHz the meter can hold; the transponder takes 0");
            return 0;
        }
        return static_cast<WORD>(std::lround(value * 1000.0));
    }
    return 0;
}

BYTE CTextPlanDatabase::GetModulationIndex(int plan, int row, int list) {
    if (!IsSatellite(plan)) return FecListPosition(list, Text(row + kManualFirstRow, kColumnJ));
    const Fields fields = Transponder(plan, row);
    const std::string& system = Field(fields, kSystem);
    const std::string& modulation = Field(fields, kModulation);
    const std::string& rate = Field(fields, kCodeRate);
    if (rate.find('/') == std::string::npos || rate == "?") return 0;
    if (!OneOf(system, {kDvbFec[0], kDvbFec[1], kDvbFec[2]}) || !OneOf(modulation, {"QPSK", "8PSK"})) return 0;
    CString text;
    if (system == "DVB-S2")
        text.Format("(%s)  %s %s", system.c_str(), modulation.c_str(), rate.c_str());
    else
        text.Format("(%s)  %s", system.c_str(), rate.c_str());
    return FecListPosition(list, text);
}

void CTextPlanDatabase::GetSatFinderPrograms(int plan, BYTE rows[3]) {
    if (!IsSatellite(plan)) {
        CExcelPlanIO::GetSatFinderPrograms(plan, rows);
        return;
    }
    rows[0] = rows[1] = rows[2] = 0;
    const int count = GetRowCount(plan, 1);
    const bool withoutS2 = Listed(kFinderWithoutS2, CurrentModel());
    std::vector<FinderEntry> low;
    std::vector<FinderEntry> high;
    int supplyClass = 0;
    // The finder's rows are bytes: a row beyond them is none of the three.
    for (int r = 0; r < count && r <= static_cast<int>(kMaxFinderRow); ++r) {
        if (GetProgramKind(plan, r) != "QPSK") continue;
        if (withoutS2 && GetProgramStandard(plan, r, TRUE) == "DVB-S2") continue;
        const WORD rate = GetProgramParameter(plan, r);
        if (rate < kFinderMinSymbolRate) continue;
        const CString supply = GetPolarisationText(plan, r);
        for (size_t c = 0; c < std::size(kSupplyClasses); ++c)
            if (supply == kSupplyClasses[c]) supplyClass = static_cast<int>(c);
        const FinderEntry entry{rate, supplyClass, static_cast<BYTE>(r)};
        InsertByRate(GetIntermediateFrequency(plan, r, TRUE, TRUE) > static_cast<DWORD>(kBandSplit) ? high : low, entry);
    }
    const std::vector<FinderEntry>& list = low.size() > high.size() ? low : high;
    std::array<BYTE, 3> chosen = {0, 0, 0};
    if (list.size() == 1) {
        chosen = {list[0].row, list[0].row, list[0].row};
    } else if (list.size() == 2) {
        chosen = {list[0].row, list[1].row, list[1].row};
    } else if (list.size() == 3) {
        chosen = {list[0].row, list[1].row, list[2].row};
    } else if (list.size() > 3) {
        const FinderEntry& first = list[0];
        const auto second = std::find_if(list.begin() + 1, list.end(),
                                         [&](const FinderEntry& e) { return e.supplyClass != first.supplyClass; });
        if (second == list.end()) {
            chosen = {first.row, list[1].row, list[2].row};
        } else {
            auto third = std::find_if(list.begin() + 1, list.end(), [&](const FinderEntry& e) {
                return e.supplyClass != first.supplyClass && e.supplyClass != second->supplyClass;
            });
            if (third == list.end())
                third = std::find_if(list.begin() + 1, list.end(), [&](const FinderEntry& e) { return &e != &*second; });
            chosen = {first.row, second->row, third->row};
        }
    }
    std::sort(chosen.begin(), chosen.end());
    std::copy(chosen.begin(), chosen.end(), rows);
}

void CTextPlanDatabase::FindMatchingTvPlan(int plan, BYTE& sound, BYTE& secondAudio, BYTE& standard, BYTE& position) {
    if (!IsSatellite(plan)) {
        CExcelPlanIO::FindMatchingTvPlan(plan, sound, secondAudio, standard, position);
        return;
    }
    const Satellite* satellite = SatelliteOf(plan);
    const Fields* data = satellite ? SatelliteData(satellite->key) : nullptr;
    CString wanted = data ? CString(Field(*data, kSatTvPlan)) : CString();
    MatchTvPlan(wanted.Trim().ToUtf8(), sound, secondAudio, standard, position);
}

BYTE CTextPlanDatabase::GetDiseqcCode(int plan, int row) {
    return IsSatellite(plan) ? 0 : CExcelPlanIO::GetDiseqcCode(plan, row);
}
