// The cable meters' firmware upgrade end to end against the simulated meter and its cable
// modem: the modem's console and XMODEM transfer, model 39's packets, the newer meters' restart
// and the older meters' 0x93 blocks. What the meter and the modem hold afterwards is read back
// from the simulator.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instruments/fixedframe/firmware_test_support.h"
#include "instruments/fixedframe/models.h"
#include "link/connection.h"
#include "link/factory.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "platform/io/serial_port.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "testing/fake_tty_tree.h"
#include "testing/isolated_profile.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_cable_meter.h"
#include "testing/sim_fixedframe.h"
#include "testing/sim_instruments.h"
#include "testing/sim_serial_link.h"
#include "testing/virtual_clock.h"

namespace {

namespace fs = std::filesystem;
using fixedframe::ModemConsoleKey;

constexpr const char* kMicroFailure = "Micro Flash Upgrading Failure!\nProgramming Flash is aborted";
constexpr const char* kModemFailure = "Cable Modem Flash Upgrading Failure!\nProgramming Flash is aborted";
constexpr const char* kModemCommunication = "Cable Modem Comunication Error";
constexpr const char* kPowerCycle = "Power off and on the meter";

SimBytes TextBytes(const CString& text) { return SimBytes(text.str().begin(), text.str().end()); }

SimBytes CountingBySevens(size_t n, BYTE first = 0) {
    SimBytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(first + i * 7);
    return bytes;
}

SimBytes Join(SimBytes a, const SimBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What an XMODEM receiver holds of a file: the file, one 0x1A and zeros to the block's end.
SimBytes Padded(const SimBytes& file, size_t block) {
    SimBytes padded = file;
    if (padded.size() % block != 0) {
        padded.push_back(0x1A);
        padded.resize((padded.size() + block - 1) / block * block, 0);
    }
    return padded;
}

std::array<BYTE, 50> VersionText(const std::string& text) {
    std::array<BYTE, 50> version{};
    std::copy_n(text.begin(), std::min<size_t>(text.size(), 50), version.begin());
    return version;
}

using fwtest::CWorkFolder;

// A cable meter of the model on its own line (the fake backend, or a pseudo-terminal), the
// documents folder holding the work files of a package.
struct Bench {
    CAutoClock clock;
    CScopedClock use{&clock};
    CAppState app;
    CWorkFolder documents;
    CSimCableMeter sim;
    std::shared_ptr<CSimBootLine> line;
    std::unique_ptr<CSerialPortEx> port;
    std::unique_ptr<CSimSerialLink> pty;
    // Made after the link, whose own answerer would otherwise take the messages shown.
    std::optional<CScriptedMessageBox> boxes;
    std::unique_ptr<CInstrument_KELVO5> meter;

    explicit Bench(int model, bool overPty = false)
        : sim(model, TextBytes(ModemConsoleKey(fixedframe::kModemOpenKey)),
              TextBytes(ModemConsoleKey(model == 39 ? fixedframe::kModemRelease39Key : fixedframe::kModemRelease46Key))) {
        app.m_strDocumentsFolder = documents.Path().c_str();
        app.m_nModelCode = model;
        sim.DeliverOnTheClock();
        CSerialPortEx* on = nullptr;
        if (overPty) {
            pty = std::make_unique<CSimSerialLink>(SimSerialFace::Pty, sim);
            on = &pty->Port();
        } else {
            line = sim.AttachLine();
            port = std::make_unique<CSerialPortEx>(line);
            port->SetPortName("/dev/ttySIM0");
            port->SetBaudSetting(115200);
            EXPECT_EQ(port->Open(), 1);
            port->SuspendRx();
            on = port.get();
        }
        app.m_pSerialPort = on;
        boxes.emplace();
        meter.reset(static_cast<CInstrument_KELVO5*>(FindFixedFrameModel(model)->create(on)));
        app.m_pInstrument = meter.get();
    }
    ~Bench() {
        app.m_pInstrument = nullptr;
        meter.reset();
        if (port) {
            port->ResumeRx();
            port->Close();
        }
    }
    CInstrument_KELVO1& Kelvo1() { return static_cast<CInstrument_KELVO1&>(*meter); }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const CString& text : boxes->Texts()) texts.push_back(text.GetString());
        return texts;
    }
    void Modem(const char* file, const SimBytes& image, const std::string& version) {
        documents.Put(file, image);
        const bool second = std::string(file) == "second_cm.hex";
        (second ? meter->m_package.secondCableModemText : meter->m_package.cableModemText) = VersionText(version);
        meter->m_package.Size(second ? fixedframe::SectionSize::SecondCm : fixedframe::SectionSize::CableModem) =
            static_cast<DWORD>(image.size());
    }
    // Neither key in anything the simulator logged nor in any message shown.
    void ExpectKeysNowhere() {
        const SimBytes open = TextBytes(ModemConsoleKey(fixedframe::kModemOpenKey));
        for (const char* key : {fixedframe::kModemRelease39Key, fixedframe::kModemRelease46Key, fixedframe::kModemOpenKey}) {
            const SimBytes secret = TextBytes(ModemConsoleKey(key));
            for (const CSimFrameLog::Entry& entry : sim.Log().Entries())
                EXPECT_EQ(std::search(entry.bytes.begin(), entry.bytes.end(), secret.begin(), secret.end()),
                          entry.bytes.end())
                    << "a console key in the frame log (" << key << ")";
            const std::string dump = sim.Log().Dump();
            EXPECT_EQ(dump.find(std::string(secret.begin(), secret.end())), std::string::npos) << key;
            for (const std::string& text : Messages()) EXPECT_EQ(text.find(std::string(secret.begin(), secret.end())), std::string::npos);
        }
    }
};

// ---- the modem's console --------------------------------------------------------------------------

TEST(CableModem, Model39SendsTheImageIn128ByteBlocksAndReleasesTheConsole) {
    Bench bench(39, true);
    const SimBytes image = CountingBySevens(1000);
    bench.Modem("cm.hex", image, "CM 3.0.1");
    EXPECT_EQ(bench.meter->UpgradeCableModem(), TRUE);
    EXPECT_TRUE(bench.Messages().empty());
    const std::vector<CSimModemTransfer> transfers = bench.sim.Transfers();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_TRUE(transfers[0].ended);
    EXPECT_EQ(transfers[0].blockSizes, std::vector<size_t>(8, 128));
    EXPECT_EQ(transfers[0].received, Padded(image, 128)) << "the last block padded and sent";
    EXPECT_EQ(bench.sim.ConsoleCommands(), (std::vector<std::string>{"findds 1", "ver", "xdownload"}));
    EXPECT_EQ(bench.sim.Releases(), 1);
    EXPECT_FALSE(bench.sim.ConsoleOpen());
    EXPECT_FALSE(bench.documents.Has("cm.hex"));
    bench.ExpectKeysNowhere();
}

// The console's keys come from the profile when it holds them; the built-in ones then never go out.
TEST(CableModem, ProfileKeysReplaceTheBuiltInOnes) {
    CIsolatedProfile profile("kavlo_cable_modem");
    const SimBytes builtIn = TextBytes(ModemConsoleKey(fixedframe::kModemRelease39Key));
    CProfile::Instance().WriteProfileString(fixedframe::kModemConsoleSection, fixedframe::kModemOpenKey, "rlopen");
    CProfile::Instance().WriteProfileString(fixedframe::kModemConsoleSection, fixedframe::kModemRelease39Key, "LetGo_1");
    Bench bench(39);
    bench.Modem("cm.hex", CountingBySevens(300), "CM 3.0.1");
    EXPECT_EQ(bench.meter->UpgradeCableModem(), TRUE);
    EXPECT_TRUE(bench.Messages().empty());
    EXPECT_EQ(bench.sim.Releases(), 1);
    ASSERT_EQ(bench.sim.Transfers().size(), 1u);
    SimBytes received;
    for (const CSimFrameLog::Entry& entry : bench.sim.Log().Entries(CSimFrameLog::Kind::Received))
        received.insert(received.end(), entry.bytes.begin(), entry.bytes.end());
    EXPECT_EQ(std::search(received.begin(), received.end(), builtIn.begin(), builtIn.end()), received.end());
    bench.ExpectKeysNowhere();
}

struct VersionCase {
    const char* name;
    std::optional<std::string> modem;  // none: the line breaks off
    const char* package;
    bool sent;
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class ModemVersion : public ::testing::TestWithParam<VersionCase> {};

// Only the modem's whole version field, found whole in the package's text, skips the image.
TEST_P(ModemVersion, SkipsOnlyAWholeMatch) {
    const VersionCase& c = GetParam();
    Bench bench(39);
    bench.sim.SetModemVersion(c.modem);
    const SimBytes image = CountingBySevens(300);
    bench.Modem("cm.hex", image, c.package);
    EXPECT_EQ(bench.meter->UpgradeCableModem(), TRUE);
    const std::vector<CSimModemTransfer> transfers = bench.sim.Transfers();
    EXPECT_EQ(transfers.size(), c.sent ? 1u : 0u);
    if (c.sent && !transfers.empty()) { EXPECT_EQ(transfers[0].received, Padded(image, 128)); }
    EXPECT_EQ(bench.sim.Releases(), 1) << "the console is released either way";
    EXPECT_TRUE(bench.Messages().empty());
}

const VersionCase kVersionCases[] = {
    {"Equal", "CM 3.0.1", "CM 3.0.1", false},
    {"InsideTheText", "3.0.1", "Cable modem 3.0.1 release", false},
    {"Empty", "", "CM 3.0.1", true},
    {"StartOfALongerOne", "CM 3.0", "CM 3.0.1", true},
    {"Other", "CM 3.0.2", "CM 3.0.1", true},
};
INSTANTIATE_TEST_SUITE_P(CableModem, ModemVersion, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CableModem, LineThatBreaksOffIsACommunicationError) {
    Bench bench(39);
    bench.sim.SetModemVersion(std::nullopt);
    bench.Modem("cm.hex", CountingBySevens(300), "CM 3.0.1");
    EXPECT_EQ(bench.meter->UpgradeCableModem(), FALSE);
    EXPECT_EQ(bench.Messages(), (std::vector<std::string>{kModemCommunication, kModemFailure}));
    EXPECT_TRUE(bench.sim.Transfers().empty());
    EXPECT_EQ(bench.sim.Releases(), 1);
}

TEST(CableModem, MeterThatRefusesTheConsoleGivesBothMessages) {
    Bench bench(39);
    bench.sim.SetConsoleGrant(CSimCableMeter::Grant::No);
    bench.Modem("cm.hex", CountingBySevens(300), "CM 3.0.1");
    EXPECT_EQ(bench.meter->UpgradeCableModem(), FALSE);
    // The release goes to a meter that kept its line: nobody confirms it.
    EXPECT_EQ(bench.Messages(), (std::vector<std::string>{kModemCommunication, kModemFailure, kPowerCycle}));
    EXPECT_TRUE(bench.sim.ConsoleCommands().empty());
    EXPECT_FALSE(bench.documents.Has("cm.hex"));
}

TEST(CableModem, Model39WithoutAnAnswerFindsThePromptOnTheThirdTry) {
    Bench bench(39);
    // The meter says nothing but passes the line on all the same.
    bench.sim.SetConsoleGrant(CSimCableMeter::Grant::SilentOpen);
    bench.sim.SetPromptMisses(2);
    EXPECT_EQ(bench.meter->OpenModemConsole(), TRUE);
    EXPECT_EQ(bench.sim.ConsoleCommands(), (std::vector<std::string>(3, "findds 1")));
}

TEST(CableModem, TransferCancelledByTheModemFails) {
    Bench bench(39);
    bench.sim.CancelTransferAt(3);
    bench.Modem("cm.hex", CountingBySevens(1000), "CM 3.0.1");
    EXPECT_EQ(bench.meter->UpgradeCableModem(), FALSE);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{kModemFailure});
    EXPECT_EQ(bench.sim.Releases(), 1);
}

TEST(CableModem, Models46And48SendBothImagesIn1024ByteBlocks) {
    for (int model : {46, 48}) {
        Bench bench(model, true);
        const SimBytes second = CountingBySevens(1500, 3);
        const SimBytes first = CountingBySevens(2100, 5);
        bench.Modem("second_cm.hex", second, "DBG 9.9");
        bench.Modem("cm.hex", first, "CM 4.2");
        BOOL result = TRUE;
        bench.Kelvo1().UpgradeCableModems(&result);
        EXPECT_EQ(result, TRUE) << model;
        EXPECT_TRUE(bench.Messages().empty()) << model;
        const std::vector<CSimModemTransfer> transfers = bench.sim.Transfers();
        ASSERT_EQ(transfers.size(), 2u) << model;
        EXPECT_EQ(transfers[0].received, Padded(second, 1024));
        EXPECT_EQ(transfers[1].received, Padded(first, 1024));
        EXPECT_EQ(transfers[1].blockSizes, std::vector<size_t>(3, 1024));
        EXPECT_EQ(bench.sim.ConsoleCommands(), (std::vector<std::string>{"ver", "xdownload", "xdownload"}));
        EXPECT_EQ(bench.sim.Releases(), 1);
        EXPECT_FALSE(bench.documents.Has("cm.hex"));
        EXPECT_FALSE(bench.documents.Has("second_cm.hex"));
        bench.ExpectKeysNowhere();
    }
}

TEST(CableModem, CurrentSecondImageLeavesTheFirstUntouched) {
    Bench bench(46);
    bench.sim.SetModemVersion("2.1.7");
    bench.Modem("second_cm.hex", CountingBySevens(500), "2.1.7");
    bench.Modem("cm.hex", CountingBySevens(500), "CM 4.2");
    BOOL result = TRUE;
    bench.Kelvo1().UpgradeCableModems(&result);
    EXPECT_EQ(result, TRUE);
    EXPECT_TRUE(bench.sim.Transfers().empty());
    EXPECT_TRUE(bench.documents.Has("cm.hex")) << "neither sent nor deleted";
    EXPECT_FALSE(bench.documents.Has("second_cm.hex"));
    EXPECT_EQ(bench.sim.Releases(), 1);
}

TEST(CableModem, Models46And48WithoutAnAnswerHaveNoConsole) {
    Bench bench(46);
    bench.sim.SetConsoleGrant(CSimCableMeter::Grant::Silent);
    bench.Modem("cm.hex", CountingBySevens(500), "CM 4.2");
    BOOL result = TRUE;
    bench.Kelvo1().UpgradeCableModems(&result);
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(bench.Messages(), (std::vector<std::string>{kModemCommunication, kModemFailure, kPowerCycle}));
}

TEST(CableModem, TunnelOpensOnlyOnYAndTwoMoreBytes) {
    for (const auto& [answer, expected] : std::vector<std::pair<SimBytes, int>>{
             {{'y', 'o', 'k'}, 1}, {{'y'}, 0}, {{'n', 'o', 'k'}, 0}, {{'y', 'o', 'k', '!'}, 0}}) {
        Bench bench(48);
        bench.sim.SetTunnelAnswer(answer);
        EXPECT_EQ(bench.meter->PrintInstrument(), expected) << SimHex(answer);
        EXPECT_EQ(bench.sim.Log().Frames().back(), (SimBytes{'r', 'm', 'o', 'd', 'e', 'm'}));
    }
}

// The upgrade window's labels as shown: "label: range of the function bar".
class CFunctionRecorder : public CUpgradeProgressDlg::Window {
public:
    explicit CFunctionRecorder(std::vector<std::string>* log) : m_log(log) {}
    void SetCaption(const CString&) override {}
    void SetLabel(const CString& label) override { m_log->push_back(std::string(label.GetString()) + ": " + std::to_string(m_range)); }
    void SetGlobalLabel(const CString&) override {}
    void SetFunctionBar(int range, int position, BOOL) override {
        if (position == 0) m_range = range;
    }
    void SetGlobalBar(int, int, BOOL) override {}
    void RepaintBars() override {}
    void Focus() override {}

private:
    std::vector<std::string>* m_log;
    int m_range = 0;
};

struct StepCase {
    const char* name;
    int model;
    const char* file;
    size_t size;
    const char* label;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
class TransferSteps : public ::testing::TestWithParam<StepCase> {};

// One step per 6400 bytes on model 39, per 51200 on models 46 and 48; the second image named
// by its version text as the debug firmware.
TEST_P(TransferSteps, ByTheModelsStepSize) {
    const StepCase& c = GetParam();
    std::vector<std::string> log;
    CUpgradeProgressDlg::SetWindowFactory([&log] { return std::make_unique<CFunctionRecorder>(&log); });
    {
        Bench bench(c.model);
        bench.meter->m_pUpgradeProgress = std::make_shared<CUpgradeProgressDlg>();
        bench.meter->m_pUpgradeProgress->Show(21807);
        bench.Modem(c.file, CountingBySevens(c.size), "DBG 9.9");
        if (c.model == 39) {
            EXPECT_EQ(bench.meter->UpgradeCableModem(), TRUE);
        } else {
            BOOL result = TRUE;
            bench.Kelvo1().UpgradeCableModems(&result);
            EXPECT_EQ(result, TRUE);
        }
        bench.meter->m_pUpgradeProgress->Close();
        bench.meter->m_pUpgradeProgress.reset();
    }
    CUpgradeProgressDlg::SetWindowFactory(nullptr);
    EXPECT_NE(std::find(log.begin(), log.end(), c.label), log.end()) << ::testing::PrintToString(log);
}

const StepCase kStepCases[] = {
    {"Model39", 39, "cm.hex", 13000, "Updating Cable Modem Firmware: 2"},
    {"Model46", 46, "cm.hex", 103000, "Updating Cable Modem Firmware: 2"},
    {"Model48DebugImage", 48, "second_cm.hex", 52000, "DBG 9.9 (debug fw): 1"},
};
INSTANTIATE_TEST_SUITE_P(CableModem, TransferSteps, ::testing::ValuesIn(kStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- model 39's images --------------------------------------------------------------------------

// Four language files' worth of records: id, 0, L high, L low, then L + 12 bytes.
SimBytes LanguageFile(BYTE id, uint16_t length, bool lowFirst = false) {
    SimBytes file{id, 0, static_cast<BYTE>(lowFirst ? length : length >> 8), static_cast<BYTE>(lowFirst ? length >> 8 : length)};
    const SimBytes body = CountingBySevens(length + 12u, static_cast<BYTE>(id * 16));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST(CableMeterUpgrade, Model39RunsModemThenPacketsThenLanguages) {
    Bench bench(39, true);
    const SimBytes image = CountingBySevens(4103);
    bench.documents.Put("fw.hex", image);
    bench.meter->m_package.mainImageBlocks = static_cast<DWORD>(image.size() / 256);
    bench.Modem("cm.hex", CountingBySevens(700), "CM 3.0.1");
    bench.documents.Put("lingua0.dat", LanguageFile(1, 300));
    bench.meter->m_package.languageFiles = 1;
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.Messages().empty());
    ASSERT_EQ(bench.sim.Transfers().size(), 1u);
    EXPECT_EQ(bench.sim.Transfers()[0].received, Padded(CountingBySevens(700), 128));
    const std::optional<SimBytes> flash = bench.sim.MeterMicroFlash();
    ASSERT_TRUE(flash);
    SimBytes expected = Join(image, {0xFF});
    expected.resize(2 * 2052, 0x00);
    EXPECT_EQ(*flash, expected) << "opening packet, every slice, slice 0 last";
    const SimBytes stream = Join(SimFromHex("12 34 56 78 55 01"), LanguageFile(1, 300));
    SimBytes meterStream = bench.sim.MeterStream('Q');
    ASSERT_GE(meterStream.size(), stream.size());
    EXPECT_EQ(SimBytes(meterStream.begin(), meterStream.begin() + static_cast<std::ptrdiff_t>(stream.size())), stream);
    EXPECT_EQ(bench.sim.Log().Frames().back(), SimBytes{'G'});
    bench.ExpectKeysNowhere();
}

// What the meter took, in order, one line per run of alike frames: console lines as text,
// command frames by their first two bytes, XMODEM blocks and boot-loader packets by kind and
// length.
std::vector<std::string> Transcript(CSimCableMeter& sim) {
    std::vector<std::string> lines;
    for (const SimBytes& frame : sim.Log().Frames()) {
        std::string line;
        const BYTE first = frame.empty() ? 0 : frame[0];
        if (first == 0x01 || first == 0x02) line = "xmodem block";
        else if (first == 0x04) line = "xmodem end";
        else if (first == 'r' || first == '*') line = "frame " + SimHex(SimBytes(frame.begin(), frame.begin() + 2));
        else if ((first == 'P' || first == 'Q' || first == 'p') && frame.size() > 100)
            line = std::string(1, static_cast<char>(first)) + " packet of " + std::to_string(frame.size());
        else line = std::string(frame.begin(), frame.end());
        if (lines.empty() || lines.back() != line) lines.push_back(line);
    }
    return lines;
}

// Model 39 over a pseudo-terminal: identify, the console opened (its key masked in the log),
// findds, ver, xdownload and the blocks, the release (masked), the upgrade command, then the
// boot loader's packets and 'G'.
TEST(CableMeterUpgrade, Model39TranscriptOverAPseudoTerminal) {
    Bench bench(39, true);
    bench.documents.Put("fw.hex", CountingBySevens(4103));
    bench.Modem("cm.hex", CountingBySevens(300), "CM 3.0.1");
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), 1);
    EXPECT_EQ(Transcript(bench.sim),
              (std::vector<std::string>{"frame 72 72", "frame 2A 2A", "findds 1", "ver", "xdownload", "xmodem block",
                                        "xmodem end", "<release>", "frame 72 99", "P packet of 2053", "G"}));
}

// The modem's failure says the programming is aborted, and so it is: the meter is not restarted
// into its boot loader and keeps its image.
struct ModemFailureCase {
    const char* name;
    bool noDownstream;  // else the modem cancels the transfer
    std::vector<std::string> messages;
};
void PrintTo(const ModemFailureCase& c, std::ostream* os) { *os << c.name; }

class Model39ModemFailure : public ::testing::TestWithParam<ModemFailureCase> {};

TEST_P(Model39ModemFailure, EndsTheUpgradeBeforeTheMeterIsTouched) {
    const ModemFailureCase& c = GetParam();
    Bench bench(39);
    bench.documents.Put("fw.hex", CountingBySevens(2000));
    bench.Modem("cm.hex", CountingBySevens(700), "CM 3.0.1");
    if (c.noDownstream) bench.sim.SetPromptMisses(std::numeric_limits<int>::max());
    else bench.sim.CancelTransferAt(2);
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), 0);
    EXPECT_EQ(bench.Messages(), c.messages);
    EXPECT_EQ(bench.Messages().back(), kModemFailure) << "the last word matches what the meter holds";
    EXPECT_FALSE(bench.sim.MeterMicroFlash()) << "no packet reached the meter";
    EXPECT_EQ(bench.sim.Releases(), 1) << "the console given back";
    for (const SimBytes& frame : bench.sim.Log().Frames()) {
        EXPECT_FALSE(frame.size() >= 2 && frame[0] == 'r' && frame[1] == 0x99) << "no restart into the boot loader";
        EXPECT_NE(frame, SimBytes{'G'});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Model39ModemFailure,
                         ::testing::Values(ModemFailureCase{"NoDownstream", true, {kModemCommunication, kModemFailure}},
                                           ModemFailureCase{"TransferCancelled", false, {kModemFailure}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CableMeterUpgrade, Model39ChecksumMismatchWithholdsSliceZero) {
    Bench bench(39);
    bench.documents.Put("fw.hex", CountingBySevens(4103));
    bench.meter->m_bHasFirmwareHeader = 1;
    bench.meter->m_firmwareHeader.checksum = 0x00;
    EXPECT_EQ(bench.meter->ProgramFlashImages(), FALSE);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{kMicroFailure});
    EXPECT_FALSE(bench.sim.MeterMicroFlash()) << "slice 0 never reached the meter";
    EXPECT_FALSE(bench.documents.Has("fw.hex"));
}

struct LCase {
    const char* name;
    int model;
    SimBytes answer;
    int result;
    WORD revision;
    WORD second;
};
void PrintTo(const LCase& c, std::ostream* os) { *os << c.name; }
class BootL : public ::testing::TestWithParam<LCase> {};

TEST_P(BootL, AnswerSetsTheRevisions) {
    const LCase& c = GetParam();
    Bench bench(c.model);
    bench.sim.StartIn(CSimBoot::Mode::BootLoader);
    bench.sim.SetAnswerToL(c.answer);
    EXPECT_EQ(bench.meter->BootCommandL(0x42), c.result);
    EXPECT_EQ(bench.meter->m_wFirmwareRevision, c.revision);
    EXPECT_EQ(bench.meter->m_wSecondRevision, c.second);
}

const LCase kLCases[] = {
    {"Model46Answered", 46, {'B'}, 1, 103, 200},
    {"Model46Wrong", 46, {'X'}, 0, 100, 100},
    {"Model39Answered", 39, {'B'}, 1, 100, 100},
    {"Model48Answered", 48, {'B'}, 1, 100, 100},
};
INSTANTIATE_TEST_SUITE_P(CableMeterUpgrade, BootL, ::testing::ValuesIn(kLCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RevisionCase {
    const char* name;
    CSimBoot::Mode mode = CSimBoot::Mode::Application;
    SimBytes answerBytes = {};            // the data of the acknowledged answer
    std::optional<SimBytes> raw = {};     // else: the meter's bytes as they are (empty: silence)
    BOOL result = FALSE;
    WORD word = 0;                        // 77 before the question
};
void PrintTo(const RevisionCase& c, std::ostream* os) { *os << c.name; }
class SecondRevision : public ::testing::TestWithParam<RevisionCase> {};

// Only an answer changes the word; whatever came, the meter takes its next command: the
// application its identify command, the boot loader its 'L'.
TEST_P(SecondRevision, WordFromAtMostTwoBytes) {
    const RevisionCase& c = GetParam();
    Bench bench(46, true);
    bench.sim.StartIn(c.mode);
    bench.sim.SetAnswerToL({'B'});
    if (c.raw) {
        bench.sim.AnswerSecondRevisionRaw(*c.raw);
    } else {
        bench.sim.SetSecondRevision(static_cast<WORD>(c.answerBytes.size() >= 2 ? c.answerBytes[0] << 8 | c.answerBytes[1]
                                                      : c.answerBytes.empty()     ? 0
                                                                                  : c.answerBytes[0]),
                                    c.answerBytes.size());
    }
    CInstrument_KELVO1& meter = bench.Kelvo1();
    meter.m_wFirmwareRevision = 102;
    meter.m_wSecondRevision = 77;
    EXPECT_EQ(meter.DetectBootMode(), c.result);
    EXPECT_EQ(meter.m_wSecondRevision, c.word);
    EXPECT_EQ(meter.m_wFirmwareRevision, 102);
    EXPECT_EQ(bench.sim.Log().Frames().back(), SimFromHex("72 C2 00 00 00 00"));
    EXPECT_TRUE(bench.Messages().empty());
    if (c.mode == CSimBoot::Mode::Application) {
        EXPECT_EQ(meter.Identify(), TRUE);
        EXPECT_EQ(bench.sim.Log().Frames().back(), SimFromHex("72 72 00 00 00 00"));
    } else {
        EXPECT_EQ(meter.BootCommandL(0x42), TRUE);
    }
}

const RevisionCase kRevisionCases[] = {
    {.name = "TwoBytes", .answerBytes = {0x00, 0xC8}, .result = TRUE, .word = 200},
    {.name = "OneByte", .answerBytes = {0x07}, .result = TRUE, .word = 7},
    {.name = "Empty", .answerBytes = {}, .result = TRUE, .word = 0},
    {.name = "ThreeBytes", .answerBytes = {0x00, 0x00, 0xC8}, .result = FALSE, .word = 0},
    // The boot loader takes the frame and says nothing.
    {.name = "BootLoader", .mode = CSimBoot::Mode::BootLoader, .result = FALSE, .word = 77},
    {.name = "Silence", .raw = SimBytes{}, .result = FALSE, .word = 77},
    {.name = "GarbageWithoutAcknowledgement", .raw = SimFromHex("5A C3 00 C8 11"), .result = FALSE, .word = 77},
    {.name = "WrongAcknowledgement", .raw = SimFromHex("08 15 00 C8 11"), .result = FALSE, .word = 77},
    {.name = "AcknowledgedGarbage", .raw = SimFromHex("08 13 DE AD BE EF 11"), .result = FALSE, .word = 0},
};
INSTANTIATE_TEST_SUITE_P(CableMeterUpgrade, SecondRevision, ::testing::ValuesIn(kRevisionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Connecting a cable meter through its USB-serial bridge (a fake sysfs tree, the simulated
// meter on a pseudo-terminal): model 46 asks for its second revision after the firmware
// revision, model 48 does not; the meter takes the next command afterwards.
struct ConnectCase {
    const char* name;
    int model;
    DWORD productNumber;
    std::optional<SimBytes> secondRevisionRaw;  // none: the word 200 in two bytes
    WORD secondRevision;                        // what the connection leaves
    size_t secondRevisionFrames;
};
void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }
class CableConnect : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(CableConnect, IdentifiesAndReadsTheRevisionsOfItsModel) {
    const ConnectCase& c = GetParam();
    AfxEnsureGuiApplication();
    CIsolatedProfile profile("kavlo_cable_connect");
    CAutoClock clock;
    CScopedClock use{&clock};
    CWorkFolder folders;
    CScriptedMessageBox boxes;
    CSimCableMeter sim(c.model, TextBytes(ModemConsoleKey(fixedframe::kModemOpenKey)),
                       TextBytes(ModemConsoleKey(fixedframe::kModemRelease46Key)));
    sim.DeliverOnTheClock();
    sim.SetFirmwareRevision(102);
    sim.SetSecondRevision(200);
    if (c.secondRevisionRaw) sim.AnswerSecondRevisionRaw(*c.secondRevisionRaw);
    const std::string sysfs = (fs::path(folders.Path()) / "sys").string();
    const std::string dev = (fs::path(folders.Path()) / "dev").string();
    ASSERT_TRUE(SimPlugUsbSerialBridge(sysfs, dev, 483, c.productNumber, sim.AttachPty().PortName().str()));
    CAppState app;
    CSerialPortEx port;
    app.m_pSerialPort = &port;
    CConnection connection(app);
    connection.m_strSysfsRoot = sysfs.c_str();
    connection.m_strDeviceRoot = dev.c_str();
    ASSERT_TRUE(CreateInstrument(app, c.model));

    BYTE opened = 0;
    CString name;
    connection.ConnectAutoComAndIdentify(1, &opened, name);

    EXPECT_EQ(opened, 1);
    EXPECT_EQ(app.m_bConnected, 1);
    EXPECT_TRUE(boxes.Texts().empty());
    ASSERT_NE(app.m_pInstrument, nullptr);
    CInstrument& meter = *app.m_pInstrument;
    EXPECT_EQ(app.m_strModelName, ModelDisplayName(c.model));
    EXPECT_EQ(app.m_nSerialNumber, FfIdentityOf(c.model).serialNumber);
    EXPECT_EQ(meter.m_wFirmwareRevision, 102);
    EXPECT_EQ(meter.m_wSecondRevision, c.secondRevision);
    const std::vector<SimBytes> frames = sim.Log().Frames();
    EXPECT_EQ(static_cast<size_t>(std::count(frames.begin(), frames.end(), SimFromHex("72 C2 00 00 00 00"))),
              c.secondRevisionFrames);
    // The meter takes the next command as it comes.
    EXPECT_EQ(meter.Identify(), TRUE);
    EXPECT_EQ(sim.Log().Frames().back(), SimFromHex("72 72 00 00 00 00"));
    EXPECT_TRUE(boxes.Texts().empty());
    CreateInstrument(app, kNoModel);
    port.ResumeRx();
    port.Close();
}

const ConnectCase kConnectCases[] = {
    {"Model46", 46, 9910, std::nullopt, 200, 1},
    // Every one of the four questions gets no answer: the word stays as it was.
    {"Model46Silent", 46, 9910, SimBytes{}, 0, 4},
    {"Model46Garbage", 46, 9910, SimFromHex("5A C3 00 C8 11"), 0, 4},
    {"Model48", 48, 9914, std::nullopt, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(CableMeterUpgrade, CableConnect, ::testing::ValuesIn(kConnectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the older meters: 0x93 blocks ----------------------------------------------------------------

SimBytes Block(const SimBytes& stream, size_t i) {
    SimBytes block(256, 0xFF);
    for (size_t k = 0; k < 256 && i * 256 + k < stream.size(); ++k) block[k] = stream[i * 256 + k];
    return block;
}

// Model 46 below revision 103: main image, QAM and FPGA images each on its area, block 0 last.
TEST(CableMeterUpgrade, OlderModel46ProgramsEveryImageInBlocks) {
    Bench bench(46, true);
    CInstrument_KELVO1& meter = bench.Kelvo1();
    meter.m_wFirmwareRevision = 102;
    meter.m_wSecondRevision = 199;
    // 600 bytes: with the end byte 601, three blocks, the last holding 89 bytes.
    const SimBytes image = CountingBySevens(600);
    bench.documents.Put("fw.hex", image);
    // The main image's sum: computed here from the bytes, +3, negated.
    BYTE sum = 0xFF;
    for (BYTE b : image) sum = static_cast<BYTE>(sum + b);
    meter.m_bHasFirmwareHeader = 1;
    meter.m_firmwareHeader.checksum = static_cast<BYTE>(-(sum + 3));
    // QAM: a 256-byte header and 600 bytes.
    const SimBytes qam = Join(SimBytes(256, 0xEE), CountingBySevens(600, 1));
    bench.documents.Put("qam.hex", qam);
    BYTE qamSum = 0xFF;
    for (size_t i = 256; i < qam.size(); ++i) qamSum = static_cast<BYTE>(qamSum + qam[i]);
    meter.m_package.checksums[static_cast<size_t>(fixedframe::Section::Qam)] = static_cast<BYTE>(-(qamSum + 2));
    // FPGA: header and 100 bytes, section size 0x1234.
    const SimBytes fpga = Join(SimBytes(256, 0xDD), CountingBySevens(100, 9));
    bench.documents.Put("fpga.hex", fpga);
    BYTE fpgaSum = 0xFF;
    for (size_t i = 256; i < fpga.size(); ++i) fpgaSum = static_cast<BYTE>(fpgaSum + fpga[i]);
    meter.m_package.checksums[static_cast<size_t>(fixedframe::Section::Fpga)] = static_cast<BYTE>(-(fpgaSum + 2));
    meter.m_package.Size(fixedframe::SectionSize::Fpga) = 0x1234;

    EXPECT_EQ(meter.ProgramFlashImages(), TRUE);
    EXPECT_TRUE(bench.Messages().empty());
    const SimBytes stream = Join(image, {0xFF});
    EXPECT_EQ(bench.sim.AreaOrder(0), (std::vector<WORD>{1, 2, 0}));
    const std::map<WORD, SimBytes> main = bench.sim.AreaBlocks(0);
    for (WORD i = 0; i < 3; ++i) EXPECT_EQ(main.at(i), Block(stream, i)) << "main block " << i;
    EXPECT_EQ(bench.sim.ErasedAreas(), (std::vector<BYTE>{2, 4}));
    EXPECT_EQ(bench.sim.AreaOrder(2), (std::vector<WORD>{1, 2, 3, 0}));
    const std::map<WORD, SimBytes> qamBlocks = bench.sim.AreaBlocks(2);
    EXPECT_EQ(qamBlocks.at(0), SimBytes(256, 0xEE)) << "the header block last";
    SimBytes last = SimBytes(qam.begin() + 768, qam.end());
    last.push_back(0xFF);
    last.resize(256, 0xFF);
    EXPECT_EQ(qamBlocks.at(3), last) << "88 bytes, the end byte, filled with FF";
    EXPECT_EQ(bench.sim.AreaOrder(4), (std::vector<WORD>{1, 0}));
    SimBytes header = SimFromHex("78 56 34 12 34 12 00 00");
    header.resize(256, 0xFF);
    EXPECT_EQ(bench.sim.AreaBlocks(4).at(0), header);
    EXPECT_FALSE(bench.documents.Has("qam.hex"));
    EXPECT_FALSE(bench.documents.Has("fpga.hex"));
}

TEST(CableMeterUpgrade, SpoiltEchoIsRetriedAndAWrongChecksumWithholdsBlockZero) {
    Bench bench(46);
    CInstrument_KELVO1& meter = bench.Kelvo1();
    bench.documents.Put("fw.hex", CountingBySevens(600));
    bench.sim.SpoilBlockEcho(0, 17);
    meter.m_bHasFirmwareHeader = 1;
    meter.m_firmwareHeader.checksum = 0x01;
    EXPECT_EQ(meter.ProgramFlashImages(), FALSE);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{kMicroFailure});
    EXPECT_EQ(bench.sim.AreaOrder(0), (std::vector<WORD>{1, 1, 2})) << "block 1 again after its spoilt echo";
    EXPECT_EQ(bench.sim.AreaBlocks(0).count(0), 0u);
}

// A package of the older model-46 meters, its bytes and checksums worked out by hand: the
// first firmware (512 counting bytes and 88 x 03; with the 0xFF the extraction appends and the
// end byte its sum is 06, +3, negated F7), the second (0..255 and 44 x 01; AA, +3, negated 53)
// behind its own header, one language record, the FPGA (100 x 05 and the end byte: F3, +2,
// negated 0B), the QAM (512 counting bytes and 88 x 02 and the end byte: AF, +2, negated 4F)
// and both cable-modem images.
SimBytes OlderModel46Package(const char* secondChecksum) {
    using fwtest::operator+;
    using fwtest::Header;
    using fwtest::ImageHeader;
    using fwtest::ImageLine;
    using fwtest::Line;
    return Header("KELVO1", "F7") + fwtest::Counting(512) + SimBytes(88, 0x03) + Line("StartSecondFWFile") +
           Header("KELVO1", secondChecksum) + fwtest::Counting(256) + SimBytes(44, 0x01) +
           Line("StartLanguagesFiles") + fwtest::LanguageRecord(1, 300) + SimBytes{0xFF} +
           ImageLine("StartFPGAFile", "0B") + ImageHeader(5, 100) + SimBytes(100, 0x05) + fwtest::Bytes("\r\n") +
           ImageLine("StartQAMFile", "4F") + ImageHeader(7, 600) + fwtest::Counting(512) + SimBytes(88, 0x02) +
           ImageLine("StartCableModemFile", "00") + ImageHeader(8, 1500, 0, "CM 4.2") + fwtest::Counting(1500, 5) +
           ImageLine("StartSecondCMFile", "00") + ImageHeader(9, 700, 0, "DBG 9.9") + fwtest::Counting(700, 3);
}

// What the Upgrade Firmware command does once the meter is connected: asks for the second
// revision while it waits for the meter, splits the package and runs the upgrade sequence.
int UpgradeFromPackage(Bench& bench, const SimBytes& package) {
    const std::string path = bench.documents.Package(package);
    bench.meter->DetectBootMode();
    if (!bench.meter->ExtractFirmwarePackage(path.c_str(), 1)) return -1;
    return bench.meter->RunUpgradeSequence();
}

// The older model 46 over a pseudo-terminal from its package: every image on its area, each
// area's block 0 last, the languages, then both modem images; nothing left behind.
TEST(CableMeterUpgrade, OlderModel46FromItsPackageProgramsEveryAreaAndTheModem) {
    Bench bench(46, true);
    bench.meter->m_wFirmwareRevision = 102;
    bench.sim.SetSecondRevision(199);

    EXPECT_EQ(UpgradeFromPackage(bench, OlderModel46Package("53")), 1);
    EXPECT_TRUE(bench.Messages().empty()) << ::testing::PrintToString(bench.Messages());
    EXPECT_EQ(bench.meter->m_wSecondRevision, 199);
    // The micro flash first, before the main image; then each image's area before it.
    EXPECT_EQ(bench.sim.ErasedAreas(), (std::vector<BYTE>{0, 1, 2, 4, 3}));

    const SimBytes main = Join(Join(fwtest::Counting(512), SimBytes(88, 0x03)), {0xFF, 0xFF});
    EXPECT_EQ(bench.sim.AreaOrder(0), (std::vector<WORD>{1, 2, 0}));
    for (WORD i = 0; i < 3; ++i) EXPECT_EQ(bench.sim.AreaBlocks(0).at(i), Block(main, i)) << "main block " << i;

    const SimBytes second = Join(Join(fwtest::Counting(256), SimBytes(44, 0x01)), {0xFF, 0xFF});
    EXPECT_EQ(bench.sim.AreaOrder(1), (std::vector<WORD>{1, 0}));
    for (WORD i = 0; i < 2; ++i) EXPECT_EQ(bench.sim.AreaBlocks(1).at(i), Block(second, i)) << "second block " << i;

    const SimBytes qam = Join(Join(Join(fwtest::ImageHeader(7, 600), fwtest::Counting(512)), SimBytes(88, 0x02)), {0xFF});
    EXPECT_EQ(bench.sim.AreaOrder(2), (std::vector<WORD>{1, 2, 3, 0}));
    for (WORD i = 0; i < 4; ++i) EXPECT_EQ(bench.sim.AreaBlocks(2).at(i), Block(qam, i)) << "QAM block " << i;

    // The FPGA's header block: the mark, the section size 356 (0x164) low byte first.
    SimBytes fpgaHeader = SimFromHex("78 56 34 12 64 01 00 00");
    fpgaHeader.resize(256, 0xFF);
    const SimBytes fpga = Join(Join(fwtest::ImageHeader(5, 100), SimBytes(100, 0x05)), {0xFF});
    EXPECT_EQ(bench.sim.AreaOrder(4), (std::vector<WORD>{1, 0}));
    EXPECT_EQ(bench.sim.AreaBlocks(4).at(0), fpgaHeader);
    EXPECT_EQ(bench.sim.AreaBlocks(4).at(1), Block(fpga, 1));

    const SimBytes languages = Join(SimFromHex("12 34 56 78 55 01"), fwtest::LanguageRecord(1, 300));
    EXPECT_EQ(bench.sim.AreaOrder(3), (std::vector<WORD>{1, 0}));
    for (WORD i = 0; i < 2; ++i) EXPECT_EQ(bench.sim.AreaBlocks(3).at(i), Block(languages, i)) << "language block " << i;

    const std::vector<CSimModemTransfer> transfers = bench.sim.Transfers();
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[0].received, Padded(fwtest::Counting(700, 3), 1024));
    EXPECT_EQ(transfers[1].received, Padded(fwtest::Counting(1500, 5), 1024));
    EXPECT_EQ(bench.sim.Releases(), 1);
    EXPECT_TRUE(bench.documents.WorkFiles().empty()) << ::testing::PrintToString(bench.documents.WorkFiles());
    bench.ExpectKeysNowhere();
}

// A second firmware whose sum differs from its own header's is refused with the package: nothing
// reaches the meter (the second revision's question before it aside), and the failure is told once.
TEST(CableMeterUpgrade, OlderModel46SecondFirmwareChecksumMismatchIsRefusedBeforeTheMeterIsTouched) {
    Bench bench(46, true);
    bench.meter->m_wFirmwareRevision = 102;
    bench.sim.SetSecondRevision(199);

    EXPECT_EQ(UpgradeFromPackage(bench, OlderModel46Package("54")), -1);
    EXPECT_EQ(bench.Messages(),
              std::vector<std::string>{fwtest::CheckByteRefusal("second firmware image")});
    EXPECT_EQ(bench.sim.Log().Frames(), std::vector<SimBytes>{SimFromHex("72 C2 00 00 00 00")});
    EXPECT_TRUE(bench.sim.ErasedAreas().empty());
    EXPECT_TRUE(bench.sim.AreaOrder(0).empty());
    EXPECT_TRUE(bench.sim.Transfers().empty());
    EXPECT_TRUE(bench.documents.WorkFiles().empty());
}

// ---- the newer meters ------------------------------------------------------------------------------

// Model 48: display packets, external erase, packets, restart, the port found again through the
// USB ids in sysfs, identified again, languages in blocks, the modem.
TEST(CableMeterUpgrade, Model48RestartsAndIsFoundAgainByItsUsbIds) {
    Bench bench(48);
    CFakeTtyTree tree(fs::path(bench.documents.Path()) / "sys");
    const std::string usb = "devices/usb1/1-4";
    fs::create_directories(tree.Root() / usb);
    std::ofstream(tree.Root() / usb / "idVendor") << "0483\n";
    std::ofstream(tree.Root() / usb / "idProduct") << "9914\n";
    tree.Tty("ttyACM7", usb + "/1-4:1.0", "");
    SetDefaultLinkRoots(tree.Root().c_str(), "/dev");
    CInstrument_KELVO1& meter = bench.Kelvo1();
    const SimBytes image = CountingBySevens(3000);
    bench.documents.Put("fw.hex", image);
    meter.m_package.mainImageBlocks = 8;
    // The display: 4 + 2048 + 4 + 100 bytes.
    const SimBytes display = CountingBySevens(4 + 2048 + 4 + 100, 2);
    bench.documents.Put("secondFw.hex", display);
    bench.documents.Put("lingua0.dat", LanguageFile(2, 400, true));
    meter.m_package.languageFiles = 1;
    bench.Modem("cm.hex", CountingBySevens(900), "CM 4.2");
    bench.sim.StartIn(CSimBoot::Mode::BootLoader);

    EXPECT_EQ(meter.ProgramFlashImages(), TRUE);
    SetDefaultLinkRoots("", "");
    EXPECT_TRUE(bench.Messages().empty());
    EXPECT_EQ(bench.port->GetPortName(), "/dev/ttyACM7");
    EXPECT_EQ(bench.sim.DisplayOrder(), (std::vector<WORD>{0, 1, 0}));
    const std::map<WORD, SimBytes> packets = bench.sim.DisplayPackets();
    EXPECT_EQ(packets.at(0), SimBytes(display.begin() + 4, display.begin() + 4 + 2048));
    SimBytes second(display.begin() + 4 + 2048 + 4, display.end());
    second.push_back(0xFF);
    second.resize(2048, 0xFF);
    EXPECT_EQ(packets.at(1), second) << "the short last packet sent, filled";
    EXPECT_EQ(bench.sim.EraseSizes(), std::vector<uint32_t>{0xF0000});
    const std::optional<SimBytes> flash = bench.sim.PacketImage();
    ASSERT_TRUE(flash);
    SimBytes expected = Join(image, {0xFF});
    expected.resize(2 * 2052, 0x00);
    EXPECT_EQ(*flash, expected) << "no opening packet on model 48";
    EXPECT_EQ(bench.sim.ErasedAreas(), std::vector<BYTE>{3});
    const SimBytes stream = Join(SimFromHex("12 34 56 78 55 01"), LanguageFile(2, 400, true));
    const std::map<WORD, SimBytes> languages = bench.sim.AreaBlocks(3);
    EXPECT_EQ(bench.sim.AreaOrder(3), (std::vector<WORD>{1, 0}));
    EXPECT_EQ(languages.at(0), Block(stream, 0));
    EXPECT_EQ(languages.at(1), Block(stream, 1));
    ASSERT_EQ(bench.sim.Transfers().size(), 1u);
    EXPECT_EQ(bench.sim.Transfers()[0].received, Padded(CountingBySevens(900), 1024));
    EXPECT_EQ(bench.sim.Releases(), 1);
    // Identified again after the reopen: the identify frame follows the restart.
    const std::vector<std::string> timeline = bench.sim.TimelineText();
    const auto restart = std::find_if(timeline.begin(), timeline.end(), [](const std::string& l) { return l.find(" restart") != std::string::npos; });
    ASSERT_NE(restart, timeline.end());
    const auto reopened = std::find_if(restart, timeline.end(), [](const std::string& l) { return l.ends_with(" open"); });
    ASSERT_NE(reopened, timeline.end());
    const auto identify = std::find_if(reopened, timeline.end(), [](const std::string& l) { return l.find("recv 72 72 00 00 00 00") != std::string::npos; });
    EXPECT_NE(identify, timeline.end());
    bench.ExpectKeysNowhere();
}

// Model 48's display failure says the programming is aborted, and so it is: the external flash is
// never erased and no packet of the main image goes. Without its image the display is not even
// reset into its loader.
struct DisplayFailureCase {
    const char* name;
    bool withImage;  // else no "secondFw.hex"
    std::vector<WORD> displayOrder;
    std::optional<CSimDevice::Relay> reset = std::nullopt;  // how the display answers its reset 'c'
    const char* message = "Display Upgrading Failure!\nProgramming Flash is aborted";
};
void PrintTo(const DisplayFailureCase& c, std::ostream* os) { *os << c.name; }

class Model48DisplayFailure : public ::testing::TestWithParam<DisplayFailureCase> {};

TEST_P(Model48DisplayFailure, StopsBeforeTheExternalErase) {
    const DisplayFailureCase& c = GetParam();
    Bench bench(48);
    CInstrument_KELVO1& meter = bench.Kelvo1();
    bench.documents.Put("fw.hex", CountingBySevens(3000));
    if (c.withImage) {
        // The image's check byte disagrees with its header's: found once its packets are in.
        bench.documents.Put("secondFw.hex", CountingBySevens(2100, 2));
        meter.m_bHasFirmwareHeader = 1;
        meter.m_secondFirmwareHeader[24] = 0x00;
    }
    bench.sim.StartIn(CSimBoot::Mode::BootLoader);
    if (c.reset) bench.sim.RelayFaultFrom(SimBytes{'c'}, 1, *c.reset);
    EXPECT_EQ(meter.ProgramFlashImages(), FALSE);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{c.message});
    EXPECT_TRUE(bench.sim.EraseSizes().empty()) << "the external flash left as it was";
    EXPECT_FALSE(bench.sim.PacketImage());
    EXPECT_EQ(bench.sim.DisplayOrder(), c.displayOrder);
    for (const SimBytes& frame : bench.sim.Log().Frames()) EXPECT_NE(frame, SimBytes{'E'});
    if (!c.withImage) {
        EXPECT_TRUE(bench.sim.Log().Frames().empty()) << "not even the display's reset";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Model48DisplayFailure,
                         ::testing::Values(DisplayFailureCase{"WithoutItsImage", false, {}},
                                           DisplayFailureCase{"WrongCheckByte", true, {0, 1}},
                                           // The silent display's text and the display's failure, told as one message.
                                           DisplayFailureCase{"ResetNotAnswered", true, {}, CSimDevice::Relay::Silence,
                                                              "Instrument doesn't respond. Test instrument connection\n"
                                                              "Display Upgrading Failure!\nProgramming Flash is aborted"},
                                           DisplayFailureCase{"ResetRefused", true, {}, CSimDevice::Relay::Nak,
                                                              "Instrument doesn't respond. Test instrument connection\n"
                                                              "Display Upgrading Failure!\nProgramming Flash is aborted"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CableMeterUpgrade, MeterThatDoesNotComeBackIsReportedOnce) {
    Bench bench(46);
    CInstrument_KELVO1& meter = bench.Kelvo1();
    meter.m_wFirmwareRevision = 103;
    bench.documents.Put("fw.hex", CountingBySevens(300));
    bench.sim.StartIn(CSimBoot::Mode::BootLoader);
    bench.sim.StayGone();
    EXPECT_EQ(meter.ProgramFlashImages(), FALSE);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Instrument doesn't respond. Test instrument connection"});
    EXPECT_EQ(bench.sim.RefusedOpens(), 10);
}

// ---- Damaged packages: refused before anything reaches the meter or its modem -------------------

// Model 39's package as a technician's tool writes it: the header, a 4102-byte image, two language
// records (N = 200 and 274), the modem image behind its 256-byte header; its header's check byte
// true.
SimBytes Model39Package(const SimBytes& modemSection) {
    using fwtest::operator+;
    return fwtest::Sealed(fwtest::Header("KELVO5") + CountingBySevens(4102) + fwtest::Line("StartLanguagesFiles") +
                          fwtest::LanguageRecord(1, 200) + fwtest::LanguageRecord(2, 274) + SimBytes{0xFF} + modemSection);
}

class CableDamagedPackage : public ::testing::TestWithParam<fwtest::DamagedPackage> {};

// Refused with one message when the package is split: the meter took nothing but the second
// revision's question that the command asks while it waits, its modem no console line.
TEST_P(CableDamagedPackage, IsRefusedBeforeTheMeterIsTouched) {
    const fwtest::DamagedPackage& c = GetParam();
    Bench bench(c.model, true);
    // Model 46 of the older meters; model 39 below the revision that takes a second firmware.
    bench.meter->m_wFirmwareRevision = c.model == 39 ? 100 : 102;
    bench.sim.SetSecondRevision(199);
    const std::string path = fwtest::DamagedPackageFile(bench.documents, c);
    bench.meter->DetectBootMode();
    EXPECT_EQ(bench.meter->ExtractFirmwarePackage(path.c_str(), 1), FALSE);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{c.message});
    for (const SimBytes& frame : bench.sim.Log().Frames()) EXPECT_EQ(frame, SimFromHex("72 C2 00 00 00 00"));
    EXPECT_TRUE(bench.sim.ConsoleCommands().empty());
    EXPECT_TRUE(bench.sim.Transfers().empty());
    EXPECT_TRUE(bench.sim.ErasedAreas().empty());
    EXPECT_FALSE(bench.sim.MeterMicroFlash());
    EXPECT_TRUE(bench.documents.WorkFiles().empty()) << ::testing::PrintToString(bench.documents.WorkFiles());
}

SimBytes OlderModel46With(const SimBytes& sections) {
    using fwtest::operator+;
    return fwtest::Sealed(fwtest::Header("KELVO1") + fwtest::Counting(600) + sections);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CableDamagedPackage,
    ::testing::Values(
        // The modem image's header declares 0x400 bytes; 600 follow.
        fwtest::DamagedPackage{"Model39CutModemImage", 39,
                         Model39Package(Join(Join(fwtest::ImageLine("StartCableModemFile", "5A"),
                                                  fwtest::ImageHeader(8, 0x400, 0, "CM 3.0.1")),
                                             CountingBySevens(600))),
                         "Error in Cable Modem Header File Upgrade"},
        fwtest::DamagedPackage{"Model39CutLanguageRecord", 39,
                         fwtest::Sealed(Join(Join(Join(fwtest::Header("KELVO5"), CountingBySevens(4102)),
                                                  fwtest::Line("StartLanguagesFiles")),
                                             Join(SimFromHex("01 02 01 2C"), CountingBySevens(100)))),
                         "Error in File Upgrade"},
        fwtest::DamagedPackage{"Model39WrongCheckByte", 39,
                         Join(fwtest::Header("KELVO5", "00"), CountingBySevens(4102)),
                         fwtest::CheckByteRefusal("firmware image")},
        fwtest::DamagedPackage{"Model46CutQamImage", 46,
                         OlderModel46With(Join(fwtest::ImageLine("StartQAMFile", "00"),
                                               Join(fwtest::ImageHeader(7, 600), fwtest::Counting(100)))),
                         "Error in QAM Header File Upgrade"},
        fwtest::DamagedPackage{"Model46FpgaCutByTheQamSection", 46,
                         OlderModel46With(Join(Join(Join(fwtest::ImageLine("StartFPGAFile", "00"),
                                                         fwtest::ImageHeader(5, 600)),
                                                    Join(fwtest::Counting(100), fwtest::Bytes("\r\n"))),
                                               Join(fwtest::ImageLine("StartQAMFile", "4F"),
                                                    Join(fwtest::ImageHeader(7, 600),
                                                         Join(fwtest::Counting(512), SimBytes(88, 0x02)))))),
                         "Error in FPGA Header File Upgrade"},
        // The QAM image of OlderModel46Package, whose check byte is 4F.
        fwtest::DamagedPackage{"Model46WrongQamCheckByte", 46,
                         OlderModel46With(Join(fwtest::ImageLine("StartQAMFile", "4E"),
                                               Join(fwtest::ImageHeader(7, 600),
                                                    Join(fwtest::Counting(512), SimBytes(88, 0x02))))),
                         fwtest::CheckByteRefusal("QAM image")},
        // The display image: its own header's check byte is worked out with 4; 3 is wrong.
        fwtest::DamagedPackage{"Model48WrongDisplayCheckByte", 48,
                         fwtest::Sealed(Join(Join(Join(fwtest::Header("KELVO48"), CountingBySevens(300)),
                                                  fwtest::Line("StartSecondFWFile")),
                                             Join(fwtest::Header("KELVO48"), CountingBySevens(500, 3))),
                                        3),
                         fwtest::CheckByteRefusal("second firmware image")},
        // Whole, but without the display's image, which model 48 cannot do without.
        fwtest::DamagedPackage{"Model48WithoutDisplayImage", 48,
                         fwtest::Sealed(Join(fwtest::Header("KELVO48"), CountingBySevens(300)), 4),
                         "Display Upgrading Failure!\nProgramming Flash is aborted"},
        fwtest::DamagedPackage{"Model48CutLanguageRecord", 48,
                         fwtest::Sealed(Join(Join(Join(fwtest::Header("KELVO48"), CountingBySevens(300)),
                                                  fwtest::Line("StartLanguagesFiles")),
                                             Join(SimFromHex("01 02 2C 01"), CountingBySevens(100))),
                                        4),
                         "Error in File Upgrade"},
        fwtest::DamagedPackage{"Model39Oversized", 39, {}, fwtest::kTooLargeText}),
    [](const auto& info) { return std::string(info.param.name); });

// The same package whole: the modem, the meter's image and its languages arrive byte for byte.
TEST(CableMeterUpgrade, Model39PackageArrivesWhole) {
    Bench bench(39, true);
    const SimBytes modem = CountingBySevens(0x400, 9);
    const SimBytes package = Model39Package(
        Join(Join(fwtest::ImageLine("StartCableModemFile", "5A"), fwtest::ImageHeader(8, 0x400, 0, "CM 3.0.1")), modem));
    EXPECT_EQ(UpgradeFromPackage(bench, package), 1);
    EXPECT_TRUE(bench.Messages().empty()) << ::testing::PrintToString(bench.Messages());
    ASSERT_EQ(bench.sim.Transfers().size(), 1u);
    EXPECT_EQ(bench.sim.Transfers()[0].received, modem) << "eight whole blocks of 128";
    ASSERT_TRUE(bench.sim.MeterMicroFlash());
    // The image, the 0xFF put where the language marker cut it, the end byte: two whole packets.
    EXPECT_EQ(*bench.sim.MeterMicroFlash(), Join(CountingBySevens(4102), {0xFF, 0xFF}));
    const SimBytes stream = Join(Join(SimFromHex("12 34 56 78 55 02"), fwtest::LanguageRecord(1, 200)),
                                 fwtest::LanguageRecord(2, 274));
    const SimBytes held = bench.sim.MeterStream('Q');
    ASSERT_GE(held.size(), stream.size());
    EXPECT_EQ(SimBytes(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(stream.size())), stream);
    EXPECT_TRUE(bench.documents.WorkFiles().empty());
}

}  // namespace
