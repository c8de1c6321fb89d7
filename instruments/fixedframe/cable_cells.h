// The cable meters' loggers as data and pure functions: a logger entry of 50 bytes unpacked, the
// channel standards with their names and measurement groups, the noise-margin thresholds and
// MER ceilings, and the texts KAVLO writes into a measurement row's cells, with the level in the
// user's unit and the pass/fail verdict against the limits a data-file import set. Nothing here
// talks to an instrument.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/base/types.h"

namespace fixedframe {

constexpr size_t kKelvoEntrySize = 50;

// An entry unpacked (little-endian fields); the offsets are the entry's.
struct KelvoLoggerEntry {
    BYTE type = 0;              // 0: channel standard
    char channel[3] = {};       // 1-3
    DWORD freqFraction = 0;     // 4-7, 1/10000 MHz
    WORD symbolRate = 0;        // 8-9, kS/s; byte 8 alone: bandwidth or audio-carrier index
    WORD freqMHz = 0;           // 12-13
    char name[8] = {};          // 14-21
    short level = 0;            // 22-23, tenths of dBuV; -2000 below range, 2000 above
    short mer = 0;              // 24-25, tenths of dB (V/A on analogue rows); 0 not measured
    WORD aBerCode = 0;          // 26-27, level code
    WORD bBerCode = 0;          // 28-29, level code
    short cn = 0;               // 30-31, tenths of dB
    short margin = 0;           // 34-35, written by the formatter
    BYTE aBerMissing = 0;       // 43
    BYTE bBerMissing = 0;       // 45
    BYTE marginMissing = 0;     // 49

    BYTE Byte8() const { return static_cast<BYTE>(symbolRate & 0xFF); }
};

KelvoLoggerEntry DecodeKelvoEntry(std::span<const BYTE, kKelvoEntrySize> bytes);

// The measurement group of a channel standard: 0 analogue TV, 1 QAM, 2 COFDM, 5 radio, 6 DAB,
// 7 VSB, 8 DOCSIS, 9 disabled. The QAM C standards (13-17) are QAM rows (their thresholds,
// ceilings and names exist); every type without a group of its own is disabled.
int GetStandardGroup(BYTE type);
// The groups whose rows carry MER, BER, noise margin and the digital verdict.
bool IsDigitalGroup(int group);
// The value less the standard's noise-margin threshold (tenths of dB); the value itself for a
// standard without one.
short GetThresholdMargin(short value, BYTE type);

// The limits a data-file import sets; unset until then. Tenths of dBuV or dB; the ratio as is.
struct KelvoLimits {
    std::optional<short> minQAMPower;
    std::optional<short> minQAMNmarg;
    std::optional<double> maxQAMAber;
    std::optional<short> minAnLevel;
    std::optional<short> minAnCN;
};

// What the formatting of one row carries from cell to cell besides the entry.
struct KelvoRowState {
    BYTE unit = 0;           // 0 dBuV, 1 dBmV, 2 dBm
    double keptAber = 0;     // cell 14's ratio, judged by cell 19
};

// The text of cell k (0-20) of row `row`, padded to its column's width; the entry takes the
// converted level (cell 11), the capped MER and the margin (cell 16). Numbers carry a decimal
// point whatever the locale.
std::string FormatKelvoCell(BYTE row, int cell, KelvoLoggerEntry& entry, int group, const KelvoLimits& limits,
                            KelvoRowState& state);

}  // namespace fixedframe
