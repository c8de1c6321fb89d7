// The language files and the FPGA image of a package to the instrument's boot loader, in records
// of a command letter, a 32-bit little-endian number and 256 data bytes, each acknowledged by
// 0x06. Record 0 is held back and sent last, so the boot loader takes the part only once all of
// it came.
//
//   language image  0x12 0x34 0x56 0x78 0x55, the file count, the files "lingua%d.dat" whole;
//                   at most 200,000 bytes (60,000 on models 43 and 49)
//   language record 'Q', number, 256 bytes of the image, 0xFF (the models that take 261 bytes
//                   get the record without the 0xFF)
//   start record    'Q', 0x4123, 256 zeros, 0xFF
//   FPGA erase      'F', 0x4123, the sector (0x16 to 0x1A), zeros: 261 bytes
//   FPGA record     'F', page 0x1600 + k, 256 bytes of "fpga.hex": 261 bytes
// A last record that the data do not fill is padded with zeros.
#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/models.h"
#include "instruments/lengthframed/work_files.h"
#include "platform/base/byte_order.h"
#include "platform/io/clock.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

enum : UINT { IDS_UPDATING_LANGUAGES = 21618, IDS_UPDATING_FPGA = 21620 };

constexpr BYTE kAck = 0x06;
constexpr size_t kRecordData = 256;
constexpr size_t kRecordHead = 5;
constexpr DWORD kStartNumber = 0x4123;
constexpr BYTE kLanguageLetter = 'Q';
constexpr BYTE kFpgaLetter = 'F';
constexpr BYTE kLanguageRecordEnd = 0xFF;
constexpr size_t kLanguageRecordLength = kRecordHead + kRecordData + 1;
constexpr size_t kFpgaRecordLength = kRecordHead + kRecordData;
constexpr int kRecordTries = 4;
constexpr int kEraseTries = 6;
constexpr DWORD kRetryPauseMs = 100;

constexpr BYTE kLanguageImageHead[] = {0x12, 0x34, 0x56, 0x78, 0x55};
constexpr size_t kLanguageEntryExtra = 16;  // a file's bytes beyond the length it announces
// The language images the boot loaders take: the KEDOTALP line's buffer, and the family's.
constexpr size_t kKedotalpImageLimit = 60000;
constexpr size_t kFamilyImageLimit = 200000;

constexpr BYTE kFpgaSectors[] = {0x16, 0x17, 0x18, 0x19, 0x1A};
constexpr DWORD kFpgaFirstPage = 0x1600;
// The pages of the five erased sectors: 0x1600 to 0x1AFF.
static_assert(kLfFpgaImageLimit == std::size(kFpgaSectors) * 256 * kRecordData);

std::vector<BYTE> Record(BYTE letter, DWORD number, std::span<const BYTE> data, size_t length) {
    std::vector<BYTE> record(length, 0);
    record[0] = letter;
    StoreLE32(&record[1], number);
    std::copy(data.begin(), data.end(), record.begin() + kRecordHead);
    if (letter == kLanguageLetter) record.back() = kLanguageRecordEnd;
    return record;
}

// The progress steps of a record run, which the two language senders give differently.
struct RecordSteps {
    int afterStart = 0;
    int whenRecord0Held = 0;         // record 0, full or not, when it is put aside
    int beforeFullRecord = 0;
    int afterFullRecord = 0;
    int whenRecord0Full = 0;         // record 0 when it is full
};

constexpr RecordSteps kFamilySteps{.afterFullRecord = 1, .whenRecord0Full = 1};
constexpr RecordSteps kKedotalpSteps{.afterStart = 1, .whenRecord0Held = 2, .beforeFullRecord = 1, .afterFullRecord = 1};

// The file's bytes; none when it cannot be read, is empty or announces another length than it has.
std::optional<std::vector<BYTE>> LanguageFile(int index) {
    std::optional<std::vector<BYTE>> file = lfwork::Read(lfwork::LanguageName(index));
    if (!file || file->size() < 4 || file->size() != LoadBE16(&(*file)[2]) + kLanguageEntryExtra) return std::nullopt;
    return file;
}

// One record, up to `tries` times, with a pause after each try that was not acknowledged.
BOOL SendWithTries(CInstrument_ZV38& instrument, std::span<const BYTE> record, int tries) {
    for (int i = 0; i < tries; ++i) {
        if (instrument.SendBootRecord(record, kAck)) return TRUE;
        GetClock().SleepMs(kRetryPauseMs);
    }
    return FALSE;
}

// The data in records numbered first + k; record 0 last.
BOOL SendRecords(CInstrument_ZV38& instrument, BYTE letter, DWORD first, std::span<const BYTE> data, size_t length,
                 const RecordSteps& steps) {
    const auto step = [&instrument](int n) {
        if (instrument.m_pUpgradeProgress && n > 0) instrument.m_pUpgradeProgress->StepBy(n);
    };
    const size_t count = (data.size() + kRecordData - 1) / kRecordData;
    std::vector<BYTE> held;
    for (size_t k = 0; k < count; ++k) {
        const std::span<const BYTE> part = data.subspan(k * kRecordData, std::min(kRecordData, data.size() - k * kRecordData));
        std::vector<BYTE> record = Record(letter, first + static_cast<DWORD>(k), part, length);
        const bool full = part.size() == kRecordData;
        if (k == 0) {
            held = std::move(record);
            step(steps.whenRecord0Held + (full ? steps.whenRecord0Full : 0));
            continue;
        }
        if (full) step(steps.beforeFullRecord);
        if (!SendWithTries(instrument, record, kRecordTries)) return FALSE;
        if (full) step(steps.afterFullRecord);
    }
    if (!held.empty() && !SendWithTries(instrument, held, kRecordTries)) return FALSE;
    step(1);
    return TRUE;
}

}  // namespace

// The KEDOTALP line's own sender runs on 43 and 49 only: the VY line's classes under it take the
// family's (the upgrade driver calls that one for the VY line).
size_t LfLanguageImageLimit(int modelCode) {
    return modelCode == 43 || modelCode == 49 ? kKedotalpImageLimit : kFamilyImageLimit;
}

int CInstrument_ZV38::SendLanguageFiles() { return SendLanguageFilesAs(false); }

int CInstrument_ZV38::SendLanguageFilesAs(bool kedotalp) {
    const int count = m_byLanguageFileCount;
    if (count == 0) return TRUE;
    const DWORD range = (m_dwExternalEraseDivisor ? m_dwLanguageByteTotal * 10 / m_dwExternalEraseDivisor : 0) + 100;
    if (m_pUpgradeProgress) {
        m_pUpgradeProgress->SetFunction(IDS_UPDATING_LANGUAGES, static_cast<int>(range));
        m_pUpgradeProgress->Step();
    }

    // The whole image first: a file missing or damaged, or an image past the boot loader's
    // buffer, and nothing is sent.
    const size_t limit = kedotalp ? kKedotalpImageLimit : kFamilyImageLimit;
    std::vector<BYTE> image(std::begin(kLanguageImageHead), std::end(kLanguageImageHead));
    image.push_back(static_cast<BYTE>(count));
    bool complete = true;
    for (int i = 0; i < count && complete; ++i) {
        const std::optional<std::vector<BYTE>> file = LanguageFile(i);
        complete = file && image.size() + file->size() <= limit;
        if (complete) image.insert(image.end(), file->begin(), file->end());
    }

    BOOL sent = FALSE;
    if (complete) {
        const RecordSteps& steps = kedotalp ? kKedotalpSteps : kFamilySteps;
        const std::vector<BYTE> start = Record(kLanguageLetter, kStartNumber, {}, kLanguageRecordLength);
        if (SendWithTries(*this, start, kRecordTries)) {
            if (m_pUpgradeProgress && steps.afterStart) m_pUpgradeProgress->StepBy(steps.afterStart);
            sent = SendRecords(*this, kLanguageLetter, 0, image, kLanguageRecordLength, steps);
        }
    }
    for (int i = 0; i < count; ++i) lfwork::Remove(lfwork::LanguageName(i));
    return sent;
}

int CInstrument_ZV38::DownloadFirmwareFile() {
    // An image the five sectors cannot hold, or none, is not worth erasing them for.
    const std::optional<std::vector<BYTE>> image = lfwork::Read(lfwork::kFpgaImage);
    if (!image || image->empty() || image->size() > kLfFpgaImageLimit) return FALSE;

    for (BYTE sector : kFpgaSectors) {
        std::vector<BYTE> erase = Record(kFpgaLetter, kStartNumber, {}, kFpgaRecordLength);
        erase[kRecordHead] = sector;
        if (!SendWithTries(*this, erase, kEraseTries)) return FALSE;
    }
    if (m_pUpgradeProgress) {
        m_pUpgradeProgress->Step();
        const DWORD range = m_dwExternalEraseDivisor ? m_package.fpgaSize * 10 / m_dwExternalEraseDivisor : 0;
        m_pUpgradeProgress->SetFunction(IDS_UPDATING_FPGA, static_cast<int>(range));
    }
    return SendRecords(*this, kFpgaLetter, kFpgaFirstPage, *image, kFpgaRecordLength, kFamilySteps);
}
