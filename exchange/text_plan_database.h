// CTextPlanDatabase: a satellite transponder list (one transponder a line, fields separated by
// tabs or commas) with the workbook that holds its TV plans and manual plans. The satellites
// are the transponder list's runs of lines of one orbital position; the satellite data file
// "Sat_data" names each position, gives its LNB oscillators and the TV plan that goes with it.
//
// Opening starts the import log "db_log.txt" in the documents folder; the scan filters the list
// into "csv_database.txt" there (duplicates, systems the meters cannot tune and positions the
// satellite data lacks go to the log) and reads the satellites from it. Both work files are
// written whole and moved into place, so a reader never sees half of one.
//
// Plans 1 .. TV plans + manual plans that are sheets of the workbook are read as CExcelPlanIO
// reads them (with the FEC texts in column J); the plans after them are the satellites.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "exchange/excel_plan_io.h"

// The lines of a text file held in one block, without their line ends: a transponder list is
// kept at about its own size, not at the many times that a string per line costs.
class CTextLines {
public:
    // Splits at LF; a CR before it is no part of the line.
    void Assign(std::string text);
    void clear();
    size_t size() const { return m_spans.size(); }
    bool empty() const { return m_spans.empty(); }
    std::string_view operator[](size_t line) const {
        return std::string_view(m_text).substr(m_spans[line].first, m_spans[line].second);
    }

private:
    std::string m_text;
    std::vector<std::pair<uint32_t, uint32_t>> m_spans;  // start and length of each line
};

class CTextPlanDatabase : public CExcelPlanIO {
public:
    // The largest transponder list and satellite data file read; a larger one is refused with
    // a message that names it and the bound.
    static constexpr uint64_t kMaxTransponderListBytes = 32u << 20;
    static constexpr uint64_t kMaxSatelliteDataBytes = 1u << 20;

    CTextPlanDatabase();
    ~CTextPlanDatabase() override;

    BOOL StartExport(const CString& path) override { return FALSE; }
    // Reads the transponder list and the satellite data, starts the log, then opens the workbook.
    BOOL OpenDatabase(BOOL readOnly) override;
    // Writes the log and closes the workbook.
    BOOL CloseDatabase(BOOL save) override;
    // Counts the workbook's TV plans and manual plans and filters the transponder list into
    // "csv_database.txt", counting its satellites. The list is scanned once; later calls answer
    // the counts of that scan. A list of more plans than the tool takes stops at the first plan
    // too many (FALSE, the counts then add up to one too many); a scan that fails leaves no
    // "csv_database.txt".
    BOOL ScanDatabase(int& tvPlans, int& manualPlans, int& satellites) override;
    CString GetPlanName(int kind, int plan) override;
    void SelectPlan(int plan) override;
    CString GetProgramName(int plan, int row, BOOL manual) override;
    int GetRowCount(int plan, int manual) override;
    void GetSatFinderPrograms(int plan, BYTE rows[3]) override;
    CString GetProgramKind(int plan, int row) override;
    CString GetProgramStandard(int plan, int row, BOOL raw) override;
    DWORD GetIntermediateFrequency(int plan, int row, BOOL satellite, BOOL raw) override;
    CString GetChannelLabel(int plan, int row) override;
    WORD GetLocalOscillator(int plan, int row) override;
    WORD GetProgramParameter(int plan, int row) override;
    CString GetPolarisationText(int plan, int row) override;
    BYTE GetModulationIndex(int plan, int row, int list) override;
    int ExportPlan(int fileNumber, CProgram* record) override { return 0; }
    void FindMatchingTvPlan(int plan, BYTE& sound, BYTE& secondAudio, BYTE& standard, BYTE& position) override;
    BYTE GetDiseqcCode(int plan, int row) override;
    void NoteLeftOut(int plan, int row, BOOL manual, const CString& why) override;

    // The satellite data file found at run time (empty when none was found) and the folders
    // searched for it.
    static CString FindSatelliteData();
    static CString SatelliteDataUserFolder();
    static CString SatelliteDataInstalledFolder();
    // Tests point the installed folder elsewhere; empty restores the built-in one. Answers the
    // previous setting.
    static CString SetSatelliteDataInstalledFolder(const CString& folder);

    // Two orbital positions name one satellite: equal before the first "." and equal three
    // characters after it (19.2°E and 19.3°E); a position without "." matches only itself.
    static bool SamePosition(const std::string& a, const std::string& b);

private:
    using Fields = std::vector<std::string>;
    struct Satellite {
        std::string key;             // position of its first line
        std::vector<size_t> lines;   // its transponders: the matching lines of the first run
    };

    bool IsSatellite(int plan) const;
    const Satellite* SatelliteOf(int plan) const;
    // Fields of the satellite's transponder row (empty when there is none).
    Fields Transponder(int plan, int row) const;
    std::string TransponderLine(int plan, int row) const;
    // A transponder field read with a default or left out, in the import log once.
    void NoteTransponder(int plan, int row, size_t field, const std::string& read, const char* what);
    void WriteNotes() override;
    // The satellite data line of the position, or null.
    const Fields* SatelliteData(const std::string& position) const;
    WORD Oscillator(const Fields& transponder, int plan, int& highOscillators) const;
    // A line of the log, and a line of the list (Windows-1252) into it.
    void Log(const LogText& line);
    void LogLine(std::string_view line);
    bool WriteFiltered(const std::vector<size_t>& lines);
    bool ReadFilteredList(const CString& path);
    // The Yes/No question for a position the satellite data lacks; TRUE for Yes.
    bool AskToSkip(const std::string& position);
    void IndexSatellites();

    CTextLines m_transponderLines;
    std::vector<Fields> m_satelliteData;
    std::vector<size_t> m_satelliteDataLines;  // the line (from 1) of each
    std::unordered_map<std::string, size_t> m_satelliteDataByKey;  // position key -> its line
    std::vector<Satellite> m_satellites;
    std::vector<LogText> m_log;
    bool m_logOpen = false;
    bool m_scanned = false;
    bool m_scanResult = false;
    int m_nSatelliteCount = 0;
};
