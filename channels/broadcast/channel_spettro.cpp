/*
 * Turns spectrum blocks read from a measuring instrument into screen settings plus a live and a
 * hold trace, and archives, prints and shows them for four record types. One engine,
 * CSpectrumRecord, is steered by a constant SpectrumFormat per type; the subclasses add the
 * instrument call and the archive order, and Kelvo its own decoding. A read runs from
 * ReadFromInstrument through ReadBlock to Decode, and a failed one leaves the held data as it was.
 * Loading restores the raw block and the decoded values side by side, without decoding again.
 * GetInfoLine keeps its position in the record and gives one line per call until it returns 0.
 */
#include "channels/broadcast/channel_spettro.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "channels/broadcast/form_combo.h"
#include "channels/broadcast/installer_template.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/propriety.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"
#include "platform/ui/controls.h"

// The last argument is the MFC schema number that goes into the archive with the class. It stands
// for the field order in the Serialize methods below, so the two belong together.
IMPLEMENT_SERIAL(CChannel_Spettro, CObject, 2)
IMPLEMENT_SERIAL(CChannel_Spettro_ZV38, CObject, 2)
IMPLEMENT_SERIAL(CChannel_Spettro_ZV32Y, CObject, 2)
IMPLEMENT_SERIAL(CChannel_Spettro_Kelvo, CObject, 2)

namespace {

// In every format traceOffset + 2 * samples * sampleBytes must equal blockSize, since the live and
// the hold trace fill the block to its end. Here that is 38 + 2 * 320 * 1 = 678. DecodeTraces
// relies on it to stay inside the block.
constexpr SpectrumFormat kSpettro = {
    .typeCode = 16,
    .blockSize = 678,
    .traceOffset = 38,
    .samples = 320,
    .sampleBytes = 1,
    .expandsByPoints = true,
    .furtherOffset = 35,
    .info = SpectrumInfo::kInstaller,
    .storesCaption = true,
    .takesConnectedIdentity = false,
    .keepsInstallerLines = true,
    .formShowsSecondText = false,
    .form = {.id = 210, .name = 1128, .model = 1129, .serial = 1130, .customer = 1132, .notes = 1133, .zoom = 1092,
             .installer = 1131, .levelUnits = 0},
};

// The 16-bit spectra of the ZV38 line differ only in their sizes.
constexpr SpectrumFormat ZvFormat(BYTE typeCode, WORD blockSize, WORD samples) {
    // Zeros switch features off: furtherOffset 0 makes DecodeFurther copy nothing, and a form id
    // of 0 means the form has no such control.
    return {
        .typeCode = typeCode,
        .blockSize = blockSize,
        .traceOffset = 44,
        .samples = samples,
        .sampleBytes = 2,
        .expandsByPoints = false,
        .furtherOffset = 0,
        .info = SpectrumInfo::kNamed,
        .storesCaption = false,
        .takesConnectedIdentity = true,
        .keepsInstallerLines = false,
        .formShowsSecondText = false,
        .form = {.id = 265, .name = 1476, .model = 1477, .serial = 1478, .customer = 1479, .notes = 1480,
                 .zoom = 1481, .installer = 0, .levelUnits = 0},
    };
}
// Header and two 16-bit traces: 44 + 2 * 640 * 2 = 2604 here, 44 + 2 * 100 * 2 = 444 for the next
// one.
constexpr SpectrumFormat kZV38 = ZvFormat(38, 2604, 640);
constexpr SpectrumFormat kZV32Y = ZvFormat(39, 444, 100);

// The further bytes start at 29 and the traces at 32, so 32 + 2 * 120 = 272. Bytes 29 to 31
// therefore do not mean here what the screen block offsets below say.
constexpr SpectrumFormat kKelvo = {
    .typeCode = 20,
    .blockSize = 272,
    .traceOffset = 32,
    .samples = 120,
    .sampleBytes = 1,
    .expandsByPoints = false,
    .furtherOffset = 29,
    .info = SpectrumInfo::kNamed,
    .storesCaption = true,
    .takesConnectedIdentity = false,
    .keepsInstallerLines = true,
    .formShowsSecondText = true,
    .form = {.id = 224, .name = 1167, .model = 1168, .serial = 1169, .customer = 1170, .notes = 1171, .zoom = 1172,
             .installer = 0, .levelUnits = 1173},
};

// Nothing refers to these objects by name; they exist for what their constructors do during static
// initialisation. The formats are constexpr, so their type codes are ready by then.
const CChannelClassRegistrar kRegisterSpettro(kSpettro.typeCode, RUNTIME_CLASS(CChannel_Spettro));
const CChannelClassRegistrar kRegisterZV38(kZV38.typeCode, RUNTIME_CLASS(CChannel_Spettro_ZV38));
const CChannelClassRegistrar kRegisterZV32Y(kZV32Y.typeCode, RUNTIME_CLASS(CChannel_Spettro_ZV32Y));
const CChannelClassRegistrar kRegisterKelvo(kKelvo.typeCode, RUNTIME_CLASS(CChannel_Spettro_Kelvo));

// Screen block fields.
constexpr int kCentreOffset = 16;
// Kelvo reads offsets 16 to 28 too, but gives 16, 20, 26 and 27 another meaning depending on the
// kind of its record.
constexpr int kSecondOffset = 20;
constexpr int kReferenceOffset = 24;
constexpr int kVariantOffset = 26;
constexpr int kSpanOffset = 27;
constexpr int kDbOffset = 28;
// One byte with two values: the high four bits are the digital code, the low four the mode.
constexpr int kDigitalModeOffset = 29;
constexpr int kPointsOffset = 30;
constexpr int kHoldFlagOffset = 31;
constexpr int kSpareOffset = 32;
constexpr int kFrequencyOffsetOffset = 33;
// Divisors that turn the integers of the block into the values kept: 4740000 / 10000.0 gives
// 474.0, and 1050 / 10.0 gives 105.0. Being doubles, they keep the fraction.
constexpr double kTenThousandths = 10000.0;
constexpr double kThousandths = 1000.0;
constexpr double kTenths = 10.0;

// The points code of the screen block: how many block samples make the 320 points.
constexpr BYTE kAllPoints = 2;
constexpr BYTE kHalfPoints = 1;

// Installer info lines: the positions of the 19-step sequence.
enum : BYTE {
    kInfoTitle = 0,
    kInfoGap = 1,
    kInfoInstaller = 2,
    kInfoFirstIndented = 3,
    kInfoLastIndented = 14,
    kInfoAfterInstaller = 15,
    kInfoCustomer = 16,
    kInfoNotes = 17,
    kInfoEnd = 18,
    // Gives no line: here the sequence returns 0 and goes back to the title.
    kInfoLast = 19,
};
constexpr const char* kIndent = "           ";

// Properties forms.
constexpr int kFormTextChars = 100;
constexpr std::array<int, 6> kZoomPercents = {100, 150, 200, 300, 400, 600};
constexpr const char* kLevelUnits[] = {"dBuV", "dBmV", "dBm"};
constexpr const char* kNoInstallerInfo = "NO INFO";
constexpr const char* kInstallerInfo = "Get Info...";

// Null both without an application state and without an instrument, so callers need a single
// check.
CInstrument* CurrentInstrument() { return GetAppState() ? GetAppState()->m_pInstrument : nullptr; }

// The serial number as the info lines and forms print it: a 32-bit signed number.
long SerialNumber(DWORD serial) { return static_cast<int32_t>(serial); }

// An id of 0 or a control absent from the form is passed over, which lets one routine fill forms
// with different controls. The limit matters only for edit controls and restricts what the user
// types, not the text set here.
void SetText(CWnd* form, int id, const CString& text, int limit = 0) {
    if (id == 0) return;
    CWnd* control = form->GetDlgItem(id);
    if (!control) return;
    control->SetWindowText(text);
    if (auto* edit = dynamic_cast<CEdit*>(control); edit && limit > 0) edit->LimitText(limit);
}

}  // namespace

// ---- The engine ------------------------------------------------------------------------------

CSpectrumRecord::CSpectrumRecord(const SpectrumFormat& format)
    : m_format(format),
      m_block(format.blockSize, 0),
      m_live(format.samples, 0),
      m_hold(format.samples, 0) {
    // The buffers have their final sizes from here on: ReadBlock swaps in a block of the same
    // length, and decoding and loading overwrite the traces in place.
    m_byTypeCode = format.typeCode;
}

CSpectrumRecord::CSpectrumRecord(const SpectrumFormat& format, CPropriety* propriety) : CSpectrumRecord(format) {
    SetPropriety(propriety);
}

// When this holds, the info lines print a fixed NO INFORMATION text and the form shows NO INFO.
bool CSpectrumRecord::IsTemplateInstaller() const { return IsInstallerTemplate(m_installerLines); }

// Shared read sequence; the callable passed in makes the actual instrument call, and its nonzero
// answer is handed back. Returns 0 without a propriety to receive the name, without an instrument,
// or when the call fails.
template <class Read>
int CSpectrumRecord::ReadBlock(Read read) {
    CInstrument* instrument = CurrentInstrument();
    if (!m_pPropriety || !instrument) return 0;
    // Read into a scratch block, so that a failed or partial read cannot spoil the one held.
    std::vector<BYTE> block(m_format.blockSize, 0);
    CString name;
    const int answer = read(*instrument, name, block.data(), m_format.blockSize);
    if (!answer) return 0;
    m_block.swap(block);
    m_pPropriety->SetName(name);
    m_strSpectrumName = name;
    // The application state cannot be null here, because the instrument was obtained from it.
    // Types without this flag keep the identity given through SetCaption.
    if (m_format.takesConnectedIdentity) {
        const CAppState* app = GetAppState();
        m_strModelText = m_strSecondText = app->m_strModelName;
        m_dwSerialNumber = app->m_nSerialNumber;
    }
    Decode(m_block.data());
    return answer;
}

// Base layout, used by all types but Kelvo. It sets every screen field from the header, then the
// further bytes and traces.
void CSpectrumRecord::Decode(const BYTE* block) {
    m_screen.centre = LoadBE32(block + kCentreOffset) / kTenThousandths;
    m_screen.second = LoadBE32(block + kSecondOffset) / kTenThousandths;
    m_screen.reference = LoadBE16(block + kReferenceOffset) / kTenths;
    m_screen.variant = block[kVariantOffset];
    m_screen.spanCode = block[kSpanOffset];
    m_screen.dbCode = block[kDbOffset];
    // A byte of 0x21 gives digital 2 and mode 1.
    m_screen.digital = static_cast<BYTE>(block[kDigitalModeOffset] >> 4);
    m_screen.mode = static_cast<BYTE>(block[kDigitalModeOffset] & 0x0F);
    m_screen.points = block[kPointsOffset];
    m_screen.holdFlag = block[kHoldFlagOffset];
    m_screen.spare = block[kSpareOffset];
    m_screen.offset = LoadBE16(block + kFrequencyOffsetOffset);
    DecodeFurther(block);
    DecodeTraces(block);
}

void CSpectrumRecord::DecodeFurther(const BYTE* block) {
    // The number of bytes copied comes from the size of the destination array, so enlarging it
    // would run into the trace data that follows.
    if (m_format.furtherOffset) std::copy_n(block + m_format.furtherOffset, std::size(m_screen.further), m_screen.further);
}

// Needs m_screen.points to be set already when the format expands by points, so the header has to
// be decoded first.
void CSpectrumRecord::DecodeTraces(const BYTE* block) {
    const size_t samples = m_format.samples;
    size_t repeat = 1;
    // A full block uses each sample once. Code 1 means 160 samples shown twice, and any other code
    // 80 samples shown four times; each way gives 320 points.
    if (m_format.expandsByPoints && m_screen.points != kAllPoints) repeat = m_screen.points == kHalfPoints ? 2 : 4;
    const auto sample = [&](size_t offset, size_t i) -> WORD {
        const BYTE* at = block + offset + i * m_format.sampleBytes;
        return m_format.sampleBytes == 2 ? LoadBE16(at) : *at;
    };
    // The hold trace starts after the full room of the live one, even when only part of that is
    // used: 38 + 320 = 358 for Spettro, 44 + 1280 = 1324 for ZV38.
    const size_t holdOffset = m_format.traceOffset + samples * m_format.sampleBytes;
    for (size_t point = 0; point < samples; ++point) {
        // Integer division does the repeating: with repeat 4, points 0 to 3 take sample 0 and
        // point 319 takes sample 79.
        m_live[point] = sample(m_format.traceOffset, point / repeat);
        m_hold[point] = sample(holdOffset, point / repeat);
    }
}

int CSpectrumRecord::Erase(CInstrument& instrument, BYTE file) { return instrument.EraseSpectrumItem(file); }

// The one thing sent to the instrument is a pending erase. A record not marked for it returns 0
// and nothing is transmitted.
int CSpectrumRecord::DownloadToInstrument() {
    CInstrument* instrument = CurrentInstrument();
    if (!IsMarkedForErase() || !m_pPropriety || !instrument) return 0;
    return Erase(*instrument, m_pPropriety->GetFileNumber());
}

// ---- Caption -----------------------------------------------------------------------------------

int CSpectrumRecord::SetCaption(DWORD serialNumber, CString modelText, const CStringArray& installerLines,
                                CString customer, CString notes, CString secondText) {
    // Formats that take their identity from the connected instrument refuse the caption as a whole
    // and stay unchanged.
    if (!m_format.storesCaption) return 0;
    m_dwSerialNumber = serialNumber;
    m_strModelText = modelText;
    // The array is emptied before the copy, so the argument must not be this record's own list.
    m_installerLines.RemoveAll();
    for (INT_PTR i = 0; i < installerLines.GetSize(); ++i) m_installerLines.Add(installerLines[i]);
    m_strCustomer = customer;
    m_strNotes = notes;
    m_strSecondText = secondText;
    return 1;
}

// Works for every format, including those for which SetCaption returns 0; the same goes for
// SetNotes.
int CSpectrumRecord::SetCustomer(CString customer) {
    m_strCustomer = customer;
    return 1;
}

int CSpectrumRecord::SetNotes(CString notes) {
    m_strNotes = notes;
    return 1;
}

int CSpectrumRecord::GetInstallerLines(CStringArray& lines) {
    if (!m_format.keepsInstallerLines) return 0;
    // Adds to whatever the caller's array already holds and does not clear it first.
    lines.Append(m_installerLines);
    return 1;
}

// ---- Info lines --------------------------------------------------------------------------------

int CSpectrumRecord::GetInfoLine(CString& text) {
    // Both sequences share m_byInfoLine as their position. Stopping before the 0 answer leaves it
    // in the middle, and the next call goes on from there.
    if (m_format.info == SpectrumInfo::kInstaller) return InstallerInfoLine(text);
    switch (m_byInfoLine) {
        case 0:
            text.Format("NAME %s  -  INSTRUMENT MODEL:%s  - INSTRUMENT SERIAL N.: %4ld",
                        (m_pPropriety ? m_pPropriety->GetName() : CString()).GetString(), m_strSecondText.GetString(),
                        SerialNumber(m_dwSerialNumber));
            break;
        case 1:
            text.Format("CUSTOMER: %s", m_strCustomer.GetString());
            break;
        case 2:
            text.Format("NOTES: %s", m_strNotes.GetString());
            break;
        default:
            text.Empty();
            // Back to the start, so that the next call after the 0 answer begins a new listing.
            m_byInfoLine = 0;
            return 0;
    }
    ++m_byInfoLine;
    return 1;
}

// Returns 1 for empty lines as well; they are part of the layout, so a caller must judge the end
// by the return value and not by the text.
int CSpectrumRecord::InstallerInfoLine(CString& text) {
    text.Empty();
    // The following position unless a case below jumps ahead.
    BYTE next = static_cast<BYTE>(m_byInfoLine + 1);
    switch (m_byInfoLine) {
        case kInfoTitle:
            text.Format("%s  -  %s  -  SERIAL N.: %4ld", m_strModelText.GetString(), m_strSecondText.GetString(),
                        SerialNumber(m_dwSerialNumber));
            break;
        case kInfoInstaller:
            if (IsTemplateInstaller()) {
                text = "INSTALLER: NO INFORMATION";
                // Jumps over the indented lines and the gap after them, so CUSTOMER follows
                // directly.
                next = kInfoCustomer;
            } else {
                text.Format("INSTALLER: %s", (m_installerLines.IsEmpty() ? CString() : m_installerLines[0]).GetString());
            }
            break;
        case kInfoCustomer:
            text.Format("CUSTOMER: %s", m_strCustomer.GetString());
            break;
        case kInfoNotes:
            text.Format("NOTES: %s", m_strNotes.GetString());
            break;
        case kInfoLast:
            m_byInfoLine = 0;
            return 0;
        default:
            if (m_byInfoLine >= kInfoFirstIndented && m_byInfoLine <= kInfoLastIndented) {
                // The next installer line that is there and not empty; when none is left, the
                // empty line after the installer part.
                next = kInfoCustomer;
                for (BYTE position = m_byInfoLine; position <= kInfoLastIndented; ++position) {
                    const INT_PTR line = position - kInfoInstaller;
                    if (line < m_installerLines.GetSize() && !m_installerLines[line].IsEmpty()) {
                        text = kIndent + m_installerLines[line];
                        // After position 14 this is kInfoAfterInstaller, which supplies the empty
                        // line that the search gives in shorter lists.
                        next = static_cast<BYTE>(position + 1);
                        break;
                    }
                }
            }
            // kInfoGap, kInfoAfterInstaller and kInfoEnd are empty lines.
            break;
    }
    m_byInfoLine = next;
    return 1;
}

// ---- Properties form -------------------------------------------------------------------------

int CSpectrumRecord::FillPropertiesForm(CWnd* form) {
    // Only writes to the controls; nothing is read back from the form into the record.
    if (!form) return 0;
    const SpectrumForm& ids = m_format.form;
    CString serial;
    serial.Format("%d", static_cast<int32_t>(m_dwSerialNumber));
    SetText(form, ids.name, m_strSpectrumName);
    SetText(form, ids.model, m_format.formShowsSecondText ? m_strSecondText : m_strModelText);
    SetText(form, ids.serial, serial);
    SetText(form, ids.customer, m_strCustomer, kFormTextChars);
    SetText(form, ids.notes, m_strNotes, kFormTextChars);
    // The control shows whether installer details exist, not the details themselves.
    if (ids.installer) SetText(form, ids.installer, IsTemplateInstaller() ? kNoInstallerInfo : kInstallerInfo);
    std::vector<CString> zooms;
    for (int percent : kZoomPercents) zooms.emplace_back().Format("%d%%", percent);
    FillFormCombo<CString>(form, ids.zoom, zooms, 0);
    if (ids.levelUnits) FillFormCombo<const char*>(form, ids.levelUnits, kLevelUnits, 0);
    return 1;
}

// ---- Archive pieces ----------------------------------------------------------------------------

void CSpectrumRecord::SerializeBlock(CArchive& ar) {
    // No length is stored, so loading depends on the format having the same blockSize as when the
    // record was saved.
    if (ar.IsStoring())
        ar.Write(m_block.data(), m_format.blockSize);
    else
        ar.ReadExact(m_block.data(), m_format.blockSize);
}

// Writes the whole live trace, then the whole hold trace, without a count. The width in the
// archive follows sampleBytes, and the points are stored already expanded.
void CSpectrumRecord::SerializeTraces(CArchive& ar) {
    for (std::vector<WORD>* trace : {&m_live, &m_hold}) {
        for (WORD& sample : *trace) {
            if (m_format.sampleBytes == 2) {
                if (ar.IsStoring())
                    ar << sample;
                else
                    ar >> sample;
                continue;
            }
            // Nothing is lost by narrowing, as samples of such formats were themselves decoded or
            // loaded from single bytes.
            BYTE value = static_cast<BYTE>(sample);
            if (ar.IsStoring()) {
                ar << value;
            } else {
                ar >> value;
                sample = value;
            }
        }
    }
}

// Leaves out the further bytes; the types that have them write them in their own Serialize.
void CSpectrumRecord::SerializeScreen(CArchive& ar) {
    Screen& s = m_screen;
    if (ar.IsStoring())
        ar << s.centre << s.second << s.reference << s.variant << s.spanCode << s.dbCode << s.digital << s.mode
           << s.points << s.holdFlag << s.spare << s.offset;
    else
        ar >> s.centre >> s.second >> s.reference >> s.variant >> s.spanCode >> s.dbCode >> s.digital >> s.mode >>
            s.points >> s.holdFlag >> s.spare >> s.offset;
}

void CSpectrumRecord::SerializeFlagAndSerial(CArchive& ar) {
    if (ar.IsStoring()) {
        // Set just before writing, so that the archive tells whether a propriety follows at its
        // end.
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << m_bHasPropriety << m_dwSerialNumber;
        return;
    }
    int hasPropriety = 0;
    ar >> hasPropriety >> m_dwSerialNumber;
    // Creates an empty propriety that SerializePropriety fills later. This has to come first,
    // because the pointer alone decides there whether anything is read.
    SetPropriety(hasPropriety != 0 ? new CPropriety : nullptr);
}

// Must be called after SerializeFlagAndSerial when loading. The same null test serves both
// directions because the flag has recreated the state found at saving.
void CSpectrumRecord::SerializePropriety(CArchive& ar) {
    if (m_pPropriety) m_pPropriety->Serialize(ar);
}

// ---- CChannel_Spettro --------------------------------------------------------------------------

CChannel_Spettro::CChannel_Spettro() : CSpectrumRecord(kSpettro) {}
CChannel_Spettro::CChannel_Spettro(CPropriety* propriety) : CSpectrumRecord(kSpettro, propriety) {}

int CChannel_Spettro::ReadFromInstrument(BYTE file) {
    return ReadBlock([file](CInstrument& instrument, CString& name, BYTE* block, WORD length) {
        return instrument.ReadSpectrum(name, file, block, length);
    });
}

// The order of the pieces is the archive format, and both branches must keep it. The propriety
// comes last, after the caption texts, although its flag is written before them.
void CChannel_Spettro::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    SerializeBlock(ar);
    SerializeScreen(ar);
    BYTE* further = m_screen.further;
    if (ar.IsStoring()) {
        ar << m_strSpectrumName << further[0] << further[1] << further[2];
    } else {
        ar >> m_strSpectrumName >> further[0] >> further[1] >> further[2];
    }
    SerializeTraces(ar);
    SerializeFlagAndSerial(ar);
    if (ar.IsStoring()) {
        ar << m_strModelText;
        m_installerLines.Serialize(ar);
        ar << m_strCustomer << m_strNotes << m_strSecondText;
    } else {
        ar >> m_strModelText;
        m_installerLines.Serialize(ar);
        ar >> m_strCustomer >> m_strNotes >> m_strSecondText;
    }
    SerializePropriety(ar);
}

// ---- CChannel_Spettro_ZV38, CChannel_Spettro_ZV32Y ---------------------------------------------

int CSpectrumZvRecord::ReadFromInstrument(BYTE file) {
    return ReadBlock([file](CInstrument& instrument, CString& name, BYTE* block, WORD length) {
        return instrument.ReadSpectrum(name, file, block, length);
    });
}

// Unlike Spettro, it stores three further members ahead of the block and a second name, and it has
// no installer lines or further bytes.
void CSpectrumZvRecord::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring())
        ar << m_byCount << m_wCapacity << m_dwColumnMask;
    else
        ar >> m_byCount >> m_wCapacity >> m_dwColumnMask;
    SerializeBlock(ar);
    if (ar.IsStoring())
        ar << m_strSpectrumName << m_strSecondName;
    else
        ar >> m_strSpectrumName >> m_strSecondName;
    SerializeScreen(ar);
    SerializeTraces(ar);
    SerializeFlagAndSerial(ar);
    if (ar.IsStoring())
        ar << m_strModelText << m_strCustomer << m_strNotes << m_strSecondText;
    else
        ar >> m_strModelText >> m_strCustomer >> m_strNotes >> m_strSecondText;
    SerializePropriety(ar);
}

CChannel_Spettro_ZV38::CChannel_Spettro_ZV38() : CSpectrumZvRecord(kZV38) {}
CChannel_Spettro_ZV38::CChannel_Spettro_ZV38(CPropriety* propriety) : CSpectrumZvRecord(kZV38, propriety) {}

CChannel_Spettro_ZV32Y::CChannel_Spettro_ZV32Y() : CSpectrumZvRecord(kZV32Y) {}
CChannel_Spettro_ZV32Y::CChannel_Spettro_ZV32Y(CPropriety* propriety) : CSpectrumZvRecord(kZV32Y, propriety) {}

// ---- CChannel_Spettro_Kelvo --------------------------------------------------------------------

CChannel_Spettro_Kelvo::CChannel_Spettro_Kelvo() : CSpectrumRecord(kKelvo) {}
CChannel_Spettro_Kelvo::CChannel_Spettro_Kelvo(CPropriety* propriety) : CSpectrumRecord(kKelvo, propriety) {}

// Any other kind is refused before the record or the instrument is touched.
int CChannel_Spettro_Kelvo::ReadFromInstrument(BYTE kind, BYTE file) {
    if (kind != kIngress && kind != kZoom) return 0;
    // The kind decides the decoding; a failed read keeps the one held.
    const BYTE held = m_byKind;
    // Set before the read because Decode runs inside ReadBlock and already depends on it.
    m_byKind = kind;
    const int answer = ReadBlock([kind, file](CInstrument& instrument, CString& name, BYTE* block, WORD length) {
        return instrument.ReadSpectrumAlt(name, kind, file, block, length);
    });
    if (!answer) m_byKind = held;
    return answer;
}

// The kind chooses both the scale and the destination of the first header fields. Fields that
// belong to the other kind keep their earlier values.
void CChannel_Spettro_Kelvo::Decode(const BYTE* block) {
    const DWORD first = LoadBE32(block + kCentreOffset);
    const DWORD second = LoadBE32(block + kSecondOffset);
    if (m_byKind == kIngress) {
        m_dStart = first / kThousandths;
        m_dStop = second / kThousandths;
        // Ingress blocks carry the two ends and no centre, so it is derived: 5000 and 65000 give
        // 5.0 and 65.0, and a centre of 35.0.
        m_screen.centre = m_dStart + (m_dStop - m_dStart) / 2;
        m_byIngressVariant = block[kVariantOffset];
        m_bySweepTime = block[kSpanOffset];
    } else if (m_byKind == kZoom) {
        m_screen.centre = first / kTenThousandths;
        m_screen.second = second / kTenThousandths;
        m_byZoomVariant = block[kVariantOffset];
        m_screen.spanCode = block[kSpanOffset];
    } else {
        // Without a known kind the header has no meaning, so the screen and traces stay as they
        // are.
        return;
    }
    m_dReadReference = m_screen.reference = LoadBE16(block + kReferenceOffset) / kTenths;
    m_screen.dbCode = block[kDbOffset];
    DecodeFurther(block);
    DecodeTraces(block);
}

int CChannel_Spettro_Kelvo::Erase(CInstrument& instrument, BYTE file) {
    // The kind goes along with the file number, so erasing depends on m_byKind still being that of
    // the record read or loaded.
    return instrument.EraseSpectrumItemAlt(m_byKind, file);
}

// Writes its screen fields one by one instead of through SerializeScreen, in an order of its own
// that both branches must share.
void CChannel_Spettro_Kelvo::Serialize(CArchive& ar) {
    CPlan_Memory::Serialize(ar);
    SerializeBlock(ar);
    Screen& s = m_screen;
    if (ar.IsStoring()) {
        ar << m_dStart << m_dStop << s.second << m_dReadReference << s.spanCode << s.dbCode << s.spare
           << m_strSpectrumName << m_bySweepTime << m_byIngressVariant << m_byCount << m_byZoomVariant << m_byKind
           << s.centre << s.further[0] << s.further[1] << s.further[2];
    } else {
        ar >> m_dStart >> m_dStop >> s.second >> m_dReadReference >> s.spanCode >> s.dbCode >> s.spare >>
            m_strSpectrumName >> m_bySweepTime >> m_byIngressVariant >> m_byCount >> m_byZoomVariant >> m_byKind >>
            s.centre >> s.further[0] >> s.further[1] >> s.further[2];
        // The reference is archived once, as m_dReadReference, and copied back here so that both
        // members agree as they do after Decode.
        s.reference = m_dReadReference;
    }
    SerializeTraces(ar);
    SerializeFlagAndSerial(ar);
    if (ar.IsStoring()) {
        ar << m_strModelText;
        m_installerLines.Serialize(ar);
        // The model code travels as one byte, which is why loading goes through a BYTE before
        // widening it; values from 0 to 255 come back unchanged.
        ar << m_strCustomer << m_strNotes << m_strSecondText << static_cast<BYTE>(m_nModelCode);
    } else {
        BYTE model = 0;
        ar >> m_strModelText;
        m_installerLines.Serialize(ar);
        ar >> m_strCustomer >> m_strNotes >> m_strSecondText >> model;
        m_nModelCode = model;
    }
    SerializePropriety(ar);
}
