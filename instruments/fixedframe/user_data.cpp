// The owner's user data: thirteen lines of text in item 0 of the line's user-data category (9;
// 10 on the ZV32Y line, whose category 9 holds the spectra). Read into the record's lines,
// written byte by byte (the header) and line by line, verified by reading back, and erased.
//
// The item: the category, 0, the length of the line area (big-endian), the first 8 characters
// of the name, 0, 0, 0, 0x37, then each line's characters (at most 38) and a zero.
#include <algorithm>
#include <array>
#include <cstring>

#include "channels/broadcast/installer_template.h"
#include "instruments/fixedframe/instrument_x_7.h"
#include "instruments/fixedframe/lines.h"
#include "instruments/fixedframe/plan_writes.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"
#include "platform/ui/progress_dlg.h"

using namespace fixedframe;

namespace {

constexpr int kLines = CInstrument::kUserDataLines;
constexpr BYTE kItem = 0;
constexpr size_t kLineChars = 38;
constexpr size_t kImageLength = 2;
constexpr size_t kImageName = 4;
constexpr size_t kNameChars = 8;
constexpr size_t kImageMark = 15;
constexpr BYTE kMark = 0x37;
constexpr size_t kLineArea = 16;

constexpr const char* kDefaultName = "UserData";
static_assert(kInstallerTemplateLines == kLines);

constexpr UINT kIdWritingUserData = 21677;
constexpr UINT kIdReadingUserData = 21694;
constexpr UINT kIdVerifying = 21499;

// What is sent of a line: its characters up to the first zero or the 38th, and a zero.
std::vector<BYTE> Sent(const CString& line) {
    const std::string& text = line.str();
    const size_t chars = std::min({text.size(), text.find('\0'), kLineChars});
    std::vector<BYTE> bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(chars));
    bytes.push_back(0);
    return bytes;
}

}  // namespace

BOOL CInstrument_X_7::GetDefaultUserData(CString& name, CString* lines) {
    name = kDefaultName;
    if (lines)
        for (int i = 0; i < kLines; ++i) lines[i] = kInstallerTemplate[static_cast<size_t>(i)];
    return TRUE;
}

BOOL CInstrument_X_7::GetPrintHeader(CString&, CString&) {
    SendKey(kRefreshKey);
    return TRUE;
}

// Texts are taken up to their zero byte, and never past the block buffer's two closing zeros.
int CInstrument_X_7::ReadUserData(CString& name, CString* lines) {
    ReleaseBlock();
    if (!lines || !ReadBlock2(LineOf(*this).userDataCategory, kItem) || m_dwBlockBufferLength < kLineArea) {
        ReleaseBlock();
        name = kDefaultName;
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
    name = text(kImageName, kNameChars);
    size_t at = kLineArea;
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
    std::array<std::vector<BYTE>, kLines> sent;
    size_t total = 0;
    for (int i = 0; i < kLines; ++i) {
        sent[i] = Sent(lines[i]);
        total += sent[i].size();
    }
    BYTE header[kLineArea] = {category, kItem};
    StoreBE16(header + kImageLength, static_cast<WORD>(total));
    std::copy_n(name.GetString(), std::min<size_t>(kNameChars, static_cast<size_t>(name.GetLength())),
                header + kImageName);
    header[kImageMark] = kMark;

    auto dialog = std::make_unique<CProgressDlg>();
    dialog->Show(CString::FromId(kIdWritingUserData) + name);
    dialog->SetRange(kLines);
    BOOL ok = TRUE;
    for (WORD offset = 0; offset < kLineArea && ok; ++offset) ok = WriteByte(offset, header[offset]);
    WORD address = kLineArea;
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
        size_t at = kLineArea + (ok && IsSerialPath() ? kImageLength : 0);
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
