// The loggers' cells as data and pure functions: the clean-up of a cell text, the measurement
// kinds' column masks of each model line, and the first serial branch's 50-byte measurement
// records with the texts KAVLO writes for their cells (the USB meters send the texts
// themselves). Nothing here talks to an instrument.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "platform/base/types.h"

class CInstrument_X_7;

namespace fixedframe {

constexpr size_t kCellBytes = 14;
constexpr int kCellsPerRow = 21;

// ---- Cell clean-up ----------------------------------------------------------------------------

// Removes every non-printable character of a 14-byte cell up to its first zero; the field is
// zero-filled after what remains, and nothing beyond it is read or written.
void StripNonPrintable14(char* cell);
// The same, with the micro sign turned into "u" (the serial branch).
void CleanCellText(char* cell);

// ---- A measurement row's cells and mask ------------------------------------------------------

// Cell k of row r of a measurement-table record's row array, and the row's column mask.
char* CellAt(BYTE* rows, WORD row, int cell);
void SetRowMask(BYTE* rows, WORD row, DWORD mask);
DWORD RowMask(const BYTE* rows, WORD row);

// ---- Texts both branches' formatters write ----------------------------------------------------

// A bit error ratio from its level code: the first digit and the exponent ("2x10-5") of the
// value written in scientific notation, or " <10-N" when the exponent is 0, positive or above N.
std::string BerCellText(WORD code, int largestExponent);
// The text with blanks appended up to `width` characters; a longer text unchanged.
std::string PadCell(std::string text, size_t width);

// ---- Column masks -----------------------------------------------------------------------------

// The mask of the row whose cell 1 holds `kind` (14 bytes at most), for the object's model line.
DWORD MeasureKindMaskOf(const CInstrument_X_7& instrument, const char* kind);

// ---- The serial branch's measurement records ------------------------------------------------

constexpr size_t kLoggerRecordSize = 50;

// A record unpacked (little-endian fields); the offsets are the record's.
struct FfLoggerRecord {
    BYTE kind = 0;            // 0
    char label[3] = {};       // 1-3
    DWORD fraction = 0;       // 4-7, units of 100 Hz
    WORD symbolRate = 0;      // 8-9, kS/s; byte 8 alone: bandwidth or audio carrier code
    BYTE lnbDiseqc = 0;       // 10
    WORD frequencyMHz = 0;    // 12-13
    char name[8] = {};        // 14-21
    short level = 0;          // 22-23, tenths of dBuV
    short cn = 0;             // 24-25, tenths of dB
    WORD berBefore = 0;       // 26-27
    WORD berAfter = 0;        // 28-29
    short field30 = 0;        // 30-31
    short margin = 0;         // 34-35, written by the formatter
    BYTE byte36 = 0;          // constellation, FFT, DVB-H
    BYTE byte37 = 0;          // code rates
    BYTE verdict = 0;         // 39
    BYTE byte41 = 0;          // satellite: 1 not measured, bit 7 DVB-S2
    BYTE byte43 = 0;          // 1: BER before correction not measured
    BYTE byte45 = 0;          // 1: BER after correction not measured
    BYTE byte47 = 0;          // 1: terrestrial parameters not measured
    BYTE byte49 = 0;          // groups 1, 7: 1 margin not measured; group 4: verdict

    BYTE Byte30() const { return static_cast<BYTE>(field30 & 0xFF); }
    BYTE Byte31() const { return static_cast<BYTE>((field30 >> 8) & 0xFF); }
};

FfLoggerRecord DecodeLoggerRecord(std::span<const BYTE, kLoggerRecordSize> bytes);

// The measurement groups; kinds 34 and from 36 on have none.
enum class FfMeasureGroup : int {
    AnalogTv = 0,
    Qam = 1,
    Cofdm = 2,
    AnalogSat = 3,
    Qpsk = 4,
    Radio = 5,
    Dab = 6,
    Vsb = 7,
};
std::optional<FfMeasureGroup> GetMeasureGroup(BYTE kind);

// The noise margin in tenths of dB: the C/N less the reference of the QAM/8VSB kind, or (kind
// 24) of the COFDM constellation and code rate. None when the codes name no reference.
std::optional<short> GetNoiseMargin(short cn, BYTE kind, BYTE codeRate, BYTE constellation);
std::optional<short> GetNoiseMarginT2(short cn, BYTE codeRate, BYTE constellation);

// The text of cell k (0-20) of row `row` for the record, as the program shows it on `model`:
// padded with blanks to its column's width, at most 11 characters. The record's margin field
// takes the noise margin. Numbers carry a decimal point whatever the locale.
std::string FormatLoggerCell(BYTE row, int cell, FfLoggerRecord& record, int model);

}  // namespace fixedframe
