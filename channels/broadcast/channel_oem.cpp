/*
 * Keeps one block of meter settings as raw bytes and converts it at the edges: to dialog values
 * and back, to the archive field by field, and to and from the instrument as a whole. Offsets,
 * widths and defaults sit in tables that these conversions share. Editing compares the dialog's
 * values with a snapshot taken before it opened, so untouched bytes survive the rounding of the
 * display. Loads and reads work on a copy and replace the block on success, after which the
 * program's setup number is set from it again.
 */
#include "channels/broadcast/channel_oem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "channels/broadcast/settings_block.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/propriety.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"

IMPLEMENT_SERIAL(CChannel_Oem, CObject, 4)

namespace {

constexpr BYTE kTypeCode = 35;
// Ties type code 35 to this class during static initialisation, before main runs.
const CChannelClassRegistrar kRegister(kTypeCode, RUNTIME_CLASS(CChannel_Oem));

using O = CChannel_Oem;

// The stored fields, in archive order (187 bytes).
constexpr BlockField kArchiveFields[] = {
    {O::kText1, O::kTextWidths[0]}, {O::kText2, O::kTextWidths[1]}, {O::kText3, O::kTextWidths[2]},
    {O::kText4, O::kTextWidths[3]}, {O::kMarker, 2}, {O::kSetupNumber, 1}, {O::kSetupName, O::kSetupNameWidth},
    {O::kUnit, 1}, {O::kShutdown, 1}, {O::kVolume, 1}, {O::kUnshown, 1},
    {O::kBrightness, 1}, {O::kLanguage, 1}, {O::kLight, 1}, {O::kQamod, 1}, {O::kLeakageArea, 2},
    {O::kSet1 + O::kLower, 2}, {O::kSet1 + O::kUpper, 2}, {O::kSet1 + O::kMargin, 2},
    {O::kSet1 + O::kErrorRatio, 8}, {O::kSet1 + O::kAber, 8},
    {O::kSet2 + O::kLower, 2}, {O::kSet2 + O::kUpper, 2}, {O::kSet2 + O::kMargin, 2},
    {O::kSet2 + O::kErrorRatio, 8}, {O::kSet2 + O::kAber, 8},
    {O::kSet3 + O::kLower, 2}, {O::kSet3 + O::kUpper, 2}, {O::kSet3 + O::kMargin, 2},
};
// Runs parallel to kTextWidths: entry i of both describes the same text, so their order must stay
// the same.
constexpr int kTextOffsets[4] = {O::kText1, O::kText2, O::kText3, O::kText4};
constexpr int kConnectionModel = 48;

// Volume and brightness are list positions of 20 units.
constexpr int kLevelStep = 20;

// Defaults of one threshold set; set is the offset where it begins in the block. With doubles
// false, the two 8-byte values of the set are left as they are.
struct SetDefault {
    int set;
    short lower;
    short upper;
    short margin;
    bool doubles;
};
// Limits are in tenths of the dialog's unit: 450 shows as 45 and 400 as 40.
constexpr SetDefault kSetDefaults[] = {
    {.set = O::kSet1, .lower = 450, .upper = 1200, .margin = 60, .doubles = true},
    {.set = O::kSet2, .lower = 450, .upper = 1200, .margin = 60, .doubles = true},
    {.set = O::kSet3, .lower = 500, .upper = 1200, .margin = 400, .doubles = false},
};
constexpr double kDefaultErrorRatio = 0.01;
constexpr double kDefaultAber = 1e-6;

// The cast brings back the sign: bytes 0xF6 0xFF load as -10, not 65526.
short LoadShort(const BYTE* p) { return static_cast<short>(LoadLE16(p)); }
void StoreShort(BYTE* p, int v) { StoreLE16(p, static_cast<WORD>(static_cast<short>(v))); }
// Goes through an integer and memcpy because the block is plain bytes: the address need not be
// aligned for a double, and the byte order stays little-endian on any host.
double LoadDouble(const BYTE* p) {
    const uint64_t bits = LoadLE64(p);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
void StoreDouble(BYTE* p, double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    StoreLE64(p, bits);
}

// The search for the end stops at the field's width, so a field filled without a terminating zero
// doesn't run into the next one.
CString FieldText(const BYTE* p, int width) {
    const auto* text = reinterpret_cast<const char*>(p);
    return CString(text, static_cast<int>(strnlen(text, static_cast<size_t>(width))));
}
// Zero-filled; the last byte stays 0 so the text is terminated.
void StoreText(BYTE* p, int width, const CString& text) {
    std::memset(p, 0, static_cast<size_t>(width));
    // Longer text is cut: the 12-byte setup name takes at most 11 characters.
    std::memcpy(p, text.GetString(), static_cast<size_t>(std::min(text.GetLength(), width - 1)));
}

}  // namespace

CChannel_Oem::CChannel_Oem() { m_byTypeCode = kTypeCode; }

// With a null record the object stays as the default constructor made it, with zero counts and no
// property record.
CChannel_Oem::CChannel_Oem(CPropriety* propriety) : CChannel_Oem() {
    if (!propriety) return;
    m_wCount = propriety->GetCount();
    m_wCapacity = propriety->GetCapacity();
    SetPropriety(propriety);
    m_bHasPropriety = 1;
}

bool CChannel_Oem::IsValid() const { return LoadLE16(&m_block[kMarker]) == kValidMarker; }

// Storing and loading must name the same items in the same order, as the archive carries no field
// names. Of the property record this method handles just the flag, so loading creates a new
// CPropriety instead of reading one.
void CChannel_Oem::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << m_strText << m_bHasPropriety << static_cast<BYTE>(m_nModelCode);
        SerializeBlockFields(ar, m_block.data(), kArchiveFields);
        return;
    }
    CString text;
    int hasPropriety = 0;
    BYTE model = 0;
    ar >> text >> hasPropriety >> model;
    // Starts from the current block, so bytes outside the field table, such as 131, keep their
    // values. The members below are set after the last read, so an archive exception leaves them
    // alone.
    Block block = m_block;
    SerializeBlockFields(ar, block.data(), kArchiveFields);
    m_strText = text;
    m_nModelCode = model;
    m_block = block;
    SetProgramSetupNumber(m_block[kSetupNumber]);
    m_bHasPropriety = hasPropriety;
    SetPropriety(hasPropriety != 0 ? new CPropriety : nullptr);
}

// ---- Defaults and the dialog -------------------------------------------------------------------

void CChannel_Oem::SetDefaults() {
    // Bytes 0 to 111 are the four texts, 40 + 16 + 16 + 40 = 112, ending right at the marker.
    std::fill(m_block.begin(), m_block.begin() + kMarker, 0);
    StoreLE16(&m_block[kMarker], kValidMarker);
    m_block[kSetupNumber] = 1;
    SetProgramSetupNumber(1);
    StoreText(&m_block[kSetupName], kSetupNameWidth, "SETUP");
    // In offset order, so volume gets 20 (position 1) and brightness 80 (position 4). The list
    // also covers the two bytes the dialog has no value for, 130 and 131.
    const BYTE settings[] = {0, 0, 20, 1, 0, 80, 0, 1, 1};  // 127 to 135
    std::copy(std::begin(settings), std::end(settings), m_block.begin() + kUnit);
    StoreLE16(&m_block[kLeakageArea], 0);
    for (const SetDefault& set : kSetDefaults) {
        BYTE* p = &m_block[static_cast<size_t>(set.set)];
        StoreShort(p + kLower, set.lower);
        StoreShort(p + kUpper, set.upper);
        StoreShort(p + kMargin, set.margin);
        if (!set.doubles) continue;
        StoreDouble(p + kErrorRatio, kDefaultErrorRatio);
        StoreDouble(p + kAber, kDefaultAber);
    }
}

// Fills the dialog values from the block without changing it. The power, margin and aber limits
// come from set 1 alone, though editing them writes sets 1 and 2.
void CChannel_Oem::BlockToDialog(CModifyOemValues& values) {
    const BYTE* b = m_block.data();
    for (int i = 0; i < 4; ++i) values.texts[i] = FieldText(b + kTextOffsets[i], kTextWidths[i]);
    const CAppState* app = GetAppState();
    values.showConnection = app && app->m_nModelCode == kConnectionModel;
    // Text 3 doubles as the connection choice on this model: "1" gives 1, "7" is clamped to 1, and
    // empty or non-numeric text gives 0.
    values.connection = values.showConnection ? std::clamp(std::atoi(values.texts[2].GetString()), 0, 1) : 0;
    values.setupNumber = b[kSetupNumber];
    values.setupName = FieldText(b + kSetupName, kSetupNameWidth);
    values.unit = b[kUnit];
    values.shutdown = b[kShutdown];
    values.language = b[kLanguage];
    values.light = b[kLight];
    values.qamod = b[kQamod];
    values.volume = b[kVolume] / kLevelStep;
    // Brightness is read as signed, unlike volume: a stored 236 is -20 and gives position -1.
    values.brightness = static_cast<signed char>(b[kBrightness]) / kLevelStep;
    values.leakageArea = LoadLE16(b + kLeakageArea);
    values.minPower = LoadShort(b + kSet1 + kLower) / 10;
    values.minNmarg = LoadShort(b + kSet1 + kMargin) / 10;
    values.minLevel = LoadShort(b + kSet3 + kLower) / 10;
    values.minCn = LoadShort(b + kSet3 + kMargin) / 10;
    values.maxAber = LoadDouble(b + kSet1 + kAber);
}

void CChannel_Oem::DialogToBlock(const CModifyOemValues& values, const CModifyOemValues& before) {
    m_block = BuildRecord(values, before);
    SetProgramSetupNumber(m_block[kSetupNumber]);
}

// Comparing with before protects what the display rounds away: a lower limit of 455 shows as 45,
// and writing it back unasked would make it 450.
CChannel_Oem::Block CChannel_Oem::BuildRecord(const CModifyOemValues& values, const CModifyOemValues& before) const {
    Block block = m_block;
    BYTE* b = block.data();
    for (int i = 0; i < 4; ++i)
        if (values.texts[i] != before.texts[i]) StoreText(b + kTextOffsets[i], kTextWidths[i], values.texts[i]);
    // The connection choice stands in for text 3.
    if (values.showConnection && values.connection != before.connection) {
        CString connection;
        connection.Format("%d", std::clamp(values.connection, 0, 1));
        StoreText(b + kText3, kTextWidths[2], connection);
    }
    if (values.setupName != before.setupName) StoreText(b + kSetupName, kSetupNameWidth, values.setupName);
    // Set even when nothing was edited, so a block built here passes IsValid.
    StoreLE16(b + kMarker, kValidMarker);
    if (values.setupNumber != before.setupNumber) b[kSetupNumber] = static_cast<BYTE>(values.setupNumber);

    // Each entry joins a dialog value to its byte and to the factor that undoes the division in
    // BlockToDialog: volume position 3 is stored as 60.
    const struct {
        int CModifyOemValues::*value;
        int offset;
        int scale;
    } bytes[] = {
        {&CModifyOemValues::unit, kUnit, 1},          {&CModifyOemValues::shutdown, kShutdown, 1},
        {&CModifyOemValues::language, kLanguage, 1},  {&CModifyOemValues::light, kLight, 1},
        {&CModifyOemValues::qamod, kQamod, 1},        {&CModifyOemValues::volume, kVolume, kLevelStep},
        {&CModifyOemValues::brightness, kBrightness, kLevelStep},
    };
    for (const auto& field : bytes)
        if (values.*field.value != before.*field.value)
            b[field.offset] = static_cast<BYTE>(values.*field.value * field.scale);
    if (values.leakageArea != before.leakageArea) StoreLE16(b + kLeakageArea, static_cast<WORD>(values.leakageArea));

    // One edit goes to both sets, which keeps these limits equal in them. The upper limits and
    // error ratios have no dialog value and stay.
    for (int set : {kSet1, kSet2}) {
        if (values.minPower != before.minPower) StoreShort(b + set + kLower, values.minPower * 10);
        if (values.minNmarg != before.minNmarg) StoreShort(b + set + kMargin, values.minNmarg * 10);
        if (values.maxAber != before.maxAber) StoreDouble(b + set + kAber, values.maxAber);
    }
    if (values.minLevel != before.minLevel) StoreShort(b + kSet3 + kLower, values.minLevel * 10);
    if (values.minCn != before.minCn) StoreShort(b + kSet3 + kMargin, values.minCn * 10);
    return block;
}

// Returns 1 for OK and Cancel alike. Defaults given to a block without the marker also stay after
// Cancel.
int CChannel_Oem::InitOemData() {
    if (!IsValid()) SetDefaults();
    BlockToDialog(m_dialog);
    // The snapshot must be taken after the block is loaded and before the dialog changes m_dialog.
    // The callback holds its own copy, so it can build a preview record at any moment without
    // touching m_block.
    const CModifyOemValues before = m_dialog;
    m_dialog.buildRecord = [this, before](const CModifyOemValues& values) { return BuildRecord(values, before); };
    if (RunModifyOemDialog(m_dialog) == IDOK) DialogToBlock(m_dialog, before);
    // m_dialog is a member and outlives this call, so the callback, which holds this and the
    // snapshot, is dropped here.
    m_dialog.buildRecord = nullptr;
    return 1;
}

// ---- Transfers ---------------------------------------------------------------------------------

int CChannel_Oem::ReadInto(int (CInstrument::*read)(BYTE*)) {
    CInstrument* instrument = CurrentInstrument();
    if (!instrument) return 0;
    // The instrument writes into a copy, so a failed read that has filled some bytes leaves
    // m_block as it was.
    Block block = m_block;
    const int answer = (instrument->*read)(block.data());
    if (!answer) return 0;
    m_block = block;
    SetProgramSetupNumber(m_block[kSetupNumber]);
    return answer;
}

// This read and the import read below differ just in the instrument method handed to ReadInto.
int CChannel_Oem::ReadOemBlock() { return ReadInto(&CInstrument::ReadOemRecord); }
int CChannel_Oem::ReadOemBlockForImport() { return ReadInto(&CInstrument::ReadOemRecordAlt); }

// Sends the whole block as it stands, including the bytes the archive leaves out. Without an
// instrument the answer is 0.
int CChannel_Oem::DownloadCustomized() {
    CInstrument* instrument = CurrentInstrument();
    return instrument ? instrument->WriteOemRecord(m_block.data()) : 0;
}

int CChannel_Oem::ExportToMemFile() {
    CInstrument* instrument = CurrentInstrument();
    return instrument ? instrument->SaveOemDat(m_block.data()) : 0;
}
