// The pass commands of the flash kernels that the older serial families load for a firmware
// upgrade: one byte each, acknowledged with 0x06. 'P' opens the write pass, 'V' the verify pass
// and 'X' ends a pass; the 1120-byte kernel takes its verify pass after a 'P' as well.
#pragma once

#include "platform/base/types.h"

class CInstrument;

struct KernelVerifyOpening {
    BYTE command;      // the byte that opens the verify pass
    int tries;         // sent until acknowledged, at most this often
    bool answerDecides;  // false: the pass goes on whatever came back; its pages are still judged
};

// 'V' up to five times; the pass opens only when acknowledged.
inline constexpr KernelVerifyOpening kKernelVerifyByV = {.command = 'V', .tries = 5, .answerDecides = true};

// 'P' up to five times; 1 when one was acknowledged.
int KernelBeginWrite(CInstrument& instrument);
int KernelBeginVerify(CInstrument& instrument, const KernelVerifyOpening& opening);
// 'X' once; with skip set nothing is sent and the answer is 0.
int KernelEndPass(CInstrument& instrument, int skip);
