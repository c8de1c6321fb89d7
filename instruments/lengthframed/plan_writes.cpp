// Channel plans (kind 1) and memory plans (kind 2) or autoscan lists (kind 11) written to the
// instrument and read back for comparison. Two ways in:
//
//   packets: a header writer sends the 40-byte header byte by byte and keeps it; the packet writer
//     then sends the body from offset 40 with WriteBlock, commits (or aborts), reads the file back
//     and compares header (less its length field) and body;
//   images:  the whole file, header included, goes out with DownloadBlock (verified_write.h).
//
// Header of both kinds:
//   0 kind, 1 file number, 2-3 length field, 4-11 name (8), 12 channel plans 1 / lists the
//   read-only flag, 13-14 zero, 15 0x37, 16-32 header block 0-16, 33-37 five further block bytes
//   (channel plans block 17-21, lists block 18-22), 38-39 zero.
//
// Length fields stand side by side as the instrument's files carry them: channel plans 772 (A
// header) or 10 × count + 640 (B header) high byte first, 1024 or 10 × count + 824 in the images
// low byte first; lists 32 × count + 22 (byte-wise header) or + 24 (image), low byte first.
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "instruments/lengthframed/file_images.h"
#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/plan_layouts.h"
#include "instruments/lengthframed/verified_write.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"

namespace {

using Zv38 = CInstrument_ZV38;
using HeaderBytes = std::array<BYTE, 40>;

constexpr BYTE kChannelPlanKind = 1;
constexpr BYTE kMemoryPlanKind = 2;
constexpr BYTE kAutoscanKind = 11;

constexpr size_t kBodyAt = 40;
constexpr size_t kLengthAt = 2;
constexpr size_t kNameAt = 4;
constexpr size_t kNameBytes = 8;
constexpr size_t kByte12At = 12;
constexpr size_t kMarkAt = 15;
constexpr BYTE kMark = 0x37;
constexpr size_t kBlockCopyAt = 16;
constexpr size_t kBlockCopied = 17;
constexpr size_t kTailAt = 33;
constexpr size_t kTailBytes = 5;
constexpr BYTE kChannelPlanByte12 = 1;  // as the ".mem2" images carry it

// The header block's name field, normalised in place by the header writers.
constexpr size_t kNameField = 17;
constexpr size_t kShortNameMost = 7;
constexpr BYTE kBlank = 0x20;

constexpr size_t kChannelBlockCount = 17;  // channel count in the channel-plan block
constexpr size_t kChannelTailFrom = 17;
constexpr size_t kListBlockCount = 18;     // programme count in the list block
constexpr size_t kListTailFrom = 18;

constexpr WORD kHeaderALength = 772;
constexpr WORD kHeaderBBase = 640;
// The images' length fields count from byte 16.
constexpr size_t kLengthField = 16;
constexpr WORD kListHeaderBase = 22;
constexpr WORD kListImageBase = 24;

constexpr size_t kOldEntryBytes = 16;
constexpr size_t kNewEntryBytes = 20;
constexpr size_t kLabelBytes = 3;
constexpr size_t kGroupBytes = 10;
constexpr size_t kProgrammeEntryBytes = 40;
constexpr WORD kMostProgrammes = 200;

constexpr int kHeaderAttempts = 4;

constexpr char kWritingChannelPlan[] = "Writing Ch.Plan";
constexpr char kWritingMemoryPlan[] = "Writing Mem.Plan";
constexpr char kChannelReadBackFailed[] = "Error reading canalization file. Verification fail!";
constexpr char kPlanReadBackFailed[] = "Error reading plan file. Verification fail!";

CString Title(const char* what, const CString& name) { return CString(what) + " " + name; }

// ---- Headers ------------------------------------------------------------------------------------

// Up to the name's zero: a short name keeps its zero and is blanked after it, a longer one is cut
// to eight characters.
void NormaliseName(BYTE* field) {
    const size_t n = static_cast<size_t>(std::find(field, field + kNameField, BYTE{0}) - field);
    const size_t zeroAt = n <= kShortNameMost ? n : kNameBytes;
    if (zeroAt >= kNameField) return;
    field[zeroAt] = 0;
    std::fill(field + zeroAt + 1, field + kNameField, kBlank);
}

// The plan name through the same rule, for the images' bytes 4 to 11.
std::array<BYTE, kNameField> NormalisedName(const CString& name) {
    std::array<BYTE, kNameField> field{};
    const size_t n = std::min<size_t>(static_cast<size_t>(name.GetLength()), kNameField);
    std::copy_n(reinterpret_cast<const BYTE*>(name.GetString()), n, field.begin());
    NormaliseName(field.data());
    return field;
}

struct HeaderForm {
    BYTE kind;
    WORD length;
    bool lengthHighFirst;
    BYTE byte12;
    size_t tailFrom;  // the block's five bytes at 33
};

HeaderBytes BuildHeader(const HeaderForm& form, BYTE file, const BYTE* name, const BYTE* block) {
    HeaderBytes h{};
    h[0] = form.kind;
    h[1] = file;
    if (form.lengthHighFirst)
        StoreBE16(&h[kLengthAt], form.length);
    else
        StoreLE16(&h[kLengthAt], form.length);
    std::copy_n(name, kNameBytes, &h[kNameAt]);
    h[kByte12At] = form.byte12;
    h[kMarkAt] = kMark;
    std::copy_n(block, kBlockCopied, &h[kBlockCopyAt]);
    std::copy_n(block + form.tailFrom, kTailBytes, &h[kTailAt]);
    return h;
}

HeaderForm ChannelHeaderForm(WORD length, bool highFirst) {
    return {.kind = kChannelPlanKind, .length = length, .lengthHighFirst = highFirst, .byte12 = kChannelPlanByte12,
            .tailFrom = kChannelTailFrom};
}

HeaderForm ListHeaderForm(BYTE kind, WORD base, const BYTE* block, BYTE readOnly) {
    return {.kind = kind, .length = static_cast<WORD>(kLfProgrammeBytes * block[kListBlockCount] + base),
            .lengthHighFirst = false, .byte12 = readOnly, .tailFrom = kListTailFrom};
}

// How a byte-wise header is tried: attempts, whether the directory read decides an attempt, and
// whether a failed attempt aborts the transfer.
struct HeaderAttempts {
    int attempts;
    bool directoryDecides;
    bool abortsAfterFailure;
};

constexpr HeaderAttempts kRetriedHeader = {.attempts = kHeaderAttempts, .directoryDecides = true,
                                           .abortsAfterFailure = true};
constexpr HeaderAttempts kSingleHeader = {.attempts = 1, .directoryDecides = false, .abortsAfterFailure = false};

// build makes the 40 bytes after each directory read (it may normalise the caller's block).
template <class Build>
int WriteHeaderBytes(Zv38& instrument, const HeaderAttempts& how, Build build) {
    instrument.m_writtenHeader.complete = false;
    int status = FALSE;
    for (int attempt = 0; attempt < how.attempts; ++attempt) {
        status = instrument.ReadDirectory();
        if (!how.directoryDecides) status = TRUE;
        if (status) {
            const HeaderBytes bytes = build();
            for (size_t offset = 0; status && offset < bytes.size(); ++offset)
                status = instrument.WriteByte(static_cast<WORD>(offset), bytes[offset]);
            if (status) {
                instrument.m_writtenHeader = {.complete = true, .bytes = bytes};
                return TRUE;
            }
        }
        if (how.abortsAfterFailure) instrument.AbortTransfer();
    }
    return FALSE;
}

int WriteChannelHeader(Zv38& instrument, BYTE file, BYTE* block, bool formB) {
    if (!block) return FALSE;
    return WriteHeaderBytes(instrument, kRetriedHeader, [&] {
        NormaliseName(block);
        const WORD length =
            formB ? static_cast<WORD>(kGroupBytes * block[kChannelBlockCount] + kHeaderBBase) : kHeaderALength;
        return BuildHeader(ChannelHeaderForm(length, true), file, block, block);
    });
}

int WriteListHeader(Zv38& instrument, BYTE kind, BYTE file, const BYTE* block, const HeaderAttempts& how) {
    if (!block) return FALSE;
    return WriteHeaderBytes(instrument, how, [&] {
        return BuildHeader(ListHeaderForm(kind, kListHeaderBase, block, instrument.m_byReadOnly), file, block, block);
    });
}

// ---- Bodies -------------------------------------------------------------------------------------

using PlanFormat = LfPlanFormat;

// Labels of every slot, then the old format's frequency words of every slot, or the new format's
// standard codes of every slot and a group for each of the first count entries.
std::vector<BYTE> ChannelBody(PlanFormat format, const BYTE* entries, size_t slots, size_t count) {
    const bool old = format == PlanFormat::kOld;
    const size_t entryBytes = old ? kOldEntryBytes : kNewEntryBytes;
    auto entry = [&](size_t i) { return entries + entryBytes * i; };
    std::vector<BYTE> body;
    for (size_t i = 0; i < slots; ++i) body.insert(body.end(), entry(i) + (old ? 0 : 1), entry(i) + (old ? 0 : 1) + kLabelBytes);
    if (old) {
        for (size_t i = 0; i < slots; ++i) body.insert(body.end(), entry(i) + 4, entry(i) + 6);
        return body;
    }
    for (size_t i = 0; i < slots; ++i) body.push_back(entry(i)[0]);
    // The two frequencies go out most significant byte first, then the two bytes as held.
    constexpr size_t kGroupOrder[kGroupBytes] = {11, 10, 9, 8, 15, 14, 13, 12, 16, 17};
    for (size_t k = 0; k < count; ++k)
        for (size_t from : kGroupOrder) body.push_back(entry(k)[from]);
    return body;
}

// Where a list layout keeps each field of the program's 40-byte entry.
enum class ProgrammeLayout { kA, kB, kEarlier };

struct RecordField {
    BYTE file;
    BYTE record;
    BYTE width;
};

// The earlier layout: local oscillator before the parameter, the name at 22, no last field.
constexpr RecordField kEarlierFields[] = {
    {.file = 0, .record = 0, .width = 1},   {.file = 4, .record = 4, .width = 3},
    {.file = 8, .record = 12, .width = 4},  {.file = 12, .record = 22, .width = 2},
    {.file = 16, .record = 16, .width = 2}, {.file = 20, .record = 20, .width = 1},
    {.file = 21, .record = 21, .width = 1}, {.file = 22, .record = 24, .width = 8},
};
constexpr BYTE kLnbRecord = 20;
constexpr BYTE kNameRecord = 24;

std::vector<RecordField> FieldsOf(ProgrammeLayout layout) {
    if (layout == ProgrammeLayout::kEarlier) return {std::begin(kEarlierFields), std::end(kEarlierFields)};
    std::vector<RecordField> fields;
    for (const LfProgrammeField& f : LfProgrammeFields())
        fields.push_back({.file = layout == ProgrammeLayout::kB ? f.fileB : f.fileA, .record = f.record, .width = f.width});
    return fields;
}

ProgrammeLayout CurrentLayout() {
    return LfUsesProgrammeLayoutB(LfCurrentModelCode()) ? ProgrammeLayout::kB : ProgrammeLayout::kA;
}

// The instrument knows no circular supply: 101 goes out as 001 and 110 as 011, the linear codes
// of the same voltage without the tone; the DiSEqC input stays.
BYTE InstrumentLnb(BYTE lnb) {
    constexpr BYTE kInputMask = 0x1F;
    switch (lnb >> 5) {
        case 5: return static_cast<BYTE>(0x20 | (lnb & kInputMask));
        case 6: return static_cast<BYTE>(0x60 | (lnb & kInputMask));
        default: return lnb;
    }
}

// count 32-byte records; the image writers send a name up to its zero and zeros after it.
std::vector<BYTE> ListBody(const BYTE* entries, size_t count, ProgrammeLayout layout, bool cutName) {
    const std::vector<RecordField> fields = FieldsOf(layout);
    std::vector<BYTE> body(kLfProgrammeBytes * count, 0);
    for (size_t k = 0; k < count; ++k) {
        const BYTE* entry = entries + kProgrammeEntryBytes * k;
        BYTE* record = &body[kLfProgrammeBytes * k];
        for (const RecordField& f : fields) {
            BYTE* to = record + f.file;
            std::copy_n(entry + f.record, f.width, to);
            if (f.record == kLnbRecord) *to = InstrumentLnb(*to);
            if (f.record == kNameRecord && cutName) std::fill(std::find(to, to + f.width, BYTE{0}), to + f.width, BYTE{0});
        }
    }
    return body;
}

// ---- The packet writers -------------------------------------------------------------------------

// How a packet writer repeats itself, by its counter r (from 0): a failed packet while
// r < resendBelow, and a differing read-back while readAgainBelow <= r < rewriteBelow, have the
// header written again and the whole body sent again; a differing read-back while r <
// readAgainBelow is read again. Each repeat counts.
struct PacketRules {
    const char* readBackFailed;
    const char* sendFailed;
    int resendBelow;
    int readAgainBelow;
    int rewriteBelow;
    bool failsAfterReadError;   // "Verification Fail!" after the read-back message
    bool failsAfterDifference;  // "Verification Fail!" when the differences use up the repeats
    bool sendsKey;
    bool ownWindow;
};

constexpr PacketRules kChannelA = {.readBackFailed = kChannelReadBackFailed, .sendFailed = kLfVerificationFail,
                                   .resendBelow = 0, .readAgainBelow = 2, .rewriteBelow = 0,
                                   .failsAfterReadError = true, .failsAfterDifference = true, .sendsKey = true,
                                   .ownWindow = true};
constexpr PacketRules kChannelD = {.readBackFailed = kChannelReadBackFailed, .sendFailed = kLfVerificationFail,
                                   .resendBelow = 0, .readAgainBelow = 2, .rewriteBelow = 0,
                                   .failsAfterReadError = true, .failsAfterDifference = true, .sendsKey = false,
                                   .ownWindow = false};
constexpr PacketRules kChannelC = {.readBackFailed = kChannelReadBackFailed, .sendFailed = kLfTransmissionFault,
                                   .resendBelow = 2, .readAgainBelow = 3, .rewriteBelow = 5,
                                   .failsAfterReadError = true, .failsAfterDifference = true, .sendsKey = false,
                                   .ownWindow = false};
constexpr PacketRules kChannelNewC = {.readBackFailed = kChannelReadBackFailed, .sendFailed = kLfTransmissionFault,
                                      .resendBelow = 2, .readAgainBelow = 3, .rewriteBelow = 5,
                                      .failsAfterReadError = false, .failsAfterDifference = false,
                                      .sendsKey = false, .ownWindow = false};
constexpr PacketRules kListA = {.readBackFailed = kPlanReadBackFailed, .sendFailed = kLfVerificationFail,
                                .resendBelow = 0, .readAgainBelow = 2, .rewriteBelow = 0,
                                .failsAfterReadError = true, .failsAfterDifference = true, .sendsKey = true,
                                .ownWindow = true};
constexpr PacketRules kListC = {.readBackFailed = kPlanReadBackFailed, .sendFailed = kLfTransmissionFault,
                                .resendBelow = 2, .readAgainBelow = 3, .rewriteBelow = 5,
                                .failsAfterReadError = true, .failsAfterDifference = true, .sendsKey = false,
                                .ownWindow = false};

// A run of the body sent in packets of `packet` bytes (the last one shorter), after a pause when
// waitBefore says so.
struct Section {
    size_t bytes;
    size_t packet;
    bool waitBefore;
};

// The old and new channel bodies of the 150-slot plans: 15 slots (or groups) to a packet.
std::vector<Section> ChannelSections(PlanFormat format, size_t count) {
    constexpr size_t kSlots = kLfShortPlanSlots;
    constexpr size_t kPerPacket = 15;
    std::vector<Section> sections = {{.bytes = kLabelBytes * kSlots, .packet = kLabelBytes * kPerPacket, .waitBefore = true}};
    if (format == PlanFormat::kOld) {
        sections.push_back({.bytes = 2 * kSlots, .packet = 2 * kPerPacket, .waitBefore = true});
    } else {
        sections.push_back({.bytes = kSlots, .packet = kPerPacket, .waitBefore = true});
        sections.push_back({.bytes = kGroupBytes * count, .packet = kGroupBytes * kPerPacket, .waitBefore = true});
    }
    return sections;
}

struct PacketWrite {
    BYTE kind;  // of the header expected and of the file read back
    BYTE file;
    CString title;
    size_t progressRange;
    std::vector<BYTE> body;
    std::vector<Section> sections;
    std::function<int()> rewriteHeader;  // for the writers that write the header again
};

bool HeaderFits(const Zv38& instrument, BYTE kind, BYTE file) {
    const Zv38::WrittenHeader& h = instrument.m_writtenHeader;
    return h.complete && h.bytes[0] == kind && h.bytes[1] == file;
}

bool SendSections(Zv38& instrument, const PacketWrite& w, const CProgressSteps& progress) {
    size_t at = 0;
    for (const Section& section : w.sections) {
        if (section.waitBefore) instrument.WaitMs(kLfAfterTransferMs);
        for (size_t done = 0; done < section.bytes;) {
            const size_t n = std::min(section.packet, section.bytes - done);
            if (!instrument.WriteBlock(static_cast<WORD>(kBodyAt + at), &w.body[at], static_cast<WORD>(n))) return false;
            progress.Step();
            done += n;
            at += n;
        }
    }
    return true;
}

// The file read back holds the header as written (its length field aside) and the whole body.
bool ReadBackMatches(const Zv38& instrument, const HeaderBytes& header, const std::vector<BYTE>& body) {
    const std::span<const BYTE> back = instrument.m_block1.At(0, kBodyAt + body.size());
    if (back.empty()) return false;
    for (size_t i = 0; i < kBodyAt; ++i)
        if (i != kLengthAt && i != kLengthAt + 1 && back[i] != header[i]) return false;
    return std::equal(body.begin(), body.end(), back.begin() + kBodyAt);
}

int WritePackets(Zv38& instrument, const PacketRules& rules, const PacketWrite& w) {
    CWaitCursor cursor;
    std::optional<CProgressDlg> own;
    if (rules.ownWindow) {
        own.emplace();
        own->Show(w.title);
    }
    CProgressSteps progress(own ? &*own : instrument.m_pProgress);
    if (!own) progress.SetText(w.title);
    progress.SetRange(w.progressRange);

    auto fail = [](const char* message) {
        if (message) AfxMessageBox(message, MB_OK);
        return FALSE;
    };
    int r = 0;
    int result = -1;
    bool send = true;
    HeaderBytes header{};
    while (result < 0) {
        if (send) {
            if (!HeaderFits(instrument, w.kind, w.file)) {
                // Without its header the file cannot be committed: nothing of it goes out.
                instrument.AbortTransfer();
                result = fail(rules.sendFailed);
                break;
            }
            header = instrument.m_writtenHeader.bytes;
            const bool sent = SendSections(instrument, w, progress);
            instrument.WaitMs(kLfAfterTransferMs);
            if (sent)
                instrument.CommitTransfer();
            else
                instrument.AbortTransfer();
            instrument.m_writtenHeader.complete = false;
            if (own) {
                own->Close();
                own.reset();
                progress = CProgressSteps(nullptr);
            }
            if (!sent) {
                if (r < rules.resendBelow) {
                    ++r;
                    if (!w.rewriteHeader()) result = FALSE;
                    continue;
                }
                result = fail(rules.sendFailed);
                break;
            }
        }
        instrument.m_block1.Free();
        if (!instrument.ReadBlock2(w.kind, w.file)) {
            fail(rules.readBackFailed);
            result = fail(rules.failsAfterReadError ? kLfVerificationFail : nullptr);
            break;
        }
        send = false;
        if (ReadBackMatches(instrument, header, w.body)) {
            result = TRUE;
        } else if (r < rules.readAgainBelow) {
            ++r;
        } else if (r < rules.rewriteBelow) {
            ++r;
            send = true;
            if (!w.rewriteHeader()) result = FALSE;
        } else {
            result = fail(rules.failsAfterDifference ? kLfVerificationFail : nullptr);
        }
    }
    instrument.m_block1.Free();
    if (own) own->Close();
    if (result && rules.sendsKey) instrument.SendKey(kLfRefreshKey);
    return result;
}

PacketWrite ChannelPackets(PlanFormat format, BYTE file, const BYTE* entries, const CString& name, WORD count) {
    const size_t range = format == PlanFormat::kOld ? 20 : (count + 300u) / 15u;
    return {.kind = kChannelPlanKind,
            .file = file,
            .title = Title(kWritingChannelPlan, name),
            .progressRange = range,
            .body = ChannelBody(format, entries, kLfShortPlanSlots, count),
            .sections = ChannelSections(format, count),
            .rewriteHeader = nullptr};
}

int WriteChannelPackets(Zv38& instrument, const PacketRules& rules, PlanFormat format, BYTE file, const BYTE* entries,
                        const CString& name, WORD count, BYTE* header) {
    if (!entries || count > kLfShortPlanSlots) return FALSE;
    if (rules.resendBelow && !header) return FALSE;
    PacketWrite w = ChannelPackets(format, file, entries, name, count);
    w.rewriteHeader = [&instrument, file, header, format] {
        return format == PlanFormat::kOld ? instrument.WriteChPlanHeaderA(file, header)
                                          : instrument.WriteChPlanHeaderB(file, header);
    };
    return WritePackets(instrument, rules, w);
}

BYTE ListKindOfReadBack(const Zv38& instrument) { return instrument.m_bRplMode == 1 ? kAutoscanKind : kMemoryPlanKind; }

// waitsFirst: a pause before the first record as well.
int WriteListPackets(Zv38& instrument, const PacketRules& rules, ProgrammeLayout layout, bool waitsFirst, BYTE file,
                     const BYTE* entries, WORD count, const CString& name, BYTE* header) {
    if ((!entries && count) || count > kMostProgrammes) return FALSE;
    if (rules.resendBelow && (!header || header[kListBlockCount] != count)) return FALSE;
    PacketWrite w = {.kind = ListKindOfReadBack(instrument),
                     .file = file,
                     .title = Title(kWritingMemoryPlan, name),
                     .progressRange = count,
                     .body = ListBody(entries, count, layout, false),
                     .sections = {{.bytes = kLfProgrammeBytes * count, .packet = kLfProgrammeBytes,
                                   .waitBefore = waitsFirst}},
                     .rewriteHeader = [&instrument, file, header] { return instrument.WriteMemPlanHeader(file, header); }};
    return WritePackets(instrument, rules, w);
}

// ---- The image writers --------------------------------------------------------------------------

constexpr LfImageWriteRules kChannelImageB = {.kind = kChannelPlanKind, .readBackFailed = kChannelReadBackFailed,
                                              .retriesDownload = false, .readsBackAgain = false, .rewriteBelow = 2,
                                              .sendsKey = true, .waitsAfterAbort = false};
constexpr LfImageWriteRules kChannelImageE = {.kind = kChannelPlanKind, .readBackFailed = kChannelReadBackFailed,
                                              .retriesDownload = true, .readsBackAgain = true, .rewriteBelow = 3,
                                              .sendsKey = false, .waitsAfterAbort = false};
constexpr LfImageWriteRules kListImageB = {.kind = kMemoryPlanKind, .readBackFailed = kPlanReadBackFailed,
                                           .retriesDownload = false, .readsBackAgain = false, .rewriteBelow = 2,
                                           .sendsKey = true, .waitsAfterAbort = false};
constexpr LfImageWriteRules kListImageD = {.kind = kMemoryPlanKind, .readBackFailed = kPlanReadBackFailed,
                                           .retriesDownload = true, .readsBackAgain = true, .rewriteBelow = 3,
                                           .sendsKey = false, .waitsAfterAbort = true};

// The B writers, which end with the key, in a window of their own; the memory write's writers in
// the family's window.
int WriteImage(Zv38& instrument, const LfImageWriteRules& rules, BYTE file, const std::vector<BYTE>& image,
               const CString& title) {
    const bool ownWindow = rules.sendsKey;
    if (!ownWindow) {
        const CProgressSteps progress(instrument.m_pProgress);
        progress.SetText(title);
        return LfWriteImageVerified(instrument, rules, file, image, progress);
    }
    CProgressDlg window;
    window.Show(title);
    const int result = LfWriteImageVerified(instrument, rules, file, image, CProgressSteps(&window));
    window.Close();
    return result;
}

std::vector<BYTE> WithHeader(const HeaderBytes& header, const std::vector<BYTE>& body) {
    std::vector<BYTE> image(header.begin(), header.end());
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

int WriteChannelImage(Zv38& instrument, const LfImageWriteRules& rules, PlanFormat format, BYTE file,
                      const BYTE* entries, const CString& name, WORD count, const BYTE* block) {
    if (!entries || !block) return FALSE;
    // The new format's length field counts the block's channels: the groups sent must be as many.
    if (format == PlanFormat::kNew && (count > kLfPlanSlots || count != block[kChannelBlockCount])) return FALSE;
    return WriteImage(instrument, rules, file, LfChannelPlanImage(format, file, entries, name, count, block, kLfPlanSlots),
                      Title(kWritingChannelPlan, name));
}

int WriteListImage(Zv38& instrument, const LfImageWriteRules& rules, BYTE file, const BYTE* entries, WORD count,
                   const CString& name, const BYTE* block) {
    if (!block || (!entries && count) || count > kMostProgrammes || count != block[kListBlockCount]) return FALSE;
    return WriteImage(instrument, rules, file, LfMemoryPlanImage(file, entries, count, block, instrument.m_byReadOnly),
                      Title(kWritingMemoryPlan, name));
}

}  // namespace

std::vector<BYTE> LfChannelPlanImage(LfPlanFormat format, BYTE file, const BYTE* entries, const CString& name,
                                     WORD count, const BYTE* block, size_t slots) {
    // What follows the header: labels, then two bytes a slot (old) or a code a slot and the groups.
    const size_t body = format == PlanFormat::kOld ? (kLabelBytes + 2) * slots
                                                   : (kLabelBytes + 1) * slots + kGroupBytes * block[kChannelBlockCount];
    const WORD length = static_cast<WORD>(kBodyAt - kLengthField + body);
    const std::array<BYTE, kNameField> planName = NormalisedName(name);
    const HeaderBytes header = BuildHeader(ChannelHeaderForm(length, false), file, planName.data(), block);
    return WithHeader(header, ChannelBody(format, entries, slots, count));
}

std::vector<BYTE> LfMemoryPlanImage(BYTE file, const BYTE* entries, WORD count, const BYTE* block, BYTE readOnly) {
    const HeaderBytes header = BuildHeader(ListHeaderForm(kMemoryPlanKind, kListImageBase, block, readOnly), file, block, block);
    return WithHeader(header, ListBody(entries, count, CurrentLayout(), true));
}

void CInstrument_ZV38::SetReadOnlyFlag(BYTE flag) { m_byReadOnly = flag; }

// ---- Channel plans ------------------------------------------------------------------------------

int CInstrument_ZV38::WriteChPlanHeaderA(BYTE file, BYTE* header) { return WriteChannelHeader(*this, file, header, false); }

int CInstrument_ZV38::WriteChPlanHeaderB(BYTE file, BYTE* header) { return WriteChannelHeader(*this, file, header, true); }

int CInstrument_ZV38::WriteTerStdPlanA(BYTE file, BYTE* entries, const CString& name) {
    return WriteChannelPackets(*this, kChannelA, PlanFormat::kOld, file, entries, name, 0, nullptr);
}

int CInstrument_ZV38::WriteTerStdNewPlanA(BYTE file, BYTE* entries, const CString& name, WORD count) {
    return WriteChannelPackets(*this, kChannelA, PlanFormat::kNew, file, entries, name, count, nullptr);
}

int CInstrument_ZV38::WriteTerStdPlanC(BYTE file, BYTE* entries, const CString& name, BYTE* header) {
    return WriteChannelPackets(*this, kChannelC, PlanFormat::kOld, file, entries, name, 0, header);
}

int CInstrument_ZV38::WriteTerStdNewPlanC(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header) {
    return WriteChannelPackets(*this, kChannelNewC, PlanFormat::kNew, file, entries, name, count, header);
}

// The memory write's plan writers of the 150-slot models: the record has written the header.
int CInstrument_ZV38::WriteTerStdPlanD(BYTE file, BYTE* entries, const CString& name) {
    return WriteChannelPackets(*this, kChannelD, PlanFormat::kOld, file, entries, name, 0, nullptr);
}

int CInstrument_ZV38::WriteTerStdNewPlanD(BYTE file, BYTE* entries, const CString& name, WORD count) {
    return WriteChannelPackets(*this, kChannelD, PlanFormat::kNew, file, entries, name, count, nullptr);
}

int CInstrument_ZV38::WriteTerStdPlanB(BYTE file, BYTE* entries, const CString& name, BYTE* header) {
    return WriteChannelImage(*this, kChannelImageB, PlanFormat::kOld, file, entries, name, 0, header);
}

int CInstrument_ZV38::WriteTerStdNewPlanB(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header) {
    return WriteChannelImage(*this, kChannelImageB, PlanFormat::kNew, file, entries, name, count, header);
}

int CInstrument_ZV38::WriteTerStdPlanE(BYTE file, BYTE* entries, const CString& name, BYTE* header) {
    return WriteChannelImage(*this, kChannelImageE, PlanFormat::kOld, file, entries, name, 0, header);
}

int CInstrument_ZV38::WriteTerStdNewPlanE(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header) {
    return WriteChannelImage(*this, kChannelImageE, PlanFormat::kNew, file, entries, name, count, header);
}

// ---- Memory plans and autoscan lists ------------------------------------------------------------

int CInstrument_ZV38::WriteMemPlanHeader(BYTE file, BYTE* header) {
    return WriteListHeader(*this, kMemoryPlanKind, file, header, kRetriedHeader);
}

int CInstrument_ZV38::WriteCustomHeader(BYTE file, BYTE* header) {
    return WriteListHeader(*this, kAutoscanKind, file, header, kSingleHeader);
}

int CInstrument_ZV38::WriteMemPlanExA(BYTE file, BYTE* entries, WORD count, const CString& name) {
    return WriteListPackets(*this, kListA, CurrentLayout(), false, file, entries, count, name, nullptr);
}

int CInstrument_ZV38::WriteMemPlanExC(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header) {
    return WriteListPackets(*this, kListC, ProgrammeLayout::kEarlier, true, file, entries, count, name, header);
}

int CInstrument_ZV38::WriteMemPlanExB(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header) {
    return WriteListImage(*this, kListImageB, file, entries, count, name, header);
}

int CInstrument_ZV38::WriteMemPlanExD(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header) {
    return WriteListImage(*this, kListImageD, file, entries, count, name, header);
}
