// The XZV7 class on the simulated meter: what it is made with, what it answers without asking,
// its identification through the program's connection, and the presentation texts.
#include <gtest/gtest.h>

#include <ostream>

#include "instruments/xzv7/xzv7_test_support.h"
#include "link/reidentify.h"
#include "link/factory.h"
#include "plan/app_state.h"
#include "platform/ui/qt_support.h"
#include "testing/isolated_profile.h"

namespace {

// The default constructor passes a null port, so these values are checked on an object that has no
// link at all.
TEST(Xzv7Class, IsMadeForModel4WithTheFamilysBootData) {
    CInstrument_XZV7 xzv7;
    EXPECT_EQ(xzv7.m_nModelCode, 4);
    EXPECT_EQ(xzv7.m_strModelName, CString("XZV7"));
    // The boot data names a kernel, yet construction attaches no kernel bytes: the pointer stays
    // null and the length 0.
    EXPECT_EQ(xzv7.m_pKernel, nullptr);
    EXPECT_EQ(xzv7.m_wKernelLength, 0);
    EXPECT_EQ(xzv7.m_wFlashPageSize, 128);
    EXPECT_EQ(xzv7.m_dwInternalFlashSize, 0x20000u);
    EXPECT_EQ(xzv7.m_dwExternalFlashStart, 0u);
    EXPECT_EQ(xzv7.m_dwExternalFlashEnd, 0u);
    EXPECT_EQ(xzv7.m_dwExternalEraseDivisor, 0u);
    EXPECT_EQ(xzv7.m_wBootBaudRate, 9600);
    EXPECT_EQ(xzv7.m_byBootBaudCode, 25);
    EXPECT_EQ(xzv7.m_bWriting, 0);
}

// These overrides return constants; Connect also clears the serial number. Sending even one frame
// from any of them would fail the log check at the end.
TEST(Xzv7Class, AnswersWithoutAskingTheInstrument) {
    CXzv7Bench bench;
    CInstrument_XZV7& m = bench.m_model;
    // A nonzero start value, so that the 0 after Connect shows the number was cleared and not
    // merely never set.
    m.m_dwSerialNumber = 77;
    CByteArray record;
    WORD word = 0;
    EXPECT_EQ(m.Connect(), TRUE);
    EXPECT_EQ(m.m_dwSerialNumber, 0u);
    EXPECT_EQ(m.ReadFirmwareRevision(), 0);
    EXPECT_EQ(m.CaptureScreen(), 0);
    EXPECT_EQ(m.ReadMemory(0, 16), 0);
    EXPECT_EQ(m.ReadConfigByte(&word), 0);
    EXPECT_EQ(m.ReadParameterByIndex(1, &word), 0);
    EXPECT_EQ(m.ReadParameter(5), 0xFFFF);
    EXPECT_EQ(m.SendHomeKey(), 1);
    EXPECT_EQ(m.SendKey(3), 0);
    EXPECT_EQ(m.RestartAfterMicroFlash(), 1);
    EXPECT_EQ(m.CheckExternalFlash(record), 1);
    EXPECT_EQ(m.VerifyExternalFlash(record, 0), 1);
    EXPECT_EQ(m.EraseExternalFlash(), 1);
    // Checked last, so that it covers every call above.
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty());
}

// The start rate of 38400 differs from the list rate of 9600, so both the switch and the return
// are visible. SetFastBaud has to run first, because RestoreBaud goes back to the rate saved
// before it.
TEST(Xzv7Class, SwitchesTheListTransfersTo9600BaudAndBack) {
    CXzv7Bench bench;
    CSerialPortEx& port = bench.m_link.Port();
    port.ChangeBaudRate(38400);
    EXPECT_EQ(bench.m_model.SetFastBaud(), 1);
    int baud = 0;
    port.GetBaudRate(&baud);
    EXPECT_EQ(baud, 9600);
    EXPECT_EQ(bench.m_model.RestoreBaud(), 1);
    port.GetBaudRate(&baud);
    EXPECT_EQ(baud, 38400);
}

// ---- the version -----------------------------------------------------------------------------------

struct VersionCase {
    const char* name;
    // The payload without its checksum. ReadVersion wants six bytes with the checksum counted, so
    // five bytes here make a full answer.
    SimBytes answer;
    int result;
    // Expected members after the call. Failing cases expect 0, since ReadVersion clears both
    // numbers once any answer has arrived and only then checks it.
    int major;
    int minor;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

// In the first row '1' gives major 1, and '2' and '3' give 2 * 10 + 3 = 23. The byte at index 2 is
// never checked, so '-' serves as well as '.'. "TooShort" has three bytes and a checksum, four in
// all, which is below the shortest accepted length of 5.
const VersionCase kVersionCases[] = {
    {"TwoMinorDigitsReadAsADecimal", {'v', '1', '.', '2', '3'}, 1, 1, 23},
    {"AnySeparator", {'v', '9', '-', '0', '5'}, 1, 9, 5},
    {"TooShort", {'v', '1', '.'}, 0, 0, 0},
    {"MinorNotADigit", {'v', '1', '.', '2', 'x'}, 0, 0, 0},
    {"MajorNotADigit", {'v', 'A', '.', '2', '3'}, 0, 0, 0},
    {"NotAVersionAnswer", {'w', '1', '.', '2', '3'}, 0, 0, 0},
};

class Xzv7VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(Xzv7VersionTest, ReadsTheVersionFromU) {
    const VersionCase& c = GetParam();
    CXzv7Bench bench;
    bench.m_sim.SetIdentity({.versionAnswer = c.answer});
    // 7 is not expected by any row, so a number left untouched would show.
    bench.m_model.m_byVersionMajor = 7;
    bench.m_model.m_byVersionMinor = 7;
    EXPECT_EQ(bench.m_model.ReadVersion(1), c.result);
    EXPECT_EQ(bench.m_model.m_byVersionMajor, c.major);
    EXPECT_EQ(bench.m_model.m_byVersionMinor, c.minor);
    // 'u' is 0x75. A refused answer still came in a well-formed packet, so there is neither a
    // retry nor a 05 after it.
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"75"});
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

// The case name becomes the last part of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Xzv7VersionTest, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing answer differs from a bad one: Command gives null and ReadVersion returns before it
// clears the numbers, so the old version 3.4 survives.
TEST(Xzv7Version, WithoutAnAnswerKeepsTheVersionAndShowsNothing) {
    CXzv7Bench bench;
    bench.m_model.m_byVersionMajor = 3;
    bench.m_model.m_byVersionMinor = 4;
    bench.m_sim.SilenceNext(1);
    // The exchange waits its full 1000 ms on the virtual clock, so something has to move that
    // clock while the call blocks.
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadVersion(0); }), 0);
    EXPECT_EQ(bench.m_model.m_byVersionMajor, 3);
    EXPECT_EQ(bench.m_model.m_byVersionMinor, 4);
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
    // The one note is the 05 packet Transact sends after a failed answer.
    EXPECT_EQ(bench.m_sim.FailureNotes(), 1);
}

// ---- identification through the connection --------------------------------------------------------

class Xzv7IdentifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        m_app.m_pSerialPort = &m_bench.m_link.Port();
    }
    // Runs while the bench and its port still exist, because the fixture's members are destroyed
    // only after TearDown.
    void TearDown() override { CreateInstrument(m_app, 0); }

    // Members are destroyed in reverse order: the app state goes before the bench whose port it
    // points to, and the profile goes last.
    CIsolatedProfile m_profile;
    CXzv7Bench m_bench;
    CAppState m_app;
};

TEST_F(Xzv7IdentifyTest, AnAnswerToUMakesAnXzv7WithItsFirmwareInTheStatusState) {
    ASSERT_TRUE(CreateInstrument(m_app, 4));
    ASSERT_TRUE(IsExactly<CInstrument_XZV7>(*m_app.m_pInstrument));
    m_app.m_bConnected = 1;
    EXPECT_EQ(ReidentifyConnectedInstrument(m_app, kPlanWriteCheck), 1);
    EXPECT_EQ(m_app.m_bConnected, 1);
    EXPECT_EQ(m_app.m_pInstrument->m_nModelCode, 4);
    EXPECT_EQ(m_app.m_strModelName, CString("XZV7"));
    // Connect sets the serial number to 0 without asking the meter.
    EXPECT_EQ(m_app.m_nSerialNumber, 0u);
    EXPECT_EQ(m_app.m_byFirmwareMajor, 1);
    // No identity is set in this test, so 1.23 is the simulator's default version answer.
    EXPECT_EQ(m_app.m_byFirmwareMinor, 23);
    EXPECT_EQ(FramesSent(m_bench.m_sim), (std::vector<std::string>{"75", "75"}));
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());
}

// Identify stops at the failed ReadVersion, before it sets the model name and code. Both version
// numbers are 0 because an answer did arrive, although it was too short.
TEST_F(Xzv7IdentifyTest, AShortVersionAnswerIdentifiesNothing) {
    m_bench.m_sim.SetIdentity({.versionAnswer = {'v', '1', '.'}});
    EXPECT_EQ(m_bench.m_model.Identify(), FALSE);
    EXPECT_EQ(m_bench.m_model.m_byVersionMajor, 0);
    EXPECT_EQ(m_bench.m_model.m_byVersionMinor, 0);
}

// ---- the presentation texts ----------------------------------------------------------------------

TEST(Xzv7Masks, ReplaceTheTextsWithTheAnswersWithoutTheirChecksum) {
    CXzv7Bench bench;
    // The second text fills all 16 characters of kMask2Chars. The length comes from the answer
    // alone: for "AB" it is the code, two characters and the checksum, 4 - 2 = 2, with no padding.
    bench.m_sim.SetIdentity({.mask1 = "AB", .mask2 = "SIXTEEN CHARS..."});
    EXPECT_EQ(bench.m_model.ReadPresentationMask1(), 1);
    EXPECT_EQ(bench.m_model.ReadPresentationMask2(), 1);
    EXPECT_EQ(bench.m_model.m_strPresentationMask1, CString("AB"));
    EXPECT_EQ(bench.m_model.m_strPresentationMask2, CString("SIXTEEN CHARS..."));
    EXPECT_EQ(FramesSent(bench.m_sim), (std::vector<std::string>{"70", "71"}));
}

// The text is assigned only after the answer code 't' has been seen, so a foreign answer and
// silence both leave the old one in place.
TEST(Xzv7Masks, KeepTheTextWhenTheAnswerIsNotATextOrMissing) {
    CXzv7Bench bench;
    bench.m_model.m_strPresentationMask1 = "OLD";
    bench.m_sim.SetScript({CSimStep::Expect({'p'}, {{SimXzv7Packet({'x', 'Y'}), 0}})});
    EXPECT_EQ(bench.m_model.ReadPresentationMask1(), 0);
    EXPECT_EQ(bench.m_model.m_strPresentationMask1, CString("OLD"));
    // The second step is needed because the unanswered 'p' is followed by the 05 packet.
    bench.m_sim.SetScript({CSimStep::Expect({'p'}, {}), CSimStep::Expect({0x05}, {})});
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadPresentationMask1(); }), 0);
    EXPECT_EQ(bench.m_model.m_strPresentationMask1, CString("OLD"));
    // Only the silence is reported. The 'x' packet was well formed, so the link saw no error and
    // the refusal shows only in the result 0.
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});
}

}  // namespace
