// Memory plans (custom programme lists): the plan item image, read into records; written byte by
// byte (the header), entry by entry or whole through the paged image transfer, each write
// verified by reading the item back; and erased.
//
// A plan item: category and number, the length 22 + 32 × count (little-endian), the first 8
// characters of the name, the read-only byte, 0, 0, 0x37, the 23 bytes of header data but its
// terminator (name, count, settings), 0, 0, then one 32-byte entry per programme. The item ends
// two bytes before the last entry does: the paged transfer sends 38 + 32 × count bytes, and the
// whole-image check compares 40 + 32 × count (the block buffer carries two zero bytes more).
#include <algorithm>
#include <cstring>

#include "channels/custom/custom_program.h"
#include "instruments/fixedframe/instrument_x_7.h"
#include "instruments/fixedframe/lines.h"
#include "plan/app_state.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"
#include "instruments/fixedframe/plan_writes.h"
#include "platform/ui/progress_dlg.h"

using namespace fixedframe;

namespace {

constexpr BYTE kCategoryMemoryPlan = 2;
constexpr BYTE kCategoryCustomPlan = 11;
constexpr WORD kMaxEntries = 200;

// The header data: the name (17 bytes with its terminator), a terminator, the count and four
// settings.
constexpr size_t kNameCopy = 17;
constexpr size_t kShortName = 8;
constexpr size_t kCountField = 18;
constexpr size_t kCountAndSettings = 5;

// The item image.
constexpr size_t kHeaderBytes = 40;  // the entries begin here
constexpr size_t kImageLength = 2;
constexpr size_t kImageShortName = 4;
constexpr size_t kImageReadOnly = 12;
constexpr size_t kImageMark = 15;
constexpr size_t kImageName = 16;
constexpr size_t kImageCount = 33;
constexpr WORD kLengthBase = 22;
// The bytes of a data-file image that its length field does not count.
constexpr WORD kDatUncounted = 16;
constexpr BYTE kMark = 0x37;
// The bytes of a whole image beyond what the item holds: the last entry's two zeros.
constexpr size_t kUnsentTail = 2;

// An entry.
constexpr size_t kEntryBytes = 32;
constexpr size_t kEntryLabel = 4;
constexpr size_t kEntryFrequency = 8;
constexpr size_t kEntryOscillator = 12;
constexpr size_t kEntryParameter = 16;
constexpr size_t kEntryPolarisation = 20;
constexpr size_t kEntrySatFinder = 21;
constexpr size_t kEntryName = 22;
constexpr BYTE kParameterTopBit = 0x80;

constexpr int kHeaderAttempts = 4;
constexpr int kReadBackReads = 3;
constexpr WORD kEntriesPauseMs = kPlanWritePauseMs;

// The paged image transfer.
constexpr BYTE kCommandBeginImage = 0xA4;
constexpr BYTE kCommandImagePage = 0xA5;
constexpr BYTE kCommandEndImage = 0xA6;
constexpr INT_PTR kPageFrameLength = 260;
constexpr INT_PTR kPageHeader = 4;
constexpr WORD kPageBytes = 256;
constexpr BYTE kPageFill = 0xFF;
constexpr BYTE kPageAccepted = 0x06;
constexpr BYTE kBeginAnswer[] = {0x01, 0x04};  // the page frame length, 260
constexpr WORD kBeginAnswerMode = 3;
constexpr WORD kPageAnswerMode = 2;
constexpr WORD kEndAnswerMode = 3;
constexpr WORD kImagePauseMs = 10;
constexpr WORD kPagePauseMs = 5;
constexpr WORD kPageRetryPauseMs = 10;
constexpr int kPageRetries = 10;
constexpr WORD kImagePlanPauseMs = kPlanWritePauseMs;

constexpr UINT kIdWritingMemPlan = 21503;
constexpr UINT kIdReadingMemPlan = 21690;
constexpr UINT kIdReadBackFailed = 21955;


CString Title(const CString& name) { return CString::FromId(kIdWritingMemPlan) + " " + name; }

// The top three bits 101 and 110 name two supplies that the mapping classes number anew.
BYTE MappedPolarisation(BYTE polarisation) {
    switch (polarisation >> 5) {
    case 0b101:
        return static_cast<BYTE>((polarisation & 0x1F) | 0x20);
    case 0b110:
        return static_cast<BYTE>((polarisation & 0x1F) | 0x60);
    default:
        return polarisation;
    }
}

const BYTE* Record(const BYTE* records, size_t i) { return records + i * kCustomProgramLayout.size; }
BYTE* Record(BYTE* records, size_t i) { return records + i * kCustomProgramLayout.size; }

void BuildEntry(const BYTE* record, bool mapPolarisation, BYTE* entry) {
    const ProgramLayout& r = kCustomProgramLayout;
    std::fill(entry, entry + kEntryBytes, 0);
    entry[0] = record[0];
    std::memcpy(entry + kEntryLabel, record + r.channel, kChannelLabelChars);
    StoreLE32(entry + kEntryFrequency, LoadLE32(record + r.frequency));
    StoreLE16(entry + kEntryOscillator, LoadLE16(record + r.localOscillator));
    entry[kEntryParameter] = record[r.parameter];
    entry[kEntryParameter + 1] = record[r.parameter + 1];
    entry[kEntryPolarisation] = mapPolarisation ? MappedPolarisation(record[r.option]) : record[r.option];
    entry[kEntrySatFinder] = record[r.flags];
    std::memcpy(entry + kEntryName, record + r.name, kProgramNameChars);
}

void DecodeEntry(const BYTE* entry, BYTE* record) {
    const ProgramLayout& r = kCustomProgramLayout;
    record[0] = entry[0];
    std::memcpy(record + r.channel, entry + kEntryLabel, kChannelLabelChars);
    record[r.channel + kChannelLabelChars] = 0;
    StoreLE32(record + r.frequency, LoadLE32(entry + kEntryFrequency));
    StoreLE16(record + r.localOscillator, LoadLE16(entry + kEntryOscillator));
    record[r.parameter] = entry[kEntryParameter];
    record[r.parameter + 1] = entry[kEntryParameter + 1];
    record[r.option] = entry[kEntryPolarisation];
    record[r.flags] = entry[kEntrySatFinder];
    std::memcpy(record + r.name, entry + kEntryName, kProgramNameChars);
    record[r.name + kProgramNameChars] = 0;
}

bool ClearsParameterTop(const FfLineRow& line, BYTE standard, int model) {
    return std::ranges::any_of(line.clearedStandards, [&](const FfClearedStandards& row) {
        return standard >= row.first && standard <= row.last &&
               (row.models.empty() || std::ranges::find(row.models, model) != row.models.end());
    });
}

size_t EntriesEnd(WORD count) { return kHeaderBytes + kEntryBytes * count; }

}  // namespace

void CInstrument_X_7::SetReadOnlyFlag(BYTE flag) { m_byPlanReadOnly = flag; }

// ---- Reading -------------------------------------------------------------------------------------

// A held image is used whatever item it is: the reader that asks has just read the item, or
// the plan database has handed its packet over.
int CInstrument_X_7::ReadMemPlanHeader(BYTE file, BYTE* header) {
    if (!header) return 0;
    if ((!m_bBlockBufferHeld || !m_pBlockBuffer) && !ReadBlock2(kCategoryMemoryPlan, file)) return 0;
    if (m_dwBlockBufferLength + kUnsentTail < kImageCount + kCountAndSettings) return 0;
    const BYTE* image = m_pBlockBuffer.get();
    std::memcpy(header, image + kImageShortName, kShortName);
    header[kShortName] = 0;
    std::memcpy(header + kCountField, image + kImageCount, kCountAndSettings);
    header[kCountField] = std::min<BYTE>(header[kCountField], kMaxEntries);
    m_byPlanReadOnly = image[kImageReadOnly];
    return 1;
}

// Entries are decoded only from within the block buffer: an image too short for the count
// fails the read and leaves the records as they were.
int CInstrument_X_7::ReadMemPlan(BYTE file, BYTE* records, WORD count) {
    if ((!m_bBlockBufferHeld || !m_pBlockBuffer) && !ReadBlock2(kCategoryMemoryPlan, file)) return 0;
    if (EntriesEnd(count) > m_dwBlockBufferLength + kUnsentTail || (count > 0 && !records)) {
        ReleaseBlock();
        return 0;
    }
    CProgressSteps progress(m_pProgress);
    progress.SetText(CString::FromId(kIdReadingMemPlan));
    progress.SetRange(count);
    const FfLineRow& line = LineOf(*this);
    const int model = FfCurrentModelCode();
    const BYTE* image = m_pBlockBuffer.get();
    for (WORD i = 0; i < count; ++i) {
        BYTE* record = Record(records, i);
        DecodeEntry(image + EntriesEnd(i), record);
        if (ClearsParameterTop(line, record[0], model))
            record[kCustomProgramLayout.parameter] &= static_cast<BYTE>(~kParameterTopBit);
        progress.Step();
    }
    ReleaseBlock();
    progress.StepGlobal();
    return 1;
}

// ---- The header, byte by byte --------------------------------------------------------------------

void CInstrument_X_7::BuildPlanHeader(BYTE category, BYTE number, const BYTE* header, BYTE* image) const {
    std::fill(image, image + kHeaderBytes, 0);
    image[0] = category;
    image[1] = number;
    StoreLE16(image + kImageLength, static_cast<WORD>(kLengthBase + kEntryBytes * header[kCountField]));
    std::memcpy(image + kImageShortName, header, kShortName);
    image[kImageReadOnly] = m_byPlanReadOnly;
    image[kImageMark] = kMark;
    std::memcpy(image + kImageName, header, kNameCopy);
    std::memcpy(image + kImageCount, header + kCountField, kCountAndSettings);
}

BOOL CInstrument_X_7::WriteHeaderBytes(const BYTE* image) {
    for (size_t offset = 0; offset < kHeaderBytes; ++offset) {
        if (!WriteByte(static_cast<WORD>(offset), image[offset])) return FALSE;
    }
    return TRUE;
}

int CInstrument_X_7::WriteMemPlanHeader(BYTE file, BYTE* header) {
    if (!header) return 0;
    BYTE image[kHeaderBytes];
    BuildPlanHeader(kCategoryMemoryPlan, file, header, image);
    return WriteHeaderAttempts(image);
}

BOOL CInstrument_X_7::WriteHeaderAttempts(const BYTE* image) {
    for (int attempt = 0; attempt < kHeaderAttempts; ++attempt) {
        if (ReadDirectory() && WriteHeaderBytes(image)) return TRUE;
        AbortTransfer();
    }
    return FALSE;
}

// One attempt, whatever the directory read gave, and no abort after a failed byte.
int CInstrument_X_7::WriteCustomHeader(BYTE file, BYTE* header) {
    if (!LineOf(*this).customPlans || !header) return 0;
    BYTE image[kHeaderBytes];
    BuildPlanHeader(kCategoryCustomPlan, file, header, image);
    ReadDirectory();
    return WriteHeaderBytes(image);
}

// ---- Entry by entry --------------------------------------------------------------------------------

BOOL CInstrument_X_7::WritePlanEntries(const BYTE* records, WORD count, CProgressDlg* dialog,
                                       std::vector<BYTE>& written) {
    if (count > 0 && !records) return FALSE;
    const bool map = LineOf(*this).mapsPolarisation;
    CProgressSteps progress(dialog);
    written.clear();
    BOOL ok = TRUE;
    for (WORD i = 0; i < count && ok; ++i) {
        BYTE entry[kEntryBytes];
        BuildEntry(Record(records, i), map, entry);
        ok = WriteBlock(static_cast<WORD>(EntriesEnd(i)), entry, kEntryBytes);
        progress.Step();
        written.insert(written.end(), entry, entry + kEntryBytes);
    }
    WaitMs(kEntriesPauseMs);
    if (ok)
        CommitTransfer();
    else
        AbortTransfer();
    return ok;
}

CInstrument_X_7::ReadBack CInstrument_X_7::CompareItem(BYTE category, BYTE number, std::span<const BYTE> expected,
                                                       DWORD offset) {
    ReleaseBlock();
    if (!ReadBlock2(category, number)) return ReadBack::Failed;
    if (offset + expected.size() > m_dwBlockBufferLength + kUnsentTail) return ReadBack::Different;
    return std::equal(expected.begin(), expected.end(), m_pBlockBuffer.get() + offset) ? ReadBack::Same
                                                                                        : ReadBack::Different;
}

int CInstrument_X_7::WriteMemPlanA(BYTE file, BYTE* records, WORD count, const CString& name) {
    CWaitCursor cursor;
    const FfLineRow& line = LineOf(*this);
    std::vector<BYTE> written;
    BOOL ok = FALSE;
    {
        auto dialog = std::make_unique<CProgressDlg>();
        dialog->Show(Title(name));
        dialog->SetRange(count);
        ok = WritePlanEntries(records, count, dialog.get(), written);
        dialog->Close();
    }
    const BYTE category = line.readBackFollowsRplMode && m_bRplMode == 1 ? kCategoryCustomPlan : kCategoryMemoryPlan;
    return VerifyAndRefresh(ok, {.category = category, .number = file, .readFailedId = kIdReadBackFailed}, written);
}

int CInstrument_X_7::WriteMemPlanC(BYTE file, BYTE* records, WORD count, const CString& name, BYTE* header) {
    CWaitCursor cursor;
    const FfLineRow& line = LineOf(*this);
    const BYTE category = line.readBackFollowsRplMode && m_bRplMode == 1 ? kCategoryCustomPlan : kCategoryMemoryPlan;
    const CString title = Title(name);
    CProgressSteps progress(m_pProgress);
    const auto write = [&](std::vector<BYTE>& written) {
        progress.SetText(title);
        progress.SetRange(count);
        WaitMs(kEntriesPauseMs);
        const BOOL ok = WritePlanEntries(records, count, m_pProgress, written);
        if (line.pauseAfterEntries) WaitMs(kEntriesPauseMs);
        return ok;
    };
    return WriteRewritingHeader(write, [&] { return WriteMemPlanHeader(file, header); },
                                {.category = category, .number = file, .readFailedId = kIdReadBackFailed});
}

// ---- The verified writes' engines -------------------------------------------------------------------

int CInstrument_X_7::VerifyAndRefresh(BOOL written, const CReadBack& item, std::span<const BYTE> expected) {
    BOOL ok = written;
    if (ok) {
        ReadBack readBack = ReadBack::Different;
        for (int read = 0; read < kReadBackReads && readBack == ReadBack::Different; ++read)
            readBack = CompareItem(item.category, item.number, expected, kHeaderBytes);
        if (readBack == ReadBack::Failed) AfxMessageBox(item.readFailedId);
        ok = readBack == ReadBack::Same;
    }
    if (!ok) {
        AfxMessageBox(kIdVerificationFail);
        return 0;
    }
    SendKey(kRefreshKey);
    return 1;
}

// One counter for everything: after a failed write the header and the contents are written
// again twice; a differing read-back is read again while the counter is below 3, then the
// header and contents are written again until it reaches 5.
int CInstrument_X_7::WriteRewritingHeader(const ContentsWrite& write, const std::function<BOOL()>& rewriteHeader,
                                          const CReadBack& item) {
    std::vector<BYTE> written;
    for (int c = 0;;) {
        if (!write(written)) {
            if (c >= 2) {
                AfxMessageBox(kIdTransmissionFault);
                return 0;
            }
            ++c;
            if (!rewriteHeader()) return 0;
            continue;
        }
        ReadBack readBack = CompareItem(item.category, item.number, written, kHeaderBytes);
        while (readBack == ReadBack::Different && c < 3) {
            ++c;
            readBack = CompareItem(item.category, item.number, written, kHeaderBytes);
        }
        if (readBack == ReadBack::Failed) {
            AfxMessageBox(item.readFailedId);
            AfxMessageBox(kIdVerificationFail);
            return 0;
        }
        if (readBack == ReadBack::Same) return 1;
        if (c >= 5) {
            AfxMessageBox(kIdVerificationFail);
            return 0;
        }
        ++c;
        if (!rewriteHeader()) return 0;
    }
}

// A failed transfer is not repeated; a differing read-back sends the image again, three
// sends in all.
int CInstrument_X_7::WriteImageOwnWindow(const CImageWrite& write, const CString& title) {
    CWaitCursor cursor;
    auto dialog = std::make_unique<CProgressDlg>();
    dialog->Show(title);
    BOOL ok = FALSE;
    for (int c = 0;; ++c) {
        dialog->SetRange(2);
        dialog->Step();
        const BOOL sent = SendImage(write.image.data(), write.sent);
        WaitMs(kImagePlanPauseMs);
        if (!sent) {
            AbortTransfer();
            AfxMessageBox(kIdTransmissionFault);
            break;
        }
        const ReadBack readBack = CompareItem(write.item.category, write.item.number, write.image, 0);
        if (readBack == ReadBack::Failed) {
            AfxMessageBox(write.item.readFailedId);
            break;
        }
        dialog->Step();
        if (readBack == ReadBack::Same) {
            ok = TRUE;
            break;
        }
        if (c >= 2) {
            AfxMessageBox(kIdVerificationFail);
            break;
        }
    }
    if (ok) SendKey(kRefreshKey);
    dialog->Close();
    return ok;
}

// One counter: a failed transfer is sent again twice; a differing read-back is read again while
// the counter is below 2, then the image is sent once more.
int CInstrument_X_7::WriteImageInWindow(const CImageWrite& write, const CString& title) {
    CWaitCursor cursor;
    CProgressSteps progress(m_pProgress);
    progress.SetText(title);
    for (int c = 0;;) {
        progress.SetRange(2);
        progress.Step();
        const BOOL sent = SendImage(write.image.data(), write.sent);
        WaitMs(kImagePlanPauseMs);
        if (!sent) AbortTransfer();
        WaitMs(kImagePlanPauseMs);
        if (!sent) {
            if (c >= 2) {
                AfxMessageBox(kIdTransmissionFault);
                return 0;
            }
            ++c;
            continue;
        }
        for (;;) {
            const ReadBack readBack = CompareItem(write.item.category, write.item.number, write.image, 0);
            if (readBack == ReadBack::Failed) {
                AfxMessageBox(write.item.readFailedId);
                return 0;
            }
            progress.Step();
            if (readBack == ReadBack::Same) return 1;
            if (c >= 2) break;
            ++c;
        }
        if (c >= 3) {
            AfxMessageBox(kIdVerificationFail);
            return 0;
        }
        c = 3;
    }
}

// ---- The whole image --------------------------------------------------------------------------------

// Only a count that the header data carries and the instrument can hold is sent: the image is
// built from both.
std::vector<BYTE> CInstrument_X_7::BuildPlanImage(BYTE category, BYTE number, const BYTE* records, WORD count,
                                                  const BYTE* header) const {
    if (!header || count > kMaxEntries || count != header[kCountField] || (count > 0 && !records)) return {};
    std::vector<BYTE> image(EntriesEnd(count));
    BuildPlanHeader(category, number, header, image.data());
    for (WORD i = 0; i < count; ++i) BuildEntry(Record(records, i), true, image.data() + EntriesEnd(i));
    return image;
}

// The image is compared with its two trailing zeros, which the block buffer read back carries.
int CInstrument_X_7::WriteMemPlanB(BYTE file, BYTE* records, WORD count, const CString& name, BYTE* header) {
    const std::vector<BYTE> image = BuildPlanImage(kCategoryMemoryPlan, file, records, count, header);
    if (image.empty()) return 0;
    return WriteImageOwnWindow({.image = image,
                                .sent = static_cast<WORD>(image.size() - kUnsentTail),
                                .item = {.category = kCategoryMemoryPlan, .number = file, .readFailedId = kIdReadBackFailed}},
                               Title(name));
}

int CInstrument_X_7::WriteMemPlanE(BYTE file, BYTE* records, WORD count, const CString& name, BYTE* header,
                                   int kind) {
    const BYTE category = kind == kCategoryCustomPlan ? kCategoryCustomPlan : kCategoryMemoryPlan;
    const std::vector<BYTE> image = BuildPlanImage(category, file, records, count, header);
    if (image.empty()) return 0;
    return WriteImageInWindow({.image = image,
                               .sent = static_cast<WORD>(image.size() - kUnsentTail),
                               .item = {.category = category, .number = file, .readFailedId = kIdReadBackFailed}},
                              Title(name));
}

// ---- The data-file element ------------------------------------------------------------------------------

// The image as the instrument stores it, the polarisation as the record holds it; the header's
// count decides its length, the caller's count the entries converted. The name comes from the
// header.
int CInstrument_X_7::SaveCustomPlanDat(BYTE file, BYTE* records, WORD count, const CString&, BYTE* header, int) {
    if (!header || (count > 0 && !records)) return FALSE;
    const WORD n = header[kCountField];
    std::vector<BYTE> image(EntriesEnd(std::max(n, count)), 0);
    BuildPlanHeader(kCategoryMemoryPlan, file, header, image.data());
    for (WORD i = 0; i < count; ++i) BuildEntry(Record(records, i), false, image.data() + EntriesEnd(i));
    const WORD size = static_cast<WORD>(EntriesEnd(n));
    StoreLE16(image.data() + kImageLength, static_cast<WORD>(size - kDatUncounted));
    WriteDatElement(image.data(), size);
    return TRUE;
}

// ---- Erasing -------------------------------------------------------------------------------------------

int CInstrument_X_7::ErasePlanItem(BYTE category, BYTE number) {
    CWaitCursor cursor;
    const BOOL ok = EraseItem(category, number);
    const CAppState* app = GetAppState();
    if (app && app->m_bLastItemOfBatchErase == 1) {
        ReadDirectory();
        SendKey(kRefreshKey);
    }
    return ok;
}

int CInstrument_X_7::EraseMemPlanItem(BYTE file) { return ErasePlanItem(kCategoryMemoryPlan, file); }

int CInstrument_X_7::EraseMemPlanItemEx(BYTE file) {
    return LineOf(*this).customPlans ? ErasePlanItem(kCategoryCustomPlan, file) : 0;
}

// ---- The paged image transfer -----------------------------------------------------------------------

BOOL CInstrument_X_7::BeginImageTransfer() {
    std::unique_ptr<CByteArray> answer = Command(MakeCommandFrame(kCommandBeginImage), {.mode = kBeginAnswerMode});
    return answer && answer->GetSize() >= 2 && answer->GetAt(0) == kBeginAnswer[0] &&
           answer->GetAt(1) == kBeginAnswer[1];
}

BOOL CInstrument_X_7::SendImagePage(WORD offset, const BYTE* data, WORD count) {
    auto frame = MakeCommandFrame(kCommandImagePage, static_cast<BYTE>(offset >> 8), static_cast<BYTE>(offset), 0, 0,
                                  kPageFrameLength);
    std::vector<BYTE>& bytes = frame->vec();
    std::fill(bytes.begin() + kPageHeader, bytes.end(), kPageFill);
    std::copy_n(data, std::min(count, kPageBytes), bytes.begin() + kPageHeader);
    std::unique_ptr<CByteArray> answer = Command(std::move(frame), {.mode = kPageAnswerMode});
    return answer && answer->GetSize() >= 1 && answer->GetAt(0) == kPageAccepted;
}

// The serial branches give this command's answer the longer time-out of its class.
BOOL CInstrument_X_7::EndImageTransfer(WORD length) {
    std::unique_ptr<CByteArray> answer = Command(MakeCommandFrame(kCommandEndImage, 0, 0, 0, 0, kPageFrameLength),
                                                 {.mode = kEndAnswerMode, .timeoutClass = kCommandEndImage});
    return answer && answer->GetSize() >= 2 && (answer->GetAt(0) << 8 | answer->GetAt(1)) == length;
}

BOOL CInstrument_X_7::SendImagePageRetrying(WORD offset, const BYTE* data, WORD count) {
    BOOL ok = SendImagePage(offset, data, count);
    for (int retry = 0; retry < kPageRetries && !ok; ++retry) {
        WaitMs(kPageRetryPauseMs);
        ok = SendImagePage(offset, data, count);
    }
    return ok;
}

// A broken transfer asks for 6-byte frames again, in a frame of the page length the instrument
// may still expect.
BOOL CInstrument_X_7::SendImage(const BYTE* data, WORD length) {
    WaitMs(kImagePauseMs);
    BOOL ok = BeginImageTransfer();
    WORD offset = 0;
    for (; ok && length - offset >= kPageBytes; offset = static_cast<WORD>(offset + kPageBytes)) {
        WaitMs(kPagePauseMs);
        ok = SendImagePageRetrying(offset, data + offset, kPageBytes);
    }
    if (ok && offset < length) {
        WaitMs(kPagePauseMs);
        ok = SendImagePageRetrying(offset, data + offset, static_cast<WORD>(length - offset));
    }
    if (ok) {
        WaitMs(kImagePauseMs);
        ok = EndImageTransfer(length);
    }
    if (!ok) BeginWrite(static_cast<BYTE>(kFrameLength), static_cast<WORD>(kPageFrameLength));
    return ok;
}
