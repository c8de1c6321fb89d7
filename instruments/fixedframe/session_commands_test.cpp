// Identification and session commands against the simulated instrument.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <ostream>
#include <string>
#include <vector>

#include "instruments/fixedframe/test_support.h"
#include "link/connection.h"
#include "platform/base/profile.h"

namespace {

using namespace fftest;

// The instrument's answer to one frame as it sends it: 08 13, the data, 11.
SimAnswer SessionCommandsAnswered(const char* data) { return {{FfAnswer(Hex(data)), 0}}; }

// ---- Identification ------------------------------------------------------------------------------

struct IdentifyCase {
    // The answer text sent to the identify command; Identify compares it whole, so case, trailing
    // spaces and extra letters all count.
    const char* reply;
    BOOL result;
    // Identify overwrites the name with the raw reply before looking for a match, so a refused
    // reply is still found here as it came.
    const char* name;
    // Stays 0 on a refused reply, because Identify writes the code only once a reply matches.
    int code;
};

// GoogleTest finds this by argument type and uses it in failure messages; the quotes make the
// trailing space of "ZX2 " visible.
void PrintTo(const IdentifyCase& c, std::ostream* os) { *os << '"' << c.reply << '"'; }

class IdentifyTest : public ::testing::TestWithParam<IdentifyCase> {};

TEST_P(IdentifyTest, AcceptsTheWholeReplyOnly) {
    const IdentifyCase& c = GetParam();
    CBenchOptions options;
    options.identity.identifyReply = c.reply;
    FfBench bench(Link::Usb, options);
    // Cleared first so that a code left from the bench's setup cannot pass for one that Identify
    // stored.
    bench.X7().m_nModelCode = 0;
    EXPECT_EQ(bench.Run([&] { return bench.X7().Identify(); }), c.result);
    EXPECT_STREQ(bench.X7().m_strModelName.GetString(), c.name);
    EXPECT_EQ(bench.X7().m_nModelCode, c.code);
    // The two 72 bytes differ in meaning: the first opens every frame in these tests, the second
    // is the command 'r' (0x72).
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex("72 72 00 00 00 00")});
}

// Two different replies lead to the same name and code. The refused ones differ by case, by a
// trailing space or by one more character, and the empty one is still an answer, so it empties the
// name instead of leaving it alone.
INSTANTIATE_TEST_SUITE_P(Replies, IdentifyTest,
                         ::testing::Values(IdentifyCase{"ZX2", TRUE, "X-7", 18}, IdentifyCase{"X7-L", TRUE, "X-7", 18},
                                           IdentifyCase{"zx2", FALSE, "zx2", 0},
                                           IdentifyCase{"ZX2 ", FALSE, "ZX2 ", 0},
                                           IdentifyCase{"X7-L2", FALSE, "X7-L2", 0},
                                           IdentifyCase{"", FALSE, "", 0}));

// Silence differs from an empty reply: Identify returns before it touches the name. One command
// costs ten read time-outs here, since it is tried ten times over USB.
TEST(Identify, WithoutAnAnswerKeepsTheName) {
    FfBench bench(Link::Usb);
    bench.X7().m_strModelName = "before";
    bench.Sim().SilenceNext(10);
    EXPECT_FALSE(bench.Run([&] { return bench.X7().Identify(); }, std::vector<DWORD>(10, UsbReadWait(kReadTimeoutMs))));
    EXPECT_STREQ(bench.X7().m_strModelName.GetString(), "before");
}

// Over USB a fixed count N gives N - 1 bytes: the version, serial number and file address
// come whole.
TEST(SessionCommands, UsbAnswersOfTheStatefulInstrument) {
    CBenchOptions options;
    // ReadVersion splits the number in decimal: 207 / 100 = 2 is the major part and 207 % 100 = 7
    // the minor.
    options.identity.versionWord = 207;
    options.identity.revision = 0x0103;
    options.identity.longParameter = 0x01020304;
    FfBench bench(Link::Usb, options);
    bench.Sim().SetFileAddress(1, 0x010000);
    CInstrument_X_7& x7 = bench.X7();

    EXPECT_TRUE(bench.Run([&] { return x7.ReadVersion(0); }));
    EXPECT_EQ(x7.GetVersionMajor(), 2);
    EXPECT_EQ(x7.GetVersionMinor(), 7);
    EXPECT_TRUE(bench.Run([&] { return x7.ReadFirmwareRevision(); }));
    EXPECT_EQ(x7.GetFirmwareRevision(), 0x0103);
    EXPECT_TRUE(bench.Run([&] { return x7.Connect(); }));
    EXPECT_EQ(x7.GetSerialNumber(), 123456u);
    DWORD address = 0;
    EXPECT_TRUE(bench.Run([&] { return x7.GetFileAddress(1, &address); }));
    EXPECT_EQ(address, 0x010000u);
    EXPECT_TRUE(bench.Run([&] { return x7.ReadLongParameter(); }));
    EXPECT_EQ(x7.m_dwLongParameter, 0x01020304u);
    EXPECT_TRUE(bench.Run([&] { return x7.QueryReady(); }));
    // Each call sends exactly one frame. Only the file address command ('o', 0x6F) carries a
    // parameter, the file number 1 in the third byte.
    EXPECT_EQ(bench.Sim().Log().Frames(),
              (std::vector<SimBytes>{Hex("72 73 00 00 00 00"), Hex("72 74 00 00 00 00"), Hex("72 65 00 00 00 00"),
                                     Hex("72 6F 01 00 00 00"), Hex("72 7E 00 00 00 00"), Hex("72 67 00 00 00 00")}));
}

// On the serial line an answer is whatever precedes its 0x11, so its length varies: each
// operation takes what fits and refuses the rest.
struct AnswerCase {
    // Becomes the end of the generated test's name, so it may hold only letters, digits and
    // underscores and must be unique within its operation.
    const char* name;
    const char* data;  // null: silence
    BOOL result;
    DWORD value;  // what the operation stored (the value before it when it refused)
};

// Preset in each stored value before a call. No accepted answer below decodes to 7, so finding it
// afterwards means that the operation stored nothing.
constexpr DWORD kBefore = 7;

struct SerialOperation {
    const char* name;
    BYTE command;
    // Plain function pointers, so the lambdas in the table cannot capture; whatever they share has
    // to live outside them.
    int (*run)(CInstrument_X_7& x7);
    DWORD (*value)(CInstrument_X_7& x7);
    DWORD silenceMs;  // the acknowledgement's wait for the operation's answer mode
    std::vector<AnswerCase> cases;
};

// The lambda that runs GetFileAddress and the one that reads its result cannot capture a common
// local, hence a global.
DWORD g_fileAddress = 0;  // where GetFileAddress writes

// Undoes ReadVersion's split so that one number can be compared: the bytes 01 2C are 300, stored
// as 3 and 0, and give 300 again. The preset 0 and 7 give kBefore.
DWORD Version(CInstrument_X_7& x7) { return x7.GetVersionMajor() * 100u + x7.GetVersionMinor(); }

// The limits differ by operation. The version and the revision refuse only answers over two bytes,
// so shorter ones pass; the serial number and the file address need their exact length; the long
// parameter takes any length and keeps the last four bytes; readiness needs just an answer, even
// an empty one. A revision of three bytes leaves 0 and not kBefore, because the field is cleared
// before the length is checked, while silence returns earlier and leaves it as it was.
const SerialOperation kSerialOperations[] = {
    {"ReadVersion", 's', [](CInstrument_X_7& x7) { return x7.ReadVersion(0); }, Version, 3001,
     {{"TwoBytes", "01 2C", TRUE, 300}, {"OneByte", "63", TRUE, 99}, {"Empty", "", TRUE, 0},
      {"ThreeBytes", "01 2C 00", FALSE, kBefore}, {"Silence", nullptr, FALSE, kBefore}}},
    {"ReadFirmwareRevision", 't', [](CInstrument_X_7& x7) { return x7.ReadFirmwareRevision(); },
     [](CInstrument_X_7& x7) -> DWORD { return x7.GetFirmwareRevision(); }, 3000,
     {{"TwoBytes", "01 02", TRUE, 0x0102}, {"ThreeBytes", "01 02 03", FALSE, 0}, {"Silence", nullptr, FALSE, kBefore}}},
    {"Connect", 'e', [](CInstrument_X_7& x7) { return static_cast<int>(x7.Connect()); },
     [](CInstrument_X_7& x7) { return x7.GetSerialNumber(); }, 3002,
     {{"FourBytes", "00 01 E2 40", TRUE, 123456}, {"ThreeBytes", "01 E2 40", FALSE, kBefore},
      {"FiveBytes", "00 00 01 E2 40", FALSE, kBefore}}},
    {"GetFileAddress", 'o',
     [](CInstrument_X_7& x7) {
         // Reset on each run, otherwise an address stored by an earlier case would show up in a
         // refused one.
         g_fileAddress = kBefore;
         return x7.GetFileAddress(1, &g_fileAddress);
     },
     [](CInstrument_X_7&) { return g_fileAddress; }, 3002,
     {{"ThreeBytes", "01 00 00", TRUE, 0x010000}, {"TwoBytes", "01 00", FALSE, kBefore},
      {"FourBytes", "00 01 00 00", FALSE, kBefore}}},
    {"ReadLongParameter", '~', [](CInstrument_X_7& x7) { return x7.ReadLongParameter(); },
     [](CInstrument_X_7& x7) { return x7.m_dwLongParameter; }, 3000,
     {{"FourBytes", "01 02 03 04", TRUE, 0x01020304}, {"FiveBytesLoseTheFirst", "01 02 03 04 05", TRUE, 0x02030405},
      {"Empty", "", TRUE, 0}, {"Silence", nullptr, FALSE, kBefore}}},
    {"QueryReady", 'g', [](CInstrument_X_7& x7) { return static_cast<int>(x7.QueryReady()); },
     [](CInstrument_X_7&) { return kBefore; }, 3000, {{"Answer", "", TRUE, kBefore}, {"Silence", nullptr, FALSE, kBefore}}},
};

struct SerialAnswerCase {
    // Points into kSerialOperations, which lives as long as the program, so the copies GoogleTest
    // keeps of this case stay valid.
    const SerialOperation* operation;
    AnswerCase answer;
};

void PrintTo(const SerialAnswerCase& c, std::ostream* os) { *os << c.operation->name << "_" << c.answer.name; }

// Flattens the table to one entry per answer, so each answer runs and fails as a test of its own.
std::vector<SerialAnswerCase> AllSerialAnswerCases() {
    std::vector<SerialAnswerCase> all;
    for (const SerialOperation& operation : kSerialOperations) {
        for (const AnswerCase& c : operation.cases) all.push_back({&operation, c});
    }
    return all;
}

class SerialAnswerTest : public ::testing::TestWithParam<SerialAnswerCase> {};

TEST_P(SerialAnswerTest, TakesWhatFitsAndRefusesTheRest) {
    const SerialOperation& op = *GetParam().operation;
    const AnswerCase& c = GetParam().answer;
    FfBench bench(Link::Bolk);
    CInstrument_X_7& x7 = bench.X7();
    // Major 0 and minor 7 make Version() return kBefore, like the other presets.
    x7.m_byVersionMajor = 0;
    x7.m_byVersionMinor = kBefore;
    x7.m_wFirmwareRevision = kBefore;
    x7.m_dwSerialNumber = kBefore;
    x7.m_dwLongParameter = kBefore;
    // The third byte is the command's parameter; only 'o' has one here, the file number 1 that its
    // lambda passes.
    const SimBytes frame = {0x72, op.command, static_cast<BYTE>(op.command == 'o' ? 1 : 0), 0, 0, 0};
    // Null data gives an answer with no bytes at all, which is silence. An empty string still
    // sends the opening bytes and the end byte, which is a valid answer without data.
    bench.Sim().SetScript({CSimStep::Expect(frame, c.data ? SessionCommandsAnswered(c.data) : SimAnswer{})});
    // The end byte is taken as the end after a pause; silence costs the acknowledgement's wait.
    EXPECT_EQ(bench.Run([&] { return op.run(x7); }, {c.data ? 200u : op.silenceMs}), c.result);
    // Checked after a refusal too, so an operation that stores part of a bad answer before
    // refusing it fails here.
    EXPECT_EQ(op.value(x7), c.value);
}

INSTANTIATE_TEST_SUITE_P(Operations, SerialAnswerTest, ::testing::ValuesIn(AllSerialAnswerCases()),
                         [](const auto& info) {
                             return std::string(info.param.operation->name) + "_" + info.param.answer.name;
                         });

// The interactive argument also becomes the exchange's reportNoAnswer, which is what brings up the
// message; the result is still a plain refusal.
TEST(ReadVersion, InteractiveLetsTheSerialTransactionReportSilence) {
    FfBench bench(Link::Bolk);
    bench.Sim().SetScript({CSimStep::Expect(Hex("72 73 00 00 00 00"), {})});
    EXPECT_FALSE(bench.Run([&] { return bench.X7().ReadVersion(1); }, {3001}));
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Instrument not responding"});
}

// ---- Keys ----------------------------------------------------------------------------------------

struct KeyCase {
    // Goes into the application state, because the key functions choose by the current model and
    // not by the instrument object's own.
    int model;
    BYTE key;  // 0xFF: the home key
    // The code expected in the frame's third byte.
    BYTE code;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << "model " << c.model << " key " << int(c.key); }

// A marker for this table only; it selects SendHomeKey and is never passed to SendKey.
constexpr BYTE kHome = 0xFF;

// The cases cover listed models, whole groups and the fallbacks. Model 46 has 11 as its home key
// but 26 for other keys, so the two tables cannot be merged. Model 48's 0 is a real code that is
// sent, not a missing entry. Model 53 gets 200 through its group although the row lists other
// models, and model 22 has no row for key 100 and falls back to 20.
const KeyCase kKeyCases[] = {
    // The home key
    {22, kHome, 11}, {30, kHome, 11}, {36, kHome, 11}, {39, kHome, 11}, {46, kHome, 11}, {48, kHome, 0},
    {21, kHome, 23}, {50, kHome, 23}, {1000, kHome, 17}, {51, kHome, 7}, {82, kHome, 7}, {18, kHome, 15},
    {45, kHome, 15},
    // Any key but 100
    {22, 14, 11}, {39, 3, 11}, {46, 14, 26}, {48, 14, 0}, {24, 14, 23}, {47, 14, 23}, {1000, 14, 17},
    {66, 14, 7}, {18, 14, 15}, {20, 14, 15},
    // Key 100: the model's own code
    {20, 100, 21}, {45, 100, 21}, {21, 100, 32}, {24, 100, 32}, {28, 100, 200}, {50, 100, 200},
    {53, 100, 200}, {30, 100, 24}, {39, 100, 26}, {46, 100, 28}, {48, 100, 28}, {26, 100, 25},
    {27, 100, 25}, {18, 100, 20}, {22, 100, 20},
};

class KeyTest : public ::testing::TestWithParam<KeyCase> {};

// Keys 14 and 3 never appear in the frame: SendKey only compares its argument with 100, and the
// code sent comes from the model.
TEST_P(KeyTest, SendsTheModelsCode) {
    const KeyCase& c = GetParam();
    FfBench bench(Link::Bolk);
    bench.App().m_nModelCode = c.model;
    if (c.key == kHome) {
        // A pause before the key, and the end byte's pause after it.
        EXPECT_EQ(bench.Run([&] { return bench.X7().SendHomeKey(); }, {300, 200}), TRUE);
    } else {
        EXPECT_EQ(bench.Run([&] { return bench.X7().SendKey(c.key); }, {200}), TRUE);
    }
    // Comparing the whole log also proves that the key was sent once.
    EXPECT_EQ(bench.Sim().Log().Frames(), (std::vector<SimBytes>{{0x72, 0x6E, c.code, 0, 0, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Models, KeyTest, ::testing::ValuesIn(kKeyCases), [](const auto& info) {
    const KeyCase& c = info.param;
    return "Model" + std::to_string(c.model) + (c.key == kHome ? std::string("Home") : "Key" + std::to_string(c.key));
});

TEST(SendKey, UsbKeyIsAnsweredAndTheReadTimeOutStays) {
    FfBench bench(Link::Usb);
    bench.App().m_nModelCode = 46;
    EXPECT_TRUE(bench.Run([&] { return bench.X7().SendKey(14); }));
    // 0x1A is 26, the code of model 46.
    EXPECT_EQ(SimHex(bench.Sim().Keys()), "1A");
    // SendKey sets the time-out to 1800 only when the command returns no answer, so an answered
    // key leaves the bench's value in place.
    EXPECT_EQ(GetUsbReadTimeout(), kReadTimeoutMs);
}

TEST(SendKey, UsbOwnCodeIsSentWithoutWaitingAndTheReadTimeOutIsBackAt1800) {
    FfBench bench(Link::Usb);
    bench.App().m_nModelCode = 30;
    // Neither the 50 ms that SendKey sets for key 100 nor the 1800 ms it leaves behind, so the
    // last check shows that the earlier value is not restored.
    SetUsbReadTimeout(1234);
    EXPECT_TRUE(bench.Run([&] { return bench.X7().SendKey(100); }));
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex("72 6E 18 00 00 00")});
    // The virtual clock has not moved, so the call did not sit out even the short time-out.
    EXPECT_EQ(bench.EndedAt(), 0u) << "nothing awaited";
    EXPECT_EQ(GetUsbReadTimeout(), 1800);
}

// ---- The USB link of model 18 ----------------------------------------------------------------------

TEST(OpenUsbLink, FirstProductIdIsTheFirstHardware) {
    CBenchOptions options;
    options.openUsb = false;
    FfBench bench(Link::Usb, options);
    // The second product id is plugged in as well; the ids are tried in the row's order and the
    // search stops at the first that opens, so the variant must be 0.
    bench.PlugOther(0x3E);
    // Neither 0 nor 1, so the check below can tell a stored variant from an untouched one.
    bench.X7().m_hardwareVariant[CInstrument_X_7::HwRevision18] = 7;
    bench.App().m_bLoggerOnlyTree = 1;
    EXPECT_TRUE(bench.Run([&] { return bench.X7().OpenUsbLink(); }));
    EXPECT_EQ(bench.X7().m_hardwareVariant[CInstrument_X_7::HwRevision18], 0);
    EXPECT_EQ(bench.Hid().OpenHandles(), 1);
    EXPECT_EQ(bench.X7().GetSerialNumber(), 123456u);
    EXPECT_EQ(bench.App().m_bLoggerOnlyTree, 0);
    EXPECT_EQ(GetUsbReadTimeout(), 1800);
    // A single serial number request: the first attempt was answered, and no hardware text is read
    // for this model.
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex("72 65 00 00 00 00")});
}

TEST(OpenUsbLink, OnlyTheSecondProductIdIsTheSecondHardware) {
    CBenchOptions options;
    options.openUsb = false;
    // Only this id is present. It is the second in the model's row, and its index 1 is stored as
    // the variant.
    options.productId = 0x3E;
    FfBench bench(Link::Usb, options);
    EXPECT_TRUE(bench.Run([&] { return bench.X7().OpenUsbLink(); }));
    EXPECT_EQ(bench.X7().m_hardwareVariant[CInstrument_X_7::HwRevision18], 1);
    EXPECT_EQ(bench.X7().GetSerialNumber(), 123456u);
}

// With no product id to open, OpenUsbLink returns before it writes the variant or the read
// time-out, so both keep the odd values set here.
TEST(OpenUsbLink, WithoutTheDeviceNothingChanges) {
    CBenchOptions options;
    options.openUsb = false;
    options.productId = 0x36;
    FfBench bench(Link::Usb, options);
    bench.X7().m_hardwareVariant[CInstrument_X_7::HwRevision18] = 7;
    SetUsbReadTimeout(1234);
    EXPECT_FALSE(bench.Run([&] { return bench.X7().OpenUsbLink(); }));
    EXPECT_EQ(bench.X7().m_hardwareVariant[CInstrument_X_7::HwRevision18], 7);
    EXPECT_EQ(GetUsbReadTimeout(), 1234);
    EXPECT_EQ(bench.Hid().OpenHandles(), 0);
}

struct OpenCase {
    // How many serial number requests in a row get a wrong acknowledgement.
    int refusals;
    BOOL result;
    // Cleared only when the instrument answers; after three refusals it keeps the 1 set by the
    // test.
    int loggerOnlyTree;
};

class OpenUsbLinkRefused : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenUsbLinkRefused, AsksForTheSerialNumberUpToThreeTimes) {
    const OpenCase& c = GetParam();
    CBenchOptions options;
    options.openUsb = false;
    FfBench bench(Link::Usb, options);
    bench.App().m_bLoggerOnlyTree = 1;
    bench.Sim().WrongAckNext(c.refusals);
    // A link the instrument never answered on is closed: the close waits for the reader.
    const std::vector<DWORD> closing = c.result ? std::vector<DWORD>{} : std::vector<DWORD>{kUsbStopWaitMs};
    EXPECT_EQ(bench.Run([&] { return bench.X7().OpenUsbLink(); }, closing), c.result);
    // A wrong acknowledgement ends its command at once, unlike silence, so each attempt is one
    // frame: no refusal gives 1, two give 3, and three also give 3 because the attempts run out.
    EXPECT_EQ(bench.Sim().Log().Frames().size(), static_cast<size_t>(std::min(c.refusals + 1, 3)));
    EXPECT_EQ(bench.App().m_bLoggerOnlyTree, c.loggerOnlyTree);
    // The normal time-out is back after a failure too, since it is set before the result is looked
    // at.
    EXPECT_EQ(GetUsbReadTimeout(), 1800);
    EXPECT_EQ(bench.Hid().OpenHandles(), c.result ? 1 : 0) << "open only when the instrument answered";
    EXPECT_EQ(UsbGetOpenError(), c.result ? UsbOpenError::None : UsbOpenError::NoAnswer);
}

INSTANTIATE_TEST_SUITE_P(Refusals, OpenUsbLinkRefused,
                         ::testing::Values(OpenCase{0, TRUE, 0}, OpenCase{2, TRUE, 0}, OpenCase{3, FALSE, 1}),
                         [](const auto& info) { return "Refused" + std::to_string(info.param.refusals); });

// While the link is being opened the instrument gets 200 ms per answer.
TEST(OpenUsbLink, AsksWithTheShortReadTimeOut) {
    CBenchOptions options;
    options.openUsb = false;
    FfBench bench(Link::Usb, options);
    // Three attempts to connect, each sending its command ten times, use up exactly 30 silences.
    bench.Sim().SilenceNext(30);
    // Started without waiting for the result, so that the test can step through the read waits and
    // then the wait of the closing.
    auto result = bench.Start([&] { return bench.X7().OpenUsbLink(); });
    bench.RunOut(std::vector<DWORD>(30, UsbReadWait(200)));
    bench.RunOut({kUsbStopWaitMs});  // the unanswered link is closed
    EXPECT_FALSE(bench.Await(result));
    EXPECT_EQ(bench.Sim().Log().Frames().size(), 30u) << "three serial-number commands of ten attempts";
    EXPECT_EQ(GetUsbReadTimeout(), 1800);
}

// The program's connect command with the family registered: model 18 is the first model it
// tries; its link opens, the instrument identifies itself and the status fills.
TEST(ConnectCommand, FindsTheX7AndFillsTheStatus) {
    // The process id in the name keeps test processes running at the same time from sharing one
    // settings file.
    const std::string ini = ::testing::TempDir() + "x7_connect_" + std::to_string(::getpid()) + ".ini";
    CProfile::SetPath(ini.c_str());
    CBenchOptions options;
    options.virtualClock = false;  // the connection's own waits (2 s) are of no interest here
    options.openUsb = false;
    options.identity.versionWord = 207;
    options.identity.serialNumber = 305;
    FfBench bench(Link::Usb, options);
    CAppState& app = bench.App();
    // Also makes the test the one to delete the instrument that the connect command creates.
    app.m_pInstrument = nullptr;  // the factory makes the program's own
    app.m_nModelCode = 0;

    CConnection(app).OnConnectInstrument();

    EXPECT_EQ(app.m_nModelCode, 18);
    EXPECT_EQ(app.m_bConnected.load(), 1);
    EXPECT_STREQ(app.m_strModelName.GetString(), "X-7");
    EXPECT_EQ(app.m_nSerialNumber, 305u);
    EXPECT_EQ(app.m_byFirmwareMajor, 2);
    EXPECT_EQ(app.m_byFirmwareMinor, 7);
    // 0x0F is 15, the fallback code, as model 18 is in no row of the home key table.
    EXPECT_EQ(SimHex(bench.Sim().Keys()), "0F") << "the home key of model 18";
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{});
    delete app.m_pInstrument;
    // Cleared right after the delete, so that nothing that runs later, the bench's teardown
    // included, finds a dangling pointer.
    app.m_pInstrument = nullptr;
    CProfile::SetPath("");
    std::remove(ini.c_str());
}

// ---- Session ---------------------------------------------------------------------------------------

TEST(EndSession, SerialLinePulsesTheModemLinesAndClosesUsb) {
    CBenchOptions options;
    options.virtualClock = false;
    FfBench bench(Link::Bolk, options);
    // Line changes made while the bench was set up are counted first and skipped below, so only
    // those of EndSession are compared.
    const size_t before = bench.Serial().LineChanges().size();
    bench.X7().EndSession();
    const std::vector<CFakeSerialBackend::LineChange> changes = bench.Serial().LineChanges();
    using Line = CFakeSerialBackend::Line;
    // The order is part of the check: DTR goes on, RTS off, and DTR off last.
    EXPECT_EQ(std::vector<CFakeSerialBackend::LineChange>(changes.begin() + static_cast<std::ptrdiff_t>(before), changes.end()),
              (std::vector<CFakeSerialBackend::LineChange>{{Line::Dtr, TRUE}, {Line::Rts, FALSE}, {Line::Dtr, FALSE}}));
}

TEST(EndSession, UsbClosesTheDevice) {
    CBenchOptions options;
    options.virtualClock = false;
    FfBench bench(Link::Usb, options);
    bench.X7().EndSession();
    // The closing of the device is awaited, with a guard against hanging, before the link's state
    // is checked.
    EXPECT_TRUE(bench.Hid().WaitUntilClosed(kHangGuard));
    EXPECT_EQ(UsbIsOpen(), 0);
}

TEST(FastBaud, SerialLineSwitchesTo38400AndBack) {
    FfBench bench(Link::Bolk);
    // Any handle other than 0 will do, since 0 is what SetFastBaud puts in its place during the
    // transfer.
    constexpr HWND kReceiver = 77;
    bench.Port().SetReceiverWindow(kReceiver);
    EXPECT_TRUE(bench.X7().SetFastBaud());
    int baud = 0;
    EXPECT_EQ(*bench.Port().GetBaudRate(&baud), 38400);
    EXPECT_EQ(bench.Port().GetReceiverWindow(), 0u);
    // The rate the port reports and the one applied to the serial line are checked separately, so
    // a change that never reached the line would show.
    EXPECT_EQ(bench.Serial().AppliedSettings().back().BaudRate, 38400u);
    // Relies on the rate and the window that SetFastBaud saved in the instrument, so it is only
    // meaningful after that call.
    EXPECT_TRUE(bench.X7().RestoreBaud());
    EXPECT_EQ(*bench.Port().GetBaudRate(&baud), kSerialBaud);
    EXPECT_EQ(bench.Port().GetReceiverWindow(), kReceiver);
    EXPECT_EQ(bench.Serial().AppliedSettings().back().BaudRate, static_cast<DWORD>(kSerialBaud));
}

}  // namespace
