/*
 * Describes two kinds of terrestrial channel table to their common base CStdPlanRecord and adds
 * the code that differs between them. Each constructor passes on a format record with the entry
 * size, columns, stored byte ranges, text passes and instrument calls. A CChannel_ter_std entry
 * has 16 bytes, with the carrier in steps of 62.5 kHz and again as a double; a
 * CChannel_ter_std_new entry has 20, with carrier and centre in hertz and a byte shared by
 * bandwidth and audio. The entry dialogs change the caller's buffer only after OK, and
 * ConvertFromStdPlan fills a table of the second kind from another table.
 */
#include "channels/broadcast/channel_ter_std.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "channels/broadcast/broadcast_dialogs.h"
#include "link/instrument.h"
#include "plan/channel_types.h"
#include "plan/propriety.h"
#include "platform/base/byte_order.h"

IMPLEMENT_SERIAL(CChannel_ter_std, CObject, 4)
IMPLEMENT_SERIAL(CChannel_ter_std_new, CObject, 4)

namespace {

// Constructing these globals does the registering, so no function has to be called for it. Each
// type code must match the one in the format record of the same class.
const CChannelClassRegistrar kRegisterStd(kTypeTerStd, RUNTIME_CLASS(CChannel_ter_std));
const CChannelClassRegistrar kRegisterStdNew(kTypeTerStdNew, RUNTIME_CLASS(CChannel_ter_std_new));

using enum StdCell;
using enum StdWritePath;
using enum StdModelGroup;
using enum StdHeaderStep;

// ---- CChannel_ter_std --------------------------------------------------------------------------

constexpr const char* kStdTitles[] = {"",
                                      " CHANNEL ",
                                      " ANALOG - Picture Carrier (MHz) ",
                                      " Audio - Inter Carrier (MHz) ",
                                      "Audio2 [MHz]",
                                      "Dev.Noise[MHz]"};
constexpr StdCell kStdCells[] = {kEmpty, kName, kCarrier, kPlanAudio1, kPlanAudio2, kPlanStandard};
// The widths are the lengths of the matching titles, 9, 32 and 29 characters, so rows line up
// under the headings. A changed title needs a changed width.
constexpr StdRowColumn kStdRow[] = {
    {.cell = kName, .width = 9},
    {.cell = kCarrier, .width = 32},
    {.cell = kPlanAudio1Trimmed, .width = 29},
};
// Name and carrier; the cached double follows.
constexpr StdByteRange kStdArchiveEntry[] = {{.offset = 0, .length = 4}, {.offset = 4, .length = 2}};
constexpr StdTextStep kStdNames[] = {{StdTextField::kName, 0}};
// The carrier is read as kilohertz in the text form, but lives in the entry as a raster word at
// offset 4.
constexpr StdTextStep kStdCarriers[] = {{StdTextField::kKilohertzToRaster, 4}};
constexpr StdTextPass kStdTextEntry[] = {{kStdNames}, {kStdCarriers}};

// Each row ties a write path and a model group to one instrument call. The lambdas give calls with
// different parameters one common signature: the count is unused in this table, and the A and D
// calls take no header. Rows with kNone hand the header to the call itself instead of having it
// written separately.
const StdWriterRow kStdWriters[] = {
    {.path = kDownload,
     .models = kNamedPlan,
     .header = kNone,
     .write = [](CInstrument& i, BYTE file, BYTE* entries, const CString& name, WORD, BYTE* header) {
         return i.WriteTerStdPlanB(file, entries, name, header);
     }},
    {.path = kDownload,
     .models = kOther,
     .header = kWrite,
     .write = [](CInstrument& i, BYTE file, BYTE* entries, const CString& name, WORD, BYTE*) {
         return i.WriteTerStdPlanA(file, entries, name);
     }},
    {.path = kDownloadAlt,
     .models = kNamedPlan,
     .header = kNone,
     .write = [](CInstrument& i, BYTE file, BYTE* entries, const CString& name, WORD, BYTE* header) {
         return i.WriteTerStdPlanE(file, entries, name, header);
     }},
    {.path = kDownloadAlt,
     .models = kHeaderFirst,
     .header = kWriteNamingPlan,
     .write = [](CInstrument& i, BYTE file, BYTE* entries, const CString& name, WORD, BYTE* header) {
         return i.WriteTerStdPlanC(file, entries, name, header);
     }},
    {.path = kDownloadAlt,
     .models = kOther,
     .header = kWriteNamingPlan,
     .write = [](CInstrument& i, BYTE file, BYTE* entries, const CString& name, WORD, BYTE*) {
         return i.WriteTerStdPlanD(file, entries, name);
     }},
};

// An entry is the name in bytes 0 to 3, the raster word in 4 and 5, and the double from 8 on.
// Bytes 6 and 7 belong to no field and are not stored. entrySize, the archive ranges and the fixed
// offsets in SetFrequency must agree.
const StdPlanFormat kStdFormat = {
    .typeCode = kTypeTerStd,
    .entrySize = 16,
    .nameOffset = 0,
    .frequency = StdFrequencyForm::kRaster16,
    .olderFilesGuessModel = true,
    .carrierFormat = "%6.4f",
    .columnTitles = kStdTitles,
    .cells = kStdCells,
    .rowColumns = kStdRow,
    .archiveEntry = kStdArchiveEntry,
    .archiveDoubles = true,
    .textEntry = kStdTextEntry,
    .writers = kStdWriters,
    .writeHeader = &CPropriety::WriteHeader,
    .read = &CInstrument::ReadTerStdPlan,
    .save = [](CInstrument& i, BYTE file, BYTE* entries, const CString& name, WORD, BYTE* header) {
        return i.SaveTerStdPlanDat(file, entries, name, header);
    },
};

// ---- CChannel_ter_std_new ----------------------------------------------------------------------

constexpr const char* kNewTitles[] = {"",
                                      " CHANNEL ",
                                      " ANALOG - Picture Carrier (MHz) ",
                                      " Audio - Inter Carrier (MHz) ",
                                      " DIGITAL - Center Channel (MHz) ",
                                      "Ch. Bandwidth [MHz]",
                                      "Channel Type",
                                      "Audio1 [MHz]"};
constexpr StdCell kNewCells[] = {kEmpty,   kName,        kCarrier,    kEntryAudio1, kCentre,
                                 kBandwidth, kChannelType, kPlanAudio1, kPlanAudio2,  kPlanStandard};
// The widths 9, 32, 29 and 32 again equal the lengths of the titles for name, carrier, audio and
// centre.
constexpr StdRowColumn kNewRow[] = {
    {.cell = kName, .width = 9},
    {.cell = kCarrier, .width = 32},
    {.cell = kPlanAudio1Trimmed, .width = 29},
    {.cell = kCentre, .width = 32},
    {.cell = kBandwidth, .width = 18, .fixedBlanks = true},
};
// The name before the leading byte, then carrier, centre, bandwidth and audio, type.
constexpr StdByteRange kNewArchiveEntry[] = {
    {.offset = 1, .length = 4},  {.offset = 0, .length = 1},  {.offset = 8, .length = 4},
    {.offset = 12, .length = 4}, {.offset = 16, .length = 1}, {.offset = 17, .length = 1},
};
constexpr StdTextStep kNewNames[] = {{StdTextField::kName, 1}};
constexpr StdTextStep kNewLeadingBytes[] = {{StdTextField::kByte, 0}};
constexpr StdTextStep kNewDetails[] = {
    {StdTextField::kHertz, 8},
    {StdTextField::kHertz, 12},
    {StdTextField::kByte, 16},
    {StdTextField::kByte, 17},
};
// The passes keep the order of the archive ranges: name, leading byte, then the rest. The order is
// part of the text form, so changing it would make existing texts unreadable.
constexpr StdTextPass kNewTextEntry[] = {{kNewNames}, {kNewLeadingBytes}, {kNewDetails}};

// The same paths and model groups as in kStdWriters, but here each call also gets the number of
// entries.
const StdWriterRow kNewWriters[] = {
    {.path = kDownload,
     .models = kNamedPlan,
     .header = kNone,
     .write = [](CInstrument& i, BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header) {
         return i.WriteTerStdNewPlanB(file, entries, name, count, header);
     }},
    {.path = kDownload,
     .models = kOther,
     .header = kWrite,
     .write = [](CInstrument& i, BYTE file, BYTE* entries, const CString& name, WORD count, BYTE*) {
         return i.WriteTerStdNewPlanA(file, entries, name, count);
     }},
    {.path = kDownloadAlt,
     .models = kNamedPlan,
     .header = kNone,
     .write = [](CInstrument& i, BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header) {
         return i.WriteTerStdNewPlanE(file, entries, name, count, header);
     }},
    {.path = kDownloadAlt,
     .models = kHeaderFirst,
     .header = kWriteNamingPlan,
     .write = [](CInstrument& i, BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header) {
         return i.WriteTerStdNewPlanC(file, entries, name, count, header);
     }},
    {.path = kDownloadAlt,
     .models = kOther,
     .header = kWriteNamingPlan,
     .write = [](CInstrument& i, BYTE file, BYTE* entries, const CString& name, WORD count, BYTE*) {
         return i.WriteTerStdNewPlanD(file, entries, name, count);
     }},
};

// Byte 0 comes before the name, so the name starts at 1. Bytes 5 to 7, 18 and 19 appear in no
// stored range, which leaves 15 of the 20 bytes in the archive.
const StdPlanFormat kNewFormat = {
    .typeCode = kTypeTerStdNew,
    .entrySize = 20,
    .nameOffset = 1,
    .frequency = StdFrequencyForm::kHertz32,
    .olderFilesGuessModel = false,
    .carrierFormat = "%6.3f",
    .columnTitles = kNewTitles,
    .cells = kNewCells,
    .rowColumns = kNewRow,
    .archiveEntry = kNewArchiveEntry,
    .archiveDoubles = false,
    .textEntry = kNewTextEntry,
    .writers = kNewWriters,
    .writeHeader = &CPropriety::WriteHeaderAlt,
    .read = &CInstrument::ReadTerStdNewPlan,
    .save = [](CInstrument& i, BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header) {
        return i.SaveTerStdNewPlanDat(file, entries, name, count, header);
    },
};

constexpr int kBandwidthOffset = 16;
constexpr int kTypeOffset = 17;
constexpr int kCarrierOffset = 8;
constexpr int kCentreOffset = 12;
// The dialog counts bandwidths from zero, with position 0 standing for 6 MHz. RunEntryDialog
// subtracts this on the way in and adds it on the way out.
constexpr int kLowestBandwidth = 6;

// Rounds instead of cutting, because a product such as mhz * 1e6 can land just below the whole
// number meant. The value must have passed FitsEntry, or the cast would drop high bits.
DWORD ToHertz(double mhz) { return static_cast<DWORD>(std::llround(mhz * 1e6)); }

}  // namespace

// ---- CChannel_ter_std --------------------------------------------------------------------------

CChannel_ter_std::CChannel_ter_std() : CStdPlanRecord(kStdFormat) {}
CChannel_ter_std::CChannel_ter_std(WORD capacity) : CStdPlanRecord(kStdFormat, capacity) {}
CChannel_ter_std::CChannel_ter_std(CPropriety* propriety) : CStdPlanRecord(kStdFormat, propriety) {}

// Keeps the frequency twice. The word is cut down to a whole step: 479.3 / 0.0625 = 7668.8 is
// stored as 7668, which is 479.25 MHz, while the double keeps 479.3. The word reaches up to 65535
// steps, 4095.9375 MHz.
int CChannel_ter_std::SetFrequency(BYTE* entry, double mhz) {
    const auto raster = static_cast<int32_t>(mhz / 0.0625);
    StoreBE16(entry + 4, static_cast<WORD>(raster));
    StoreLE64(entry + 8, std::bit_cast<uint64_t>(mhz));
    return 1;
}

void CChannel_ter_std::SetFrequencyAt(WORD index, double mhz) {
    // An index past the count is ignored without any sign to the caller.
    if (index < m_wCount) SetFrequency(Entry(index), mhz);
}

// Copies the entry and the plan's limits into the dialog values and runs it. Unless the answer is
// IDOK it returns 0 with work and number untouched. The limits are only handed over; nothing is
// checked against them here.
int CChannel_ter_std::RunEntryDialog(BYTE* work, int highest, int& number, const CString& title) {
    CModifyChannelValues values;
    values.highest = highest;
    values.number = static_cast<BYTE>(number);
    values.frequency = GetFrequency(work);
    values.upperLimit = GetTerrMaxFreq();
    values.lowerLimit = GetTerrMinFreq();
    GetEntryName(work, values.name);
    values.title = title;
    if (RunModifyChannelDialog(values) != IDOK) return 0;
    SetFrequency(work, values.frequency);
    PutEntryName(work, values.name);
    number = values.number;
    return 1;
}

// ---- CChannel_ter_std_new ----------------------------------------------------------------------

CChannel_ter_std_new::CChannel_ter_std_new() : CStdPlanRecord(kNewFormat) {}
CChannel_ter_std_new::CChannel_ter_std_new(WORD capacity) : CStdPlanRecord(kNewFormat, capacity) {}
CChannel_ter_std_new::CChannel_ter_std_new(CPropriety* propriety) : CStdPlanRecord(kNewFormat, propriety) {}

// Byte 16 holds two values: 0x28 means a bandwidth of 8 MHz in the low half and audio index 2 in
// the high half.
BYTE CChannel_ter_std_new::GetBandwidth(const BYTE* entry) { return entry[kBandwidthOffset] & 0x0F; }
BYTE CChannel_ter_std_new::GetAudioIndex(const BYTE* entry) { return entry[kBandwidthOffset] >> 4; }
BYTE CChannel_ter_std_new::GetChannelType(const BYTE* entry) { return entry[kTypeOffset]; }

DWORD CChannel_ter_std_new::GetCentreFrequency(const BYTE* entry) { return LoadLE32(entry + kCentreOffset); }
DWORD CChannel_ter_std_new::GetCentreFrequencyAt(WORD index) {
    return index < m_wCount ? GetCentreFrequency(Entry(index)) : 0;
}

// The bound is a little under 4294.9673 MHz. At exactly half above the largest value llround would
// go up to 4294967296, which no longer fits, hence the strict comparison.
bool CChannel_ter_std_new::FitsEntry(double mhz) {
    // What rounds to at most the largest 32-bit value (NaN and infinities fail the tests).
    return mhz >= 0.0 && mhz * 1e6 < 4294967295.5;
}

int CChannel_ter_std_new::SetFrequencies(BYTE* entry, double carrierMHz, double centreMHz) {
    // Both values are tested before either is written, so a refused pair leaves the entry as it
    // was.
    if (!FitsEntry(carrierMHz) || !FitsEntry(centreMHz)) return 0;
    StoreLE32(entry + kCarrierOffset, ToHertz(carrierMHz));
    StoreLE32(entry + kCentreOffset, ToHertz(centreMHz));
    return 1;
}

int CChannel_ter_std_new::SetFrequenciesAt(WORD index, double carrierMHz, double centreMHz) {
    // 0 stands for an index past the count as well as for a frequency that does not fit.
    return index < m_wCount ? SetFrequencies(Entry(index), carrierMHz, centreMHz) : 0;
}

// Writes the whole byte and so clears the audio index in the high half. Call it before
// SetAudioIndex, not after.
int CChannel_ter_std_new::SetBandwidth(BYTE* entry, BYTE bandwidth) {
    entry[kBandwidthOffset] = bandwidth & 0x0F;
    return 1;
}

// Adds its bits to the high half without clearing it first, so that half must be zero, as
// SetBandwidth leaves it. On 0x08, audio 2 gives 0x28.
int CChannel_ter_std_new::SetAudioIndex(BYTE* entry, BYTE audio) {
    entry[kBandwidthOffset] |= static_cast<BYTE>((audio & 0x0F) << 4);
    return 1;
}

int CChannel_ter_std_new::SetChannelType(BYTE* entry, BYTE type) {
    entry[kTypeOffset] = type;
    return 1;
}

// Replaces the high half whatever it held and keeps the bandwidth: 0x28 with value 1 becomes 0x18.
// Only the low four bits of value survive the cast.
int CChannel_ter_std_new::SetEntryNibble(WORD index, BYTE value) {
    if (index >= m_wCount) return 0;
    BYTE& b = Entry(index)[kBandwidthOffset];
    b = static_cast<BYTE>((b & 0x0F) | value << 4);
    return 1;
}

// Fills the entries this table already has. The loop runs to its own count, not the source's, so
// the count has to be set beforehand, and so does m_byAudio1, which every entry receives. A null
// source answers 0 and changes nothing.
int CChannel_ter_std_new::ConvertFromStdPlan(CStdPlanRecord* source) {
    if (!source) return 0;
    m_nModelCode = 28;
    SetName(source->GetName());
    double paired = 0.0;
    for (WORD i = 0; i < m_wCount; ++i) {
        const double c = source->GetFrequencyAt(i, paired);
        // The last entry has no neighbour, so a distance of 8 MHz is assumed and it becomes an 8
        // MHz channel.
        const double next = i + 1 < m_wCount ? source->GetFrequencyAt(static_cast<WORD>(i + 1), paired) : c + 8.0;
        // In units of 100 Hz: exactly 6 MHz apart is a 6 MHz channel, up to 7 MHz a 7 MHz one.
        const double d = (next - c) * 10000.0;
        const int w = d == 60000.0 ? 60000 : d <= 70000.0 ? 70000 : 80000;
        // The carrier lies 1.25 MHz above the lower channel edge, and half the width from there is
        // the centre. For 471.25 with the next at 479.25: 4712500 - 12500 + 40000 = 4740000, thus
        // 474.0 MHz.
        const double centre = (c * 10000.0 - 12500.0 + w / 2) / 10000.0;
        SetFrequenciesAt(i, c, centre);
        // The bandwidth has to come first, since it clears the half byte that the audio index is
        // then added to.
        SetBandwidth(Entry(i), static_cast<BYTE>(w / 10000));
        SetAudioIndex(Entry(i), m_byAudio1);
        CString name;
        source->GetEntryNameAt(i, name);
        PutEntryName(Entry(i), name);
    }
    return 1;
}

// Works like the dialog of the other class, but frequencies are turned from hertz into MHz for
// display, and the new values can be refused. A refusal returns 0 just as a cancel does.
int CChannel_ter_std_new::RunEntryDialog(BYTE* work, int highest, int& number, const CString& title) {
    CModifyChannelNewValues values;
    values.highest = highest;
    values.number = static_cast<BYTE>(number);
    values.frequency = GetFrequency(work) / 1e6;
    values.centre = GetCentreFrequency(work) / 1e6;
    values.bandwidth = GetBandwidth(work) - kLowestBandwidth;
    values.audio1 = GetAudioIndex(work);
    values.channelType = GetChannelType(work);
    values.upperLimit = GetTerrMaxFreq();
    values.lowerLimit = GetTerrMinFreq();
    GetEntryName(work, values.name);
    values.title = title;
    if (RunModifyChannelNewDialog(values) != IDOK) return 0;
    // The changes go into a copy. If one setter refuses its value, work still holds the old entry
    // complete, and number is not changed either.
    std::vector<BYTE> edited(work, work + m_format.entrySize);
    if (!SetFrequencies(edited.data(), values.frequency, values.centre) ||
        !SetBandwidth(edited.data(), static_cast<BYTE>(values.bandwidth + kLowestBandwidth)) ||
        !SetAudioIndex(edited.data(), static_cast<BYTE>(values.audio1)) ||
        !SetChannelType(edited.data(), static_cast<BYTE>(values.channelType)))
        return 0;
    PutEntryName(edited.data(), values.name);
    std::memcpy(work, edited.data(), edited.size());
    number = values.number;
    return 1;
}
