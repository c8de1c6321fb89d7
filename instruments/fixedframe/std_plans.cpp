// Standard channel plans (category 1): the frequency raster of the instrument, in the classic
// format (3 name bytes and a 2-byte frequency per slot) or the new one (3 name bytes and a type
// byte per slot, then one 10-byte block per extended channel). Read into records from the item
// image; the header written byte by byte; the contents in packets after it (150 slots) or the
// whole image through the paged transfer (200 slots); every write verified by reading back.
//
// The item: category 1 and the number, the length, the first 8 characters of the name, 0, 0,
// 0, 0x37, the 22 bytes of header data, 0, 0, and the channels from offset 40: the names of
// every slot, then the frequencies (classic) or the types and the extended blocks (new).
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "instruments/fixedframe/instrument_x_7.h"
#include "instruments/fixedframe/lines.h"
#include "instruments/fixedframe/plan_writes.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/progress_dlg.h"

using namespace fixedframe;

namespace {

constexpr BYTE kCategoryChannelPlan = 1;
constexpr WORD kMaxExtended = 200;

// The item image.
constexpr size_t kChannels = 40;  // the first channel byte, where every writer puts it
constexpr size_t kImageLength = 2;
constexpr size_t kImageShortName = 4;
constexpr size_t kShortName = 8;
constexpr size_t kImageMark = 15;
constexpr BYTE kMark = 0x37;
constexpr size_t kImageHeaderData = 16;
constexpr size_t kImageCount = 33;
// The header data: the name, a terminator, unused bytes, the count (the number of extended
// blocks in the new format) and the settings.
constexpr size_t kHeaderData = 22;
constexpr size_t kCountField = 17;
constexpr size_t kCountAndSettings = 5;
// The bytes of an item's header that its length does not count.
constexpr WORD kUncounted = 16;

// Slots: the readers' by model (FfStandardPlanSlots), the packet writers' and the image writers'.
constexpr int kTwoHundredSlotModels[] = {28, 30, 31, 32, 33, 34, 35, 38, 39, 40, 41, 46, 47,
                                         48, 50, 51, 52, 53, 54, 56, 60, 66, 74, 76, 77, 82};
constexpr size_t kPacketSlots = 150;
constexpr size_t kImageSlots = 200;
constexpr size_t kSlotsPerPacket = 15;
constexpr size_t kBlocksPerPacket = 15;

// Records: the classic 16 bytes (name 0-3, frequency 4-5); the new 20 bytes (type 0, name 1-4,
// two 32-bit values little-endian at 8 and 12, two bytes at 16 and 17).
constexpr size_t kClassicRecord = 16;
constexpr size_t kNewRecord = 20;
constexpr size_t kNameChars = 3;
constexpr size_t kClassicName = 0;
constexpr size_t kClassicFrequency = 4;
constexpr size_t kNewType = 0;
constexpr size_t kNewName = 1;
constexpr size_t kNewFirstValue = 8;
constexpr size_t kNewSecondValue = 12;
constexpr size_t kNewBytes = 16;
constexpr size_t kBlockBytes = 10;
// Bit 7 of the first byte after the names marks the new format.
constexpr BYTE kNewFormatFlag = 0x80;

constexpr WORD kClassicHeaderLength = 772;
constexpr WORD kNewHeaderLength = 640;

constexpr UINT kIdWritingChPlan = 21502;
constexpr UINT kIdReadingChPlan = 21691;
constexpr UINT kIdReadBackFailed = 21954;

// Per slot, `width` record bytes from `recordOffset`; the sections lie one after the other.
struct StdSection {
    size_t recordOffset;
    size_t width;
};
constexpr StdSection kClassicSections[] = {{.recordOffset = kClassicName, .width = kNameChars},
                                           {.recordOffset = kClassicFrequency, .width = 2}};
constexpr StdSection kNewSections[] = {{.recordOffset = kNewName, .width = kNameChars},
                                       {.recordOffset = kNewType, .width = 1}};

CString Title(const CString& name) { return CString::FromId(kIdWritingChPlan) + " " + name; }


// The packet writers' progress range: one step per packet (300 / 15 = 20 packets of slots).
int PacketRange(WORD n) { return (n + static_cast<int>(kPacketSlots * 2)) / static_cast<int>(kSlotsPerPacket); }

void AppendSlots(std::vector<BYTE>& out, const BYTE* records, size_t recordSize, const StdSection& section,
                 size_t first, size_t count) {
    for (size_t slot = first; slot < first + count; ++slot) {
        const BYTE* field = records + slot * recordSize + section.recordOffset;
        out.insert(out.end(), field, field + section.width);
    }
}

// The record's two 32-bit values big-endian, then its bytes 16 and 17.
void AppendBlocks(std::vector<BYTE>& out, const BYTE* records, size_t first, size_t count) {
    for (size_t i = first; i < first + count; ++i) {
        const BYTE* record = records + i * kNewRecord;
        BYTE block[kBlockBytes];
        StoreBE32(block, LoadLE32(record + kNewFirstValue));
        StoreBE32(block + 4, LoadLE32(record + kNewSecondValue));
        block[8] = record[kNewBytes];
        block[9] = record[kNewBytes + 1];
        out.insert(out.end(), block, block + kBlockBytes);
    }
}

// The 40 bytes before the channels; the caller sets the length.
std::vector<BYTE> ChPlanHeader(BYTE number, const BYTE* shortName, const BYTE* header) {
    std::vector<BYTE> image(kChannels, 0);
    image[0] = kCategoryChannelPlan;
    image[1] = number;
    std::copy_n(shortName, kShortName, image.begin() + kImageShortName);
    image[kImageMark] = kMark;
    std::copy_n(header, kHeaderData, image.begin() + kImageHeaderData);
    return image;
}

}  // namespace

size_t FfStandardPlanSlots() {
    return std::ranges::find(kTwoHundredSlotModels, FfCurrentModelCode()) != std::end(kTwoHundredSlotModels)
               ? kImageSlots
               : kPacketSlots;
}

// A format: the record size, the sections of every slot one after the other from offset 40,
// whether extended blocks follow them, the bytes at the end of a whole image that are not sent
// (the classic image's last frequency), and the header writer that the retries use.
struct CInstrument_X_7::CStdFormat {
    size_t recordSize;
    std::span<const StdSection> sections;
    bool extendedBlocks;
    size_t unsent;
    int (CInstrument_X_7::*rewriteHeader)(BYTE file, BYTE* header);
};

namespace {

const CInstrument_X_7::CStdFormat kClassic = {.recordSize = kClassicRecord,
                                              .sections = kClassicSections,
                                              .extendedBlocks = false,
                                              .unsent = 2,
                                              .rewriteHeader = &CInstrument_X_7::WriteChPlanHeaderA};
const CInstrument_X_7::CStdFormat kNew = {.recordSize = kNewRecord,
                                          .sections = kNewSections,
                                          .extendedBlocks = true,
                                          .unsent = 0,
                                          .rewriteHeader = &CInstrument_X_7::WriteChPlanHeaderB};

// The whole image of 200 slots and n extended blocks (the format's), its length field set.
std::vector<BYTE> LayStdImage(const CInstrument_X_7::CStdFormat& format, BYTE number, const BYTE* records,
                              const CString& name, WORD n, const BYTE* header) {
    BYTE shortName[kShortName] = {};
    std::copy_n(name.GetString(), std::min<size_t>(kShortName, static_cast<size_t>(name.GetLength())), shortName);
    std::vector<BYTE> image = ChPlanHeader(number, shortName, header);
    for (const StdSection& section : format.sections) AppendSlots(image, records, format.recordSize, section, 0, kImageSlots);
    if (format.extendedBlocks) AppendBlocks(image, records, 0, n);
    StoreLE16(image.data() + kImageLength, static_cast<WORD>(image.size() - format.unsent - kUncounted));
    return image;
}

// An image writer's image; empty when n cannot be sent (above 200, or not the header's count).
std::vector<BYTE> BuildStdImage(const CInstrument_X_7::CStdFormat& format, BYTE number, const BYTE* records, const CString& name,
                                WORD n, const BYTE* header) {
    if (!records || !header) return {};
    if (format.extendedBlocks && (n > kMaxExtended || n != header[kCountField])) return {};
    return LayStdImage(format, number, records, name, n, header);
}

// A ".mem2" element of a plan: the whole image with 1 in its plan byte. The new format's image
// is as long as the header's count says, whatever number of blocks the record converted; the
// classic one leaves out the last frequency, as the instrument's image does.
constexpr size_t kImagePlanByte = 12;
constexpr BYTE kDatPlanByte = 1;

int SaveStdDat(const CInstrument_X_7::CStdFormat& format, BYTE number, const BYTE* records, const CString& name,
               WORD count, const BYTE* header) {
    if (!records || !header) return FALSE;
    const WORD converted = format.extendedBlocks ? std::min(count, kMaxExtended) : 0;
    std::vector<BYTE> image = LayStdImage(format, number, records, name, converted, header);
    image[kImagePlanByte] = kDatPlanByte;
    size_t size = image.size() - format.unsent;
    if (format.extendedBlocks) size = size - kBlockBytes * converted + kBlockBytes * header[kCountField];
    image.resize(std::max(image.size(), size), 0);
    StoreLE16(image.data() + kImageLength, static_cast<WORD>(size - kUncounted));
    WriteDatElement(image.data(), static_cast<WORD>(size));
    return TRUE;
}

}  // namespace

// ---- Reading -------------------------------------------------------------------------------------

// A held image is used whatever item it is: the reader that asks has just read the item, or
// the plan database has handed its packet over.
BOOL CInstrument_X_7::HoldChPlanImage(BYTE file) {
    return (m_bBlockBufferHeld && m_pBlockBuffer) || ReadBlock2(kCategoryChannelPlan, file);
}

int CInstrument_X_7::ReadChPlanHeader(BYTE file, BYTE* header) {
    if (!header || !HoldChPlanImage(file)) return 0;
    if (m_dwBlockBufferLength + kBlockTail < kImageCount + kCountAndSettings) return 0;
    const BYTE* image = m_pBlockBuffer.get();
    std::memcpy(header, image + kImageShortName, kShortName);
    header[kShortName] = 0;
    std::memcpy(header + kCountField, image + kImageCount, kCountAndSettings);
    header[kCountField] = static_cast<BYTE>(std::min<WORD>(header[kCountField], kMaxExtended));
    return 1;
}

// Only whole plans inside the block buffer are decoded: a shorter image fails the read and
// leaves the records as they were.
int CInstrument_X_7::ReadTerStdPlan(BYTE file, BYTE* records) {
    if (!records || !HoldChPlanImage(file)) return 0;
    const size_t slots = FfStandardPlanSlots();
    if (kChannels + slots * (kNameChars + 2) > m_dwBlockBufferLength + kBlockTail) {
        ReleaseBlock();
        return 0;
    }
    CProgressSteps progress(m_pProgress);
    progress.SetText(CString::FromId(kIdReadingChPlan));
    progress.SetRange(static_cast<int>(2 * slots));
    const BYTE* image = m_pBlockBuffer.get();
    for (size_t i = 0; i < slots; ++i) {
        BYTE* record = records + i * kClassicRecord;
        std::memcpy(record + kClassicName, image + kChannels + kNameChars * i, kNameChars);
        record[kClassicName + kNameChars] = 0;
        progress.Step();
    }
    const BYTE* frequencies = image + kChannels + kNameChars * slots;
    for (size_t i = 0; i < slots; ++i) {
        std::memcpy(records + i * kClassicRecord + kClassicFrequency, frequencies + 2 * i, 2);
        progress.Step();
    }
    ReleaseBlock();
    progress.StepGlobal();
    return 1;
}

// n is capped at 200 as the header read caps it.
int CInstrument_X_7::ReadTerStdNewPlan(BYTE file, BYTE* records) {
    if (!records || !HoldChPlanImage(file)) return 0;
    const size_t slots = FfStandardPlanSlots();
    if (m_dwBlockBufferLength + kBlockTail < kImageCount + 1) {
        ReleaseBlock();
        return 0;
    }
    const BYTE* image = m_pBlockBuffer.get();
    const size_t n = std::min<size_t>(image[kImageCount], kMaxExtended);
    const size_t blocksAt = kChannels + slots * (kNameChars + 1);
    if (blocksAt + n * kBlockBytes > m_dwBlockBufferLength + kBlockTail) {
        ReleaseBlock();
        return 0;
    }
    CProgressSteps progress(m_pProgress);
    progress.SetText(CString::FromId(kIdReadingChPlan));
    progress.SetRange(static_cast<int>(4 * n + 2 * slots));
    for (size_t i = 0; i < slots; ++i) {
        BYTE* record = records + i * kNewRecord;
        std::memcpy(record + kNewName, image + kChannels + kNameChars * i, kNameChars);
        record[kNewName + kNameChars] = 0;
        progress.Step();
    }
    for (size_t i = 0; i < slots; ++i) {
        records[i * kNewRecord + kNewType] = image[kChannels + kNameChars * slots + i];
        progress.Step();
    }
    for (size_t i = 0; i < n; ++i) {
        BYTE* record = records + i * kNewRecord;
        const BYTE* block = image + blocksAt + kBlockBytes * i;
        StoreLE32(record + kNewFirstValue, LoadBE32(block));
        progress.Step();
        StoreLE32(record + kNewSecondValue, LoadBE32(block + 4));
        progress.Step();
        record[kNewBytes] = block[8];
        progress.Step();
        record[kNewBytes + 1] = block[9];
        progress.Step();
    }
    ReleaseBlock();
    progress.StepGlobal();
    return 1;
}

// ---- The header, byte by byte --------------------------------------------------------------------

// The length high byte first, unlike the images.
BOOL CInstrument_X_7::WriteChPlanHeader(BYTE file, const BYTE* header, WORD length) {
    if (!header) return 0;
    std::vector<BYTE> image = ChPlanHeader(file, header, header);
    StoreBE16(image.data() + kImageLength, length);
    return WriteHeaderAttempts(image.data());
}

int CInstrument_X_7::WriteChPlanHeaderA(BYTE file, BYTE* header) {
    return WriteChPlanHeader(file, header, kClassicHeaderLength);
}

int CInstrument_X_7::WriteChPlanHeaderB(BYTE file, BYTE* header) {
    if (!header) return 0;
    return WriteChPlanHeader(file, header, static_cast<WORD>(kNewHeaderLength + kBlockBytes * header[kCountField]));
}

// ---- In packets after the header -----------------------------------------------------------------

// Each section, and the extended blocks, only while every write so far succeeded; the pauses
// before the first section, between sections and before the commit.
BOOL CInstrument_X_7::WriteStdPackets(const CStdFormat& format, const BYTE* records, WORD n, CProgressDlg* dialog,
                                      std::vector<BYTE>& written) {
    CProgressSteps progress(dialog);
    written.clear();
    WORD offset = kChannels;
    BOOL ok = TRUE;
    std::vector<BYTE> packet;
    const auto send = [&] {
        ok = WriteBlock(offset, packet.data(), static_cast<WORD>(packet.size()));
        offset = static_cast<WORD>(offset + packet.size());
        progress.Step();
        written.insert(written.end(), packet.begin(), packet.end());
        packet.clear();
    };
    WaitMs(kPlanWritePauseMs);
    for (const StdSection& section : format.sections) {
        for (size_t first = 0; first < kPacketSlots && ok; first += kSlotsPerPacket) {
            AppendSlots(packet, records, format.recordSize, section, first, kSlotsPerPacket);
            send();
        }
        WaitMs(kPlanWritePauseMs);
    }
    if (format.extendedBlocks) {
        for (size_t first = 0; first < n && ok; first += kBlocksPerPacket) {
            AppendBlocks(packet, records, first, std::min<size_t>(kBlocksPerPacket, n - first));
            send();
        }
        WaitMs(kPlanWritePauseMs);
    }
    if (ok)
        CommitTransfer();
    else
        AbortTransfer();
    return ok;
}

int CInstrument_X_7::WriteStdPacketsOwnWindow(const CStdFormat& format, BYTE file, const BYTE* records,
                                              const CString& name, WORD n) {
    if (!records || n > kMaxExtended) return 0;
    CWaitCursor cursor;
    std::vector<BYTE> written;
    BOOL ok = FALSE;
    {
        auto dialog = std::make_unique<CProgressDlg>();
        dialog->Show(Title(name));
        dialog->SetRange(PacketRange(n));
        ok = WriteStdPackets(format, records, n, dialog.get(), written);
        dialog->Close();
    }
    return VerifyAndRefresh(ok, {.category = kCategoryChannelPlan, .number = file, .readFailedId = kIdReadBackFailed},
                            written);
}

int CInstrument_X_7::WriteStdPacketsInWindow(const CStdFormat& format, BYTE file, const BYTE* records,
                                             const CString& name, WORD n, BYTE* header) {
    if (!records || n > kMaxExtended) return 0;
    CWaitCursor cursor;
    CProgressSteps progress(m_pProgress);
    const CString title = Title(name);
    const auto write = [&](std::vector<BYTE>& written) {
        progress.SetText(title);
        progress.SetRange(PacketRange(n));
        return WriteStdPackets(format, records, n, m_pProgress, written);
    };
    return WriteRewritingHeader(write, [&] { return (this->*format.rewriteHeader)(file, header); },
                                {.category = kCategoryChannelPlan, .number = file, .readFailedId = kIdReadBackFailed});
}

int CInstrument_X_7::WriteTerStdPlanA(BYTE file, BYTE* records, const CString& name) {
    return WriteStdPacketsOwnWindow(kClassic, file, records, name, 0);
}

int CInstrument_X_7::WriteTerStdPlanC(BYTE file, BYTE* records, const CString& name, BYTE* header) {
    return WriteStdPacketsInWindow(kClassic, file, records, name, 0, header);
}

int CInstrument_X_7::WriteTerStdNewPlanA(BYTE file, BYTE* records, const CString& name, WORD n) {
    return WriteStdPacketsOwnWindow(kNew, file, records, name, n);
}

int CInstrument_X_7::WriteTerStdNewPlanC(BYTE file, BYTE* records, const CString& name, WORD n, BYTE* header) {
    return WriteStdPacketsInWindow(kNew, file, records, name, n, header);
}

// ---- The whole image -------------------------------------------------------------------------------

int CInstrument_X_7::WriteStdImage(const CStdFormat& format, bool inWindow, BYTE file, const BYTE* records,
                                   const CString& name, WORD n, const BYTE* header) {
    const std::vector<BYTE> image = BuildStdImage(format, file, records, name, n, header);
    if (image.empty()) return 0;
    const WORD sent = static_cast<WORD>(image.size() - format.unsent);
    const CImageWrite write = {
        .image = std::span(image).first(sent),
        .sent = sent,
        .item = {.category = kCategoryChannelPlan, .number = file, .readFailedId = kIdReadBackFailed}};
    return inWindow ? WriteImageInWindow(write, Title(name)) : WriteImageOwnWindow(write, Title(name));
}

int CInstrument_X_7::WriteTerStdPlanB(BYTE file, BYTE* records, const CString& name, BYTE* header) {
    return WriteStdImage(kClassic, false, file, records, name, 0, header);
}

int CInstrument_X_7::WriteTerStdPlanE(BYTE file, BYTE* records, const CString& name, BYTE* header) {
    return WriteStdImage(kClassic, true, file, records, name, 0, header);
}

int CInstrument_X_7::WriteTerStdNewPlanB(BYTE file, BYTE* records, const CString& name, WORD n, BYTE* header) {
    return WriteStdImage(kNew, false, file, records, name, n, header);
}

int CInstrument_X_7::WriteTerStdNewPlanE(BYTE file, BYTE* records, const CString& name, WORD n, BYTE* header) {
    return WriteStdImage(kNew, true, file, records, name, n, header);
}

// ---- Data-file elements ------------------------------------------------------------------------------

// The held image of 200 slots laid out for the model's slots: the first slots' names and their
// frequencies or types, the extended blocks as they are. Nothing to do on a model of 200 slots.
void CInstrument_X_7::FitDataFileImage() {
    const size_t slots = FfStandardPlanSlots();
    const size_t sectionsAt = kChannels + kNameChars * kImageSlots;
    if (slots >= kImageSlots || !m_bBlockBufferHeld || !m_pBlockBuffer || m_dwBlockBufferLength <= sectionsAt) return;
    const BYTE* image = m_pBlockBuffer.get();
    const std::span<const BYTE> whole(image, m_dwBlockBufferLength);
    const bool newFormat = (image[sectionsAt] & kNewFormatFlag) != 0;
    const size_t sectionWidth = newFormat ? 1 : 2;
    const size_t blocksAt = sectionsAt + sectionWidth * kImageSlots;
    std::vector<BYTE> fitted(whole.begin(), whole.begin() + kChannels + kNameChars * slots);
    const auto section = whole.subspan(sectionsAt, std::min(whole.size() - sectionsAt, sectionWidth * slots));
    fitted.insert(fitted.end(), section.begin(), section.end());
    if (newFormat && whole.size() > blocksAt) fitted.insert(fitted.end(), whole.begin() + blocksAt, whole.end());
    SetDataBuffer(fitted.data(), static_cast<WORD>(fitted.size()));
}

int CInstrument_X_7::SaveTerStdPlanDat(BYTE file, BYTE* records, const CString& name, BYTE* header) {
    return SaveStdDat(kClassic, file, records, name, 0, header);
}

int CInstrument_X_7::SaveTerStdNewPlanDat(BYTE file, BYTE* records, const CString& name, WORD count, BYTE* header) {
    return SaveStdDat(kNew, file, records, name, count, header);
}

// ---- Erasing -----------------------------------------------------------------------------------------

int CInstrument_X_7::EraseChPlanItem(BYTE file, const CString&) { return ErasePlanItem(kCategoryChannelPlan, file); }
