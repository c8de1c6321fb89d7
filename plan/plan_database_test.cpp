// The plan packets a database builds for the generation tool, checked byte by byte against images
// worked out by hand: a scripted database answers the getters, and a stand-in instrument keeps
// what it is handed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_instrument.h"
#include "plan/app_state.h"
#include "plan/plan_database.h"

namespace {

// Keeps its own copy of each buffer, so a packet can still be compared after the builder has
// reused or freed its memory. The frequency getters below supply the range that decides which rows
// a builder takes.
class CPacketCatcher : public CFakeInstrument {
public:
    void SetDataBuffer(const BYTE* data, WORD length) override {
        m_handed.push_back(std::vector<BYTE>(data, data + length));
    }
    // The fractions matter: the bounds are cut to whole MHz, so 45.7 admits a channel at exactly
    // 45000000 Hz and refuses 44999999 Hz.
    double GetTerrMinFreqMHz() override { return 45.7; }
    double GetTerrMaxFreqMHz() override { return 862.9; }
    double GetSatMinFreqMHz() override { return 950.0; }
    double GetSatMaxFreqMHz() override { return 2150.0; }

    std::vector<std::vector<BYTE>> m_handed;
};

// Frequencies are in Hz, unlike those of Programme. An end of 0 goes into the packet as four zero
// bytes and does not make the row unusable.
struct Channel {
    const char* label;
    DWORD start;
    DWORD end;
    BYTE type;
};

// One row of a manual plan, as the getters return it before any conversion. A frequency of
// 11470000 stands for 1147 MHz. An empty polarisation differs from "OFF": the empty one lets the
// supply bits of the row before carry on, while "OFF" clears them.
struct Programme {
    const char* kind;
    const char* standard;
    DWORD frequency;  // 1/10000 MHz
    const char* label;
    WORD oscillator;
    WORD parameter;
    const char* polarisation;
    BYTE diseqc;
    const char* name;
};

// Answers each getter from plain vectors indexed by row. The lookups use at(), so a builder that
// asks for a row past the end raises an exception instead of reading stray memory.
class CScriptedDatabase : public CPlanDatabase {
public:
    // Records the selections in call order, which lets a test prove that a builder restores its
    // plan after another call has moved the selection.
    void SelectPlan(int plan) override { m_selected.push_back(plan); }
    CString GetSelectedPlanName() override { return m_name.c_str(); }
    CString GetPlanName(int kind, int) override { return kind == 2 ? m_name.c_str() : ""; }
    BYTE GetSoundCarrierCode() override { return 2; }
    BYTE GetSecondAudioCode() override { return 3; }
    BYTE GetColourStandardCode() override { return 1; }
    DWORD GetChannelFrequency(int row) override { return m_channels.at(row).start; }
    DWORD GetChannelEndFrequency(int row) override { return m_channels.at(row).end; }
    BYTE GetChannelTypeCode(int row) override { return m_channels.at(row).type; }
    // The manual flag picks the list, here and in GetRowCount: programmes when it is set, channels
    // otherwise. A test of one packet kind therefore needs to fill just the matching vector.
    CString GetProgramName(int, int row, BOOL manual) override {
        return manual ? m_programmes.at(row).name : m_channels.at(row).label;
    }
    int GetRowCount(int, int manual) override {
        return static_cast<int>(manual ? m_programmes.size() : m_channels.size());
    }
    // The numbers are database rows, not packet entries. Row 5 becomes entry 2 once rows 2 to 4
    // are dropped, so the flag must follow the row, and 250 matches nothing in the ten-row plan.
    void GetSatFinderPrograms(int, BYTE rows[3]) override {
        rows[0] = 0;
        rows[1] = 5;
        rows[2] = 250;
    }
    CString GetProgramKind(int, int row) override { return m_programmes.at(row).kind; }
    CString GetProgramStandard(int, int row, BOOL) override { return m_programmes.at(row).standard; }
    DWORD GetIntermediateFrequency(int, int row, BOOL, BOOL) override { return m_programmes.at(row).frequency; }
    CString GetChannelLabel(int, int row) override { return m_programmes.at(row).label; }
    WORD GetLocalOscillator(int, int row) override { return m_programmes.at(row).oscillator; }
    WORD GetProgramParameter(int, int row) override { return m_programmes.at(row).parameter; }
    CString GetPolarisationText(int, int row) override { return m_programmes.at(row).polarisation; }
    // The result tells which list was asked for: list 0 gives 40, the value the model 61 test
    // looks for.
    BYTE GetModulationIndex(int, int, int list) override { return static_cast<BYTE>(40 + list); }
    // Moves the selection to plan 99 as a side effect. A builder that goes on reading rows without
    // selecting its own plan again would show up in m_selected. The four values land in header
    // bytes 34 to 37.
    void FindMatchingTvPlan(int, BYTE& sound, BYTE& audio, BYTE& standard, BYTE& position) override {
        sound = 1;
        audio = 2;
        standard = 3;
        position = 4;
        SelectPlan(99);
    }
    BYTE GetDiseqcCode(int, int row) override { return m_programmes.at(row).diseqc; }
    void NoteLeftOut(int, int row, BOOL manual, const CString& why) override {
        m_notes.push_back({row, manual != FALSE, why.str()});
    }

    void SetKind(int kind) { m_nDbKind = kind; }
    // The key is the plan number as passed to the builder, without the 1 that is added for the
    // getters. The stored choice is one above the code that reaches the packet: 3 gives DiSEqC 2.
    void SetChoice(int plan, BYTE choice) { m_diseqcChoices[plan] = choice; }

    std::string m_name;
    std::vector<Channel> m_channels;
    std::vector<Programme> m_programmes;
    std::vector<int> m_selected;
    // One refused row: its number in the database, the list it came from and the reason text,
    // copied so that it outlives the call.
    struct Note {
        int row;
        bool manual;
        std::string why;
    };
    std::vector<Note> m_notes;
};

// Ten programmes: row 2 lies below the terrestrial range, row 3's kind is unknown, row 4 (DTMB)
// is kept only by database kind 1; the other seven are taken for kind 0.
const std::vector<Programme> kTenRows = {
    {"QPSK", "DVB", 11470000, "S1", 10600, 27500, "VH (12V-22KHz)", 1, "Sky News UK"},
    {"QAM", "64 QAM DVB-C", 3060000, "S21", 9999, 6900, "", 2, "Cable1"},
    {"QAM", "64 QAM DVB-C", 100, "X", 0, 0, "OFF", 0, "Low"},
    {"FOO", "", 5000000, "X", 0, 0, "OFF", 0, "Unknown"},
    {"DTMB", "", 5000000, "X", 0, 0, "OFF", 0, "Dtmb"},
    {"AN.TV.", "PAL", 1755000, "C5", 0, 5500, "OFF", 0, "Tv"},
    {"COFDM", "64 QAM 8K", 5060000, "C30", 0, 8, "RHCP (12V)", 3, "Dvbt"},
    {"RADIO", "FM", 1000000, "", 0, 0, "", 0, "Radio"},
    {"DAB", "", 2000000, "12A", 0, 0, "", 0, "Dab"},
    {"AN.SAT", "NORMAL 50", 12000000, "", 9750, 0, "HH (18V-22KHz)", 4, "Analog"},
};

// Ties an application state to the catching instrument for the length of one test. The destructor
// body runs before the members are destroyed, so the pointer is cleared while the instrument it
// names still exists.
class PlanPacketTest : public ::testing::Test {
protected:
    PlanPacketTest() { m_app.m_pInstrument = &m_meter; }
    ~PlanPacketTest() override { m_app.m_pInstrument = nullptr; }

    void Model(int code) { m_app.m_nModelCode = code; }
    // Gives the latest packet, or an empty vector when nothing was handed over, so a size
    // assertion fails cleanly instead of back() being called on an empty list.
    std::vector<BYTE> Handed() const { return m_meter.m_handed.empty() ? std::vector<BYTE>() : m_meter.m_handed.back(); }
    // Does no range check: at + count must lie within the packet. That is why tests assert the
    // packet size before they cut pieces out of it.
    static std::vector<BYTE> Slice(const std::vector<BYTE>& bytes, size_t at, size_t count) {
        return std::vector<BYTE>(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + count));
    }

    CAppState m_app;
    CPacketCatcher m_meter;
    CScriptedDatabase m_database;
};

TEST_F(PlanPacketTest, TvPacketOfBothCapacities) {
    m_database.m_name = "EUROPEAN-PLAN-LONG-NAME";
    // 45 MHz is inside a range from 45.7 MHz: the bounds are cut to whole MHz.
    m_database.m_channels = {{"E21", 474000000, 478000000, 0x18},
                             {"OUT", 2000000000, 2000000000, 0x18},
                             {"E2", 482000000, 0, 0x19},
                             {"LOW", 45000000, 0, 7}};
    struct Case {
        int model;
        size_t size;
        BYTE length[2];
    };
    // Models 28 and 1001 have room for 200 channels, models 29 and 36 for 150. The packet size
    // follows the capacity and not the number of channels taken.
    for (const Case& c : {Case{28, 2840, {0x08, 0x0B}}, Case{29, 2140, {0x4C, 0x08}}, Case{1001, 2840, {0x08, 0x0B}},
                          Case{36, 2140, {0x4C, 0x08}}}) {
        SCOPED_TRACE(c.model);
        Model(c.model);
        m_meter.m_handed.clear();
        // Four rows go in and three come out: the one at 2000 MHz is dropped and the rows after it
        // move up without leaving a gap.
        EXPECT_EQ(m_database.BuildTvPlanPacket(6, 9), 3);
        const std::vector<BYTE> p = Handed();
        ASSERT_EQ(p.size(), c.size);
        // A position costs 14 bytes, spread over three tables: 3 for the label, 1 for a flag byte
        // and 10 for the frequencies and type. For 2840 bytes this gives (2840 - 40) / 14 = 200.
        const size_t n = (c.size - 40) / 14;
        // Bytes 2 and 3 hold the packet size less 16, low byte first: 2840 - 16 = 2824 = 0x0B08.
        // The name appears twice, cut to 9 characters at byte 4 and to 17 at byte 16. Byte 33 is
        // the number of channels taken, bytes 34 to 36 are the getters' codes 2, 3 and 1, and byte
        // 37 repeats the second argument.
        const std::vector<BYTE> header = {1,   9,   c.length[0], c.length[1], 'E', 'U', 'R', 'O', 'P', 'E',
                                          'A', 'N', '-',         0,           0,   55,  'E', 'U', 'R', 'O',
                                          'P', 'E', 'A',         'N',         '-', 'P', 'L', 'A', 'N', '-',
                                          'L', 'O', 'N',         3,           2,   3,   1,   9,   0,   0};
        EXPECT_EQ(Slice(p, 0, 40), header);
        EXPECT_EQ(Slice(p, 40, 12), (std::vector<BYTE>{'E', '2', '1', 'E', '2', 0, 'L', 'O', 'W', 0, 0, 0}));
        EXPECT_EQ(Slice(p, 40 + 3 * n, 4), (std::vector<BYTE>{0x81, 0x81, 0x81, 0}));
        // Ten bytes per channel: start and end in Hz with the high byte first, the type, then a
        // zero. 474000000 is 0x1C40AA80. The fourth group stays zero because just three channels
        // were taken.
        EXPECT_EQ(Slice(p, 40 + 4 * n, 40),
                  (std::vector<BYTE>{0x1C, 0x40, 0xAA, 0x80, 0x1C, 0x7D, 0xB3, 0x80, 0x18, 0,
                                     0x1C, 0xBA, 0xBC, 0x80, 0,    0,    0,    0,    0x19, 0,
                                     0x02, 0xAE, 0xA5, 0x40, 0,    0,    0,    0,    7,    0,
                                     0,    0,    0,    0,    0,    0,    0,    0,    0,    0}));
        EXPECT_EQ(m_database.m_selected.front(), 7) << "getters take the plan number + 1";
    }
}

// Tests both edges: 900 MHz is above the upper bound, and 44999999 Hz is a single hertz below the
// lower one. With no row left the builder returns 0 and sends no empty packet.
TEST_F(PlanPacketTest, TvPlanOutsideTheRangeHandsNothing) {
    Model(28);
    m_database.m_channels = {{"HI", 900000000, 0, 0}, {"LO", 44999999, 0, 0}};
    EXPECT_EQ(m_database.BuildTvPlanPacket(0, 0), 0);
    EXPECT_TRUE(m_meter.m_handed.empty());
}

TEST_F(PlanPacketTest, ManualPacketDropsRowsAndCarriesTheOscillatorAndSupply) {
    Model(28);
    m_database.m_name = "ASTRA-19.2E-LONGNAME";
    m_database.m_programmes = kTenRows;
    EXPECT_EQ(m_database.BuildManualPlanPacket(4, 3), 7);
    const std::vector<BYTE> p = Handed();
    ASSERT_EQ(p.size(), 6440u);
    // The length is 32 bytes per entry plus 22, so 7 entries give 246 = 0xF6. The short name stops
    // at 8 characters here, because byte 12 is a flag for satellite file numbers. Bytes 34 to 37
    // come from the matching TV plan.
    const std::vector<BYTE> header = {2,   3,   0xF6, 0,   'A', 'S', 'T', 'R', 'A', '-', '1', '9', 0,   0,
                                      0,   55,  'A',  'S', 'T', 'R', 'A', '-', '1', '9', '.', '2', 'E', '-',
                                      'L', 'O', 'N',  'G', 'N', 7,   1,   2,   3,   4,   0,   0};
    EXPECT_EQ(Slice(p, 0, 40), header);
    // QPSK: oscillator 10600 (0x2968), symbol rate 27500 (0x6B6C), VH 0x40 | DiSEqC 1, a sat-finder row.
    EXPECT_EQ(Slice(p, 40, 32), (std::vector<BYTE>{31,   0,    0, 0, 'S', '1', 0, 0, 0xB0, 0x04, 0xAF,
                                                   0,    0x68, 0x29, 0, 0, 0x6C, 0x6B, 0, 0, 0x41, 1,
                                                   'S',  'k',  'y', ' ', 'N', 'e', 'w', 's', 0, 0}));
    // QAM after it: the oscillator and the supply bits are carried; DiSEqC 2 of its own.
    EXPECT_EQ(Slice(p, 72, 32), (std::vector<BYTE>{7,   0,    0, 0, 'S', '2', '1', 0, 0x20, 0xB1, 0x2E,
                                                   0,   0x68, 0x29, 0, 0, 0xF4, 0x1A, 0, 0, 0x42, 0,
                                                   'C', 'a',  'b', 'l', 'e', '1', 0, 0, 0, 0}));
    const std::vector<BYTE> types = {31, 7, 3, 24, 1, 33, 25};
    // The low five bits are the DiSEqC code and the upper ones the supply. RHCP gives 0xA0, with
    // code 3 makes 0xA3, and passes 0xA0 on to RADIO and DAB, whose polarisation is empty. "OFF"
    // on the AN.TV. row has already cleared the earlier 0x40.
    const std::vector<BYTE> supplies = {0x41, 0x42, 0x00, 0xA3, 0xA0, 0xA0, 0x84};
    const std::vector<BYTE> finders = {1, 0, 1, 0, 0, 0, 0};
    // The QAM row's own 9999 is ignored: the QPSK value 10600 is carried through the terrestrial
    // rows until AN.SAT brings 9750.
    const std::vector<WORD> oscillators = {10600, 10600, 10600, 10600, 10600, 10600, 9750};
    for (size_t e = 0; e < 7; ++e) {
        SCOPED_TRACE(e);
        const size_t at = 40 + 32 * e;
        EXPECT_EQ(p[at], types[e]);
        EXPECT_EQ(p[at + 20], supplies[e]);
        EXPECT_EQ(p[at + 21], finders[e]);
        EXPECT_EQ(p[at + 12] | p[at + 13] << 8, oscillators[e]);
    }
    // Unused entries must be zero, since the packet keeps its full size of 6440 bytes however few
    // rows are taken.
    EXPECT_EQ(Slice(p, 40 + 32 * 7, 6440 - 40 - 32 * 7), std::vector<BYTE>(6440 - 40 - 32 * 7, 0));
    EXPECT_EQ(m_database.m_selected, (std::vector<int>{5, 99, 5})) << "the plan is selected again after the match";
}

TEST_F(PlanPacketTest, SatelliteFilesModelsAndKinds) {
    m_database.m_programmes = kTenRows;
    // A satellite file number sets byte 12; a satellite model has no matching TV plan.
    Model(61);
    EXPECT_EQ(m_database.BuildManualPlanPacket(0, 25), 7);
    std::vector<BYTE> p = Handed();
    EXPECT_EQ(p[12], 1);
    // With no matching TV plan the four match bytes become 255, not the 1 to 4 the scripted match
    // would give.
    EXPECT_EQ(Slice(p, 34, 4), (std::vector<BYTE>{255, 255, 255, 255}));
    EXPECT_EQ(p[40 + 4], 40) << "model 61: the DVB list's modulation index over the label";
    // The satellite models' kind drops every terrestrial programme; DTMB stays dropped.
    m_database.SetKind(5);
    // QPSK and AN.SAT are the two that remain, so the length byte is 32 * 2 + 22 = 86.
    EXPECT_EQ(m_database.BuildManualPlanPacket(0, 0), 2);
    p = Handed();
    EXPECT_EQ(p[2], 86);
    EXPECT_EQ(p[40], 31);
    EXPECT_EQ(p[72], 25);
    // Kind 1 keeps DTMB and drops COFDM.
    Model(28);
    m_database.SetKind(1);
    // The count is still 7, since one row replaces another. DTMB stands before AN.TV. in the plan
    // and so becomes entry 2, which moves RADIO to entry 4.
    EXPECT_EQ(m_database.BuildManualPlanPacket(0, 0), 7);
    p = Handed();
    EXPECT_EQ(p[40 + 32 * 2], 35);
    EXPECT_EQ(p[40 + 32 * 4], 1);
    // Some cable models count the QAM and COFDM codes one higher.
    Model(22);
    m_database.SetKind(0);
    EXPECT_EQ(m_database.BuildManualPlanPacket(0, 0), 7);
    p = Handed();
    EXPECT_EQ(p[72], 8);
    EXPECT_EQ(p[40 + 32 * 3], 25);
}

TEST_F(PlanPacketTest, ChosenDiseqcReplacesTheDatabases) {
    Model(28);
    m_database.m_programmes = kTenRows;
    m_database.SetChoice(4, 3);  // "b"
    EXPECT_EQ(m_database.BuildManualPlanPacket(4, 0), 7);
    const std::vector<BYTE> p = Handed();
    // The mask leaves the supply bits out, which still differ from row to row; the chosen code
    // must replace the DiSEqC code in all seven entries, including those whose own code is 0.
    for (size_t e = 0; e < 7; ++e) EXPECT_EQ(p[40 + 32 * e + 20] & 0x1F, 2) << e;
}

TEST_F(PlanPacketTest, CappedLayoutsOfTheLengthFramedMeters) {
    m_database.m_programmes = kTenRows;
    m_database.m_name = "A";
    struct Case {
        int model;
        size_t shift;
    };
    for (const Case c : {Case{43, 0}, Case{55, 2}, Case{64, 2}, Case{100, 2}, Case{57, 0}}) {
        SCOPED_TRACE(c.model);
        Model(c.model);
        // DTMB is dropped as before; COFDM and DAB take the capped codes.
        EXPECT_EQ(m_database.BuildManualPlanPacketCapped(4, 0), 7);
        const std::vector<BYTE> p = Handed();
        const BYTE match = c.model == 64 || c.model == 100 ? 255 : 1;
        EXPECT_EQ(p[34], match);
        // The capped entry has the symbol rate right after the frequency and the oscillator behind
        // the supply and finder bytes. Models with a shift of 2 put two zero bytes after the
        // symbol rate, which moves the oscillator from byte 16 to byte 18.
        std::vector<BYTE> entry = {31, 0, 0, 0, 'S', '1', 0, 0, 0xB0, 0x04, 0xAF, 0, 0x6C, 0x6B};
        if (c.shift) entry.insert(entry.end(), {0, 0});
        entry.insert(entry.end(), {0x41, 1, 0x68, 0x29, 'S', 'k', 'y', ' ', 'N', 'e', 'w', 's'});
        entry.resize(32, 0);
        EXPECT_EQ(Slice(p, 40, 32), entry);
        EXPECT_EQ(p[72 + 16 + c.shift] | p[72 + 17 + c.shift] << 8, 10600) << "oscillator carried into the QAM row";
        const std::vector<BYTE> types = {31, 7, 3, 19, 1, 34, 25};
        for (size_t e = 0; e < 7; ++e) EXPECT_EQ(p[40 + 32 * e], types[e]) << e;
    }
}

// Identical rows are not merged: 230 copies fill the packet. The capped form stops one entry
// earlier, so its length is 32 * 199 + 22 = 6390 and the last 32 bytes stay zero.
TEST_F(PlanPacketTest, AtMostTwoHundredRowsAndTheCappedOnes199) {
    Model(28);
    m_database.m_programmes.assign(230, kTenRows[1]);
    EXPECT_EQ(m_database.BuildManualPlanPacket(0, 0), 200);
    std::vector<BYTE> p = Handed();
    EXPECT_EQ(p.size(), 6440u);
    EXPECT_EQ(p[2] | p[3] << 8, 32 * 200 + 22);
    EXPECT_EQ(m_database.BuildManualPlanPacketCapped(0, 0), 199);
    p = Handed();
    EXPECT_EQ(p[2] | p[3] << 8, 32 * 199 + 22);
    EXPECT_EQ(Slice(p, 40 + 32 * 199, 32), std::vector<BYTE>(32, 0));
}

// A plan longer than the meter's positions: the rows that take no position (outside the range)
// leave theirs to the rows after, and every row that finds the positions full is noted, never
// dropped in silence.
TEST_F(PlanPacketTest, RowsBeyondThePositionsAreNotedAndRowsLeftOutTakeNoPosition) {
    struct Case {
        const char* name;
        int model;
        bool tv;
        bool capped;
        size_t positions;
    };
    const Case cases[] = {
        {"TvPlanOf200Positions", 28, true, false, 200},
        {"TvPlanOf150Positions", 29, true, false, 150},
        {"ManualPlan", 28, false, false, 200},
        {"ManualPlanOfTheLengthFramedMeters", 28, false, true, 199},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model(c.model);
        m_database.m_notes.clear();
        m_meter.m_handed.clear();
        // 210 rows, of which rows 0-9 lie outside the range: 200 rows remain for the positions.
        m_database.m_channels.assign(210, Channel{"E21", 474000000, 482000000, 0x18});
        m_database.m_programmes.assign(210, kTenRows[1]);
        for (size_t r = 0; r < 10; ++r) {
            m_database.m_channels[r].start = 900000000;
            m_database.m_programmes[r] = kTenRows[2];
        }
        const BYTE taken = c.tv ? m_database.BuildTvPlanPacket(0, 0)
                                : c.capped ? m_database.BuildManualPlanPacketCapped(0, 0)
                                           : m_database.BuildManualPlanPacket(0, 0);
        EXPECT_EQ(taken, c.positions);
        // Ten notes for the rows out of range, plus those that found no position: none for 200
        // positions, 50 for 150 and one for 199. It is an assertion because the loops below index
        // the notes.
        ASSERT_EQ(m_database.m_notes.size(), 10 + (200 - c.positions));
        for (size_t r = 0; r < 10; ++r) {
            EXPECT_EQ(m_database.m_notes[r].row, static_cast<int>(r));
            EXPECT_NE(m_database.m_notes[r].why.find("outside"), std::string::npos) << m_database.m_notes[r].why;
        }
        for (size_t n = 10; n < m_database.m_notes.size(); ++n) {
            const auto& note = m_database.m_notes[n];
            // With 150 positions, rows 10 to 159 are taken, so note 10 belongs to row 160 = 150 +
            // 10. Notes must come in row order for this to hold.
            EXPECT_EQ(note.row, static_cast<int>(c.positions + n));
            EXPECT_EQ(note.manual, !c.tv);
            EXPECT_NE(note.why.find("after the " + std::to_string(c.positions)), std::string::npos) << note.why;
        }
    }
}

TEST_F(PlanPacketTest, NoUsableRowOrNoInstrumentHandsNothing) {
    Model(28);
    m_database.m_programmes = {kTenRows[2], kTenRows[3]};
    EXPECT_EQ(m_database.BuildManualPlanPacket(0, 0), 0);
    // Usable rows are put back first, so the zero from the manual builder can come just from the
    // missing instrument.
    m_database.m_programmes = kTenRows;
    m_app.m_pInstrument = nullptr;
    EXPECT_EQ(m_database.BuildManualPlanPacket(0, 0), 0);
    EXPECT_EQ(m_database.BuildTvPlanPacket(0, 0), 0);
    EXPECT_TRUE(m_meter.m_handed.empty());
}

}  // namespace
