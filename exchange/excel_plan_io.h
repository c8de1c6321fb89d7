// CExcelPlanIO: the plan database kept in a workbook, one sheet per plan. The memory-file
// generation tool reads TV plans and manual plans from it cell by cell; the memory views' export
// writes every channel plan of a memory plan into a new one.
//
// A sheet's column A holds the plan's info lines from row 1, a header row follows, then one row
// per record. A TV plan sheet (A4 empty) has its channels from row 6: name, start frequency (MHz,
// or kHz from 4000 up), sound carrier, end frequency, bandwidth. A manual plan sheet ("Read only
// file: NO" in A4, "Standard:" and its TV plan's sheet name in A5, "Sat Finder Programs:" in A3)
// has its programmes from row 8: kind, label, frequency in MHz, standard, parameter, polarisation,
// FEC or DiSEqC, local oscillator, name.
//
// Cells are read from the current sheet (SelectPlan, GetPlanName); with no sheet current every
// cell reads empty. A cell meant to hold a number that holds none (empty, or a text that is not a
// number) reads as 0. Numbers are taken to the nearest unit of the result. A plan's rows run to
// the last row in use, counted from row 1 even when the top rows are empty.
//
// The scan reads the sheets the way a user may have written them by hand: a sheet that is not a
// plan of the database (another header row, no usable row) is left out, a row whose mode,
// standard, frequency or oscillator the database does not read is left out, and a row whose
// supply, parameter or FEC/DiSEqC text it does not read takes that cell's default ("OFF", 0,
// none), never the row before's. Each of them is a line of the import log "db_log.txt", and the
// close says how many there were, and says so when the log could not be written, naming the file
// and the system's reason.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "exchange/import_log.h"
#include "exchange/workbook.h"
#include "plan/plan_database.h"

class CExcelPlanIO : public CPlanDatabase {
public:
    CExcelPlanIO();
    ~CExcelPlanIO() override;

    // Writes a workbook of three empty sheets at the path, which becomes the workbook path.
    BOOL StartExport(const CString& path) override;
    // Reads the workbook path; the open flag is set once it has been read.
    BOOL OpenDatabase(BOOL readOnly) override;
    // Saves the workbook in place when asked, unless a plan could not be exported: the workbook
    // StartExport made is then removed (FALSE). The open flag is cleared in every case.
    BOOL CloseDatabase(BOOL save) override;
    // Counts TV plans (A4 empty), manual plans ("NO") and satellite lists ("YES" on a sheet whose
    // name lacks "F-") by the first token of A4 split at the characters of "Read only file: ".
    // The plans are numbered in that order; the sheets left out have no number. Writes the
    // import log.
    BOOL ScanDatabase(int& tvPlans, int& manualPlans, int& satellites) override;
    CString GetPlanName(int kind, int plan) override;
    void SelectPlan(int plan) override;
    CString GetSelectedPlanName() override;
    BYTE GetSoundCarrierCode() override;
    BYTE GetSecondAudioCode() override;
    BYTE GetColourStandardCode() override;
    DWORD GetChannelFrequency(int row) override;
    CString GetProgramName(int plan, int row, BOOL manual) override;
    int GetRowCount(int plan, int manual) override;
    DWORD GetChannelEndFrequency(int row) override;
    BYTE GetChannelTypeCode(int row) override;
    void GetSatFinderPrograms(int plan, BYTE rows[3]) override;
    CString GetProgramKind(int plan, int row) override;
    CString GetProgramStandard(int plan, int row, BOOL raw) override;
    DWORD GetIntermediateFrequency(int plan, int row, BOOL satellite, BOOL raw) override;
    CString GetChannelLabel(int plan, int row) override;
    WORD GetLocalOscillator(int plan, int row) override;
    WORD GetProgramParameter(int plan, int row) override;
    CString GetPolarisationText(int plan, int row) override;
    BYTE GetModulationIndex(int plan, int row, int list) override;
    // The plan on a sheet of its own named after it: sheets 1 to 3 first, then sheets added
    // after the last. A standard plan of the older format is written as the newer format.
    int ExportPlan(int fileNumber, CProgram* record) override;
    // With no selected TV plan to fall back on, all four are 255.
    void FindMatchingTvPlan(int plan, BYTE& sound, BYTE& secondAudio, BYTE& standard, BYTE& position) override;
    BYTE GetDiseqcCode(int plan, int row) override;
    void NoteLeftOut(int plan, int row, BOOL manual, const CString& why) override;

    // The workbook while the database is open, else null.
    const CWorkbook* Workbook() const { return m_workbook.get(); }
    int CurrentSheet() const { return m_nSheet; }

protected:
    // The sheets of the plans: which are TV plans, manual plans and (with satelliteLists) satellite
    // lists, which rows they leave out; the notes go to m_notes. The plans are then numbered.
    void ClassifySheets(bool satelliteLists, int& tvPlans, int& manualPlans, int& satellites);
    // The sheet of plan `plan`: before a scan plan n is sheet n; 0 for none.
    int SheetOfPlan(int plan) const;
    // The import log's lines about the workbook, and what they count.
    std::vector<LogText> m_notes;
    int m_nRowsNoted = 0;
    int m_nSheetsNoted = 0;
    int m_nNamesNoted = 0;
    int m_nUnmatchedNoted = 0;  // manual plans whose TV plan no sheet is
    int m_nSheetNamesNoted = 0;  // exported plans on a sheet named otherwise
    std::unordered_set<std::string> m_noteSet;  // the notes taken, for finding one fast
    std::set<std::pair<int, int>> m_notedRows;  // (sheet, row) of the rows noted
    size_t m_nNotesWritten = 0;  // the notes the import log holds
    // The import log: every note, and the notes made since it was written, or since a write failed.
    virtual void WriteNotes();
    void WriteLaterNotes();
    // Writes the import log whole; answers the system's reason when it cannot be written, else
    // nothing.
    [[nodiscard]] std::string WriteLog(const std::vector<LogText>& lines) const;
    // Why the log's last write failed, which the close tells the user; empty when it was written.
    std::string m_strLogFailure;
    // A note about a row (key: the row's place) once; the close counts the rows noted.
    void AddNote(const LogText& note, std::pair<int, int> row);
    // A note about a name that had to change to fit the meter, once; the close counts them.
    void AddNameNote(const LogText& note);
    // A plan name (the program's text) longer than the meter shows, noted as AddNameNote does;
    // `where` names it and ends in "its name ".
    void NoteLongPlanName(const LogText& where, const CString& name);
    bool TakeNote(const LogText& note);

    // The cell's text, without the blanks around it.
    CString Text(int row, int column) const;
    // The cell's text as the kind, standard, supply, FEC or DiSEqC-word text of the images that it
    // names in any case and with any blanks; else as Text has it.
    CString Word(int row, int column) const;
    // The cell of the current sheet (empty with no sheet current).
    WorkbookCell Cell(int row, int column) const;
    // The cell's number: 0 for an empty cell or a text that is not a number.
    double Number(int row, int column) const;
    // The first selected TV plan whose sheet name, trimmed, is `wanted` (UTF-8, as the workbook
    // holds names; else the first selected one): its codes and its place among the selected plans.
    void MatchTvPlan(const std::string& wanted, BYTE& sound, BYTE& secondAudio, BYTE& standard, BYTE& position);

private:
    CWorkbookSheet* Sheet() const;
    // The current sheet's name as the workbook holds it (UTF-8).
    std::string SheetName() const;
    void Fail(WorkbookError error, const CString& what) const;
    int WritePlan(CProgram* plan, CWorkbookSheet& sheet);

    // A row of the current sheet that the scan left out.
    bool LeftOut(int row) const;
    // Notes the rows of the current sheet that are left out or read with a default; answers the
    // rows that remain.
    int CheckManualRows();
    int CheckTvRows();
    void CheckChannelLabels(int sheet, const std::vector<int>& tvSheets);
    // A line of the log about a cell of the current sheet: sheet, row, cell, what it holds, `what`.
    LogText RowNote(int row, int column, const LogText& what) const;
    // The cell's text as the log shows it: as the workbook holds it.
    LogText LoggedCell(int row, int column) const;
    void NoteRow(int row, int column, const LogText& what);
    void NoteSheet(const LogText& why);
    // The closing message's last sentence: where the log lists them (`lists`: "lists each of
    // them"), or that it could not be written and why.
    CString LogSays(const char* lists) const;
    // Notes a text cell the meter's code page (Windows-1252) cannot hold whole.
    void NoteCodePage(int row, int column);
    void NoteCutNames(const std::vector<std::pair<int, std::string>>& names, int column, size_t field,
                      const char* what);

    std::unique_ptr<CWorkbook> m_workbook;
    std::vector<int> m_planSheets;
    bool m_bSheetsClassified = false;
    std::set<std::pair<int, int>> m_leftOut;  // (sheet, row)
    int m_nSheet = 0;      // the current sheet, 0 for none
    int m_nNextSheet = 1;  // the export's next sheet; only grows
    bool m_bExportStarted = false;  // StartExport made the workbook file
    bool m_bExportFailed = false;   // a plan could not be written: the close saves nothing
};

// Position of a FEC text in list 0 (DVB-S and DVB-S2) or list 1 (DSS), compared exactly; 0 when
// it is in neither or the list is another.
BYTE FecListPosition(int list, const CString& text);

// Writes the text whole into a new file beside `path` and moves it into place; false when it
// cannot be written (the earlier file then stays as it was), with the system's reason in `reason`
// when given.
[[nodiscard]] bool WriteWholeFile(const CString& path, const std::string& text, std::string* reason = nullptr);
