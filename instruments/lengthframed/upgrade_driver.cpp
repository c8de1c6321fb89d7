// The family's upgrade once the boot loader listens: the second processor, the main processor's
// flash in boot records, the languages, the FPGA, the start of the new firmware, and one chain of
// outcome messages.
//
//   main record  'P', the flash address (record index x data bytes, 32-bit little-endian), the
//                data bytes of "fw.hex": 2048 on 37 and 42, 1024 on 43, 44, 49 and 1001, 256 on
//                the second generation
// Record 0 is held back and sent last, and only when the image check holds: the 8-bit sum of
// every byte taken into records (the file's closing 0xFF and one more 0xFF for its end
// included) plus 3, negated, is the check byte of the package's header. A last record that the
// image does not fill is padded with zeros.
#include <algorithm>
#include <optional>
#include <vector>

#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/models.h"
#include "instruments/lengthframed/work_files.h"
#include "link/connection.h"
#include "plan/app_state.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

enum : UINT {
    IDS_MICRO_UPGRADING_FAILURE = 21754,
    IDS_PROGRAMMING_EXTERNAL_FLASH = 21812,
    IDS_FPGA_UPGRADING_FAILURE = 21904,
    IDS_EXTERNAL_ERASING_FAILURE = 22155,
    IDS_LANGUAGES_FAILURE = 22171,
    IDS_LANGUAGES_AND_MICRO_FAILURE = 22185,
    IDS_FLASH_AND_MICRO_FAILURE = 22186,
    IDS_MICRO_FAILURE = 22187,
    IDS_POWER_OFF_AND_ON = 22188,
    IDS_REPEAT_THE_UPGRADE = 22189,
    IDS_POWER_CYCLE_TO_ACTIVATE = 22190,
    IDS_FPGA_FLASH_FAILURE = 22287,
};

constexpr BYTE kAck = 0x06;
constexpr BYTE kBootLoaderAnswer = 'B';
constexpr BYTE kMainLetter = 'P';
constexpr size_t kRecordHead = 5;  // the letter and the address
constexpr BYTE kEndOfFileValue = 0xFF;  // read past the file's end, taken into the last record
constexpr int kRecordTries = 4;
constexpr int kLastRecordTries = 5;
constexpr DWORD kRetryPauseMs = 100;
constexpr BYTE kKeyRestart = 100;
constexpr WORD kRestartWaitMs = 5000;
constexpr int kReopenTries = 10;
constexpr WORD kReopenPauseMs = 1000;


enum class Part { NotRun, Good, Failed };

std::vector<BYTE> MainRecord(DWORD index, std::span<const BYTE> data, size_t dataBytes) {
    std::vector<BYTE> record(kRecordHead + dataBytes, 0);
    record[0] = kMainLetter;
    StoreLE32(&record[1], static_cast<DWORD>(index * dataBytes));
    std::copy(data.begin(), data.end(), record.begin() + kRecordHead);
    return record;
}

BOOL SendRecordTries(CInstrument_ZV38& instrument, std::span<const BYTE> record, int tries) {
    for (int i = 0; i < tries; ++i) {
        if (instrument.SendBootRecord(record, kAck)) return TRUE;
        GetClock().SleepMs(kRetryPauseMs);
    }
    return FALSE;
}

void SetConnected(int connected) {
    if (CAppState* app = GetAppState()) app->m_bConnected = connected;
}

}  // namespace

int CInstrument_ZV38::ProgramFlashImages() { return UpgradeFirmware(); }

BOOL CInstrument_ZV38::ReportsFlashOutcome() { return TRUE; }

// The family's work files stay until the next extraction replaces them: nothing to remove.
int CInstrument_ZV38::RemoveWorkFiles(const char*) { return TRUE; }

BOOL CInstrument_ZV38::Reconnect(WORD waitBeforeMs, WORD waitAfterMs) {
    SetConnected(0);
    if (m_pPort) {
        m_pPort->ResumeRx();
        m_pPort->Close();
    }
    WaitMs(waitBeforeMs);
    BOOL opened = FALSE;
    for (int i = 0; m_pPort && i < kReopenTries && !opened; ++i) {
        opened = m_pPort->Open() == 1;
        if (!opened) WaitMs(kReopenPauseMs);
    }
    WaitMs(waitAfterMs);
    if (!opened) return FALSE;
    SetConnected(1);
    m_pPort->SuspendRx();
    m_pPort->SetReceiverWindow(0);
    return TRUE;
}

namespace {

// The main processor's flash from "fw.hex", after the erase. Good only when every record was
// taken.
Part ProgramMainFlash(CInstrument_ZV38& instrument) {
    const int model = instrument.m_nModelCode;
    const LfMainFlash flash = LfMainFlashOf(model);
    const bool secondGeneration = LfIsVyLine(model);
    // An image that is not there is not worth erasing the flash for; a port that did not come
    // back after a restart reaches no boot loader.
    std::optional<std::vector<BYTE>> file = lfwork::Read(lfwork::kMainImage);
    if (!file || file->size() < 2) return Part::Failed;
    if (!instrument.m_pPort || !instrument.m_pPort->IsOpen()) return Part::Failed;
    const size_t imageBytes = file->size() - 1;  // without the 0xFF that closes the file

    if (!instrument.BootCommandE(flash.eraseSize, kAck)) {
        AfxMessageBox(IDS_EXTERNAL_ERASING_FAILURE, MB_OK | MB_ICONEXCLAMATION);
        return Part::Failed;
    }
    CUpgradeProgressDlg* window = instrument.m_pUpgradeProgress.get();
    if (window) window->SetFunction(IDS_PROGRAMMING_EXTERNAL_FLASH, static_cast<int>(instrument.m_dwProgramDataPages));

    std::vector<BYTE> stream = std::move(*file);
    stream.push_back(kEndOfFileValue);

    const size_t fullRecords = (stream.size() - 1) / flash.dataBytes;  // the last record holds the end value
    const auto dataOf = [&](size_t k) {
        const size_t at = k * flash.dataBytes;
        return std::span<const BYTE>(stream).subspan(at, std::min(flash.dataBytes, stream.size() - at));
    };
    std::vector<BYTE> held;
    for (size_t k = 0; k < fullRecords; ++k) {
        std::vector<BYTE> record = MainRecord(static_cast<DWORD>(k), dataOf(k), flash.dataBytes);
        if (window) window->Step();
        if (k == 0) {
            held = std::move(record);
            continue;
        }
        if (!SendRecordTries(instrument, record, kRecordTries)) return Part::Failed;
    }
    // The last record: the second generation always sends it; the others when it holds image
    // bytes, so that none of the image is left unprogrammed.
    const size_t lastAt = fullRecords * flash.dataBytes;
    std::vector<BYTE> last = MainRecord(static_cast<DWORD>(fullRecords), dataOf(fullRecords), flash.dataBytes);
    const bool sendLast = secondGeneration || lastAt < imageBytes;
    if (fullRecords == 0) {
        if (sendLast) held = std::move(last);
    } else if (sendLast && !SendRecordTries(instrument, last, kLastRecordTries)) {
        return Part::Failed;
    }

    if (instrument.m_bHasFirmwareHeader && LfImageCheck(stream, 0) != instrument.m_firmwareHeader.checksum)
        return Part::Failed;
    if (!held.empty() && !SendRecordTries(instrument, held, kRecordTries)) return Part::Failed;
    return Part::Good;
}

}  // namespace

int CInstrument_ZV38::UpgradeFirmware() {
    const int model = m_nModelCode;
    const bool firstGenerationSecond = LfIsFirstGenerationWithSecond(model);
    const bool secondGeneration = LfIsVyLine(model);
    CUpgradeProgressDlg* window = m_pUpgradeProgress.get();

    // A meter that fell silent ends the upgrade at that step: every later one would only wait out
    // its time-outs (the erase alone 30 or 80 s) and fail as well. One that refused goes on as
    // the steps say.
    bool silent = false;
    const auto fellSilent = [this](bool failed) { return failed && m_bBootSilent; };

    BYTE second = kSecondNotNeeded;
    int r = 0;
    if (firstGenerationSecond) {
        r = BootCommandC(kBootLoaderAnswer);
        silent = fellSilent(!r);
    }
    if (LfIsSecondGenerationWithSecond(model)) {
        r = UpgradeSecondProcessor(second);
        silent = fellSilent(!r);
    }

    // A first-generation boot loader that answered the probe is the second processor's: the
    // main flash waits for the next upgrade.
    Part main = Part::NotRun, languages = Part::NotRun, fpga = Part::NotRun;
    if (!silent && (r == 0 || secondGeneration)) {
        main = ProgramMainFlash(*this);
        r = main == Part::Good;
        silent = fellSilent(!r);
    }
    if (!silent && main == Part::Good) {
        const int sent = secondGeneration ? CInstrument_ZV38::SendLanguageFiles() : SendLanguageFiles();
        languages = sent ? Part::Good : Part::Failed;
        r = sent;
        silent = fellSilent(!r);
    }
    if (!silent && languages == Part::Good && LfHasFpga(model)) {
        // No FPGA image in the package: nothing to send, nothing failed.
        if (lfwork::Read(lfwork::kFpgaImage)) {
            r = DownloadFirmwareFile();
            fpga = r ? Part::Good : Part::Failed;
            silent = fellSilent(!r);
            lfwork::Remove(lfwork::kFpgaImage);
        } else {
            fpga = Part::Good;
        }
    }
    if (firstGenerationSecond && !silent) r = UpgradeSecondProcessor(second);
    // A second processor that failed fails the upgrade, whatever came after it.
    if (second == kSecondFailed || silent) r = 0;

    int result = 0;
    if (r == 0) {
        const UINT message = main == Part::Failed        ? IDS_FLASH_AND_MICRO_FAILURE
                             : languages == Part::Failed ? IDS_LANGUAGES_AND_MICRO_FAILURE
                             : fpga == Part::Failed      ? IDS_FPGA_UPGRADING_FAILURE
                                                         : IDS_MICRO_FAILURE;
        AfxMessageBox(message, MB_OK);
    } else {
        BOOL started = FALSE;
        const bool model44Own = model == 44 && !m_hardwareVariant[CConnection::kVariantSlot];
        if (model == 1001 || model44Own) {
            if (second == kSecondNotNeeded) {
                started = SendBootStartByte(kAck);
            } else if (SendBootByteS(kAck)) {
                if (window) window->Step();
                if (Reconnect(kRestartWaitMs, 0)) {
                    started = BootCommandL(kBootLoaderAnswer);
                    if (started) {
                        started = SendBootStartByte(kAck);
                    } else {
                        SendKey(kKeyRestart);
                    }
                }
            }
        } else if (secondGeneration) {
            started = SendBootStartByte(kAck);
        } else {
            started = second == kSecondProgrammed ? SendBootByteS(kAck) : SendBootStartByte(kAck);
        }

        result = started ? 1 : 0;
        if (!started && main == Part::Good && languages == Part::Good && fpga != Part::Failed) {
            AfxMessageBox(IDS_POWER_CYCLE_TO_ACTIVATE, MB_OK);
            result = 1;
        }
        std::optional<UINT> outcome;
        if (main == Part::Failed) {
            outcome = IDS_MICRO_UPGRADING_FAILURE, result = 0;
        } else if (languages == Part::Failed) {
            outcome = IDS_LANGUAGES_FAILURE, result = 0;
        } else if (fpga == Part::Failed) {
            outcome = IDS_FPGA_FLASH_FAILURE, result = 0;
        } else if (main == Part::NotRun) {
            outcome = IDS_REPEAT_THE_UPGRADE, result = 1;
        }
        if (outcome) AfxMessageBox(*outcome, MB_OK);
        if (outcome && result == 0) AfxMessageBox(IDS_POWER_OFF_AND_ON, MB_OK);
        if (window) window->Step();
    }

    lfwork::Remove(lfwork::kMainImage);
    CloseUsbLink();
    return result;
}
