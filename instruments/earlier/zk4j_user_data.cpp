// The ZK4J line's user data (category 9, on the ZK8J line 10; file 0: the installer's name and the 13 lines the
// instrument prints on its reports), read, written with read-back verification and offered as
// a template; and the print header (category 7, file 0), the two lines at the top of the
// instrument's printouts, with a fixed fallback.
//
// The user-data file's bytes are every family's (channels/broadcast/user_data_image.h).
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "channels/broadcast/user_data_image.h"
#include "instruments/earlier/zk4j_instrument.h"
#include "link/model_table.h"
#include "link/reading_window.h"
#include "platform/base/messagebox.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT IDS_VERIFYING = 21499;          // "Verifying loaded plan..."
constexpr UINT IDS_WRITING_USER_DATA = 21677;  // "Writing UserData "
constexpr UINT IDS_READING_USER_DATA = 21694;  // "Reading UserData File"
constexpr UINT IDS_VERIFICATION_FAIL = 21715;  // "Verification Fail!"
constexpr const char* kReadingInformation = "Reading Instrument Information";
constexpr const char* kFallbackTitle = "KQ-TV-SAT ANALIZER";
constexpr const char* kFallbackModel = "MODEL: %s";

constexpr int kLines = CInstrument::kUserDataLines;
constexpr BYTE kPrintHeaderCategory = 7;
constexpr BYTE kFile = 0;
constexpr BYTE kPrepareCode = 0xF0;
constexpr BYTE kLeaveKey = 14;
static_assert(kInstallerTemplateLines == kLines);

// The print header: bytes 16 and 17, whose product halved is the length of the block at 20
// that comes before line 1; line 2 starts two bytes after line 1's zero.
constexpr size_t kFactorsAt = 16;
constexpr size_t kBlockAt = 20;
constexpr size_t kLineGap = 2;
constexpr int kInformationRange = 30;

// The text at `at` up to its zero byte, when that zero lies in the block.
bool TerminatedText(std::span<const BYTE> block, size_t at, CString& text) {
    if (at >= block.size()) return false;
    const auto zero = std::find(block.begin() + static_cast<std::ptrdiff_t>(at), block.end(), BYTE{0});
    if (zero == block.end()) return false;
    text = CString(reinterpret_cast<const char*>(block.data() + at), static_cast<int>(zero - block.begin()) - static_cast<int>(at));
    return true;
}

}  // namespace

int CInstrument_ZK4J::GetDefaultUserData(CString& name, CString* lines) {
    DefaultUserData(name, lines);
    return 1;
}

int CInstrument_ZK4J::ReadUserData(CString& name, CString* lines) {
    SendDCommand(kPrepareCode);
    FreeHeldBlock();
    std::array<CString, kLines> read;
    bool complete = lines && ReadBlock2(UserDataCategory(), kFile);
    const bool answered = complete;
    // A meter without the file answers the read with nothing: it simply has none yet (after an
    // erase, or new). Silence or a damaged file is a failed read.
    const bool missing = lines && !complete && LastReadAnsweredEmpty();
    if (complete) {
        const std::span<const BYTE> block = m_heldBlock->vec();
        CProgressSteps progress(m_pProgress);
        progress.SetText(IDS_READING_USER_DATA);
        progress.SetRange(kLines);
        size_t at = kUserDataLinesAt;
        for (int i = 0; complete && i < kLines; ++i) {
            complete = TerminatedText(block, at, read[static_cast<size_t>(i)]);
            const size_t chars = static_cast<size_t>(read[static_cast<size_t>(i)].GetLength());
            for (size_t step = 0; complete && step < chars; ++step) progress.Step();
            at += chars + 1;
        }
        progress.StepGlobal();
    }
    if (complete) {
        const auto* text = reinterpret_cast<const char*>(m_heldBlock->GetData() + kUserDataNameAt);
        name = CString(text, static_cast<int>(strnlen(text, kUserDataNameChars)));
        std::copy(read.begin(), read.end(), lines);
    } else {
        name = kDefaultUserDataName;
    }
    m_userDataDamaged = answered && !complete;
    FreeHeldBlock();
    return complete || missing ? 1 : 0;
}

int CInstrument_ZK4J::WriteUserData(const CString& name, const CString* lines) {
    if (!lines) return 0;
    const UserDataImage image = MakeUserDataImage(UserDataCategory(), kFile, name, lines);
    const auto& header = image.header;
    const auto& sent = image.lines;

    auto window = std::make_unique<CProgressDlg>();
    window->Show(CString::FromId(IDS_WRITING_USER_DATA) + name);
    window->SetRange(kLines);
    SendDCommand(kPrepareCode);
    bool ok = true;
    for (WORD address = 0; ok && address < kUserDataLinesAt; ++address) ok = WriteByte(address, header[address]) != 0;
    WORD address = kUserDataLinesAt;
    for (size_t i = 0; ok && i < sent.size(); ++i) {
        ok = WriteBlock(address, sent[i]) != 0;
        address = static_cast<WORD>(address + sent[i].size());
        window->Step();
    }
    if (ok) ok = CommitTransfer() != 0;
    window->Close();

    if (ok) {
        window->Show(IDS_VERIFYING);
        FreeHeldBlock();
        ok = (UserDataReadBackShowsWindow() ? ReadBlock(UserDataCategory(), kFile)
                                            : ReadBlock2(UserDataCategory(), kFile)) != 0;
        if (ok) {
            window->SetRange(kLines);
            const std::vector<BYTE>& file = m_heldBlock->vec();
            size_t at = kUserDataLinesAt;
            for (size_t i = 0; ok && i < sent.size(); ++i) {
                ok = at + sent[i].size() <= file.size() &&
                     std::equal(sent[i].begin(), sent[i].end(), file.begin() + static_cast<std::ptrdiff_t>(at));
                at += sent[i].size();
                window->Step();
            }
        }
        window->Close();
    }
    FreeHeldBlock();
    window.reset();
    if (!ok) {
        AfxMessageBox(IDS_VERIFICATION_FAIL);
        return 0;
    }
    SendKey(kLeaveKey);
    return 1;
}

BYTE CInstrument_ZK4J::UserDataCategory() const { return 9; }

BOOL CInstrument_ZK4J::GetPrintHeader(CString& titleLine, CString& modelLine) {
    CProgressSteps progress(m_pProgress);
    if (m_pProgress) m_pProgress->SetText(kReadingInformation);
    progress.SetRange(kInformationRange);
    progress.Step();
    CString title;
    CString model;
    bool read = ReadBlock2(kPrintHeaderCategory, kFile) != 0;
    if (read) {
        const std::span<const BYTE> block = m_heldBlock->vec();
        read = block.size() > kFactorsAt + 1;
        if (read) {
            const size_t skipped = static_cast<size_t>(block[kFactorsAt]) * block[kFactorsAt + 1] / 2;
            const size_t first = kBlockAt + skipped;
            read = TerminatedText(block, first, title) &&
                   TerminatedText(block, first + static_cast<size_t>(title.GetLength()) + kLineGap, model);
        }
        if (read)
            for (int step = 0; step < title.GetLength() + model.GetLength(); ++step) progress.Step();
    }
    if (read) {
        titleLine.Format("%s", title.GetString());
        modelLine.Format("%s", model.GetString());
    } else {
        titleLine = kFallbackTitle;
        modelLine.Format(kFallbackModel, ModelDisplayName(m_nModelCode).GetString());
    }
    progress.StepGlobal();
    FreeHeldBlock();
    SendKey(kLeaveKey);
    return read ? TRUE : FALSE;
}
