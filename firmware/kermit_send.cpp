/*
 * Sends a file to the board as a stop-and-wait exchange: the next packet goes out after the
 * current one has been acknowledged. KermitSendFile clears a waiting board's NAKs, then passes the
 * packet types in order to KermitSendPacket, which fills the data field, has KermitPacket frame it
 * and resends the same bytes after a failure. The read position of the open file in KermitTransfer
 * carries the transfer from one data packet to the next, so data packets must be built in sending
 * order. File exceptions pass through KermitSendPacket and become a 0 in KermitSendFile.
 */
#include "firmware/kermit_send.h"

#include "platform/base/byte_order.h"

#include <cstring>

#include "firmware/module_tunnel.h"
#include "firmware/transfer_texts.h"
#include "platform/base/cstring.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/io/clock.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

constexpr BYTE kMark = 0x01;
constexpr BYTE kEndOfLine = 0x0D;
constexpr BYTE kControlPrefix = '#';
constexpr BYTE kRepeatPrefix = '~';
constexpr BYTE kYes = 'Y';
constexpr BYTE kNo = 'N';
constexpr WORD kPlainData = 0xFFFF;
// MAXL, TIME, NPAD, PADC, EOL, QCTL, QBIN, CHKT, REPT, CAPAS, already in their printable forms.
constexpr BYTE kSendInitData[] = {0x7E, 0x25, 0x20, 0x40, 0x2D, 0x23, 0x59, 0x31, 0x7E, 0x28};
// Filling stops at 90 or more characters. A prefixed last byte can make it 91, and LEN is then 91
// + 3 + 32 = 126 ('~'), the last printable character, so a larger fill would push LEN out of the
// printable range.
constexpr size_t kDataFieldFill = 90;
constexpr int kSends = 5;
constexpr WORD kPacketTimeoutMs = 3000;
// An answer without data: MARK, LEN, SEQ, TYPE, CHECK and CR.
constexpr BYTE kReplyBytes = 6;
constexpr DWORD kDrainAfterFailureMs = 10;
constexpr WORD kDrainReadMs = 10;
constexpr WORD kAwaitTimeoutMs = 3000;
constexpr DWORD kAwaitDrainMs = 3000;
constexpr WORD kAwaitDrainReadMs = 1000;
constexpr ULONGLONG kProgressEveryBytes = 255;
constexpr int kStepFromPercent = 2;
constexpr int kReplyTypePosition = 4;  // after the instrument's status byte, MARK, LEN and SEQ
constexpr BYTE kSequenceCount = 64;

BYTE ToChar(size_t value) { return static_cast<BYTE>(value + 32); }

// The length test comes first, so an empty or short reply counts as a mismatch and is not indexed
// past its end.
bool ReplyTypeIs(const CString& reply, BYTE type) {
    return reply.GetLength() > kReplyTypePosition && static_cast<BYTE>(reply[kReplyTypePosition]) == type;
}

// Reads the board's pending bytes, one at a time, while they come and the time lasts.
void Drain(CModuleTunnel& tunnel, WORD frameLength, DWORD forMs, WORD readMs) {
    const uint64_t end = GetClock().NowMs() + forMs;
    CString scratch;
    // The clock is checked before a read, not during it, so a read begun just in time can overrun
    // the period by its own time-out.
    while (GetClock().NowMs() < end && tunnel.ModuleReceive(readMs, frameLength, 1, scratch) == kModuleAnswered) {
    }
}

// Called after every data byte. The comparison is strict, so from 0 the reports fall at positions
// 256, 512 and 768. The position is stored before the dialog is looked up, and a zero size returns
// before the division.
void ReportProgress(KermitTransfer& transfer) {
    const ULONGLONG position = transfer.file.GetPosition();
    if (position <= transfer.lastReported + kProgressEveryBytes) return;
    transfer.lastReported = position;
    CUpgradeProgressDlg* progress = transfer.tunnel.UpgradeProgress();
    if (!progress || transfer.size == 0) return;
    const int percent = static_cast<BYTE>(position * 100 / transfer.size);
    CString text;
    text.Format("%s... %d%%", CString::FromId(kIdsUpdatingMpeg).GetString(), percent);
    progress->SetFunctionLabel(text);
    if (percent >= kStepFromPercent) progress->Step();
}

}  // namespace

void KermitEncodeByte(BYTE byte, std::vector<BYTE>& field) {
    // The control test ignores bit 7, so 0x8D is prefixed like 0x0D and becomes '#', 0xCD. The
    // toggle keeps bit 7, which travels as it is.
    const BYTE low = byte & 0x7F;
    if (low < 0x20 || low == 0x7F) {
        field.push_back(kControlPrefix);
        field.push_back(byte ^ 0x40);
    } else if (low == kControlPrefix || byte == kRepeatPrefix) {
        // The receiver may take up the repeat prefix offered in the Send-Init: a bare '~' would
        // then be read as a repeat count. Prefixed, both kinds of receiver read it as itself.
        field.push_back(kControlPrefix);
        field.push_back(byte);
    } else {
        field.push_back(byte);
    }
}

BYTE KermitChecksum(const BYTE* packet) {
    // LEN counts SEQ, TYPE, CHECK and the data, so taking off a printable 3 leaves the data
    // length. LEN must already be in the packet and be at least ToChar(3).
    const size_t dataLength = packet[1] - ToChar(3);
    unsigned sum = 0;
    for (size_t i = 1; i < 4 + dataLength; ++i) sum += packet[i];
    sum &= 0xFF;
    // Folds the top two bits of the sum into the low six: 200 gives 200 + 3 = 203, 203 & 63 = 11,
    // and 11 + 32 is '+'.
    return ToChar((sum + (sum >> 6)) & 0x3F);
}

std::vector<BYTE> KermitPacket(BYTE type, BYTE sequence, const std::vector<BYTE>& data) {
    std::vector<BYTE> packet =
        JoinBytes({kMark, ToChar(data.size() + 3), ToChar(sequence), type}, data.data(), data.size(), 2);
    // The last two bytes were left free for CHECK and CR. The sum stops before them, so their
    // earlier content does not matter.
    packet[packet.size() - 2] = KermitChecksum(packet.data());
    packet.back() = kEndOfLine;
    return packet;
}

int KermitAwaitReceiver(CModuleTunnel& tunnel, WORD frameLength) {
    CString reply;
    const bool waiting = tunnel.ModuleReceive(kAwaitTimeoutMs, frameLength, kReplyBytes, reply) != kModuleNoAnswer &&
                         ReplyTypeIs(reply, kNo);
    // Without this the queued NAKs could be read as the answer to the Send-Init.
    if (waiting) Drain(tunnel, frameLength, kAwaitDrainMs, kAwaitDrainReadMs);
    return waiting ? 1 : 0;
}

// The data field is read from the file once, before the send loop, so all sends of a packet are
// identical. After a failure those bytes are consumed, and a new call with the data type would go
// on behind them.
int KermitSendPacket(KermitTransfer& transfer, BYTE type, BYTE sequence) {
    std::vector<BYTE> data;
    bool atEnd = false;
    if (type == kKermitSendInit) {
        data.assign(std::begin(kSendInitData), std::end(kSendInitData));
    } else if (type == kKermitFileHeader) {
        data.assign(kKermitFileName, kKermitFileName + std::strlen(kKermitFileName));
    } else if (type == kKermitData) {
        while (data.size() < kDataFieldFill) {
            BYTE byte = 0;
            if (transfer.file.Read(&byte, 1) != 1) {
                // The end shows as a failed read, not from the size: a 90-byte file of plain
                // characters fills one packet, and a second, empty one reports the end.
                atEnd = true;
                break;
            }
            KermitEncodeByte(byte, data);
            ReportProgress(transfer);
        }
    }
    const std::vector<BYTE> packet = KermitPacket(type, sequence, data);
    // The board's acknowledgement of the Send-Init carries its own parameters.
    const BYTE replyBytes = type == kKermitSendInit ? static_cast<BYTE>(packet.size()) : kReplyBytes;
    for (int send = 0; send < kSends; ++send) {
        CString reply;
        const BYTE result = transfer.tunnel.ModuleTransact(kPlainData, transfer.frameLength, packet.data(),
                                                           static_cast<WORD>(packet.size()), kPacketTimeoutMs,
                                                           replyBytes, reply);
        if (result != kModuleNoAnswer && ReplyTypeIs(reply, kYes))
            return atEnd ? kKermitAcknowledgedAtEnd : kKermitAcknowledged;
        // Removes what is left of a refused or late answer, so that it is not taken for the answer
        // to the next send.
        Drain(transfer.tunnel, transfer.frameLength, kDrainAfterFailureMs, kDrainReadMs);
    }
    return kKermitNotAcknowledged;
}

int KermitSendFile(CModuleTunnel& tunnel, WORD frameLength, CFile& file, DWORD size) {
    KermitAwaitReceiver(tunnel, frameLength);
    KermitTransfer transfer{tunnel, frameLength, file, size};
    BYTE sequence = 0;
    auto send = [&](BYTE type) {
        const int result = KermitSendPacket(transfer, type, sequence);
        // An unacknowledged packet keeps its number. SEQ runs from 0 to 63 and starts again at 0.
        if (result != kKermitNotAcknowledged) sequence = static_cast<BYTE>((sequence + 1) % kSequenceCount);
        return result;
    };
    try {
        if (send(kKermitSendInit) != kKermitAcknowledged) return 0;
        if (send(kKermitFileHeader) != kKermitAcknowledged) return 0;
        int data = kKermitAcknowledged;
        while (data == kKermitAcknowledged) data = send(kKermitData);
        if (data != kKermitAcknowledgedAtEnd) return 0;
        if (send(kKermitEndOfFile) != kKermitAcknowledged) return 0;
        return send(kKermitBreak) == kKermitAcknowledged ? 1 : 0;
    } catch (const CFileException&) {
        return 0;
    }
}
