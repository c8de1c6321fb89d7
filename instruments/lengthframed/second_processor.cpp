// The second processor of the length-framed instruments that have one: its boot loader's version
// beside the package's, and its image "fwCortex.hex" in records of 2053 bytes.
//
//   record  'p' (the models of the lower-case probe) or 'P', then the next 2052 bytes of the
//           image file as they stand: the file carries the record addresses itself
// Record 0 goes first with its bytes 5 on zeroed, and whole at the end, only when the image
// check holds: the 8-bit sum of the file's bytes (its closing 0xFF included) plus 3, negated, is
// the check byte of the second processor's header. A last record that the image does not fill
// is padded with zeros.
#include <algorithm>
#include <optional>
#include <vector>

#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/models.h"
#include "instruments/lengthframed/work_files.h"
#include "platform/io/clock.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

enum : UINT { IDS_PROGRAMMING_MICRO_FLASH = 21810 };

constexpr BYTE kAck = 0x06;
constexpr BYTE kBootLoaderAnswer = 'B';
constexpr size_t kRecordData = kLfSecondRecordLength - 1;
constexpr size_t kKeptHead = 5;  // what the blanked record 0 keeps
constexpr int kRecordTries = 4;
constexpr DWORD kRetryPauseMs = 100;
constexpr WORD kSettleAfterCMs = 10000;
constexpr WORD kSettleAfterReopenMs = 5000;
constexpr DWORD kLowerCaseSettleMs = 5000;

BOOL SendTries(CInstrument_ZV38& instrument, std::span<const BYTE> record) {
    for (int i = 0; i < kRecordTries; ++i) {
        if (instrument.SendSecondProcessorRecord(record, kAck)) return TRUE;
        GetClock().SleepMs(kRetryPauseMs);
    }
    return FALSE;
}

}  // namespace

int CInstrument_ZV38::UpgradeSecondProcessor(BYTE& outcome) {
    m_secondBootVersion = {0xFF, 0xFF};
    // A package without the second processor's image leaves it as it is.
    const std::optional<std::vector<BYTE>> image = lfwork::Read(lfwork::kSecondImage);
    if (!image || image->size() < 2) {
        outcome = kSecondNotNeeded;
        return TRUE;
    }

    const bool listening = LfIsSecondGenerationWithSecond(m_nModelCode) && BootCommandC(kBootLoaderAnswer);
    if (!listening) {
        if (ReadSecondBootVersion()) {
            if (m_secondBootVersion[0] == m_package.secondHeader.versionMajor &&
                m_secondBootVersion[1] == m_package.secondHeader.versionMinor) {
                outcome = kSecondNotNeeded;
                return TRUE;
            }
            SendBootByteC(kAck);
        }
    }
    if (!Reconnect(kSettleAfterCMs, kSettleAfterReopenMs)) return FALSE;
    const int sent = SendSecondProcessorImage();
    outcome = sent ? kSecondProgrammed : kSecondFailed;
    return sent;
}

int CInstrument_ZV38::SendSecondProcessorImage() {
    const std::optional<std::vector<BYTE>> file = lfwork::Read(lfwork::kSecondImage);
    const bool lowerCase = LfUsesLowerCaseProbe(m_nModelCode);
    if (m_pUpgradeProgress) {
        m_pUpgradeProgress->SetFunction(IDS_PROGRAMMING_MICRO_FLASH,
                                        static_cast<int>(m_package.secondBytes / kLfSecondRecordLength));
    }
    if (lowerCase) GetClock().SleepMs(kLowerCaseSettleMs);

    BOOL ok = file && file->size() >= 2 ? TRUE : FALSE;
    if (ok) {
        const std::vector<BYTE>& bytes = *file;
        const size_t imageBytes = bytes.size() - 1;  // without the closing 0xFF
        const auto record = [&](size_t k) {
            std::vector<BYTE> r(kLfSecondRecordLength, 0);
            r[0] = lowerCase ? 'p' : 'P';
            const size_t at = k * kRecordData;
            const size_t count = std::min(kRecordData, bytes.size() - at);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), count, r.begin() + 1);
            return r;
        };
        const size_t fullRecords = bytes.size() / kRecordData;
        const size_t lastAt = fullRecords * kRecordData;
        // Every byte of the image goes: a last record of the image's tail is padded and sent.
        const size_t records = fullRecords + (lastAt < imageBytes ? 1 : 0);

        std::vector<BYTE> held;
        for (size_t k = 0; ok && k < records; ++k) {
            std::vector<BYTE> r = record(k);
            if (m_pUpgradeProgress && k < fullRecords) m_pUpgradeProgress->Step();
            if (k == 0) {
                std::vector<BYTE> blank = r;
                std::fill(blank.begin() + kKeptHead, blank.end(), 0);
                ok = SendTries(*this, blank);
                held = std::move(r);
            } else {
                ok = SendTries(*this, r);
            }
        }
        if (ok && m_bHasFirmwareHeader && LfImageCheck(bytes, 0) != m_package.secondHeader.checksum) ok = FALSE;
        if (ok && !held.empty()) ok = SendTries(*this, held);
    }
    lfwork::Remove(lfwork::kSecondImage);
    return ok;
}
