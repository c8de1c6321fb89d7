/*
 * Sends firmware images to a board through CModuleTunnel, either as XMODEM-1K blocks or as a flash
 * upload steered by status words. Replies carry the instrument's status byte first, so the board's
 * own bytes begin at index 1. Both transfers flush stale input before they start and wait for an
 * answer before the next part goes out. They differ in failure: XMODEM resends an unanswered
 * block, while the flash upload repeats a piece on the board's request and gives up when a piece
 * gets no answer.
 */
#include "firmware/module_tunnel.h"

#include <algorithm>
#include <vector>

#include "firmware/serial_transfer.h"
#include "firmware/transfer_texts.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/io/clock.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

constexpr WORD kPlainData = 0xFFFF;  // the command word of bytes for the board itself
constexpr WORD kFlushTimeoutMs = 1500;

// XMODEM-1K.
constexpr size_t kBlockSize = 1024;
// Ten tries of 2000 ms give the receiver about 20 seconds to ask for the transfer.
constexpr int kStartTries = 10;
constexpr WORD kStartTimeoutMs = 2000;
constexpr WORD kSecondCanTimeoutMs = 1000;
constexpr int kBlockSends = 10;
constexpr WORD kBlockTimeoutMs = 3000;
constexpr int kEotSends = 10;
constexpr WORD kEotTimeoutMs = 2000;
constexpr int kStepsPerBlock = 4;
constexpr int kCancelBytes = 3;

// The flash upload.
constexpr WORD kFrameLengthOfEraseCommand242 = 264;
constexpr WORD kEraseCommand = 241;
constexpr WORD kEraseCommandLongFrames = 242;
constexpr WORD kEraseTimeoutMs = 3000;
constexpr BYTE kStatusReplyBytes = 6;
constexpr int kEraseWaits = 6;
constexpr DWORD kEraseWaitMs = 3000;
constexpr DWORD kStatusPollMs = 30000;
constexpr WORD kStatusTimeoutMs = 3000;
constexpr size_t kMaxPiece = 255;
constexpr WORD kPieceTimeoutMs = 8000;
constexpr int kMaxPieceRepeats = 100;
constexpr DWORD kPauseAfterUploadMs = 1000;
// The 64-bit type widens the step calculation in UploadMpegFlash, so that multiplying by 10 cannot
// overflow 32 bits for a large image.
constexpr uint64_t kUploadStepBase = 300000;

// Status words of the board.
enum : WORD {
    kStatusRepeat = 8,
    kStatusAccepted = 241,
    kStatusDone = 242,
    kStatusStop = 498,
    kStatusEraseFailed = 499,
    kStatusLastAccepted = 503,
    kStatusReady = 504,
};

void Pause(DWORD milliseconds) { GetClock().SleepMs(milliseconds); }

void Step(CModuleTunnel& tunnel, int steps = 1) {
    if (CUpgradeProgressDlg* progress = tunnel.UpgradeProgress()) progress->StepBy(steps);
}

// Reply positions 4 and 5, big-endian; none in a reply too short to hold them.
std::optional<WORD> StatusWord(const CString& reply) {
    if (reply.GetLength() < 6) return std::nullopt;
    // The casts to BYTE keep characters from 0x80 up from being sign-extended: 0x01, 0xF8 gives
    // 256 + 248 = 504.
    return static_cast<WORD>((static_cast<BYTE>(reply[4]) << 8) | static_cast<BYTE>(reply[5]));
}

void SendCancel(CModuleTunnel& tunnel, WORD frameLength) {
    for (int i = 0; i < kCancelBytes; ++i) ModuleSendByte(tunnel, kXmodemCan, frameLength);
}

// After a CAN: a second one ends the transfer, answered with ACK.
bool ConfirmCancel(CModuleTunnel& tunnel, WORD frameLength) {
    // The byte read here is used up even when it is not a CAN. The callers then go on as if the
    // first CAN had been noise.
    if (ModuleReadByte(tunnel, kSecondCanTimeoutMs, frameLength) != kXmodemCan) return false;
    ModuleSendByte(tunnel, kXmodemAck, frameLength);
    ModuleFlushInput(tunnel, frameLength);
    return true;
}

// The first `size` bytes of the file; false when it cannot give them all.
bool ReadImage(CFile& file, DWORD size, std::vector<BYTE>& image) {
    image.assign(size, 0);
    try {
        file.SeekToBegin();
        return file.Read(image.data(), size) == size;
    } catch (const CFileException&) {
        return false;
    }
}

}  // namespace

void ModuleSendByte(CModuleTunnel& tunnel, BYTE byte, WORD frameLength) { tunnel.ModuleSend(&byte, 1, frameLength); }

// Gives 0 to 255, or -1 for no byte, so a received 0xFF stays distinct from silence. The board's
// byte is at index 1, hence the minimum length of 2.
int ModuleReadByte(CModuleTunnel& tunnel, WORD timeoutMs, WORD frameLength) {
    CString reply;
    if (tunnel.ModuleReceive(timeoutMs, frameLength, 1, reply) != kModuleAnswered || reply.GetLength() < 2) return -1;
    return static_cast<BYTE>(reply[1]);
}

void ModuleFlushInput(CModuleTunnel& tunnel, WORD frameLength) {
    // Ends when a read of 1500 ms finds nothing, so a flush also waits for the line to fall quiet.
    while (ModuleReadByte(tunnel, kFlushTimeoutMs, frameLength) >= 0) {
    }
}

// Success returns the bytes sent in whole blocks, not the size: an image of 1500 bytes returns
// 2048. The image is read completely before the handshake, so a file error shows up before any
// block is sent.
int Xmodem1kSendFile(CModuleTunnel& tunnel, CFile& file, DWORD size, WORD frameLength) {
    ModuleFlushInput(tunnel, frameLength);
    std::vector<BYTE> image;
    if (size == 0 || !ReadImage(file, size, image)) return kXmodemNoData;

    bool crc = true;
    bool started = false;
    for (int attempt = 0; attempt < kStartTries && !started; ++attempt) {
        const int request = ModuleReadByte(tunnel, kStartTimeoutMs, frameLength);
        // The receiver's request picks the block check: CRC for its CRC request, the plain
        // checksum for a NAK. Silence or another byte uses up one try.
        if (request == kXmodemCrcRequest || request == kXmodemNak) {
            crc = request == kXmodemCrcRequest;
            started = true;
        } else if (request == kXmodemCan && ConfirmCancel(tunnel, frameLength)) {
            return kXmodemCancelled;
        }
    }
    if (!started) {
        SendCancel(tunnel, frameLength);
        ModuleFlushInput(tunnel, frameLength);
        return kXmodemNoStart;
    }

    size_t position = 0;
    // XMODEM numbers its first block 1, not 0.
    WORD counter = 1;
    while (position < size) {
        // Built once for all its sends, so a resend is the same block under the same number. The
        // counter and the position move on after an ACK.
        const std::vector<BYTE> block =
            XmodemBlock(image.data() + position, size - position, kBlockSize, counter, crc);
        bool acked = false;
        for (int send = 0; send < kBlockSends && !acked; ++send) {
            // The preset text matters because the result of the call is not checked: if the reply
            // is left as it is, index 1 holds 'a', which is neither ACK nor CAN, and the block is
            // sent again.
            CString reply("aa");
            tunnel.ModuleTransact(kPlainData, frameLength, block.data(), static_cast<WORD>(block.size()),
                                  kBlockTimeoutMs, 1, reply);
            const BYTE answer = reply.GetLength() > 1 ? static_cast<BYTE>(reply[1]) : 0;
            acked = answer == kXmodemAck;
            // A lone CAN is not a cancel; it counts as a failed send.
            if (answer == kXmodemCan && ConfirmCancel(tunnel, frameLength)) return kXmodemCancelled;
        }
        if (!acked) {
            SendCancel(tunnel, frameLength);
            ModuleFlushInput(tunnel, frameLength);
            return kXmodemBlockFailed;
        }
        ++counter;
        position += kBlockSize;
        Step(tunnel, kStepsPerBlock);
    }

    // EOT is repeated until it is acknowledged, since a receiver may refuse the first one to make
    // sure it was not line noise.
    for (int send = 0; send < kEotSends; ++send) {
        ModuleSendByte(tunnel, kXmodemEot, frameLength);
        if (ModuleReadByte(tunnel, kEotTimeoutMs, frameLength) == kXmodemAck) {
            ModuleFlushInput(tunnel, frameLength);
            Step(tunnel, kStepsPerBlock);
            return static_cast<int>(position);
        }
    }
    ModuleFlushInput(tunnel, frameLength);
    return kXmodemEndFailed;
}

// Returns the size when the whole image was confirmed, otherwise kMpegUploadFailed. Erasing comes
// first and takes long, so the board is polled for readiness before the first piece goes out.
int UploadMpegFlash(CModuleTunnel& tunnel, CFile& file, DWORD size, WORD frameLength) {
    ModuleFlushInput(tunnel, frameLength);
    // An empty image or a file shorter than the image would leave the board erased and half
    // programmed: nothing is sent.
    try {
        if (size == 0 || file.GetLength() < size) return kMpegUploadFailed;
    } catch (const CFileException&) {
        return kMpegUploadFailed;
    }
    CString sizeText;
    // The erase command carries the image size as decimal text without a terminator: 65536 goes
    // out as the five characters "65536".
    sizeText.Format("%u", static_cast<unsigned>(size));
    Step(tunnel);

    CString reply("aaaaaa");
    const WORD erase = frameLength == kFrameLengthOfEraseCommand242 ? kEraseCommandLongFrames : kEraseCommand;
    if (tunnel.ModuleTransact(erase, frameLength, reinterpret_cast<const BYTE*>(sizeText.GetString()),
                              static_cast<WORD>(sizeText.GetLength()), kEraseTimeoutMs, kStatusReplyBytes,
                              reply) != kModuleAnswered)
        return kMpegUploadFailed;

    // The board erases whatever its first reply said; it tells when it is ready.
    for (int i = 0; i < kEraseWaits; ++i) {
        Step(tunnel);
        Pause(kEraseWaitMs);
    }
    const uint64_t pollEnd = GetClock().NowMs() + kStatusPollMs;
    std::optional<WORD> status;
    for (;;) {
        Step(tunnel);
        reply.Empty();
        if (tunnel.ModuleReceive(kStatusTimeoutMs, frameLength, kStatusReplyBytes, reply) == kModuleAnswered)
            status = StatusWord(reply);
        // An empty status compares unequal to all three values, so a silent board or a short reply
        // keeps the polling going until the time is up.
        if (status == kStatusReady || status == kStatusDone || status == kStatusEraseFailed) break;
        // Checked after the read, so a status that arrives during the last read still counts.
        if (GetClock().NowMs() >= pollEnd) return kMpegUploadFailed;
    }
    if (status == kStatusEraseFailed) {
        AfxMessageBox(kIdsMpegEraseFailure, MB_ICONWARNING);
        return kMpegUploadFailed;
    }

    if (CUpgradeProgressDlg* progress = tunnel.UpgradeProgress())
        progress->SetFunction(kIdsUpdatingMpeg, static_cast<int>((size + kUploadStepBase) * 10 / kMaxPiece));

    try {
        file.SeekToBegin();
        DWORD sent = 0;
        // Counts the repeats of the whole upload and is not reset for a new piece: the board may
        // ask for 100 in total, and the next request ends the upload.
        int repeats = 0;
        bool repeat = false;
        std::vector<BYTE> piece;
        while (sent < size) {
            // On a repeat the old piece is sent again without touching the file, whose position is
            // already behind it.
            if (!repeat) {
                piece.resize(std::min<size_t>(kMaxPiece, size - sent));
                // Cuts the piece down to what the read delivered. An empty piece has to end the
                // upload, since sending it would never bring the loop closer to the size.
                piece.resize(file.Read(piece.data(), static_cast<UINT>(piece.size())));
                if (piece.empty()) return kMpegUploadFailed;
            }
            repeat = false;
            reply.Empty();
            // A piece the board did not confirm may or may not be in its flash: the upload
            // cannot go on.
            if (tunnel.ModuleTransact(kPlainData, frameLength, piece.data(), static_cast<WORD>(piece.size()),
                                      kPieceTimeoutMs, kStatusReplyBytes, reply) != kModuleAnswered)
                return kMpegUploadFailed;
            const std::optional<WORD> pieceStatus = StatusWord(reply);
            // Worked out before sent is advanced. The status for a last piece is accepted just
            // when this piece reaches the size; earlier it means that the board and the sender
            // disagree about the length.
            const bool completes = sent + piece.size() == size;
            if (pieceStatus == kStatusRepeat) {
                if (repeats == kMaxPieceRepeats) return kMpegUploadFailed;
                ++repeats;
                repeat = true;
            } else if (pieceStatus == kStatusAccepted || pieceStatus == kStatusDone ||
                       (pieceStatus == kStatusLastAccepted && completes)) {
                Step(tunnel);
                // Advances on confirmation alone, so the loop ends when the board has accepted all
                // bytes, not when they have been read.
                sent += static_cast<DWORD>(piece.size());
            } else {
                return kMpegUploadFailed;
            }
        }
    } catch (const CFileException&) {
        return kMpegUploadFailed;
    }
    Pause(kPauseAfterUploadMs);
    return static_cast<int>(size);
}
