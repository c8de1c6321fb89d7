// The cable meters' OEM record (file 17) between the meter, the OEM data file "oem_data.txt",
// the ".mem2" memory file and the CChannel_Oem block; the "Customize" folder of the memory
// readers and of the import; and the data-file text import that sets the unit and the verdict
// limits of the measurement rows.
#include "instruments/fixedframe/cable_oem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "channels/broadcast/channel_oem.h"
#include "instruments/fixedframe/item_lists.h"
#include "instruments/fixedframe/lines.h"
#include "instruments/fixedframe/models.h"
#include "instruments/fixedframe/plan_writes.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/mem2_writer.h"
#include "plan/propriety.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/progress_dlg.h"

namespace fixedframe {

namespace {

// Texts, marker, setting bytes and word, which lie alike in both.
constexpr OemField kHeadFields[] = {
    {.image = 0, .block = 0, .width = 40},     {.image = 40, .block = 40, .width = 16},
    {.image = 56, .block = 56, .width = 16},   {.image = 72, .block = 72, .width = 40},
    {.image = 112, .block = 112, .width = 2},  {.image = 114, .block = 114, .width = 1},
    {.image = 115, .block = 115, .width = 12}, {.image = 127, .block = 127, .width = 9},
    {.image = 136, .block = 136, .width = 2},
};
// The first limit set: words a, b and c, doubles d and e, the 24-byte field f. The other two
// follow 48 bytes apart in both.
constexpr OemField kSetFields[] = {
    {.image = 140, .block = 144, .width = 2}, {.image = 142, .block = 146, .width = 2},
    {.image = 144, .block = 148, .width = 2}, {.image = 148, .block = 152, .width = 8},
    {.image = 156, .block = 160, .width = 8}, {.image = 164, .block = 168, .width = 24},
};
constexpr WORD kSetStride = 48;
constexpr int kSets = 3;

constexpr auto kOemFields = [] {
    std::array<OemField, std::size(kHeadFields) + kSets * std::size(kSetFields)> fields{};
    size_t n = 0;
    for (const OemField& field : kHeadFields) fields[n++] = field;
    for (int set = 0; set < kSets; ++set)
        for (const OemField& field : kSetFields)
            fields[n++] = {.image = static_cast<WORD>(field.image + set * kSetStride),
                           .block = static_cast<WORD>(field.block + set * kSetStride), .width = field.width};
    return fields;
}();
static_assert(kOemFields[std::size(kOemFields) - 1].image + 24 == 284);
static_assert(kOemFields[std::size(kOemFields) - 1].block + 24 == kOemBlockSize);
static_assert(kOemBlockSize == CChannel_Oem::kBlockSize);

}  // namespace

OemImage OemBlockToImage(const BYTE* block) {
    OemImage image{};
    for (const OemField& field : kOemFields) std::memcpy(&image[field.image], block + field.block, field.width);
    return image;
}

void OemImageToBlock(const BYTE* image, BYTE* block) {
    for (const OemField& field : kOemFields) std::memcpy(block + field.block, image + field.image, field.width);
}

}  // namespace fixedframe

using namespace fixedframe;

namespace {

constexpr UINT kIdReadingOem = 22084;
constexpr UINT kIdWritingOem = 22085;
constexpr UINT kIdFileExists = 21710;
constexpr UINT kIdSaveFailed = 22207;
constexpr UINT kIdInvalidFormat = 22264;

constexpr size_t kSettingByte = 114;
// The meter's file 17 goes in two reads and two writes.
constexpr WORD kFirstPart = 138;
constexpr WORD kSecondPart = kOemImageSize - kFirstPart;
constexpr int kTransferSteps = 4;
constexpr int kOwnWindowSteps = 2;
constexpr BYTE kFlashOperation = 40;
constexpr BYTE kFlashOperationModel48 = 36;
constexpr int kModel48 = 48;

constexpr char kOemDataFile[] = "oem_data.txt";
constexpr char kOpenFilter[] = "Txt Files (*.txt)|*.txt||";
constexpr char kSaveFilter[] = "Text Files (*.txt)|*.txt||";

// The memory-file element.
constexpr BYTE kOemElementType = 18;
constexpr BYTE kOemElementNumber = 0;
constexpr char kOemElementName[] = "Oem File";

constexpr char kCustomize[] = "Customize";
constexpr short kNoDefaultValue = -1;  // 0xFFFF
constexpr WORD kCustomizeCapacity = 1;
constexpr BYTE kCustomizePositions = 1;

CString DefaultOemPath() {
    const CAppState* app = GetAppState();
    return (app ? app->m_strDocumentsFolder : CString()) + "/" + kOemDataFile;
}

// The image read into the block, its setting byte kept as the program's.
void TakeImage(const BYTE* image, BYTE* block) {
    OemImageToBlock(image, block);
    if (CAppState* app = GetAppState()) app->m_byMemoryVersion = image[kSettingByte];
}

BOOL ReadFromMeter(CInstrument_KELVO5& x, BYTE* image, CProgressSteps& progress) {
    DWORD address = 0;
    BOOL result = x.GetFileAddress(kOemFile, &address);
    progress.Step();
    if (result) result = x.ReadBlockAt(address, kFirstPart, image);
    progress.Step();
    if (result) result = x.ReadBlockAt(address + kFirstPart, kSecondPart, image + kFirstPart);
    progress.Step();
    return result;
}

// The first 300 bytes of a file the user picks; FALSE when cancelled, not opened or shorter.
BOOL ReadFromChosenFile(BYTE* image) {
    CFileDialog dialog(TRUE, nullptr, DefaultOemPath(), OFN_HIDEREADONLY, kOpenFilter);
    if (dialog.DoModal() != IDOK) return FALSE;
    CFile file;
    if (!file.Open(dialog.GetPathName(), CFile::modeRead | CFile::typeBinary)) return FALSE;
    try {
        UINT done = 0;
        while (done < kOemImageSize) {
            const UINT got = file.Read(image + done, static_cast<UINT>(kOemImageSize - done));
            if (got == 0) return FALSE;
            done += got;
        }
        return TRUE;
    } catch (const CFileException&) {
        return FALSE;
    }
}

// Address, flash operation and the two parts: each stepped on `before` ahead of it and on
// `after` once tried. 0 at the first that fails.
int SendOemImage(CInstrument_KELVO5& x, const OemImage& image, CProgressSteps before, CProgressSteps after) {
    DWORD address = 0;
    before.Step();
    int result = x.GetFileAddress(kOemFile, &address);
    after.Step();
    if (!result) return result;
    before.Step();
    result = x.ExecFlashOp(FfCurrentModelCode() == kModel48 ? kFlashOperationModel48 : kFlashOperation);
    after.Step();
    if (!result) return result;
    before.Step();
    result = x.WriteMemoryBlock(address, image.data(), kFirstPart);
    after.Step();
    if (!result) return result;
    before.Step();
    result = x.WriteMemoryBlock(address + kFirstPart, image.data() + kFirstPart, kSecondPart);
    after.Step();
    return result;
}

bool FileExists(const CString& path) {
    CFile probe;
    return probe.Open(path, CFile::modeRead);
}

// A new file beside the target renamed over it: a failed write leaves the old file whole.
bool WriteWhole(const CString& path, const OemImage& image) {
    try {
        CMirrorFile file;
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) return false;
        file.Write(image.data(), static_cast<UINT>(image.size()));
        file.Commit();
        return true;
    } catch (const CFileException&) {
        return false;
    }
}

BOOL ReadCustomize(CDirectoryNodeInfo* info, int (CChannel_Oem::*read)()) {
    CPlan_Memory* folder = FolderOf(info);
    if (!folder) return FALSE;
    // The property record is filled before the record takes its count and capacity from it.
    auto* propriety = new CPropriety;
    propriety->SetFileNumber(0);
    propriety->SetDefaultValue(kNoDefaultValue);
    propriety->SetText(kCustomize);
    propriety->SetCapacity(kCustomizeCapacity);
    propriety->SetPositions(kCustomizePositions);
    propriety->SetName(kCustomize);
    auto record = std::make_unique<CChannel_Oem>(propriety);
    const BOOL result = ((*record).*read)() ? TRUE : FALSE;
    InsertRecord(*folder, kCustomize, record);
    folder->RebuildPositions();
    return result;
}

// ---- The data-file text import ------------------------------------------------------------------

constexpr char kElementStart[] = "<datFile type=";
constexpr char kNumberAttribute[] = "number=";
constexpr char kNameAttribute[] = "name=";
constexpr size_t kMaxTypeCharacters = 3;
constexpr size_t kMaxNumberCharacters = 3;
constexpr size_t kMaxNameCharacters = 19;
// A tag's text is read into memory up to this length; a longer one counts as missing.
constexpr DWORD kMaxTagText = 1 << 20;
// The margin that the highest accepted error ratio gets.
constexpr double kAberMargin = 5e-11;

DWORD Find(CInstrument& x, CFile& file, const char* text, DWORD from) {
    return x.FindTextInFile(&file, text, static_cast<int>(std::strlen(text)), from, 1);
}

std::string ReadText(CFile& file, DWORD at, DWORD length) {
    std::string text(length, '\0');
    file.Seek(at, CFile::begin);
    UINT done = 0;
    while (done < length) {
        const UINT got = file.Read(text.data() + done, length - done);
        if (got == 0) break;
        done += got;
    }
    text.resize(done);
    return text;
}

// The value after a keyword: its first character (the opening quote) passed over, then up to
// the next double quote, of 1 to `most` characters.
std::optional<std::string> QuotedValue(CFile& file, DWORD keywordEnd, size_t most) {
    const std::string text = ReadText(file, keywordEnd + 1, static_cast<DWORD>(most + 1));
    const size_t quote = text.find('"');
    if (quote == std::string::npos || quote == 0) return std::nullopt;
    return text.substr(0, quote);
}

// The name of the first element of this type and number.
std::optional<CString> FindElementName(CInstrument& x, CFile& file, BYTE type, BYTE number) {
    DWORD from = 0;
    for (;;) {
        const DWORD typeAt = Find(x, file, kElementStart, from);
        const DWORD numberAt = typeAt ? Find(x, file, kNumberAttribute, typeAt) : 0;
        const DWORD nameAt = numberAt ? Find(x, file, kNameAttribute, numberAt) : 0;
        if (nameAt == 0) return std::nullopt;
        const auto typeText = QuotedValue(file, typeAt, kMaxTypeCharacters);
        const auto numberText = QuotedValue(file, numberAt, kMaxNumberCharacters);
        const auto name = QuotedValue(file, nameAt, kMaxNameCharacters);
        if (!typeText || !numberText || !name) return std::nullopt;
        if (std::atoi(typeText->c_str()) == type && std::atoi(numberText->c_str()) == number)
            return CString(name->c_str());
        from = nameAt;
    }
}

// The number at the start of the text (blanks before it passed over), read with a decimal
// point whatever the locale; 0 when there is none.
double Number(const std::string& text) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    if (begin < end && *begin == '+') ++begin;
    double value = 0;
    if (std::from_chars(begin, end, value).ec != std::errc()) return 0;
    return std::isnan(value) ? 0 : value;
}

// The number × factor rounded to the nearest unit.
long long Scaled(const std::string& text, double factor) {
    constexpr double kMost = 1e15;
    return std::llround(std::clamp(Number(text) * factor, -kMost, kMost));
}

int16_t Tenths(const std::string& text) {
    return static_cast<int16_t>(std::clamp<long long>(Scaled(text, 10), INT16_MIN, INT16_MAX));
}

struct ImportTargets {
    CInstrument_KELVO5& x;
    DWORD& serialNumber;
    BYTE& hardwareVersion;
    BYTE& softwareMajor;
    BYTE& softwareMinor;
    CString& clientName;
    CString& comment;
};

struct TextUnit {
    const char* text;
    BYTE unit;
};
constexpr TextUnit kUnits[] = {{"dBuV", 0}, {"dBmV", 1}, {"dBm", 2}};

struct Tag {
    const char* open;
    const char* close;
    void (*apply)(ImportTargets& t, const std::string& text);
};

// Searched in this order, each after the closing tag of the one found before.
const Tag kTags[] = {
    {"<serialNumber>", "</serialNumber>",
     [](ImportTargets& t, const std::string& s) { t.serialNumber = static_cast<DWORD>(std::strtol(s.c_str(), nullptr, 10)); }},
    {"<HWVersion>", "</HWVersion>",
     [](ImportTargets& t, const std::string& s) { t.hardwareVersion = static_cast<BYTE>(Scaled(s, 100)); }},
    {"<SWVersion>", "</SWVersion>",
     [](ImportTargets& t, const std::string& s) {
         const long long version = Scaled(s, 100);
         t.softwareMajor = static_cast<BYTE>(version / 100);
         t.softwareMinor = static_cast<BYTE>(version % 100);
     }},
    {"<clientName>", "</clientName>", [](ImportTargets& t, const std::string& s) { t.clientName = s.c_str(); }},
    {"<comment>", "</comment>", [](ImportTargets& t, const std::string& s) { t.comment = s.c_str(); }},
    {"<unit>", "</unit>",
     [](ImportTargets& t, const std::string& s) {
         for (const TextUnit& unit : kUnits)
             if (s == unit.text) t.x.m_byLevelUnit = unit.unit;
     }},
    {"<minQAMPower>", "</minQAMPower>", [](ImportTargets& t, const std::string& s) { t.x.minQAMPower = Tenths(s); }},
    {"<minQAMNmarg>", "</minQAMNmarg>", [](ImportTargets& t, const std::string& s) { t.x.minQAMNmarg = Tenths(s); }},
    {"<maxQAMAber>", "</maxQAMAber>",
     [](ImportTargets& t, const std::string& s) { t.x.maxQAMAber = Number(s) + kAberMargin; }},
    {"<minAnLevel>", "</minAnLevel>", [](ImportTargets& t, const std::string& s) { t.x.minAnLevel = Tenths(s); }},
    {"<minAnCN>", "</minAnCN>", [](ImportTargets& t, const std::string& s) { t.x.minAnCN = Tenths(s); }},
};

// Every tag found applied; FALSE when one was missing.
BOOL ApplyTags(CFile& file, ImportTargets& targets) {
    BOOL complete = TRUE;
    DWORD from = 0;
    for (const Tag& tag : kTags) {
        const DWORD textAt = Find(targets.x, file, tag.open, from);
        const DWORD closeEnd = textAt ? Find(targets.x, file, tag.close, textAt) : 0;
        const DWORD closeLength = static_cast<DWORD>(std::strlen(tag.close));
        if (closeEnd == 0 || closeEnd - closeLength - textAt > kMaxTagText) {
            complete = FALSE;
            continue;
        }
        tag.apply(targets, ReadText(file, textAt, closeEnd - closeLength - textAt));
        from = closeEnd;
    }
    return complete;
}

}  // namespace

// ---- The meter and the OEM data file ------------------------------------------------------------

int CInstrument_KELVO5::ReadOemRecord(BYTE* block) {
    CProgressSteps progress(m_pProgress);
    progress.SetText(CString::FromId(kIdReadingOem));
    progress.SetRange(kTransferSteps);
    OemImage image{};
    const CAppState* app = GetAppState();
    // Without a meter the record comes from a file the user picks, but a command whose meter
    // was lost asks no question: its read failed.
    BOOL result = FALSE;
    if (app && app->m_bConnected)
        result = ReadFromMeter(*this, image.data(), progress);
    else if (!AfxLinkLostInCommand())
        result = ReadFromChosenFile(image.data());
    // An image not read whole leaves the block as it was.
    if (result && block) TakeImage(image.data(), block);
    progress.Step();
    progress.StepGlobal();
    return result && block ? TRUE : FALSE;
}

int CInstrument_KELVO5::WriteOemRecord(BYTE* block) {
    if (!block) return FALSE;
    const OemImage image = OemBlockToImage(block);
    CProgressSteps progress(m_pProgress);
    progress.SetText(CString::FromId(kIdWritingOem));
    progress.SetRange(kTransferSteps);
    return SendOemImage(*this, image, CProgressSteps(nullptr), progress);
}

int CInstrument_KELVO5::WriteOemRecordAlt(BYTE* block) {
    if (!block) return FALSE;
    const OemImage image = OemBlockToImage(block);
    CProgressDlg window;
    window.Show(kIdWritingOem);
    window.SetRange(kOwnWindowSteps);
    const int result = SendOemImage(*this, image, CProgressSteps(&window), CProgressSteps(nullptr));
    if (result) SendKey(kRefreshKey);
    window.Close();
    return result;
}

int CInstrument_KELVO5::SaveOemDataText(BYTE* block) {
    if (!block) return FALSE;
    const OemImage image = OemBlockToImage(block);
    CString path;
    for (;;) {
        CFileDialog dialog(FALSE, nullptr, DefaultOemPath(), OFN_HIDEREADONLY, kSaveFilter);
        if (dialog.DoModal() != IDOK) return FALSE;
        path = dialog.GetPathName();
        if (!FileExists(path) || AfxMessageBox(kIdFileExists, MB_OKCANCEL) == IDOK) break;
    }
    if (WriteWhole(path, image)) return TRUE;
    AfxMessageBox(kIdSaveFailed, MB_OK);
    return FALSE;
}

// ---- The memory file ----------------------------------------------------------------------------

int CInstrument_KELVO5::SaveOemDat(BYTE* block) {
    if (!block) return FALSE;
    const OemImage image = OemBlockToImage(block);
    // The writer names an element after the header of a plan image, which the OEM image lacks:
    // the element's type, number and name go in a header of their own.
    BYTE header[12] = {kOemElementType, kOemElementNumber};
    std::memcpy(header + 4, kOemElementName, sizeof header - 4);
    CMem2Writer* writer = GetMem2Writer();
    writer->WriteDatFileStart(header, static_cast<WORD>(kOemImageSize));
    writer->WriteDatFileContent(image.data(), static_cast<WORD>(kOemImageSize));
    return TRUE;
}

int CInstrument_KELVO5::ReadOemRecordAlt(BYTE* block) {
    int result = LoadDatFileEntry(kOemElementType, kOemElementNumber, 0);
    if (result && m_dwBlockBufferLength != kOemImageSize) {
        // An element of another size is no OEM image.
        AfxMessageBox(kIdInvalidFormat, MB_OK | MB_ICONERROR);
        result = FALSE;
    }
    if (result && block) TakeImage(m_pBlockBuffer.get(), block);
    CProgressSteps progress(m_pProgress);
    progress.Step();
    progress.StepGlobal();
    return result && block ? TRUE : FALSE;
}

BOOL CInstrument_KELVO5::ReadCustomizeFolder(CDirectoryNodeInfo* info) {
    return ReadCustomize(info, &CChannel_Oem::ReadOemBlock);
}

int CInstrument_KELVO5::ReadOemListForImport(CDirectoryNodeInfo* info) {
    return ReadCustomize(info, &CChannel_Oem::ReadOemBlockForImport);
}

// ---- The data-file text import ------------------------------------------------------------------

BYTE CInstrument_KELVO5::ImportDatFileText(BYTE type, BYTE number, CString& name, DWORD& serialNumber,
                                           BYTE& hardwareVersion, BYTE& softwareMajor, BYTE& softwareMinor,
                                           CString& clientName, CString& comment) {
    BYTE result = FALSE;
    const CAppState* app = GetAppState();
    CFile file;
    if (app && file.Open(app->m_strMemoryFileName, CFile::modeRead | CFile::typeBinary)) {
        try {
            if (const std::optional<CString> found = FindElementName(*this, file, type, number)) {
                name = *found;
                ImportTargets targets{*this, serialNumber, hardwareVersion, softwareMajor, softwareMinor, clientName,
                                      comment};
                result = ApplyTags(file, targets);
            }
        } catch (const CFileException&) {
            result = FALSE;
        }
        file.Abort();
    }
    if (!result) AfxMessageBox(kIdInvalidFormat, MB_OK | MB_ICONERROR);
    return result;
}

BOOL fixedframe::FillCustomizeFolder(CInstrument_X_7& instrument, CDirectoryNodeInfo& info) {
    auto* cable = dynamic_cast<CInstrument_KELVO5*>(&instrument);
    return cable ? cable->ReadCustomizeFolder(&info) : FALSE;
}
