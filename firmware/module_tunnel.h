// Transfers to an auxiliary board that the program reaches only through the instrument (the
// module tunnel): the instrument wraps the board's bytes into its own frames, padded to a frame
// length, and hands back what the board answered. The instrument family implements the tunnel;
// the senders here build on it: single bytes, the XMODEM-1K file send, and the board's own
// flash upload (erase, then the file in pieces of at most 255 bytes, each confirmed by a status
// word).
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CFile;
class CUpgradeProgressDlg;

// Answers of ModuleReceive and ModuleTransact.
enum : BYTE {
    kModuleNoAnswer = 0,   // no answer of the length asked for; the reply text is left as it was
    kModuleAnswered = 1,
    kModuleAllOnes = 0xFF,  // answered, and the reply's positions 0 and 1 both hold 0xFF
};

class CModuleTunnel {
public:
    virtual ~CModuleTunnel() = default;
    // Passes the bytes to the board; non-zero when the instrument answered.
    virtual int ModuleSend(const BYTE* data, BYTE length, WORD frameLength) = 0;
    // Waits up to `timeoutMs` for `count` bytes of the board. On an answer the reply text holds
    // count + 1 characters: the instrument's status byte, then the board's bytes.
    virtual BYTE ModuleReceive(WORD timeoutMs, WORD frameLength, BYTE count, CString& answer) = 0;
    // Passes the data with a command word (0xFFFF: plain data for the board) and reads `count`
    // bytes of the board's answer as ModuleReceive does.
    virtual BYTE ModuleTransact(WORD command, WORD frameLength, const BYTE* data, WORD length, WORD timeoutMs,
                                BYTE count, CString& answer) = 0;
    // The upgrade window of the running upgrade, or null.
    virtual CUpgradeProgressDlg* UpgradeProgress() = 0;
};

void ModuleSendByte(CModuleTunnel& tunnel, BYTE byte, WORD frameLength);
// The board's next byte (0 to 255), or -1 when none came.
int ModuleReadByte(CModuleTunnel& tunnel, WORD timeoutMs, WORD frameLength);
// Discards the board's bytes until a read brings none.
void ModuleFlushInput(CModuleTunnel& tunnel, WORD frameLength);

// Sends `size` bytes of the file, from its start, with XMODEM-1K and answers the bytes in
// acknowledged blocks, or one of the kXmodem codes (serial_transfer.h); callers treat a result
// below 1 as failure.
int Xmodem1kSendFile(CModuleTunnel& tunnel, CFile& file, DWORD size, WORD frameLength);

// The failure result of UploadMpegFlash.
constexpr int kMpegUploadFailed = -1;
// Erases the board's flash and programs `size` bytes of the file into it. Answers `size` when
// every piece was confirmed, else kMpegUploadFailed: a caller judges the result by
// MpegUploadSucceeded.
int UploadMpegFlash(CModuleTunnel& tunnel, CFile& file, DWORD size, WORD frameLength);
inline bool MpegUploadSucceeded(int result, DWORD size) { return size > 0 && result == static_cast<int>(size); }
