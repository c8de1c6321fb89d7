// The standard channel plans: the channel raster that instruments measure against and that the
// memory plans point into. Both formats (CChannel_ter_std, 16-byte entries in 1/16 MHz;
// CChannel_ter_std_new, 20-byte entries in Hz with centre, bandwidth, audio and type) are one
// engine, CStdPlanRecord, driven by a StdPlanFormat that says what differs: entry size and
// offsets, the frequency form, the archive and text-file forms of an entry, the list columns and
// the writers by model. The classes keep only their own setters and their edit dialog.
//
// Invariants: count <= capacity, and the entry array holds at least capacity entries (more when
// an instrument writer reads every slot of the model); SetRecord keeps entries 0 .. count-1 in
// ascending frequency order. The stored count word holds 1023 entries: the capacity stops there
// and Add refuses past it; a count set above it is never stored cut (the store throws).
#pragma once

#include <span>
#include <vector>

#include "channels/broadcast/entry_list_record.h"
#include "plan/model_ranges.h"

class CInstrument;
class CPropriety;

// Transfers by the current instrument's model. Model 57 holds 150-slot plans: it is written
// through the 150-slot writers of HeaderFirstModels and imports 150 entries.
extern const std::span<const ModelRange> NamedPlanModels;
extern const std::span<const ModelRange> HeaderFirstModels;
// The record models whose new-format carrier is paired with its centre (GetFrequency's out value).
extern const std::span<const ModelRange> ExtendedEntryModels;

// ---- The per-format description --------------------------------------------------------------

enum class StdFrequencyForm : BYTE {
    kRaster16,  // 1/16 MHz, big-endian at 4-5; the MHz value cached as a double at 8
    kHertz32,   // Hz, little-endian at 8-11; the digital centre at 12-15
};

struct StdByteRange {
    BYTE offset;
    BYTE length;
};

// One number-reading step of the ".dat" entry part.
enum class StdTextField : BYTE {
    kName,               // three numbers into the name bytes, then a 0
    kByte,               // one number, its low byte
    kKilohertzToRaster,  // four bytes, most significant first, in kHz -> 1/16 MHz big-endian
    kHertz,              // four bytes, most significant first, in Hz -> little-endian
};
struct StdTextStep {
    StdTextField field;
    BYTE offset;
};
// A pass reads its steps for each of the N entries in turn before the next pass starts.
struct StdTextPass {
    std::span<const StdTextStep> steps;
};

// What a cell or a column of the report row shows.
enum class StdCell : BYTE {
    kEmpty,
    kName,
    kCarrier,       // the picture carrier in MHz
    kEntryAudio1,   // the entry's audio-1 text
    kCentre,        // the digital centre in MHz
    kBandwidth,     // "%d"
    kChannelType,   // the entry's channel-type text
    kPlanAudio1,    // the plan-wide texts, centred in 14 characters
    kPlanAudio2,
    kPlanStandard,
    kPlanAudio1Trimmed,  // report rows: without its trailing blanks
};
// A column of the report row: the text right-aligned to the width, or after a fixed run of blanks.
struct StdRowColumn {
    StdCell cell;
    BYTE width;
    bool fixedBlanks = false;
};

enum class StdWritePath : BYTE { kDownload, kDownloadAlt };
enum class StdModelGroup : BYTE { kNamedPlan, kHeaderFirst, kOther };
enum class StdHeaderStep : BYTE {
    kNone,              // the writer takes the header image itself
    kWrite,             // the property record writes the header first
    kWriteNamingPlan,   // SetPlanName(1), the header, SetPlanName(0)
};
// An instrument writer of a plan: file, entries, name, count and header image.
using StdPlanWriter = int (*)(CInstrument& instrument, BYTE file, BYTE* entries, const CString& name, WORD count,
                              BYTE* header);
struct StdWriterRow {
    StdWritePath path;
    StdModelGroup models;
    StdHeaderStep header;
    StdPlanWriter write;
};

struct StdPlanFormat {
    BYTE typeCode;
    WORD entrySize;
    BYTE nameOffset;
    StdFrequencyForm frequency;
    // A stored count word without a model code: the model is guessed from the minimum
    // frequency (8 below 47 MHz, else 6); otherwise it is the application's.
    bool olderFilesGuessModel;
    const char* carrierFormat;                  // cell text of the carrier
    std::span<const char* const> columnTitles;  // GetColumnHeader answers these
    std::span<const StdCell> cells;             // GetCellText by column; empty above
    std::span<const StdRowColumn> rowColumns;   // report columns 1 .. n (also separator and header)
    std::span<const StdByteRange> archiveEntry; // the stored bytes of an entry, in order
    bool archiveDoubles;                        // the cached double follows when the flag says so
    std::span<const StdTextPass> textEntry;
    std::span<const StdWriterRow> writers;
    int (CPropriety::*writeHeader)();           // the header form of this format's writes
    int (CInstrument::*read)(BYTE file, BYTE* entries);
    // The ".mem2" export of the plan (file, entries, name, count, header).
    StdPlanWriter save;
};

// ---- The engine ------------------------------------------------------------------------------

class CStdPlanRecord : public CEntryListRecord {
public:
    ~CStdPlanRecord() override = default;

    // Count and capacity words, path, plan-wide bytes, limits, property record and the entries.
    void Serialize(CArchive& ar) override;

    // ---- Channel interface ----
    int ExportToDatabase() override;
    int ExportToMemFile() override;
    int EditRecord(WORD index) override;
    void SetCount(WORD count) override;
    // Stores the entry and moves it to its place in frequency order; equal frequencies keep
    // their order.
    int SetRecord(WORD index, const BYTE* source) override;
    BYTE GetColumnCount() override { return 6; }
    // Cells, separator, header and rows by the format's cells and report columns.
    int GetCellText(WORD row, int column, CString& text) override;
    int GetSeparatorLine(CString& text) override;
    int GetHeaderLine(CString& text) override;
    int GetRowText(WORD row, CString& text) override;
    int GetInfoLine(CString& text) override;
    int SetCapacity(WORD count) override;
    int AppendRecord() override { return InsertRecord(m_wCount); }
    int InsertRecord(WORD index) override;
    [[nodiscard]] int DownloadToInstrument() override;
    [[nodiscard]] int DownloadToInstrumentAlt() override;
    [[nodiscard]] int UploadFromInstrument() override;
    void LoadFromPropriety() override;
    // All or nothing: on any failure the record and its property record stay as they were, and
    // a file that opened but does not hold the model's entries exactly says "Error in File".
    int ImportFromTextFile(CString path) override;
    int ReadEntriesFromTextFile(CStdioFile* file) override;
    int GetPropertiesDialogId() override { return 204; }
    int FillPropertiesForm(CWnd* form) override;
    void ReadPropertiesForm(CWnd* form) override;
    CString GetExportText() override;
    int SetFileNumber(int number) override;

    // ---- Own operations, in slot order ----
    // The carrier in MHz; out receives the frequency the format pairs with it (the standard plan:
    // the same; the new format on an extended model: the centre, otherwise untouched).
    virtual double GetFrequency(const BYTE* entry, double& out);
    virtual double GetFrequencyAt(WORD index, double& out);  // 0 past the count, out untouched
    // The carrier in the format's unit: MHz for the standard plan, Hz for the new format.
    virtual double GetFrequency(const BYTE* entry);
    virtual double GetFrequencyAt(WORD index);  // 0 past the count
    virtual BYTE GetBandwidth(const BYTE* entry) { return 0; }
    virtual BYTE GetBandwidthAt(WORD index);
    virtual BYTE GetAudioIndex(const BYTE* entry) { return 0; }
    virtual BYTE GetAudioIndexAt(WORD index);
    virtual BYTE GetChannelType(const BYTE* entry) { return 0; }
    virtual BYTE GetChannelTypeAt(WORD index);
    virtual int GetEntryName(const BYTE* entry, CString& name);
    virtual int GetEntryNameAt(WORD index, CString& name);  // 0 past the count
    // Fills this plan from a standard plan; only the new format does.
    virtual int ConvertFromStdPlan(CStdPlanRecord* source) { return 0; }

    // The plan-wide texts centred in 14 characters; an index out of the table reads as 1.
    void GetAudio1Text(BYTE index, CString& text);
    void GetAudio2Text(BYTE index, CString& text);
    void GetStandardText(BYTE index, CString& text);
    // Entries i and j have the same carrier.
    BOOL IsSameProgram(WORD i, WORD j);
    // The first pair of entries with the same carrier, 1-based.
    BOOL FindDuplicatePrograms(WORD& i, WORD& j);

    BYTE GetAudio1() const { return m_byAudio1; }
    BYTE GetAudio2() const { return m_byAudio2; }
    BYTE GetStandard() const { return m_byStandard; }

protected:
    explicit CStdPlanRecord(const StdPlanFormat& format);
    // capacity + 1 entries.
    CStdPlanRecord(const StdPlanFormat& format, WORD capacity);
    // Keeps the property record; plan-wide bytes and count from it, capacity GetCapacity + 1.
    CStdPlanRecord(const StdPlanFormat& format, CPropriety* propriety);

    // Runs the format's modify-channel dialog on the work entry: highest and number as the
    // dialog shows them, number read back. 1 when the user confirmed and the entry took the
    // values; 0 on cancel or when the entry refuses them (nothing changed then).
    virtual int RunEntryDialog(BYTE* work, int highest, int& number, const CString& title) = 0;

    // The name's first 3 characters into the name field, NUL-padded.
    void PutEntryName(BYTE* entry, const CString& name) const;
    // The plan's model code is in the set.
    bool ModelIn(std::span<const ModelRange> models) const { return InRanges(models, m_nModelCode); }

    const StdPlanFormat& m_format;
    BYTE m_byAudio1 = 0;
    BYTE m_byAudio2 = 0;
    BYTE m_byStandard = 0;
    int m_bStoredDouble = 0;

private:
    CString CellOf(const BYTE* entry, StdCell cell);
    // The titles of the report columns (the list's columns from 1 on).
    std::span<const char* const> ReportTitles() const {
        return m_format.columnTitles.subspan(1, m_format.rowColumns.size());
    }
    // Capacity at least the count, the array at least the capacity.
    void Fit();
    void TakePlanValues(CPropriety& propriety);
    // The duplicate check of every write: shows the message and answers FALSE on a pair.
    BOOL CheckNoDuplicates();
    void UpdatePropriety();
    int Download(StdWritePath path);
    int ReadEntryPart(CStdioFile* file, int entries, std::vector<BYTE>& out) const;
    void ReadStoredEntries(CArchive& ar, WORD count);
};
