// The measurements of a broadcaster (ZEL) report: the headend's antennas ("Off Air") and output
// ("Launch") with every quantity of each channel, and up to ten flats with the levels only, in
// the channel positions of Off Air. A step (terrestrial, then satellite) fills its own kinds from
// the loggers assigned to the test points; the workbook writer and the logger viewer read it.
#pragma once

#include <array>
#include <span>

#include "reports/ict_report_data.h"
#include "reports/logger_group.h"

// Analog TV, FM and DAB channels.
struct ZelTvEntry {
    IctField<10> channel;
    IctField<14> frequency;
    IctField<14> level;
    IctField<14> cn;  // analog TV only
};

// COFDM channels and satellite programmes.
struct ZelDigitalEntry {
    IctField<15> name;       // COFDM: the channel; satellite: the programme name
    IctField<14> frequency;  // satellite: the intermediate frequency, "\n", the DC text
    IctField<14> level;
    IctField<14> ber;
    IctField<14> cnMer;
};

struct ZelTestPoint {
    static constexpr int kAnalogRoom = 5, kFmAt = 5, kDabAt = 6;
    static constexpr int kCofdmRoom = 6, kBandRoom = 4;

    int fmCount = 0;
    int dabCount = 0;
    // Entries 0..4 analog TV, 5 the FM entry, 6 the DAB entry.
    std::array<ZelTvEntry, 7> tv{};
    int analogCount = 0;
    std::array<ZelDigitalEntry, kCofdmRoom> cofdm{};
    int cofdmCount = 0;
    std::array<ZelDigitalEntry, kBandRoom> lowBand{};
    int lowBandCount = 0;
    std::array<ZelDigitalEntry, kBandRoom> highBand{};
    int highBandCount = 0;
};

// The levels of flats 1..10 (index 0..9).
struct ZelFlatLevels {
    static constexpr int kFlats = 10;
    std::array<std::array<IctField<14>, 7>, kFlats> terrestrial{};  // 0..4 analog TV, 5 FM, 6 DAB
    std::array<std::array<IctField<14>, 6>, kFlats> cofdm{};
    std::array<std::array<IctField<14>, 4>, kFlats> lowBand{};
    std::array<std::array<IctField<14>, 4>, kFlats> highBand{};
};

class CZelReportData : public CLoggerGroupAccess {
public:
    enum : int { kStepTerrestrial = 0, kStepSatellite = 1 };
    static constexpr int kMaxFlats = ZelFlatLevels::kFlats;
    // A satellite record is of the high band from this local-oscillator frequency (MHz) up.
    static constexpr double kHighBandOscillator = 10175.0;

    explicit CZelReportData(CPlan_Memory* group = nullptr) : CLoggerGroupAccess(group) {}

    // Every flag, count and flat count back to zero (the texts stay; the counts say what holds).
    void ClearReportData();

    // The loggers of the list (n + 2a of them; with a = 1 Off Air and Launch first) are built on
    // one plan and each holds a record the step files; each refusal shows its warning.
    BOOL CheckLoggerContents(int step, int a, int n, std::span<const BYTE> list);
    // Off Air, Launch and the flats of the step; sets the step's done flag on success.
    BOOL BuildReportData(int step, int a, int n, std::span<const BYTE> list);
    // Empties the step's kinds of Off Air and, with headend loggers, files the logger into them.
    BOOL ExtractOffAir(int step, BYTE index);
    // The same for Launch, which must then hold as many channels of each kind as Off Air.
    BOOL ExtractLaunch(int step, BYTE index);
    // The flats' levels in Off Air's channel positions; without headend loggers the flats give
    // the channel list themselves.
    BOOL ExtractFlats(int step, int n, std::span<const BYTE> list);

    // The "Antennas" choice as it stands when an operation runs: 0 "No", 1 "Yes".
    virtual int AntennasSelection() { return m_antennasChoice; }

    int m_antennasChoice = 1;
    int m_terrestrialDone = 0;
    int m_satelliteDone = 0;
    int m_terrestrialHeadendValid = 0;
    int m_satelliteHeadendValid = 0;
    ZelTestPoint m_offAir;
    ZelTestPoint m_launch;
    int m_terrestrialFlatCount = 0;
    int m_satelliteFlatCount = 0;
    ZelFlatLevels m_flats;

private:
    // Files the logger's records of the step into the test point (its counts cleared first).
    BOOL FileLogger(int step, BYTE index, ZelTestPoint& point);
};

// The plan a logger was built on: its property record's plan byte, -1 when it has none.
int LoggerPlanNumber(CProgram* logger);
