// The family's flash programming over the command link: the upgrade initialisation, the erase
// of a flash area, 256-byte blocks, and the writers of the main, FPGA, OFDM and MPEG images and
// the language and data blobs.
//
// A writer holds its image's first block back and sends it last, after the checksum of what
// went before agrees with the package: an image whose checksum is wrong never gets the block
// that makes it bootable.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "instruments/fixedframe/firmware_package.h"
#include "instruments/fixedframe/instrument_x_7.h"
#include "instruments/fixedframe/models.h"
#include "link/usb_link.h"
#include "plan/app_state.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/ui/upgrade_progress_dlg.h"

using namespace fixedframe;

namespace {

constexpr BYTE kCommandInitUpgrade = 0x92;
constexpr BYTE kEraseLongTimeoutClass = 'A';
constexpr WORD kBlockFrameLength = 260;
constexpr size_t kBlockSize = 256;
constexpr BYTE kBlockOk = 0x06;
constexpr BYTE kEndTransferMode = 6;
constexpr WORD kAnswerTimeoutMs = 1500;
constexpr WORD kMainBlockTimeoutMs = 150;
constexpr WORD kBlockTimeoutMs = 100;
constexpr size_t kBlobCapacity = 60000;
constexpr BYTE kRestartKey = 100;

// The flash loader wants two confirmation bytes before it erases. The meters' values are not
// published; a user who knows them sets them in the profile (hex, two bytes).
constexpr const char* kFlashLoaderSection = "Flash Loader";
constexpr const char* kEraseConfirmationKey = "EraseConfirmation";
constexpr BYTE kDefaultEraseConfirmation[2] = {0x55, 0xAA};

constexpr UINT IDS_MICRO_FLASH_FAILURE = 21754;
constexpr UINT IDS_MICRO_ERASE_FAILURE = 21791;
constexpr UINT IDS_PROGRAMMING_MICRO_FLASH = 21810;
constexpr UINT IDS_UPDATING_FPGA = 21620;
constexpr UINT IDS_UPDATING_OFDM = 21627;
constexpr UINT IDS_UPDATING_MPEG = 21619;
constexpr UINT IDS_UPDATING_LANGUAGES = 21618;
constexpr UINT IDS_UPDATING_DATA = 22110;
constexpr UINT IDS_ERASING_MPEG_FLASH = 21270;
constexpr UINT IDS_FPGA_FAILURE = 21904;
constexpr UINT IDS_OFDM_FAILURE = 21906;
constexpr UINT IDS_MPEG_FAILURE = 21901;
constexpr UINT IDS_MSB_FAILURE = 21920;
constexpr UINT IDS_ERASING_EXTERNAL_FLASH = 21809;
constexpr UINT IDS_EXTERNAL_ERASE_FAILURE = 21751;
constexpr UINT IDS_UPGRADING_NID = 21808;
constexpr UINT IDS_NID_CHIP_ERASE = 21745;
constexpr UINT IDS_NID_BLANK_CHECK = 21746;
constexpr UINT IDS_NID_WRITE = 21747;
constexpr UINT IDS_NID_RESET_BSB = 21748;
constexpr UINT IDS_NID_NO_ANSWER = 21749;

// Command bytes of the flash areas, by type.
constexpr BYTE kAreaCommand[4] = {0x93, 0x94, 0x99, 0x99};

}  // namespace

std::array<BYTE, 2> fixedframe::EraseConfirmation() {
    std::vector<BYTE> stored;
    if (CProfile::Instance().GetProfileBinary(kFlashLoaderSection, kEraseConfirmationKey, stored) && stored.size() == 2)
        return {stored[0], stored[1]};
    return {kDefaultEraseConfirmation[0], kDefaultEraseConfirmation[1]};
}

namespace {

// What sets one image writer apart from another.
struct CImageWriter {
    UINT functionId;
    int steps;
    WORD blockTimeoutMs;
    BYTE type;
    WORD firstBlock;
    BYTE expectedChecksum;
    BYTE pad;
    BYTE checksumConstant;
    bool firstBlockInChecksum;
    std::function<BOOL()> eraseAgain;
    bool endWithBeginWrite;
};

}  // namespace

// ---- Flash commands --------------------------------------------------------------------------------

BOOL CInstrument_X_7::InitUpgrade() {
    std::unique_ptr<CByteArray> answer = Command(MakeCommandFrame(kCommandInitUpgrade), {.mode = 3});
    return answer && answer->GetSize() >= 2 && (answer->GetAt(0) << 8 | answer->GetAt(1)) == kBlockFrameLength;
}

BOOL CInstrument_X_7::EraseFlashArea(BYTE type) {
    m_byVerifiedMode = 0;
    if (type > 3) return FALSE;
    const std::array<BYTE, 2> confirmation = EraseConfirmation();
    auto frame = MakeCommandFrame(kAreaCommand[type], confirmation[0], confirmation[1], 0, 0, kBlockFrameLength);
    std::unique_ptr<CByteArray> answer = Command(std::move(frame), {.mode = 2, .timeoutClass = kEraseLongTimeoutClass});
    if (!answer || answer->GetSize() < 1) return FALSE;
    const BYTE status = answer->GetAt(0);
    // The answer says whether the instrument will echo the blocks it programs.
    const BYTE verifiedAnswer = type == 1 || type == 3 ? 10 : 8;
    if (status == verifiedAnswer) {
        m_byVerifiedMode = 1;
        return TRUE;
    }
    return status == 6 || (status == 8 && (type == 1 || type == 3));
}

BOOL CInstrument_X_7::WriteFlashBlock(WORD block, const BYTE* data, BYTE type) {
    if (type > 3 || !data) return FALSE;
    if (type == 3) m_byVerifiedMode = 1;
    auto frame = std::make_unique<CByteArray>();
    frame->vec() = JoinBytes({kFrameStart, kAreaCommand[type], static_cast<BYTE>(block >> 8), static_cast<BYTE>(block)},
                             data, kBlockSize);
    if (m_byVerifiedMode) {
        std::unique_ptr<CByteArray> echo(UsbTransactBlock(frame.release(), kBlockAnswerLength, 0, 0, 0));
        if (!echo || echo->GetSize() < static_cast<INT_PTR>(kBlockSize)) return FALSE;
        bool same = true;
        for (size_t i = 0; i < kBlockSize; ++i) {
            const BYTE echoed = echo->GetAt(static_cast<INT_PTR>(i));
            m_byProgramChecksum = static_cast<BYTE>(m_byProgramChecksum + echoed);
            same = same && echoed == data[i];
        }
        return same ? TRUE : FALSE;
    }
    const WORD mode = type == 1 ? 258 : 2;
    std::unique_ptr<CByteArray> answer = Command(std::move(frame), {.mode = mode});
    const INT_PTR statusAt = type == 1 ? 256 : 0;
    return answer && answer->GetSize() > statusAt && answer->GetAt(statusAt) == kBlockOk;
}

// ---- The block procedure ---------------------------------------------------------------------------

namespace {

// Ends a flash transfer ('r', 0x60, 6 in a block-sized frame): the instrument goes back to normal
// operation. Unlike other length announcements its answer counts: a meter that does not take the
// end has not closed the area just written.
BOOL EndFlashTransfer(CInstrument_X_7& x7) {
    return x7.Command(MakeCommandFrame(kCommandFrameLength, kEndTransferMode, 0, 0, 0, kBlockFrameLength),
                      {.mode = kModeUntilEnd}) != nullptr;
}

// The image as it is sent: the file's bytes and one 0xFF, in blocks of 256, the last padded.
std::vector<std::vector<BYTE>> Blocks(std::vector<BYTE> bytes, BYTE pad, size_t& padCount) {
    bytes.push_back(0xFF);
    std::vector<std::vector<BYTE>> blocks;
    for (size_t at = 0; at < bytes.size(); at += kBlockSize) {
        const size_t n = std::min(kBlockSize, bytes.size() - at);
        std::vector<BYTE> block(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        if (n < kBlockSize) {
            // The first block is outside the checksum's pad count; the others' pads are in it.
            if (at != 0) padCount = kBlockSize - n;
            block.resize(kBlockSize, pad);
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

}  // namespace

// Programs the image's bytes; FALSE when it failed (the caller shows the message).
static BOOL ProgramImage(CInstrument_X_7& x7, const std::vector<BYTE>& image, const CImageWriter& writer) {
    CUpgradeProgressDlg* window = x7.m_pUpgradeProgress.get();
    if (window) window->SetFunction(writer.functionId, writer.steps);
    SetUsbReadTimeout(writer.blockTimeoutMs);
    x7.m_byProgramChecksum = 0;

    size_t padCount = 0;
    const std::vector<std::vector<BYTE>> blocks = Blocks(image, writer.pad, padCount);
    bool failed = false;
    // Every block must land: a skipped one would leave a hole in the programmed flash.
    for (size_t i = 1; i < blocks.size() && !failed; ++i) {
        if (window) window->Step();
        if (!x7.WriteFlashBlock(static_cast<WORD>(writer.firstBlock + i), blocks[i].data(), writer.type)) failed = true;
    }
    if (!failed && writer.pad == 0xFF)
        x7.m_byProgramChecksum = static_cast<BYTE>(x7.m_byProgramChecksum + padCount);
    SetUsbReadTimeout(kAnswerTimeoutMs);
    if (failed) return FALSE;

    BYTE checksum = static_cast<BYTE>(x7.m_byProgramChecksum + writer.checksumConstant);
    if (writer.firstBlockInChecksum) {
        for (BYTE b : blocks[0]) checksum = static_cast<BYTE>(checksum + b);
    }
    checksum = static_cast<BYTE>(-checksum);
    const bool verified = x7.m_byVerifiedMode != 0;
    bool firstFailed = false;
    if (verified && checksum != writer.expectedChecksum) {
        firstFailed = true;
    } else if (!x7.WriteFlashBlock(writer.firstBlock, blocks[0].data(), writer.type)) {
        firstFailed = true;
    }
    if (firstFailed) {
        if (verified) {
            x7.BeginWrite(kEndTransferMode, kBlockFrameLength);
            writer.eraseAgain();
            x7.BeginWrite(kEndTransferMode, kBlockFrameLength);
        }
        return FALSE;
    }
    return writer.endWithBeginWrite ? EndFlashTransfer(x7) : TRUE;
}

namespace {

// An image writer's run over its work file; the file is deleted afterwards whatever happened.
BOOL WriteImageFile(CInstrument_X_7& x7, const char* file, const CImageWriter& writer, UINT failureId) {
    std::vector<BYTE> image;
    const bool read = ReadWorkFile(file, image);
    RemoveWorkFile(file);
    const BOOL ok = read && ProgramImage(x7, image, writer);
    if (!ok && failureId) AfxMessageBox(failureId, MB_OK | MB_ICONEXCLAMATION);
    return ok;
}

// Whether the object is of a class under CInstrument_XW_9 (the MPEG image in area 2) or
// CInstrument_UXEL_VY (its OFDM image in area 2).
bool IsXw9Line(CInstrument_X_7& x7) { return dynamic_cast<CInstrument_XW_9*>(&x7) != nullptr; }
bool IsUxelVyLine(CInstrument_X_7& x7) { return dynamic_cast<CInstrument_UXEL_VY*>(&x7) != nullptr; }

}  // namespace

BOOL CInstrument_X_7::UpgradeFpgaFlash() {
    const DWORD size = m_package.Size(SectionSize::Fpga);
    return WriteImageFile(*this, kFpgaFile,
                          {.functionId = IDS_UPDATING_FPGA,
                           .steps = m_package.SectionSteps(size),
                           .blockTimeoutMs = kBlockTimeoutMs,
                           .type = 1,
                           .firstBlock = 256,
                           .expectedChecksum = m_package.Checksum(Section::Fpga),
                           .pad = 0xFF,
                           .checksumConstant = 2,
                           .firstBlockInChecksum = false,
                           .eraseAgain = [this] { return EraseFlashArea(1); },
                           .endWithBeginWrite = true},
                          IDS_FPGA_FAILURE);
}

BOOL CInstrument_X_7::UpgradeOfdmFlash() {
    const bool areaTwo = IsUxelVyLine(*this);
    const BYTE type = areaTwo ? 2 : 1;
    return WriteImageFile(*this, kOfdmFile,
                          {.functionId = IDS_UPDATING_OFDM,
                           .steps = m_package.SectionSteps(m_package.Size(SectionSize::Ofdm)),
                           .blockTimeoutMs = kBlockTimeoutMs,
                           .type = type,
                           .firstBlock = static_cast<WORD>(areaTwo ? 0 : 384),
                           .expectedChecksum = m_package.Checksum(Section::Ofdm),
                           .pad = 0xFF,
                           .checksumConstant = 2,
                           .firstBlockInChecksum = false,
                           .eraseAgain = [this, type] { return EraseFlashArea(type); },
                           .endWithBeginWrite = true},
                          IDS_OFDM_FAILURE);
}

BOOL CInstrument_X_7::EraseFlashStep() {
    if (!IsXw9Line(*this)) return TRUE;
    CUpgradeProgressDlg* window = m_pUpgradeProgress.get();
    if (window) {
        window->SetFunction(IDS_ERASING_MPEG_FLASH, 2);
        window->Step();
    }
    if (!EraseFlashArea(2)) {
        AfxMessageBox(IDS_MICRO_ERASE_FAILURE, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (window) window->Step();
    return TRUE;
}

BOOL CInstrument_X_7::ProgramFlashFile() {
    if (!IsXw9Line(*this)) return TRUE;
    return WriteImageFile(*this, kMpegFile,
                          {.functionId = IDS_UPDATING_MPEG,
                           .steps = m_package.SectionSteps(m_package.Size(SectionSize::Mpeg)),
                           .blockTimeoutMs = kBlockTimeoutMs,
                           .type = 2,
                           .firstBlock = 0,
                           .expectedChecksum = m_package.Checksum(Section::Mpeg),
                           .pad = 0xFF,
                           .checksumConstant = 1,
                           .firstBlockInChecksum = false,
                           // The image's failure is the one message: the erase says nothing.
                           .eraseAgain = [this] { return EraseFlashArea(2); },
                           .endWithBeginWrite = false},
                          IDS_MPEG_FAILURE);
}

// The check bytes of the images above, worked out as the writers do: the main image with its
// first block, the others after their 256-byte image header; each with the file's end byte. The
// multistream board's images are summed from their data, without an end byte.
std::vector<CImageCheck> CInstrument_X_7::ImageChecks() {
    std::vector<CImageCheck> checks = MainImageCheck(m_bHasFirmwareHeader, m_firmwareHeader.checksum);
    checks.push_back({kFpgaFile, kBlockSize, true, 2, m_package.Checksum(Section::Fpga), IDS_FPGA_FAILURE});
    checks.push_back({kOfdmFile, kBlockSize, true, 2, m_package.Checksum(Section::Ofdm), IDS_OFDM_FAILURE});
    if (IsXw9Line(*this))
        checks.push_back({kMpegFile, kBlockSize, true, 1, m_package.Checksum(Section::Mpeg), IDS_MPEG_FAILURE});
    checks.push_back({kEccFile, kBoardDataAt, false, 1, m_package.Checksum(Section::Ecc), IDS_MSB_FAILURE});
    checks.push_back({kMsbFpgaFile, kBoardDataAt, false, 0, m_package.Checksum(Section::MsbFpga), IDS_MSB_FAILURE});
    return checks;
}

// ---- Blobs -------------------------------------------------------------------------------------------

namespace {

// Sends a blob in blocks of the type, block 0 last; a short last block is filled with zeros.
BOOL SendBlob(CInstrument_X_7& x7, const std::vector<BYTE>& blob, BYTE eraseType, BYTE blockType) {
    CUpgradeProgressDlg* window = x7.m_pUpgradeProgress.get();
    SetUsbReadTimeout(kBlockTimeoutMs);
    x7.WaitMs(1000);
    BOOL ok = x7.InitUpgrade();
    if (window) window->Step();
    if (ok) {
        ok = x7.EraseFlashArea(eraseType);
        if (window) window->Step();
    }
    std::vector<std::vector<BYTE>> blocks;
    for (size_t at = 0; at < blob.size(); at += kBlockSize) {
        std::vector<BYTE> block(blob.begin() + static_cast<std::ptrdiff_t>(at),
                                blob.begin() + static_cast<std::ptrdiff_t>(std::min(at + kBlockSize, blob.size())));
        block.resize(kBlockSize, 0);
        blocks.push_back(std::move(block));
    }
    for (size_t i = 1; ok && i < blocks.size(); ++i) {
        ok = x7.WriteFlashBlock(static_cast<WORD>(i), blocks[i].data(), blockType);
        if (window) window->StepBy(2);
    }
    SetUsbReadTimeout(kAnswerTimeoutMs);
    if (ok && !blocks.empty()) {
        ok = x7.WriteFlashBlock(0, blocks[0].data(), blockType);
        if (window) window->Step();
    }
    if (ok) ok = EndFlashTransfer(x7);
    return ok;
}

}  // namespace

BOOL CInstrument_X_7::SendLanguageFiles() {
    const int count = m_package.languageFiles;
    if (count == 0) return TRUE;
    CUpgradeProgressDlg* window = m_pUpgradeProgress.get();
    if (window) {
        window->SetFunction(IDS_UPDATING_LANGUAGES,
                            m_package.SectionSteps(m_package.Size(SectionSize::Languages)) + 100);
        window->Step();
    }
    std::vector<BYTE> blob = {0x12, 0x34, 0x56, 0x78, 0x55, static_cast<BYTE>(count)};
    bool fits = true;
    for (int n = 0; n < count; ++n) {
        CString name;
        name.Format(kLanguageFileFormat, n);
        std::vector<BYTE> file;
        const bool read = ReadWorkFile(name, file);
        RemoveWorkFile(name);
        if (!read) return FALSE;
        blob.insert(blob.end(), file.begin(), file.end());
        fits = fits && blob.size() <= kBlobCapacity;
    }
    // Refused before anything is erased: the loader's buffer holds no more.
    if (!fits) return FALSE;
    return SendBlob(*this, blob, 1, 1);
}

BOOL CInstrument_X_7::SendDataFile() {
    if (m_package.dataRecords == 0) return TRUE;
    CUpgradeProgressDlg* window = m_pUpgradeProgress.get();
    if (window) {
        window->SetFunction(IDS_UPDATING_DATA,
                            static_cast<int>(m_package.Size(SectionSize::Data) / std::max<DWORD>(m_package.progressDivisor, 1)));
        window->Step();
    }
    std::vector<BYTE> file;
    const bool read = ReadWorkFile(kDataFile, file);
    RemoveWorkFile(kDataFile);
    if (!read) return FALSE;
    const std::vector<BYTE> blob = DataBlob(file);
    if (blob.size() > kBlobCapacity) return FALSE;
    return SendBlob(*this, blob, 3, 3);
}

// ---- The upgrade's flash steps --------------------------------------------------------------------

int CInstrument_X_7::ProgramFlashImages() {
    std::vector<BYTE> mainImage;
    BOOL ok = ReadWorkFile(kMainImageFile, mainImage) ? TRUE : FALSE;
    if (ok) {
        ok = ProgramImage(*this, mainImage,
                          {.functionId = IDS_PROGRAMMING_MICRO_FLASH,
                           .steps = static_cast<int>(m_package.mainImageBlocks),
                           .blockTimeoutMs = kMainBlockTimeoutMs,
                           .type = 0,
                           .firstBlock = 0,
                           .expectedChecksum = m_firmwareHeader.checksum,
                           .pad = 0x00,
                           .checksumConstant = 3,
                           .firstBlockInChecksum = true,
                           .eraseAgain = [this] { return EraseFlashArea(0); },
                           .endWithBeginWrite = true});
    }
    RemoveWorkFile(kMainImageFile);
    if (ok) ok = EndFlashTransfer(*this);
    if (ok) ok = SendLanguageFiles();
    if (ok) ok = SendDataFile();

    CUpgradeProgressDlg* window = m_pUpgradeProgress.get();
    const auto step = [window] {
        if (window) window->Step();
    };
    // The FPGA and OFDM writers tell their own failure: it is not told twice.
    bool told = false;
    const auto writeImage = [&ok, &told](BOOL written) {
        ok = written;
        told = !written;
    };
    std::vector<BYTE> probe;
    const bool hasFpga = ReadWorkFile(kFpgaFile, probe);
    if (hasFpga) {
        if (ok) ok = InitUpgrade();
        step();
        if (ok && m_package.languageFiles == 0) ok = EraseFlashArea(1);
        step();
        if (ok) writeImage(UpgradeFpgaFlash());
        RemoveWorkFile(kFpgaFile);
    }
    if (ReadWorkFile(kOfdmFile, probe)) {
        if (ok) ok = InitUpgrade();
        step();
        const CAppState* app = GetAppState();
        const int model = app ? app->m_nModelCode : m_nModelCode;
        if (ok && m_package.languageFiles == 0 && !hasFpga) ok = EraseFlashArea(model == 47 || model == 50 ? 2 : 1);
        step();
        if (ok) writeImage(UpgradeOfdmFlash());
        RemoveWorkFile(kOfdmFile);
    }
    if (ok) SendKey(kRestartKey);
    if (!ok && !told) AfxMessageBox(IDS_MICRO_FLASH_FAILURE, MB_OK);
    CloseUsbLink();
    return ok;
}

// ---- External flash and the NID board -----------------------------------------------------------

int CInstrument_X_7::EraseExternalFlash() {
    CUpgradeProgressDlg* window = m_pUpgradeProgress.get();
    if (window)
        window->SetFunction(IDS_ERASING_EXTERNAL_FLASH,
                            m_package.SectionSteps(m_package.progressTotal - std::min(m_package.progressDone,
                                                                                      m_package.progressTotal)));
    BOOL ok = ExecFlashOp(m_byFlashOperation);
    if (window) window->StepBy(10);
    if (ok) {
        ok = ExecFlashOp(8);
        if (window) window->StepBy(10);
    }
    if (!ok) AfxMessageBox(IDS_EXTERNAL_ERASE_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    return ok;
}

BOOL CInstrument_X_7::NidCommand(int) { return TRUE; }

void CInstrument_X_7::ResetNidBoard() {
    SetFrequency(500000);
    WaitMs(1000);
    SetFrequency(1500000);
    WaitMs(1000);
}

BOOL CInstrument_X_7::WriteNidRecords() {
    CUpgradeProgressDlg* window = m_pUpgradeProgress.get();
    for (int32_t record = 1; record <= m_nNidLineCount; ++record) {
        if (window && record % 2 == 0) window->Step();
    }
    return m_nNidLineCount >= 1;
}

BOOL CInstrument_X_7::UpgradeNidBoard() {
    CUpgradeProgressDlg* window = m_pUpgradeProgress.get();
    const auto stepBy = [window](int n) {
        if (window) window->StepBy(n);
    };
    if (window) window->SetFunction(IDS_UPGRADING_NID, (m_nNidLineCount + 600) / 2);
    ResetNidBoard();
    stepBy(50);
    // A: the package's version; B: the board's.
    if (!NidCommand(0)) m_strNidVersionB = "0.0";
    UINT failure = 0;
    if (IsNidBoardOlder()) {
        ResetNidBoard();
        if (NidCommand(0)) {
            stepBy(50);
            NidCommand(1);
        } else {
            ResetNidBoard();
        }
        NidCommand(2);
        stepBy(50);
        if (!NidCommand(3)) failure = IDS_NID_CHIP_ERASE;
        if (!failure) stepBy(50);
        if (!failure && !NidCommand(4)) failure = IDS_NID_BLANK_CHECK;
        if (!failure) stepBy(50);
        if (!failure && !WriteNidRecords()) failure = IDS_NID_WRITE;
        if (!failure && !NidCommand(5)) failure = IDS_NID_RESET_BSB;
        ResetNidBoard();
        if (!NidCommand(0) && !failure) failure = IDS_NID_NO_ANSWER;
        if (failure) AfxMessageBox(failure, MB_OK);
    } else {
        stepBy(m_nNidLineCount / 2 + 250);
    }
    WaitMs(1000);
    return failure == 0;
}

BOOL CInstrument_X_7::CanWriteMemory() { return TRUE; }
