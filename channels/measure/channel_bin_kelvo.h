// CChannel_Bin_Kelvo (type code 19): one logger file of the older Kelvo instruments. Each row
// names a programme of the logger's own channel plan (held here whole) and carries the values the
// instrument measured there; the logger header tells the C/N and hum measurements, the date, the
// temperature and the distance type of the run. The file is shown, printed, exported, stored and
// erased on the instrument, never edited.
//
// The row buffer, the caption texts, the customer and notes, the reference texts, the link and
// the erase come from the measurement-table engine; the rows, columns, header and texts are the
// class's own. The engine's count is the entry count here: the plan entries the logger covers,
// which bound the record operations and the rows a file holds; GetCount answers the rows in use.
//
// A row (108 bytes): cells of 11 bytes at 11 x k (k = 0..8, NUL-terminated): label, mode text,
// frequency text, then the six measured values as the instrument formatted them; LONG at 100
// (1: made from the plan) and LONG at 104 (the plan entry it measures), little-endian.
#pragma once

#include "channels/broadcast/channel_plan_kelvo.h"
#include "channels/measure/measure_table.h"

inline constexpr MeasureRowLayout kKelvoRowLayout = {.cells = 9, .cellSize = 11, .size = 108, .maskOffset = 100};

// A logger row with its byte accessors.
struct LoggerRow {
    static constexpr int kCells = 9;
    static constexpr int kFromPlanOffset = 100;
    static constexpr int kEntryOffset = 104;

    std::array<BYTE, kKelvoRowLayout.size> bytes{};

    BYTE* Bytes() { return bytes.data(); }
    const BYTE* Bytes() const { return bytes.data(); }
    CString Cell(int k) const { return MeasureCellText(Bytes(), kKelvoRowLayout, k); }
    void SetCell(int k, const CString& text) { SetMeasureCellText(Bytes(), kKelvoRowLayout, k, text); }
    LONG FromPlan() const { return static_cast<LONG>(LoadLE32(Bytes() + kFromPlanOffset)); }
    void SetFromPlan(LONG value) { StoreLE32(Bytes() + kFromPlanOffset, static_cast<DWORD>(value)); }
    LONG Entry() const { return static_cast<LONG>(LoadLE32(Bytes() + kEntryOffset)); }
    void SetEntry(LONG value) { StoreLE32(Bytes() + kEntryOffset, static_cast<DWORD>(value)); }
};
static_assert(sizeof(LoggerRow) == kKelvoRowLayout.size);

class CChannel_Bin_Kelvo : public CMeasureTableRecord {
    DECLARE_SERIAL(CChannel_Bin_Kelvo)
public:
    static constexpr int kRawHeaderSize = 1240;
    static constexpr int kColumns = 10;
    // Bits of the measure flags.
    static constexpr BYTE kCnEnabled = 0x20;
    static constexpr BYTE kHumEnabled = 0x10;
    static constexpr BYTE kNoHumChannel = 255;

    CChannel_Bin_Kelvo();
    explicit CChannel_Bin_Kelvo(WORD capacity);
    // Takes the property record; the entry count and the capacity from it.
    explicit CChannel_Bin_Kelvo(CPropriety* propriety);

    // Decodes bytes 16 to 39 (big-endian values) and keeps the first `length` bytes of the block,
    // at most 1240, as the raw header. The bytes kept; a block shorter than 40 bytes decodes
    // nothing and answers 0.
    int DecodeLoggerHeader(const BYTE* block, int length);

    // The node part, the counts, the texts, the embedded plan, the header values, the raw
    // header, the property record, the entry-count rows (rows past those in use as zero bytes)
    // and the column order. Loading trusts no count.
    void Serialize(CArchive& ar) override;

    // ---- Channel interface ----
    WORD GetCount() override { return m_wRowsInUse; }
    BYTE GetColumnCount() override { return kColumns; }
    int GetColumnHeader(int column, CString& text) override;
    // Rows in use only; empty text and 0 for others and for a column above 9.
    int GetCellText(WORD row, int column, CString& text) override;
    int GetSeparatorLine(CString& text) override;
    // One line; answers 0.
    int GetHeaderLine(CString& text) override;
    int GetRowText(WORD row, CString& text) override;
    int GetInfoLine(CString& text) override;
    // The first info line.
    int GetDataFileLine(CString& text) override;
    int GetInstallerInfoKind() override { return 19; }
    // A row per non-empty plan entry below the entry count, filled by the instrument's
    // ReadLoggerRecords, then label, mode and frequency from the plan. The instrument's answer.
    [[nodiscard]] int UploadFromInstrument() override;
    int FillPropertiesForm(CWnd* form) override;
    CString GetExportText() override;

    // The logger's channel plan; the reader fills it and numbers its property record.
    CChannel_PlanKELVO& GetPlan() { return m_plan; }
    const BYTE* GetRawHeader() const { return m_rawHeader; }
    WORD GetEntryCount() const { return m_wCount; }

    // The logger header as decoded.
    BYTE m_byHeader16 = 0;
    BYTE m_byPlanNumber = 0;  // header 17
    BYTE m_byCnChannel = 0;   // header 18
    BYTE m_byHeader19 = 0;
    double m_dCnValue = 0;
    BYTE m_byCnValid = 0;
    BYTE m_byHumChannel = 0;
    double m_dHumValue = 0;
    BYTE m_byHumValid = 0;
    BYTE m_byHumType = 0;
    BYTE m_byDay = 0, m_byMonth = 0, m_byYear = 0, m_byHour = 0, m_byMinute = 0;
    BYTE m_byTemperature = 0;
    BYTE m_byMeasureFlags = 0;
    BYTE m_byCnType = 0;  // 0 near, other far
    BYTE m_spare[5] = {};

private:
    void InitKelvo();
    // The plan entry's label, or empty when the plan has no such entry.
    bool ChannelLabel(int channel, CString& label);
    CString CellOf(WORD row, int column);
    // The seven info lines.
    CString InfoText(int line);

    CChannel_PlanKELVO m_plan;
    WORD m_wRowsInUse = 0;
    BYTE m_rawHeader[kRawHeaderSize] = {};
};
