// The byte-paced exchange of the older families (the KELVO2 and GZE2_3 families'
// TransactNoLength): the frame goes out one byte at a time, and something must come back
// within a second of each byte before the next goes; what comes is taken and not looked at.
#pragma once

#include "platform/base/types.h"

class CByteArray;
class CInstrument;

constexpr WORD kPacedByteTimeoutMs = 1000;

// The frame is freed. 1 when every byte was answered; 0 at the first byte that was not, with
// "Instrument not responding" (nothing ever came) or "Comunication Error" (something did) when
// the caller asked for messages; 0 without a port or frame.
int TransactBytePaced(CInstrument& instrument, CByteArray* frame, int showProgress, int reportErrors);
