// The measurements of an ICT report: for one building installation, the loggers assigned to the
// headend (its inputs, one per antenna, and its output) and to the best and worst points of up
// to ten distribution branches, filed into fixed tables per test point that the XML and PDF
// writers and the logger viewer read. The ICT loggers dialog holds this data with its choices;
// a build fills the tables of one step (terrestrial or satellite) from the loggers of the group.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>

#include "reports/logger_group.h"

// A fixed text field of a table entry; N bytes with the closing NUL. A longer text is cut to the
// field.
template <size_t N>
struct IctField {
    char text[N] = {};

    void Set(const CString& value) {
        const size_t n = std::min(static_cast<size_t>(value.GetLength()), N - 1);
        std::memcpy(text, value.GetString(), n);
        std::memset(text + n, 0, N - n);
    }
    CString Text() const { return CString(text, static_cast<int>(strnlen(text, N))); }
};

struct IctTvAnalogEntry {
    IctField<10> channel;
    IctField<14> frequency;
    IctField<12> audioCarrier;
    IctField<13> level;
    IctField<13> va;
    BYTE signalKind = 0;  // 0, or 10 for SECAM
};

struct IctTvDigitalEntry {
    IctField<10> channel;
    IctField<14> frequency;
    IctField<13> level;
    IctField<14> ber;  // "aBER" for COFDM, "bBER" for QAM
    IctField<14> cnMer;
    BYTE signalKind = 0;  // 1 QAM, 2 COFDM
};

struct IctSatAnalogEntry {
    IctField<10> name;
    IctField<14> frequency;
    IctField<13> level;
    BYTE signalKind = 0;  // 3
};

struct IctSatDigitalEntry {
    IctField<10> name;
    IctField<14> frequency;
    IctField<13> level;
    IctField<14> ber;
    BYTE signalKind = 0;  // 4, 8, 9 or 11
};

template <class Entry>
struct IctTable {
    static constexpr int kCapacity = 200;
    std::array<Entry, kCapacity> entries{};
    int count = 0;
    IctField<5> branchNumber;  // branch rows: "%d" of the branch number the user chose
};

// The entries in use of a table, and entry i of it; both stay within the table whatever the
// count says.
template <class Entry>
int IctCount(const IctTable<Entry>& table) {
    return std::clamp(table.count, 0, IctTable<Entry>::kCapacity);
}
template <class Entry>
const Entry& IctAt(const IctTable<Entry>& table, int i) {
    return table.entries[static_cast<size_t>(std::clamp(i, 0, IctTable<Entry>::kCapacity - 1))];
}

// The tables of one test point.
struct IctMeasureTables {
    IctTable<IctTvAnalogEntry> tvAnalog;
    IctTable<IctTvDigitalEntry> tvDigital;
    IctTable<IctSatAnalogEntry> satAnalog;
    IctTable<IctSatDigitalEntry> satDigital;
};

class CIctReportData : public CLoggerGroupAccess {
public:
    enum : int { kStepTerrestrial = 0, kStepSatellite = 1 };
    enum : int { kInstallationTdt = 0, kInstallationIct = 1 };
    enum : int { kSourceDish = 0, kSourceIfSimulator = 1 };
    static constexpr int kBranchRows = 10;

    explicit CIctReportData(CPlan_Memory* group = nullptr);
    ~CIctReportData() override;

    // The loggers are, in order: the headend inputs 1..a, the headend output (when a > 0), the
    // best points of branches 1..b, then their worst points. In the satellite step with the IF
    // simulator there are no inputs: the list begins with the output. Fills the step's tables
    // and sets its done flag; on failure (a message where one is due) the flag stays.
    BOOL BuildMeasureTables(int step, int antennas, int branches, std::span<const BYTE> loggers);
    // Each empties the step's two kinds of its tables, then files every record of the loggers
    // given (n of them; none is success). A logger without records fails without a message, a
    // record that cannot be copied shows "ERROR extracting data from loggers!", a table that
    // would take more than its 200 entries says which kind it is.
    BOOL FillHeadendInputTables(int step, int n, std::span<const BYTE> loggers);
    BOOL FillHeadendOutputTables(int step, int n, BYTE logger);
    BOOL FillBranchBestTables(int step, int branches, std::span<const BYTE> loggers);
    BOOL FillBranchWorstTables(int step, int branches, std::span<const BYTE> loggers);

    IctMeasureTables& HeadendInput() { return m_tables->headendInput; }
    IctMeasureTables& HeadendOutput() { return m_tables->headendOutput; }
    IctMeasureTables& BranchBest(int row) { return m_tables->branchBest.at(static_cast<size_t>(row)); }
    IctMeasureTables& BranchWorst(int row) { return m_tables->branchWorst.at(static_cast<size_t>(row)); }
    const IctMeasureTables& HeadendInput() const { return m_tables->headendInput; }
    const IctMeasureTables& HeadendOutput() const { return m_tables->headendOutput; }
    const IctMeasureTables& BranchBest(int row) const { return m_tables->branchBest.at(static_cast<size_t>(row)); }
    const IctMeasureTables& BranchWorst(int row) const { return m_tables->branchWorst.at(static_cast<size_t>(row)); }

    int m_installationType = kInstallationTdt;
    int m_signalSource = kSourceDish;
    int m_reportStep = kStepTerrestrial;
    int m_antennasChoice = 0;
    int m_totalAntennas = 0;
    int m_totalBranches = 0;
    int m_terrestrialDone = 0;
    int m_satelliteDone = 0;
    // The number (1 to 10) the user chose for each branch row.
    std::array<int, kBranchRows> m_branchNumbers{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

private:
    struct PointSets {
        IctMeasureTables headendInput;
        IctMeasureTables headendOutput;
        std::array<IctMeasureTables, kBranchRows> branchBest;
        std::array<IctMeasureTables, kBranchRows> branchWorst;
    };

    BOOL FillBranchTables(int step, int branches, std::span<const BYTE> loggers,
                          std::array<IctMeasureTables, kBranchRows>& rows);
    // Every record of the logger into the tables; branchNumber null for headend points.
    BOOL FileLogger(int step, BYTE logger, IctMeasureTables& tables, const CString* branchNumber);

    std::unique_ptr<PointSets> m_tables;
};

// Empties the tables of the step's two kinds.
void ResetStepTables(IctMeasureTables& tables, int step);
// Files one record (its type already taken) into the table of its kind when the step looks at
// that kind: 1 filed, 0 passed over, -1 the table is full (nothing written). The branch number,
// when given, is written into the table that takes the record.
int FileIctRecord(int step, const MeasureRow& record, const CString& type, IctMeasureTables& tables,
                  const CString* branchNumber = nullptr);
