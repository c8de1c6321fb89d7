// Logger files of the length-framed family turned into the text rows of the measurement tables:
// every 63-byte measurement record becomes one row of 21 cells (23 in KOJ loggers) that already
// carry units, limit texts, standard, constellation and code-rate names, error ratios, noise
// margin and verdict, with the row's column mask after them. Pure functions over the file's bytes
// and the model code; the family object's members (logger_decode.cpp) call them on its block
// buffer and progress window.
//
//   logger file:     header (48 bytes), count records from 48
//   KOJ logger file: header (48), set A from 48, 48 bytes not read, set B from 96 + 63 × count,
//                    then three 16-bit little-endian counters at 96 + 126 × count
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/base/types.h"

class CProgressDlg;

inline constexpr size_t kLoggerHeaderSize = 48;
inline constexpr size_t kLoggerRecordSize = 63;
inline constexpr size_t kKojSetGap = 48;
inline constexpr int kLoggerCells = 21;
inline constexpr int kKojLoggerCells = 23;
inline constexpr int kKojTrailerValues = 4;
// The row's cell texts are built whole and their first bytes kept.
inline constexpr size_t kLoggerCellTextBytes = 12;

// Measurement kinds by standard code; codes above the table have none.
enum LoggerKind : int {
    kKindNone = -1,
    kKindAnalogTv = 0,
    kKindQam = 1,
    kKindCofdm = 2,
    kKindAnalogSat = 3,
    kKindQpsk = 4,
    kKindRadio = 5,
    kKindDab = 6,
    kKind8Vsb = 7,
    kKindDtmb = 8,
    kKindDocsis = 9,
    kKindDisable = 10,
    kKindIsdbt = 11,
};

// One measurement record, fields in the record's order, multi-byte fields from little-endian.
// Where the record gives one offset two meanings (9, 35) both readings are kept.
struct LoggerMeasurement {
    uint8_t standard = 0;            // 0
    char channel[3] = {};            // 1
    uint32_t frequency = 0;          // 5, 100 Hz (satellite: intermediate frequency)
    uint16_t symbolRate = 0;         // 9, kBd
    uint8_t bandIndex = 0;           // 9, channel bandwidth or sound carrier
    uint8_t layer = 0;               // 10
    uint8_t lnb = 0;                 // 11, supply in bits 7-5, DiSEqC input in bits 4-0
    uint8_t carried12 = 0;           // 12
    uint16_t localOscillator = 0;    // 13, MHz
    char name[8] = {};               // 15
    uint8_t carried23[4] = {};       // 23
    int16_t level = 0;               // 27, tenths of dBµV
    int16_t ratio = 0;               // 29, C/N or MER (analog TV: video/audio), tenths of dB
    uint16_t aBer = 0;               // 31, packed decimal
    uint16_t bBer = 0;               // 33, packed decimal
    uint8_t modeIndex = 0;           // 35
    int16_t analogCn = 0;            // 35, analog TV
    uint8_t byte36 = 0;              // 36, low and high nibble by kind
    uint16_t carried37 = 0;          // 37
    uint16_t carried39 = 0;          // 39
    uint8_t constellation = 0;       // 41
    uint8_t codeRate = 0;            // 42
    uint8_t carried43[3] = {};       // 43
    uint8_t flagA = 0;               // 46
    uint8_t carried47 = 0;           // 47
    uint8_t flagB = 0;               // 48
    uint8_t carried49 = 0;           // 49
    uint8_t flagC = 0;               // 50
    uint8_t carried51 = 0;           // 51
    uint8_t flagD = 0;               // 52
    uint8_t carried53 = 0;           // 53
    uint8_t verdict = 0;             // 54
};

// The kind of a standard code, kKindNone past the table.
int LoggerMeasureKind(BYTE code);
// The column masks by the kind text of cell 1, trimmed of white space on both sides.
DWORD LoggerKindMask(std::string_view name);
DWORD KojLoggerKindMask(std::string_view name);

// Record i (1-based) of set 0 (A, or the only set) or 1 (B); false, and m untouched, when the
// record does not lie wholly within the file.
bool DecodeLoggerMeasurement(std::span<const BYTE> file, int set, WORD count, WORD i, LoggerMeasurement& m);

// Cell `cell` (0..22) of row `row` (1-based): the first 12 bytes of text are cleared, then filled
// with the first 12 bytes of the cell's text. Bytes 12 and 13 are not touched.
void FormatLoggerCell(BYTE row, int cell, const LoggerMeasurement& m, int kind, int modelCode, char* text);

// value − the required C/N of the code's demodulation (tenths of dB, 16-bit wrap); none when the
// code, constellation or rate lies outside the tables.
std::optional<int16_t> LoggerNoiseMargin(int16_t value, BYTE code, BYTE codeRate, BYTE constellation);
std::optional<int16_t> LoggerNoiseMarginT2(int16_t value, BYTE codeRate, BYTE constellation);

// The three counters and the sum of the first two; false, and zeros, when they lie past the file.
bool ReadKojTrailer(std::span<const BYTE> file, WORD count, int32_t* trailer);

// Removes every character that is not printable in Windows-1252 from a 14-byte cell, up to its
// first NUL; what follows moves left and the freed places become NUL.
void StripCellNonPrintable(char* cell);

// The row passes. Records past the file leave their rows cleared and make the answer false;
// the progress window, when given, shows the text and takes a step per row.
bool DecodeLoggerFileRows(std::span<const BYTE> file, BYTE* rows, WORD count, int modelCode,
                          CProgressDlg* progress);
bool DecodeKojLoggerFileRows(std::span<const BYTE> file, BYTE* rows, WORD count, int32_t* trailer,
                             int modelCode, CProgressDlg* progress);
