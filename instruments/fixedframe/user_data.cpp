// The owner's user data: thirteen lines of text in item 0 of the line's user-data category (9;
// 10 on the ZV32Y line, whose category 9 holds the spectra). Read into the record's lines,
// written byte by byte (the header) and line by line, verified by reading back, and erased.
// The item's bytes are every family's (channels/broadcast/user_data_image.h).
#include <algorithm>
#include <array>
#include <cstring>

#include "channels/broadcast/user_data_image.h"
#include "instruments/fixedframe/instrument_x_7.h"
#include "instruments/fixedframe/lines.h"
#include "instruments/fixedframe/plan_writes.h"
#include "platform/base/messagebox.h"
#include "platform/ui/progress_dlg.h"

using namespace fixedframe;

namespace {

constexpr int kLines = CInstrument::kUserDataLines;
constexpr BYTE kItem = 0;
constexpr size_t kAnswerLengthBytes = 2;  // in front of a serial read-back
static_assert(kInstallerTemplateLines == kLines);

constexpr UINT kIdWritingUserData = 21677;
constexpr UINT kIdReadingUserData = 21694;
constexpr UINT kIdVerifying = 21499;

}  // namespace

BOOL CInstrument_X_7::GetDefaultUserData(CString& name, CString* lines) {
    DefaultUserData(name, lines);
    return TRUE;
}

BOOL CInstrument_X_7::GetPrintHeader(CString&, CString&) {
    SendKey(kRefreshKey);
    return TRUE;
}

// Texts are taken up to their zero byte, and never past the block buffer's two closing zeros.
int CInstrument_X_7::ReadUserData(CString& name, CString* lines) {
    ReleaseBlock();
    if (!lines || !ReadBlock2(LineOf(*this).userDataCategory, kItem) || m_dwBlockBufferLength < kUserDataLinesAt) {
        ReleaseBlock();
        name = kDefaultUserDataName;
        return FALSE;
    }
    const BYTE* image = m_pBlockBuffer.get();
    const size_t end = m_dwBlockBufferLength + kBlockTail;
    const auto text = [&](size_t at, size_t most) {
        const size_t stop = std::min(end, at + most);
        size_t last = at;
        while (last < stop && image[last] != 0) ++last;
        return CString(reinterpret_cast<const char*>(image + at), static_cast<int>(last - at));
    };
    CProgressSteps progress(m_pProgress);
    progress.SetText(CString::FromId(kIdReadingUserData));
    progress.SetRange(kLines);
    name = text(kUserDataNameAt, kUserDataNameChars);
    size_t at = kUserDataLinesAt;
    for (int i = 0; i < kLines; ++i) {
        if (at >= end) {
            lines[i].Empty();
            continue;
        }
        lines[i] = text(at, end - at);
        const size_t taken = static_cast<size_t>(lines[i].GetLength()) + 1;
        for (size_t step = 0; step < taken; ++step) progress.Step();
        at += taken;
    }
    progress.StepGlobal();
    ReleaseBlock();
    return TRUE;
}

// The read-back is compared where ReadBlock leaves the item: on the serial line the answer's
// two length bytes stay in front of it.
int CInstrument_X_7::WriteUserData(const CString& name, const CString* lines) {
    if (!lines) return 0;
    const BYTE category = LineOf(*this).userDataCategory;
    const UserDataImage image = MakeUserDataImage(category, kItem, name, lines);
    const auto& header = image.header;
    const auto& sent = image.lines;

    auto dialog = std::make_unique<CProgressDlg>();
    dialog->Show(CString::FromId(kIdWritingUserData) + name);
    dialog->SetRange(kLines);
    BOOL ok = TRUE;
    for (WORD offset = 0; offset < kUserDataLinesAt && ok; ++offset) ok = WriteByte(offset, header[offset]);
    WORD address = kUserDataLinesAt;
    for (int i = 0; i < kLines && ok; ++i) {
        ok = WriteBlock(address, sent[i].data(), static_cast<WORD>(sent[i].size()));
        address = static_cast<WORD>(address + sent[i].size());
        dialog->Step();
    }
    if (ok) ok = CommitTransfer();
    dialog->Close();

    if (ok) {
        dialog->Show(CString::FromId(kIdVerifying));
        ReleaseBlock();
        ok = ReadBlock(category, kItem);
        size_t at = kUserDataLinesAt + (ok && IsSerialPath() ? kAnswerLengthBytes : 0);
        const size_t end = m_dwBlockBufferLength + (ok ? kBlockTail : 0);
        for (int i = 0; i < kLines && ok; ++i) {
            ok = at + sent[i].size() <= end && std::equal(sent[i].begin(), sent[i].end(), m_pBlockBuffer.get() + at);
            at += sent[i].size();
            dialog->Step();
        }
        ReleaseBlock();
        dialog->Close();
    }
    dialog.reset();
    if (!ok) {
        AfxMessageBox(kIdVerificationFail);
        return FALSE;
    }
    SendKey(kRefreshKey);
    return TRUE;
}

int CInstrument_X_7::EraseUserData(BYTE) {
    const BOOL ok = EraseItem(LineOf(*this).userDataCategory, kItem);
    ReadDirectory();
    SendKey(kRefreshKey);
    return ok;
}
