// The measurement tables: one logger file of an instrument, a row of measured quantities (texts,
// as the instrument formatted them) per programme, with the instrument header, installer
// lines, customer, notes and the measurement conditions of its property record. A table is
// shown, printed, exported, stored and erased on the instrument, never edited.
//
// One engine, CMeasureTableRecord, driven by a constant MeasureFamily that says what differs:
// the row layout, the quantities with their three title lines and widths, the default column
// order, how many columns the mask shows, the overflow texts, how a cell fits its width, the
// info lines and export parts with their header and data-file forms, the properties form, the
// models whose tables take the instrument's name, the property record chosen on load and the
// instrument's read and erase operations. The family classes only construct.
//
// Adding a family: a constant MeasureFamily and a class whose constructors hand it to the
// engine, in the family's own file, registered by type code (CChannelClassRegistrar). What the
// description cannot say the family class overrides: the channel-interface operations, LineText
// for lines of its own (a new MeasureLine), SerializeBeforePropriety and SerializeAfterOrder for
// stored parts of its own, LoadBody for files whose rows hold fewer cells (ReadBody with the
// cell count a pass of SearchCellCount tries, cell_count_search.h). The protected helpers give
// the family the engine's cells, widths and texts, so a second table or another line is built
// the same way.
//
// Invariants: once allocated, the row buffer holds at least max(count, capacity) + 1 rows;
// capacity may lie below count (a loaded file, a lowered capacity) but the buffer never does.
// The column order always has one position per cell of the layout.
#pragma once

#include <span>
#include <vector>

#include "channels/broadcast/installer_template.h"
#include "channels/measure/measure_row.h"
#include "plan/model_ranges.h"
#include "plan/program.h"

class CInstrument;

// ---- The per-family description ----------------------------------------------------------------

// A quantity (column kind): its three title lines, exactly as shown, and its width.
struct MeasureKind {
    const char* lines[3];
    BYTE width;
};

// How many display positions the mask shows, from the bits of the family's kinds.
enum class MeasureColumnCount : BYTE {
    kBits,
    kBitsNineteenAtTwenty,  // one less when exactly twenty kinds are present
    kBitsMinusTwo,
};

// How a row text fits a cell text of length L to a width W.
enum class MeasureFit : BYTE {
    kPadOrOneBlank,      // W - L blanks, one blank when L > W
    kPadOrOneBlankFull,  // W - L blanks, one blank when L >= W
    kPadOrCut,           // W - L blanks, the first W characters when L > W
};

// The model line's form: the generic one shows the header text and the hardware revision as
// "1.%02d", the families leave the header text out and show the revision / 100 as "%1.2f".
enum class MeasureModelForm : BYTE { kWithHeaderText, kRevisionInHundredths };

// The DATAFILE line's form: the generic one shows the plan number, the table's name as the
// source and the C/N type; the families the table's name and the property record's source.
enum class MeasureDataFileForm : BYTE { kPlanAndCnType, kNameAndSource };

// Lines of the info iterator (the last one ends a pass) and parts of the export text.
enum class MeasureLine : BYTE {
    kName,           // export only: "NAME: %s\n"
    kModel,
    kEmpty,
    kInstaller,      // line 0 or "NO INFORMATION" (info); every line (export)
    kInstallerLine,  // info only: the next installer line after eleven blanks; empty ones skipped
    kCustomer,
    kNotes,
    kDataFile,
    kLossResults,    // the KOJ edition's loss results (its own LineText)
};

// The property records the tables choose from on load.
CPropriety* NewProprietyBin();
CPropriety* NewProprietyBinKelvo5();

// Which property record a loaded table gets: `chosen` when the stored model name equals one of
// the names (without regard to case) or, for an empty name, when the application's model code
// is one of the models; `otherwise` in every other case.
struct MeasureProprietyChoice {
    std::span<const UINT> names = {};
    std::span<const ModelRange> models = {};
    CPropriety* (*chosen)() = nullptr;
    CPropriety* (*otherwise)();
};

// The lines of the families' info iterator and export text: no installer lines.
inline constexpr MeasureLine kMeasureFamilyInfoLines[] = {
    MeasureLine::kModel, MeasureLine::kEmpty,    MeasureLine::kCustomer, MeasureLine::kNotes,
    MeasureLine::kEmpty, MeasureLine::kDataFile, MeasureLine::kEmpty,
};
inline constexpr MeasureLine kMeasureFamilyExportParts[] = {
    MeasureLine::kName, MeasureLine::kModel, MeasureLine::kCustomer, MeasureLine::kNotes, MeasureLine::kDataFile,
};

// A family's description. The defaults are what the family tables share; the generic table
// differs from them.
struct MeasureFamily {
    BYTE typeCode;
    std::span<const MeasureKind> kinds;
    std::span<const BYTE> defaultOrder;        // one kind per cell of the layout
    const MeasureRowLayout* row = &kMeasureRowLayout;
    std::span<const BYTE> positionWidths = {};  // widths by display position; empty: by kind
    MeasureColumnCount columnCount = MeasureColumnCount::kBits;
    BYTE cellPositions = 21;                   // GetCellText answers below this position
    bool restoresOverflow = true;              // the instrument's cut warnings, long and short
    MeasureFit fit = MeasureFit::kPadOrOneBlank;
    MeasureModelForm modelForm = MeasureModelForm::kRevisionInHundredths;
    MeasureDataFileForm dataFileForm = MeasureDataFileForm::kNameAndSource;
    BYTE sourceItem = 18;                      // the property item of the source text
    std::span<const MeasureLine> infoLines = kMeasureFamilyInfoLines;
    std::span<const MeasureLine> exportParts = kMeasureFamilyExportParts;
    bool showsInstaller = false;               // GetInstallerInfoKind tells template or not; else 1
    int formId = 228;                          // "LOGGER Properties:" without C/N type, model, installer
    bool unitList = false;                     // the form shows its Unit list
    // The table's model codes, and the application's, that take the instrument's name.
    std::span<const ModelRange> captionModels = {};
    std::span<const ModelRange> captionAppModels = {};
    MeasureProprietyChoice propriety = {.otherwise = NewProprietyBin};
    int (CInstrument::*read)(BYTE file, BYTE* rows, WORD count);  // null: no upload
    int (CInstrument::*erase)(BYTE file);
};

// The instrument's cut warnings and the texts a table shows for them.
struct MeasureOverflow {
    const char* stored;  // compared with the cell's first 12 characters
    const char* cell;    // GetCellText
    const char* row;     // GetRowText
};
extern const MeasureOverflow kMeasureOverflows[4];

// ---- The engine ------------------------------------------------------------------------------

class CMeasureTableRecord : public CProgram {
public:
    ~CMeasureTableRecord() override = default;

    // Node part, count word (versionInfo x 1024 + count), capacity, texts, links, header texts,
    // the property record, the rows' stored bytes, the column order and the versions. Storing
    // more rows than the count word holds throws; loading trusts no size.
    void Serialize(CArchive& ar) override;
    // Finds the node at the reference path from the root of the tree; the property record
    // takes it as item 3.
    int RefreshFileNumber() override;

    // ---- Channel interface ----
    // The plan number (property item 8), not the file's number in the instrument.
    int GetFileNumber() override;
    void SetCount(WORD count) override;
    WORD GetCount() override { return m_wCount; }
    void CopyRecord(WORD from, WORD to) override;
    WORD GetRecordSize() override { return m_family.row->size; }
    int GetRecord(WORD index, BYTE* destination) override;
    int SetRecord(WORD index, const BYTE* source) override;
    BYTE GetColumnCount() override;
    int GetColumnHeader(int position, CString& text) override;
    int GetCellText(WORD row, int position, CString& text) override;
    int GetSeparatorLine(CString& text) override;
    int GetHeaderLine(CString& text) override;
    int GetRowText(WORD row, CString& text) override;
    int GetInfoLine(CString& text) override;
    int GetDataFileLine(CString& text) override;
    int GetInstallerInfoKind() override;
    WORD GetCapacity() override { return m_wCapacity; }
    // Below the capacity: the capacity becomes n + 1, the buffer stays. Otherwise a new buffer
    // of n + 1 rows (0, nothing changed, when it cannot be had) and the capacity n + 1.
    int SetCapacity(WORD n) override;
    // A table marked for erase erases its file in the instrument; nothing else is sent.
    [[nodiscard]] int DownloadToInstrument() override;
    [[nodiscard]] int UploadFromInstrument() override;
    int GetPropertiesDialogId() override { return m_family.formId; }
    int FillPropertiesForm(CWnd* form) override;
    CString GetExportText() override;
    int SetCaption(DWORD serialNumber, CString modelText, const CStringArray& installerLines, CString customer,
                   CString notes, CString headerText) override;
    int SetCustomer(CString customer) override;
    int SetNotes(CString notes) override;
    CString GetCustomer() override { return m_strCustomer; }
    CString GetNotes() override { return m_strNotes; }
    CString GetModelName() override { return m_strModelName; }
    int GetInstallerLines(CStringArray& lines) override;

    // ---- Own slots ----
    virtual void SetReferenceName(CString name) { m_strReferenceName = name; }
    virtual void SetReferencePath(CString path) { m_strReferencePath = path; }

    // The installer lines are exactly the 13 lines of the template.
    BOOL IsInstallerInfoDefault() const;
    // "NOT AVAILABLE" unless the date is valid; the date part alone without a valid time.
    CString GetDateText() const;

    // The instrument readers stamp the versions the meter answered after they built a table:
    // the revision as KeptRevision keeps it, the rest as answered.
    void StampVersions(int versionInfo, int revision, int firmwareMajor, int firmwareMinor);

    // Files keep these.
    int m_nVersionInfo = 0;
    int m_nHardwareRevision = 0;
    int m_nFirmwareMajor = 0;
    int m_nFirmwareMinor = 0;
    LONG m_nSerialNumber = 0;

    DWORD GetColumnMask() const { return m_dwColumnMask; }
    // The kind at each display position.
    std::span<const BYTE> GetColumnOrder() const { return m_columnOrder; }
    CString GetHeaderText() const { return m_strHeaderText; }
    CString GetReferencePath() const { return m_strReferencePath; }
    CString GetReferenceName() const { return m_strReferenceName; }
    CPlan_Memory* GetLinkedNode() const { return m_pLinkedNode; }

protected:
    explicit CMeasureTableRecord(const MeasureFamily& family);
    CMeasureTableRecord(const MeasureFamily& family, WORD capacity);
    // Takes the property record; count and capacity from it.
    CMeasureTableRecord(const MeasureFamily& family, CPropriety* propriety);

    // The application's current instrument, null without one.
    static CInstrument* CurrentInstrument();

    BYTE* Row(WORD index) { return &m_rows[static_cast<size_t>(index) * m_family.row->size]; }
    size_t Slots() const { return m_rows.size() / m_family.row->size; }
    // Grows the buffer to at least the slots, keeping the rows; false when it cannot.
    bool EnsureSlots(size_t slots);
    // After the property record read the file's header: count and capacity from the record, the
    // buffer grown to hold the header's count (an instrument may report more rows than the last
    // capacity). False when the buffer cannot grow.
    bool TakeHeaderCounts();
    // columnMask := OR of the rows' masks; the order: the kinds of the default order whose bit
    // is set, in that order (a repeated kind twice), the later positions as they were.
    void RebuildColumns();

    // ---- Stored form: the family's own parts ----
    // Between the header texts and the property record; nothing in the engine's families.
    virtual void SerializeBeforePropriety(CArchive& ar) {}
    // Between the column order and the versions; nothing in the engine's families.
    virtual void SerializeAfterOrder(CArchive& ar) {}
    // Reads the rows, the column order, the family's parts after it and the versions.
    virtual void LoadBody(CArchive& ar, WORD count, WORD capacity);
    // The revision a table keeps of the meter's answer: as answered, unless its LoadBody could not
    // load the answer back.
    virtual int KeptRevision(int answered) const { return answered; }
    // The same with rows of `cells` cells and as many order bytes: the other cells are empty and
    // the other positions 0. The table takes rows, order and versions only when all was read.
    void ReadBody(CArchive& ar, WORD count, WORD capacity, int cells);

    // ---- Columns, cells and texts, as the engine shows them ----
    BYTE KindAt(int position) const { return m_columnOrder[static_cast<size_t>(position)]; }
    // The kind's row in the family, null for a byte that names none.
    const MeasureKind* Kind(BYTE kind) const;
    const char* Title(BYTE kind, int line) const;
    // The width at the display position: the position's where the family has them, else the kind's.
    int Width(int position) const;
    // The cell of the kind, the overflow replaced by its cell or row form; empty for no kind.
    CString ShownCell(WORD row, BYTE kind, bool forRow);
    // The cell at the display position as a printed row shows it, fitted to the width.
    CString RowCell(WORD row, int position);
    // The separator's dashes for the display position.
    CString SeparatorRun(int position) const;
    // Property values as texts; "NOT AVAILABLE" for a value the record cannot give.
    CString PlanText() const;
    CString CnTypeText() const;
    CString TemperatureText() const;
    CString SourceText() const;
    CString ModelLine(bool exporting) const;
    CString DataFileText(bool exporting);
    // The same with another text in the table name's place.
    CString DataFileText(bool exporting, const CString& name);
    CString InstallerExport() const;
    // A line of the info iterator (exporting: a part of the export text, with its line break).
    virtual CString LineText(MeasureLine line, bool exporting);
    // The table's model, or the application's, is one whose tables take the instrument's name.
    bool TakesInstrumentName() const;

    const MeasureFamily& m_family;
    std::vector<BYTE> m_rows;
    WORD m_wCount = 0;
    WORD m_wCapacity = 0;
    DWORD m_dwColumnMask = 0xFFFFF;
    CString m_strReferencePath;
    CPlan_Memory* m_pLinkedNode = nullptr;  // not owned
    CString m_strReferenceName;
    CString m_strModelName;
    CStringArray m_installerLines;
    CString m_strCustomer;
    CString m_strNotes;
    CString m_strHeaderText;
    std::vector<BYTE> m_columnOrder;
    BYTE m_byHeaderLine = 0;
    BYTE m_byInfoLine = 0;
};
