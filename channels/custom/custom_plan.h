// The custom channel plans: the user's own numbered programme lists, one record class per
// instrument family. The behaviour is one engine, CCustomPlanRecord, driven by a constant
// CustomFamily that says what differs: the programme layout and its stored bytes, the header
// bytes a family keeps (read-only flag, category), the standard-code table with its kinds and
// parameters, the frequency rules, the columns with their row layout, the info and export
// lines, the properties form, the edit dialog, the duplicate test and the write paths.
// Model-dependent rules are the small virtual hooks below; the family classes keep the
// family's own operations as thin members.
//
// Invariants: once allocated, the programme buffer holds at least max(count, capacity) + 1
// programmes; capacity may lie below count (a loaded file, a lowered capacity) but the buffer
// never does. Operations given an index outside the buffer do nothing.
#pragma once

#include <span>
#include <vector>

#include "channels/custom/custom_dialogs.h"
#include "channels/custom/custom_program.h"
#include "plan/model_ranges.h"
#include "plan/program.h"

class CInstrument;

// ---- The per-family description ----------------------------------------------------------------

inline constexpr BYTE kNoKind = 0xFF;
inline constexpr BYTE kAnalogueTvKind = 0;  // in every family's kind table
inline constexpr BYTE kAutoscanCategory = 11;

struct CustomBytes {
    BYTE offset;
    BYTE length;
};

struct CodeRange {
    BYTE first, last;
};

// A row of the standard-code table: the code's text (the Type column) and, when it has one,
// its kind and sub-index (DecodeStandard).
struct CustomStandard {
    BYTE code;
    UINT textId;
    BYTE kind = kNoKind;
    BYTE subIndex = 0;
};

// How a kind keeps its parameter.
enum class CustomParameter : BYTE {
    kNone,         // nothing stored; reads as value 0
    kIndex,        // the parameter byte holds the dialog's index (audio carrier, bandwidth)
    kThousandths,  // the parameter WORD holds the dialog's value x 1000 (kS/s, kHz)
};

// The parameter text of a kind.
enum class CustomParameterText : BYTE {
    kBlanks,      // nine blanks
    kAudio,       // the main audio carrier text and "MHz"
    kBandwidth,   // "%d MHz" of the index + 6
    kSymbolRate,  // "%4.3f  MS/s" of the WORD / 1000
    kSubcarrier,  // "%1.3f MHz" of the WORD / 1000
    kUnknown,     // "????"
};

// Which frequency rule a kind follows.
enum class CustomBand : BYTE { kTerrestrial, kSatellite };

struct CustomKind {
    BYTE kind;
    UINT nameId;              // the Mode column
    bool satellite = false;   // bits 5-7 are an LNB option (no supply reordering for the dialog)
    CustomBand band = CustomBand::kTerrestrial;
    CustomParameter parameter = CustomParameter::kNone;
    CustomParameterText parameterText = CustomParameterText::kBlanks;
    // EncodeStandard of a sub-index without a row of its own: firstCode (+ the sub-index).
    BYTE firstCode = 0;
    bool perSubIndex = true;
};

// EncodeStandard of the analogue TV kind (kind 0).
enum class CustomAnalogCode : BYTE {
    kSubIndexPlusTwo,  // 0 is NTSC, s is code s + 2: the dialog's NTSC, PAL, SECAM
    kColourStandard,   // s != 0 is SECAM; 0 is PAL when the plan's colour standard is set, else NTSC
};

// How a stored frequency reads as MHz and how the list shows it.
struct CustomBandRule {
    WORD step = 0;                // raster in 1/10000 MHz (a tie rounds down); 0: as stored
    bool addsOscillator = false;  // the stored value is the distance from the local oscillator
    WORD cBandFirst = 0;          // MHz: an oscillator in this range lies above the frequency
    WORD cBandLast = 0;           //      (0, 0: no C band)
    bool nudge = false;           // + 0.00001 MHz after rounding
    const char* format = "%6.3f"; // the shown frequency
    double textShift = 0.0;       // subtracted before formatting
};

enum class CustomCell : BYTE {
    kNumber,          // " %d" of row + 1; "%03d" in rows
    kKindName,
    kChannelLabel,
    kFrequency,
    kStandardText,
    kParameterText,
    kOptionText,      // supply or LNB text, by the kind
    kDiseqcText,
    kLocalOscillator, // "%d"
    kName,
    kFamily,          // FamilyCell
};

// A run of blanks beside a cell text of length L:
// fixed + times x max(0, (width - L) / divisor + adjust) + (1 when L < oneMoreBelow).
struct CustomBlanks {
    short width = 0;
    BYTE divisor = 1;
    signed char adjust = 0;
    BYTE times = 1;
    BYTE fixed = 0;
    BYTE oneMoreBelow = 0;
};

// A column: its title, its cell and its place in rows (blanks, text, blanks, "!").
struct CustomColumn {
    const char* title;
    CustomCell cell;
    CustomBlanks before = {};
    CustomBlanks after = {};
    // Other kinds show nothing here, and rows fill the column with the title's width.
    bool satelliteOnly = false;
    // The same for a code without a kind.
    bool kindOnly = false;
    bool inRows = true;  // rows, the header line and the separator leave it out when false
};

// The info lines (the last one ends a pass) and the parts of the export text.
// kNone: an empty text (a position that only ends the pass).
enum class CustomLine : BYTE { kFileName, kFileNumber, kSatFinder, kReadOnly, kStandard, kNone };

enum class CustomWritePath : BYTE { kDownload, kDownloadAlt, kMemFile };
enum class CustomCategoryIs : BYTE { kAny, kAutoscan, kMemoryPlan };
// What the property record writes to the instrument before the plan (its result is not used).
enum class CustomHeaderStep : BYTE {
    kNone,
    kMemoryPlan,  // WriteHeader: the category-2 header
    kAutoscan,    // WriteCustomHeader: the category-11 header
};
// An instrument write of the programmes: file, programmes, count, name, the 19-byte header
// block and the plan's category.
using CustomPlanWriter = int (*)(CInstrument& instrument, BYTE file, BYTE* programs, WORD count, const CString& name,
                                 BYTE* header, BYTE category);
struct CustomWriter {
    CustomWritePath path;
    // The duplicate message ends with "in" and the plan's name.
    bool duplicateNamesPlan = false;
    CustomCategoryIs category = CustomCategoryIs::kAny;
    std::span<const ModelRange> models = {};  // of WriteModel(); empty: every model
    bool setsCategoryFlag = false;            // the instrument's m_bRplMode := category is 11
    CustomHeaderStep header = CustomHeaderStep::kNone;
    CustomPlanWriter write;
};

struct CustomFamily {
    BYTE typeCode;
    const ProgramLayout* layout;
    std::span<const CustomBytes> storedFields;  // a programme in files, in order
    bool storesReadOnly = false;                // header bytes after the model-code byte
    bool storesCategory = false;
    std::span<const CustomStandard> standards;
    std::span<const CustomKind> kinds;
    CustomAnalogCode analogCode;
    std::span<const CodeRange> labelledCodes;   // codes whose cell shows the channel label
    CustomBandRule terrestrial;
    CustomBandRule satellite;
    std::span<const UINT> lnbTexts;
    std::span<const UINT> diseqcTexts;
    std::span<const CustomColumn> columns;
    bool cellsPastColumnsSucceed = false;       // GetCellText of a column past the table
    std::span<const CustomLine> infoLines;
    std::span<const CustomLine> exportLines;
    int formId;
    int numberItems;                            // "1" to n in the form's Number list
    int autoscanNumberItems = 0;                // the same for category 11
    bool readOnlyLocksNumber = false;           // a read-only plan offers only its own number
    std::span<const int> formControlsOff = {};  // form controls filled, then disabled and hidden
    UINT dialogId;
    const char* defaultName;                    // of an added programme, "%d" of its number
    std::span<const CustomBytes> duplicateFields;
    // Programmes of plans of these model codes take no channel label from the dialog's country.
    std::span<const ModelRange> unlabelledModels = {};
    // The instrument takes the plan's read-only byte before a download when WriteModel() is in
    // these, and before every ".mem2" export.
    std::span<const ModelRange> readOnlyModels = {};
    std::span<const CustomWriter> writers;
    // The second download erases an autoscan list as the first does (else as a memory plan).
    bool altErasesByCategory = false;
    int (CInstrument::*read)(BYTE file, BYTE* programs, WORD count);
};

// The standard codec of a family's table, for the records and for code outside them (a
// family's measurement table). Decoding fails, the outputs untouched, for a code without a kind.
BOOL DecodeCustomStandard(const CustomFamily& family, BYTE code, int& kind, int& subIndex);
// The code of (kind, sub-index); code when the kind is not the family's. colourStandard is the
// plan's colour standard (property item 2), read by the kColourStandard rule.
BYTE EncodeCustomStandard(const CustomFamily& family, BYTE code, int kind, int subIndex, BYTE colourStandard);

// Controls of the properties forms of the custom plans.
enum CustomFormControl : int {
    IDC_FORM_NAME = 30000,
    IDC_FORM_NUMBER = 1114,
    IDC_FORM_COUNTRY = 1002,
    IDC_FORM_AUDIO1 = 1003,
    IDC_FORM_STANDARD = 1004,
    IDC_FORM_AUDIO2 = 1005,
    IDC_FORM_PROGRAMS = 1042,
};

// ---- The engine ------------------------------------------------------------------------------

class CCustomPlanRecord : public CProgram {
public:
    ~CCustomPlanRecord() override = default;

    // Node part, count, capacity, texts, links, limits, model code, the family's header bytes,
    // the property record and the programmes' stored bytes. Loading trusts no size.
    void Serialize(CArchive& ar) override;
    // Finds the folder of standard plans at the reference path from the root of the tree.
    int RefreshFileNumber() override;
    // Hands (file number, this plan) to the running database exchange; its answer as 0 or 1.
    int ExportToDatabase() override;
    int ExportToMemFile() override;

    // ---- Channel interface ----
    int EditRecord(WORD index) override;
    int GetFileNumber() override;
    void SetCount(WORD count) override;
    WORD GetCount() override { return m_wCount; }
    void CopyRecord(WORD from, WORD to) override;
    WORD GetRecordSize() override { return m_family.layout->size; }
    int GetRecord(WORD index, BYTE* destination) override;
    int SetRecord(WORD index, const BYTE* source) override;
    BYTE GetColumnCount() override { return static_cast<BYTE>(Columns().size()); }
    int GetColumnHeader(int column, CString& text) override;
    int GetCellText(WORD row, int column, CString& text) override;
    // Every programme's name, also where the table shows names for satellites only.
    int GetWorkbookCellText(WORD row, int column, CString& text) override;
    int GetSeparatorLine(CString& text) override;
    int GetHeaderLine(CString& text) override;
    int GetRowText(WORD row, CString& text) override;
    int GetInfoLine(CString& text) override;
    WORD GetCapacity() override { return m_wCapacity; }
    // Below the capacity: the capacity becomes count + 1, the buffer stays. Otherwise a new
    // buffer of count + 1 programmes (0, nothing changed, when it cannot be had).
    int SetCapacity(WORD count) override;
    int AppendRecord() override;
    int InsertRecord(WORD index) override;
    int DeleteRecord(WORD index) override;
    [[nodiscard]] int DownloadToInstrument() override;
    [[nodiscard]] int DownloadToInstrumentAlt() override;
    [[nodiscard]] int UploadFromInstrument() override;
    int GetPropertiesDialogId() override { return m_family.formId; }
    int FillPropertiesForm(CWnd* form) override;
    void ReadPropertiesForm(CWnd* form) override;
    CString GetExportText() override;

    // ---- Own slots ----
    virtual void SetReferenceName(CString name) { m_strReferenceName = name; }
    virtual void SetReferencePath(CString path) { m_strReferencePath = path; }

    // ---- Internal operations the families and views call ----
    virtual BOOL DecodeStandard(const BYTE* program, int& kind, int& subIndex);
    virtual void EncodeStandard(BYTE* program, int kind, int subIndex);
    CString GetKindName(const BYTE* program);
    virtual CString GetStandardText(const BYTE* program);
    CString GetChannelLabel(const BYTE* program);
    virtual CString GetParameterText(const BYTE* program);
    CString GetOptionText(const BYTE* program);
    virtual CString GetDiseqcText(const BYTE* program);
    // The main audio carrier text; an index outside the model's list reads as the second one.
    CString GetSoundText(BYTE index);
    // By the programme's current code: the index, value x 1000 (rounded) or nothing. A changed
    // audio carrier of an analogue TV programme sets its standard where FollowsAudioCarrier.
    virtual void SetParameter(BYTE* program, double value, int index);
    // Leaves the outputs untouched for a code without a kind (and the index for WORD kinds).
    void GetParameter(const BYTE* program, double& value, int& index);
    // MHz, by the kind's rule.
    double GetFrequency(const BYTE* program);
    double GetFrequencyAt(WORD row);  // 0 past the count
    WORD GetLocalOscillator(WORD row) { return row < m_wCount ? Fields(Program(row)).LocalOscillator() : 0; }
    // The supply or LNB text of bits 5-7, by the programme's kind.
    CString GetLnbText(const BYTE* program) { return GetOptionText(program); }
    // MHz x 10000, rounded to the nearest unit, into the stored frequency.
    void SetFrequency(BYTE* program, double mhz);
    virtual BOOL IsSameProgram(WORD i, WORD j);
    // The first identical pair, 1-based, in the order (1, 2), (1, 3), ..., (2, 3), ...
    BOOL FindDuplicatePrograms(WORD& first, WORD& second);

    // The family's header bytes, set by the instrument readers and kept through files.
    BYTE GetReadOnly() const { return m_byReadOnly; }
    void SetReadOnly(BYTE flag) { m_byReadOnly = flag; }
    BYTE GetCategory() const { return m_byCategory; }
    void SetCategory(BYTE category) { m_byCategory = category; }
    CString GetReferencePath() const { return m_strReferencePath; }
    CString GetReferenceName() const { return m_strReferenceName; }
    CPlan_Memory* GetLinkedPlans() const { return m_pLinkedPlans; }
    // A folder of standard plans that stands in while the plan's own link is unresolved (a list
    // saved without its memory plan); null withdraws it. Not owned: the lender withdraws it
    // before the folder can go.
    void LendStandardPlans(CPlan_Memory* folder) { m_pLentPlans = folder; }
    // The standard plans of the linked folder (else of the lent one) in its occupied order.
    std::vector<CProgram*> GetStandardPlans() const;

    // A programme's flags byte and kind (-1 when its code has none); 0 and -1 past the buffer.
    BYTE FlagsAt(WORD index);
    void SetFlagsAt(WORD index, BYTE flags);
    int KindAt(WORD index);

protected:
    explicit CCustomPlanRecord(const CustomFamily& family);
    CCustomPlanRecord(const CustomFamily& family, WORD capacity);
    // Takes the property record; count and capacity from it.
    CCustomPlanRecord(const CustomFamily& family, CPropriety* propriety);

    // ---- Hooks of the families ----
    // The columns of the plan (a family whose columns follow the model code gives another set).
    virtual std::span<const CustomColumn> Columns() { return m_family.columns; }
    // The column has no text for the programme: its cell is empty and rows fill its width.
    virtual bool CellAbsent(const BYTE* program, int column);
    // A kFamily cell (forRow: the row text's form of it).
    virtual CString FamilyCell(BYTE* program, int column, bool forRow) { return CString(); }
    // Rows, the header and the separator show the column.
    virtual bool InRows(int column);
    // Family members of the dialog, after the common ones.
    virtual void FillFamilyValues(BYTE* work, CModifyProgramData& data, bool inserting) {}
    // The dialog's answer as the plan reads it, on OK before anything is stored.
    virtual void TakeDialogValues(CModifyProgramData& data) {}
    // After the common fields on OK; the generic plan clears the flags byte.
    virtual void CompleteFamilyFields(BYTE* work, const CModifyProgramData& data, bool inserting);
    // The model code that the write paths and the read-only byte follow.
    virtual int WriteModel();
    // The items of the form's Number list.
    virtual int NumberItems();
    // The Number list offers only the plan's own number, disabled.
    virtual bool NumberLocked() { return m_family.readOnlyLocksNumber && m_byReadOnly; }
    virtual void FillFamilyForm(CWnd* form) {}
    // The plan ties the analogue standard to the main audio carrier (FollowAudioCarrier).
    virtual bool FollowsAudioCarrier() { return false; }
    // The three Sat Finder programmes, 1-based.
    virtual void SatFinderNumbers(int numbers[3]);
    // Before the model-code byte is stored, and after the loaded byte became the model code.
    virtual void AdjustModelCode(bool loading) {}
    // An info line, or a part of the export text.
    virtual CString LineText(CustomLine line, bool exporting);
    // The code of the family's table that a stored code stands for, and back: the texts and the
    // dialog see table codes, the programmes keep the instrument's own numbering.
    virtual BYTE TableCode(BYTE stored) { return stored; }
    virtual BYTE StoredCode(BYTE table) { return table; }

    BYTE* Program(WORD index) { return &m_programs[static_cast<size_t>(index) * m_family.layout->size]; }
    ProgramFields Fields(BYTE* program) const { return ProgramFields(program, *m_family.layout); }
    // Read-only access to a programme.
    const ProgramFields Fields(const BYTE* program) const {
        return ProgramFields(const_cast<BYTE*>(program), *m_family.layout);
    }
    size_t Slots() const { return m_programs.size() / m_family.layout->size; }
    // The kind row of a code's kind, or null.
    const CustomKind* KindOf(const BYTE* program);
    const CustomKind* KindRow(int kind) const;
    bool IsSatellite(const BYTE* program);
    // A property value (0 when there is none).
    BYTE PropertyValue(BYTE type) const;

    const CustomFamily& m_family;
    std::vector<BYTE> m_programs;
    WORD m_wCount = 0;
    WORD m_wCapacity = 0;
    CString m_strReferencePath;
    CPlan_Memory* m_pLinkedPlans = nullptr;  // not owned
    CPlan_Memory* m_pLentPlans = nullptr;    // not owned
    CString m_strReferenceName;
    BYTE m_byInfoLine = 0;
    BYTE m_byReadOnly = 0;
    BYTE m_byCategory = 0;

private:
    // Grows the buffer to at least the slots, keeping the programmes; false when it cannot.
    bool EnsureSlots(size_t slots);
    const CustomBandRule& BandRule(const CustomKind* kind) const;
    bool InCBand(const CustomBandRule& rule, WORD oscillator) const;
    // A copy of the programme with its table code.
    std::vector<BYTE> Shown(WORD row);
    CString CellText(WORD row, BYTE* shown, int column, bool forRow);
    CString SelectedStandardName();
    void DefaultProgram(BYTE* work);
    CModifyProgramData DialogValues(BYTE* work, int number, const CString& name, const CString& caption,
                                    bool inserting);
    // The work record holds the table code; stored is the programme's code before the dialog.
    void Complete(BYTE* work, BYTE stored, const CModifyProgramData& given, const CModifyProgramData& data,
                  bool inserting);
    CString ChannelNameFrom(int country, int channel) const;
    std::vector<CString> SupplyTexts() const;
    // Shows the duplicate message (naming the plan when given) and answers FALSE on a pair.
    BOOL CheckNoDuplicates(const CString* planName);
    int Transfer(CustomWritePath path);
    void ReadStoredPrograms(CArchive& ar, WORD count, WORD capacity);
};
