// The ZK4J line's user data and print header against the simulated instrument. Files and
// frames are written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "instruments/earlier/zk4j_test_support.h"

namespace {

using Zk4jUserDataBench = CZk4jBench<>;


// Hand-builds a user-data file: category 9, file 0, the name "OWNER" padded with zeros, and 0x37
// as byte 15, so the lines start at 16. Each line is its characters and one zero. Bytes 2 and 3,
// the length, stay zero whatever the lines add up to: ReadUserData walks from zero to zero and
// does not consult them.
SimBytes Zk4jUserDataUserDataFile(const std::vector<std::string>& lines) {
    SimBytes file = Zk4jBytes("09 00 00 00 4F 57 4E 45 52 00 00 00 00 00 00 37");
    for (const std::string& line : lines) {
        file.insert(file.end(), line.begin(), line.end());
        file.push_back(0);
    }
    return file;
}

// Numbers the texts ("L0" to "L12"), so a line that is lost, moved or overwritten shows up by its
// index.
std::array<CString, 13> Lines(const char* text) {
    std::array<CString, 13> lines;
    for (size_t i = 0; i < lines.size(); ++i) lines[i].Format("%s%d", text, static_cast<int>(i));
    return lines;
}

// Needs no bench: the template comes from the model alone, with nothing exchanged.
TEST(Zk4jUserData, TemplateTextExactly) {
    CInstrument_ZK4J model;
    CString name;
    std::array<CString, 13> lines;
    EXPECT_EQ(model.GetDefaultUserData(name, lines.data()), 1);
    EXPECT_EQ(name, CString("UserData"));
    const char* expected[] = {"           * COMPANY NAME *", "", "ADDRESS:", "", "COUNTRY:", "TEL.:", "FAX.:",
                              "E-MAIL:", "PATENT N.:", "", "               EXAMPLE", "       TO BE REPLACED BY USER",
                              ""};
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], CString(expected[i])) << i;
}

// Follows one whole write in order: prepare code, header bytes, lines, commit, read-back, key. The
// model verifies against what the simulator stored, so a wrong address or length would also fail
// the write itself.
TEST(Zk4jUserData, WritingTheTemplateSendsHeaderLinesCommitReadBackAndKey) {
    Zk4jUserDataBench bench;
    CString name;
    std::array<CString, 13> lines;
    bench.m_model.GetDefaultUserData(name, lines.data());
    EXPECT_EQ(bench.m_model.WriteUserData(name, lines.data()), 1);
    // 16 WriteByte frames, then 13 WriteBlock frames each between two 0x60 frames.
    const std::vector<std::string> writes = FramesOf(bench.m_sim, 0x80);
    ASSERT_EQ(writes.size(), 16u + 13u);
    std::string header;
    // Each byte of a frame takes three characters of the text, so position 15 is the sixth byte,
    // the value being written.
    for (size_t i = 0; i < 16; ++i) header += writes[i].substr(15, 2) + (i < 15 ? " " : "");
    // Bytes 2 and 3 are the big-endian length of the lines with their zeros, 0x0086 = 134; the 16
    // header bytes are not counted.
    EXPECT_EQ(header, "09 00 00 86 55 73 65 72 44 61 74 61 00 00 00 37") << "134 bytes of lines";
    EXPECT_EQ(writes[16], "72 80 00 10 2C 20 20 20 20 20 20 20 20 20 20 20 2A 20 43 4F 4D 50 41 4E 59 20 4E 41 4D 45 "
                          "20 2A 00");
    // The address 0x2C is 16 plus the 28 bytes of the first line (27 characters and a zero). The
    // 2C after it is part of the frame, as in the one before.
    EXPECT_EQ(writes[17], "72 80 00 2C 2C 00") << "an empty line is its zero";
    EXPECT_EQ(FramesOf(bench.m_sim, 0x60).size(), 26u);
    EXPECT_EQ(FramesOf(bench.m_sim, 0x81).size(), 1u);
    // A single read frame: the read-back was answered at the first try.
    EXPECT_EQ(FramesOf(bench.m_sim, '|'), std::vector<std::string>{"72 7C 09 00 00 00"});
    const std::vector<std::string> frames = FramesSent(bench.m_sim);
    EXPECT_EQ(frames.front(), "72 64 F0 00 00 00");
    // The key 14 (0x0E) comes last because it is sent only once the read-back has matched.
    EXPECT_EQ(frames.back(), "72 6E 0E 00 00 00");
    const SimBytes stored = *bench.m_sim.Items().Get({9, 0});
    EXPECT_EQ(stored.size(), 16u + 134u);
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
    EXPECT_FALSE(bench.m_model.HeldBlock());
}

// Checks both sides of the cut: the frame that is sent, and the stored file read again. The lines
// after the cut one must follow the shortened length, or "L12" would not come back.
TEST(Zk4jUserData, LongLineGoesAsThirtyEightCharactersAndAZero) {
    Zk4jUserDataBench bench;
    std::array<CString, 13> lines = Lines("L");
    lines[2] = CString(std::string(45, 'W').c_str());
    EXPECT_EQ(bench.m_model.WriteUserData("NAME", lines.data()), 1);
    const std::vector<std::string> writes = FramesOf(bench.m_sim, 0x80);
    const std::string expected = "72 80 00 16 2C " + [] {
        std::string w;
        for (int i = 0; i < 38; ++i) w += "57 ";
        return w;
    }() + "00";
    // Index 18 is the third line: 16 header frames and two line frames come before it. Its address
    // is 16 + 3 + 3 = 22, or 0x16.
    EXPECT_EQ(writes[18], expected) << "after L0 (3 bytes) and L1 (3 bytes) from 16";
    CString name;
    std::array<CString, 13> back;
    EXPECT_EQ(bench.m_model.ReadUserData(name, back.data()), 1);
    EXPECT_EQ(back[2], CString(std::string(38, 'W').c_str()));
    EXPECT_EQ(back[12], CString("L12"));
    EXPECT_EQ(name, CString("NAME"));
}

TEST(Zk4jUserData, ChangedReadBackFailsWithOneMessage) {
    Zk4jUserDataBench bench;
    std::array<CString, 13> lines = Lines("L");
    // The read-back is the only file read in a write, so the change lands there and not on the
    // sending.
    bench.m_sim.ChangeReadsNext(1);
    EXPECT_EQ(bench.m_model.WriteUserData("NAME", lines.data()), 0);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Verification Fail!"});
    EXPECT_TRUE(FramesOf(bench.m_sim, 'n').empty()) << "no key after a failure";
}

TEST(Zk4jUserData, ReadingTakesNameAndLines) {
    Zk4jUserDataBench bench;
    std::vector<std::string> file;
    for (int i = 0; i < 13; ++i) file.push_back("row " + std::to_string(i));
    bench.m_sim.Items().Put({9, 0}, Zk4jUserDataUserDataFile(file));
    CString name;
    std::array<CString, 13> lines;
    EXPECT_EQ(bench.m_model.ReadUserData(name, lines.data()), 1);
    EXPECT_EQ(name, CString("OWNER"));
    EXPECT_EQ(lines[0], CString("row 0"));
    EXPECT_EQ(lines[12], CString("row 12"));
    // Reading sends the prepare code and one read, and no key afterwards, unlike GetPrintHeader.
    EXPECT_EQ(FramesSent(bench.m_sim), (std::vector<std::string>{"72 64 F0 00 00 00", "72 7C 09 00 00 00"}));
}

TEST(Zk4jUserData, AFileEndingBeforeItsThirteenthLineKeepsTheLines) {
    for (const bool unterminated : {false, true}) {
        Zk4jUserDataBench bench;
        std::vector<std::string> file(12, "row");
        SimBytes bytes = Zk4jUserDataUserDataFile(file);
        if (unterminated) bytes.insert(bytes.end(), {'l', 'a', 's', 't'});
        bench.m_sim.Items().Put({9, 0}, bytes);
        CString name = "before";
        std::array<CString, 13> lines = Lines("kept");
        EXPECT_EQ(bench.m_model.ReadUserData(name, lines.data()), 0) << unterminated;
        EXPECT_EQ(name, CString("UserData"));
        EXPECT_EQ(lines[0], CString("kept0"));
        EXPECT_EQ(lines[12], CString("kept12"));
        EXPECT_FALSE(bench.m_model.HeldBlock());
    }
}

// A meter without the file answers the read with nothing: that is no failure.
TEST(Zk4jUserData, NoFileGivesTheDefaultName) {
    // The result is 1 although no line was filled in: the caller's lines stay as they were and
    // only the name is set.
    Zk4jUserDataBench bench;
    CString name;
    std::array<CString, 13> lines = Lines("kept");
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadUserData(name, lines.data()); }), 1);
    EXPECT_EQ(name, CString("UserData"));
    EXPECT_EQ(lines[5], CString("kept5"));
}

// The file is there but the read command gets no answer. Name and lines end up as with a missing
// file; only the result, 0, tells the two apart.
TEST(Zk4jUserData, ASilentMeterFailsTheRead) {
    Zk4jUserDataBench bench;
    bench.m_sim.Items().Put({9, 0}, Zk4jUserDataUserDataFile(std::vector<std::string>(13, "row")));
    bench.m_sim.SilenceCommandAfter('|', 0);
    CString name;
    std::array<CString, 13> lines = Lines("kept");
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadUserData(name, lines.data()); }), 0);
    EXPECT_EQ(name, CString("UserData"));
    EXPECT_EQ(lines[5], CString("kept5"));
}

// ---- the print header ----------------------------------------------------------------------------

SimBytes PrintHeader(BYTE a, BYTE b, const SimBytes& tail) {
    SimBytes file(20, 0);
    file[0] = 7;
    file[16] = a;
    file[17] = b;
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

TEST(Zk4jPrintHeader, LinesFromTheFile) {
    struct Case {
        BYTE a, b;
        SimBytes tail;
    };
    const Case cases[] = {
        // Bytes 16 and 17 zero: line 1 at 20, line 2 two bytes after its zero.
        {0, 0, SimJoin({Zk4jBytes("54 49 54 4C 45 00 EE"), Zk4jBytes("4D 4F 44 45 4C 00")})},
        // 4 × 3 / 2 = 6 bytes skipped first.
        {4, 3, SimJoin({SimBytes(6, 0x41), Zk4jBytes("54 49 54 4C 45 00 EE"), Zk4jBytes("4D 4F 44 45 4C 00")})},
    };
    for (const Case& c : cases) {
        Zk4jUserDataBench bench;
        bench.m_sim.Items().Put({7, 0}, PrintHeader(c.a, c.b, c.tail));
        CString title;
        CString model;
        EXPECT_EQ(bench.m_model.GetPrintHeader(title, model), TRUE);
        EXPECT_EQ(title, CString("TITLE"));
        EXPECT_EQ(model, CString("MODEL"));
        EXPECT_EQ(FramesSent(bench.m_sim), (std::vector<std::string>{"72 7C 07 00 00 00", "72 6E 0E 00 00 00"}));
    }
}

TEST(Zk4jPrintHeader, FallbackWhenTheLinesDoNotLieInTheFile) {
    const SimBytes files[] = {
        PrintHeader(200, 200, Zk4jBytes("54 00 00 4D 00")),   // line 1 starts past the end
        PrintHeader(0, 0, Zk4jBytes("54 49 54")),             // line 1 without its zero
        PrintHeader(0, 0, Zk4jBytes("54 00 EE")),             // line 2 starts at the end
        PrintHeader(0, 0, Zk4jBytes("54 00 EE 4D 4F")),       // line 2 without its zero
        SimBytes{7, 0, 0, 0},                                  // no room for bytes 16 and 17
    };
    for (const SimBytes& file : files) {
        Zk4jUserDataBench bench;
        bench.m_sim.Items().Put({7, 0}, file);
        // Preset texts show that the fallback overwrites both.
        CString title = "x";
        CString model = "y";
        EXPECT_EQ(bench.m_model.GetPrintHeader(title, model), FALSE) << SimHex(file);
        EXPECT_EQ(title, CString("KQ-TV-SAT ANALIZER"));
        EXPECT_EQ(model, CString("MODEL: ZK4J"));
        EXPECT_EQ(FramesSent(bench.m_sim).back(), "72 6E 0E 00 00 00");
    }
}

TEST(Zk4jPrintHeader, NoFileGivesTheFallbackAndStillTheKey) {
    Zk4jUserDataBench bench;
    CString title;
    CString model;
    // Here a missing file gives FALSE, whereas ReadUserData counts it as success.
    EXPECT_EQ(bench.m_model.GetPrintHeader(title, model), FALSE);
    EXPECT_EQ(title, CString("KQ-TV-SAT ANALIZER"));
    EXPECT_EQ(model, CString("MODEL: ZK4J"));
    EXPECT_EQ(FramesOf(bench.m_sim, '|').size(), 5u) << "five tries";
    EXPECT_EQ(FramesSent(bench.m_sim).back(), "72 6E 0E 00 00 00");
}

}  // namespace
