// The ZK9 line's firmware upgrade against the simulated meter in boot mode (sim_zk9_boot.h), on a
// fake line and once over a pseudo-terminal: the kernel, loader and routines the meter was given,
// every frame in order, and what its flashes hold afterwards. The installed images are
// placeholders of the right lengths. All time is virtual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "firmware/boot_kernel.h"
#include "instruments/earlier/zk9_instrument.h"
#include "instruments/earlier/zk9k_instrument.h"
#include "link/exchange.h"
#include "plan/app_state.h"
#include "platform/io/serial_port.h"
#include "testing/kernel_folders.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_serial_link.h"
#include "testing/sim_zk9_boot.h"
#include "testing/srecord_lines.h"
#include "testing/virtual_clock.h"

namespace {

using Routine = CInstrument_ZK9::Routine;

constexpr size_t kZk9BootPage = 32;
constexpr size_t kWholeMicroFlash = 0x20000;  // the line's micro flash: what its programming routine takes
constexpr BYTE kKernelSeed = 0x11;
const char* const kBootModePrompt = "Verify if you are in boot mode";

SimBytes Zk9BootHex(const char* text) { return SimFromHex(text); }

SimBytes Join(std::initializer_list<SimBytes> parts) {
    SimBytes all;
    for (const SimBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

SimBytes Data(BYTE seed) { return CKernelFolders::Placeholder(kZk9BootPage, seed); }
SimBytes Blank() { return SimBytes(kZk9BootPage, 0xFF); }

struct MapPageRow {
    uint32_t address;
    SimBytes data;
};

const std::vector<MapPageRow> kMicroPages = {
    {0x00, Data(0xA0)}, {0x20, Blank()}, {0x40, Data(0xB0)}, {0x60, Data(0xC0)}};
const std::vector<MapPageRow> kExternalPages = {
    {0x250000, Data(0xD0)}, {0x250020, Blank()}, {0x250040, Data(0xE0)}};

BYTE RoutineSeed(int routine) { return static_cast<BYTE>(0x21 + 0x10 * routine); }

// The line's class, noting each pause it makes.
class CWaitNotingZk9 : public CInstrument_ZK9 {
public:
    using CInstrument_ZK9::CInstrument_ZK9;
    BOOL WaitMs(WORD milliseconds) override {
        m_waits.push_back(milliseconds);
        return CInstrument_ZK9::WaitMs(milliseconds);
    }
    std::vector<WORD> m_waits;
};

struct Zk9BootBench {
    // The loader's bytes go one a write after a pause: 0x20000 of them for the micro flash.
    CAutoClock clock{true};
    CScopedClock use{&clock};
    CKernelFolders folders;
    CAppState app;
    CSimZk9Boot sim;
    std::unique_ptr<CSimSerialLink> pty;  // keeps a message-box answerer of its own: made before ours
    std::shared_ptr<CSimBootLine> line;
    std::unique_ptr<CSerialPortEx> ownPort;
    CSerialPortEx* port = nullptr;
    std::unique_ptr<CInstrument_ZK9> zk9;
    CScriptedMessageBox boxes;

    using Make = std::function<std::unique_ptr<CInstrument_ZK9>(CSerialPortEx*)>;

    explicit Zk9BootBench(bool overPty = false, const Make& make = {})
        : sim(kWholeMicroFlash), pty(overPty ? std::make_unique<CSimSerialLink>(SimSerialFace::Pty, sim) : nullptr) {
        app.m_strDocumentsFolder = folders.Root().c_str();
        sim.DeliverOnTheClock();
        if (overPty) {
            port = &pty->Port();
        } else {
            line = sim.AttachLine();
            ownPort = std::make_unique<CSerialPortEx>(line);
            port = ownPort.get();
            port->SetPortName("/dev/ttySIM0");
            port->SetBaudSetting(38400);
            EXPECT_EQ(port->Open(), 1);
        }
        port->SuspendRx();
        app.m_pSerialPort = port;
        zk9 = make ? make(port) : std::make_unique<CWaitNotingZk9>(port);
    }
    ~Zk9BootBench() {
        zk9.reset();
        if (ownPort) {
            ownPort->ResumeRx();
            ownPort->Close();
        }
    }

    // The kernel and the six routines, each its own placeholder; answers the routines' bytes.
    std::vector<SimBytes> InstallAll() {
        folders.Install(kKernelZk9, kKernelSeed);
        std::vector<SimBytes> routines;
        for (int r = 0; r < CInstrument_ZK9::kRoutines; ++r)
            routines.push_back(folders.Install(CInstrument_ZK9::kRoutineFiles[r], RoutineSeed(r)));
        return routines;
    }
    // The work maps as the package reader leaves them, with its counts.
    void WriteMap(const char* name, const std::vector<MapPageRow>& pages, const char* firstLine = nullptr) {
        std::ofstream map(folders.Work(name), std::ios::binary);
        if (firstLine) map << firstLine << "\r\n";
        for (const MapPageRow& page : pages) {
            char address[16];
            std::snprintf(address, sizeof address, "P%08X", page.address);
            std::string line = address;
            for (BYTE b : page.data) {
                char pair[3];
                std::snprintf(pair, sizeof pair, "%02X", b);
                line += pair;
            }
            map << line << "\r\n";
        }
        map << "XoraTlend";
    }
    void WriteMaps(const std::vector<MapPageRow>& micro, const std::vector<MapPageRow>& external) {
        WriteMap("Program.map", micro);
        WriteMap("Prog_ext.map", external);
        const auto dataPages = [](const std::vector<MapPageRow>& pages) {
            DWORD count = 0;
            for (const MapPageRow& page : pages) count += page.data != Blank();
            return count;
        };
        zk9->m_wProgramPageCount = static_cast<WORD>(micro.size());
        zk9->m_wMapPageCount = static_cast<WORD>(micro.size() + external.size());
        zk9->m_dwProgramDataPages = dataPages(micro);
        zk9->m_dwExternalDataPages = dataPages(external);
    }
    // Steps run alone find the meter's loader running and their routines read.
    void LoaderRunning() {
        sim.StartInLoader();
        port->ChangeBaudRate(57600);
        port->ResumeRx();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const CString& text : boxes.Texts()) texts.push_back(text.GetString());
        return texts;
    }
    bool NothingReceived() { return sim.Log().Entries(CSimFrameLog::Kind::Received).empty(); }
};

SimBytes RoutineLoad(const SimBytes& routine, bool external = false) {
    SimBytes head = external ? SimBytes{0x1C} : SimBytes{};
    const SimBytes load{0x08, static_cast<BYTE>(routine.size() >> 8), static_cast<BYTE>(routine.size()), 0x08, 0x00};
    return Join({head, load, routine});
}

// The frames of a whole upgrade of the two small maps, in order, written out by hand.
std::vector<SimBytes> ExpectedUnits(const std::vector<SimBytes>& routines) {
    std::vector<SimBytes> units = {Zk9BootHex("44 01"), Zk9BootHex("0A"), Zk9BootHex("AA"), Zk9BootHex("05 F6"), routines[Routine::kMicroLoader],
                                   Zk9BootHex("18 08 08 00 08 00 08 00 08 00 10 00 00 20"),
                                   Zk9BootHex("1C 18 0A 08 00 08 00 08 00 08 00 08 00 10 00 00 20"),
                                   RoutineLoad(routines[Routine::kMicroErase]),
                                   Zk9BootHex("03 00 00 00 00 03 FF 00 01"), Zk9BootHex("03 00 04 00 00 07 FF 00 02"),
                                   Zk9BootHex("03 00 08 00 00 0B FF 00 04"), Zk9BootHex("03 00 0C 00 00 0F FF 00 08"),
                                   Zk9BootHex("03 00 10 00 00 7F FF 00 10"), Zk9BootHex("03 00 80 00 00 BF FF 00 20"),
                                   Zk9BootHex("03 00 C0 00 00 DF FF 00 40"), Zk9BootHex("03 00 E0 00 00 FF FF 00 80"),
                                   Zk9BootHex("03 01 00 00 01 7F FF 01 00"), Zk9BootHex("03 01 80 00 01 FF FF 02 00"),
                                   RoutineLoad(routines[Routine::kMicroProgram]), Zk9BootHex("62 02 00 00 00 00 00")};
    // Every micro page goes, the erased one too, each released with 00; then erased pages to
    // the end of the micro flash.
    for (const MapPageRow& page : kMicroPages) {
        units.push_back(page.data);
        units.push_back(Zk9BootHex("00"));
    }
    for (size_t i = kMicroPages.size(); i < kWholeMicroFlash / kZk9BootPage; ++i) {
        units.push_back(Blank());
        units.push_back(Zk9BootHex("00"));
    }
    units.push_back(RoutineLoad(routines[Routine::kFlashRead]));
    units.push_back(Zk9BootHex("64 02 00 00 00 00 00"));
    // Each page read back is released, to the end of the micro flash.
    for (size_t i = 0; i < kWholeMicroFlash / kZk9BootPage; ++i) units.push_back(Zk9BootHex("00"));
    units.push_back(RoutineLoad(routines[Routine::kExternalErase], true));
    units.push_back(Zk9BootHex("1C 16 20 00 00 E0"));
    units.push_back(RoutineLoad(routines[Routine::kExternalProgram], true));
    units.push_back(Join({Zk9BootHex("1C 62 00 00 20 25 00 00"), kExternalPages[0].data}));
    units.push_back(Zk9BootHex("00"));
    units.push_back(Join({Zk9BootHex("1C 62 00 00 20 25 00 40"), kExternalPages[2].data}));
    units.push_back(Zk9BootHex("00"));
    units.push_back(RoutineLoad(routines[Routine::kFlashRead]));
    units.push_back(Zk9BootHex("64 00 00 20 25 00 00"));
    units.push_back(Zk9BootHex("00"));
    units.push_back(Zk9BootHex("64 00 00 20 25 00 40"));
    units.push_back(Zk9BootHex("00"));
    units.push_back(Zk9BootHex("0B 00"));
    return units;
}

// The frames the meter took against those expected: the first that differs is shown.
void ExpectUnits(const std::vector<SimBytes>& got, const std::vector<SimBytes>& expected) {
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
        ASSERT_EQ(SimHex(got[i]), SimHex(expected[i])) << "frame " << i;
    }
    EXPECT_EQ(got.size(), expected.size());
}

bool EndsWith(const std::string& line, const std::string& what) {
    return line.size() >= what.size() && line.compare(line.size() - what.size(), what.size(), what) == 0;
}

// The index of the last line of the first run of lines, from `from` on, that end with these in
// turn; lines.size() when there is none.
size_t FindRun(const std::vector<std::string>& lines, size_t from, const std::vector<std::string>& run) {
    for (size_t i = from; i + run.size() <= lines.size(); ++i) {
        size_t k = 0;
        while (k < run.size() && EndsWith(lines[i + k], run[k])) ++k;
        if (k == run.size()) return i + run.size() - 1;
    }
    return lines.size();
}

// What a whole upgrade leaves in the meter: the images given and the maps' pages in its flashes.
void ExpectUpgraded(Zk9BootBench& bench, const std::vector<SimBytes>& routines) {
    EXPECT_EQ(bench.sim.Kernel(), CKernelFolders::Placeholder(kKernelZk9.length, kKernelSeed));
    EXPECT_EQ(bench.sim.MicroLoader(), routines[Routine::kMicroLoader]);
    EXPECT_EQ(bench.sim.Sequences(), "AB");
    const std::vector<CSimZk9Routine> loaded = bench.sim.Routines();
    const std::vector<std::pair<bool, Routine>> expected = {
        {false, Routine::kMicroErase},    {false, Routine::kMicroProgram},    {false, Routine::kFlashRead},
        {true, Routine::kExternalErase},  {true, Routine::kExternalProgram},  {false, Routine::kFlashRead}};
    ASSERT_EQ(loaded.size(), expected.size());
    for (size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(loaded[i].external, expected[i].first) << i;
        EXPECT_EQ(loaded[i].bytes, routines[expected[i].second]) << i;
    }
    for (const MapPageRow& page : kMicroPages) EXPECT_EQ(bench.sim.Flash(page.address, kZk9BootPage), page.data) << page.address;
    for (const MapPageRow& page : kExternalPages) EXPECT_EQ(bench.sim.Flash(page.address, kZk9BootPage), page.data) << page.address;
    // Every page of the micro flash is programmed; the erased external page is neither
    // programmed nor read back.
    std::vector<uint32_t> programmed;
    for (uint32_t address = 0; address < kWholeMicroFlash; address += kZk9BootPage) programmed.push_back(address);
    programmed.insert(programmed.end(), {0x250000, 0x250040});
    EXPECT_EQ(bench.sim.Programmed(), programmed);
    EXPECT_EQ(bench.sim.Flash(0x80, kWholeMicroFlash - 0x80), SimBytes(kWholeMicroFlash - 0x80, 0xFF));
    const std::vector<CSimZk9Dump> dumps = bench.sim.Dumps();
    ASSERT_EQ(dumps.size(), 3u);
    EXPECT_EQ(dumps[0].address, 0u);
    EXPECT_EQ(dumps[0].size, 0x20000u);
    EXPECT_EQ(dumps[1].address, 0x250000u);
    EXPECT_EQ(dumps[2].address, 0x250040u);
    EXPECT_EQ(dumps[2].size, 32u);
    EXPECT_TRUE(bench.sim.Log().Errors().empty()) << bench.sim.Log().Dump();
}

TEST(Zk9Boot, TheUpgradeLeavesTheMapsPagesInTheMicroAndTheExternalFlash) {
    Zk9BootBench bench;
    const std::vector<SimBytes> routines = bench.InstallAll();
    bench.WriteMaps(kMicroPages, kExternalPages);
    EXPECT_EQ(bench.zk9->RunUpgradeSequence(), 1);
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{kBootModePrompt});
    ExpectUpgraded(bench, routines);
    ExpectUnits(bench.sim.Units(), ExpectedUnits(routines));

    // One byte a write, but for the few that go in a single write.
    std::vector<std::string> longer;
    for (const CSimFrameLog::Entry& entry : bench.sim.Log().Entries(CSimFrameLog::Kind::Received))
        if (entry.bytes.size() > 1) longer.push_back(SimHex(entry.bytes));
    EXPECT_EQ(longer, (std::vector<std::string>{"44 01", "05 F6", "0B 00"}));

    // The pauses: the loader's baud code settles 400 ms, the new speed 100 ms; the external erase
    // is given five times 1250 ms and 200 ms before its answer is read.
    const std::vector<WORD> waits = dynamic_cast<CWaitNotingZk9&>(*bench.zk9).m_waits;
    const std::vector<WORD> speed = {400, 100};
    const std::vector<WORD> erase = {1250, 1250, 1250, 1250, 1250, 200};
    EXPECT_NE(std::search(waits.begin(), waits.end(), speed.begin(), speed.end()), waits.end());
    EXPECT_NE(std::search(waits.begin(), waits.end(), erase.begin(), erase.end()), waits.end());
    // The line at the loader's speed once its code went, before the loader is synchronised.
    const std::vector<std::string> lines = bench.sim.TimelineText();
    const size_t code = FindRun(lines, 0, {"recv 44 01", "sent 40", "recv 0A"});
    EXPECT_LT(FindRun(lines, code, {"baud 57600", "rts 1", "recv AA"}), lines.size());
}

// The pages above as an S-record package (S1 records for the micro flash, S2 for the external
// one; the blank pages left out), with its end record.
std::string Zk9Package() {
    std::string package;
    for (const MapPageRow& page : kMicroPages)
        if (page.data != Blank()) package += SimSRecordLine('1', page.address, page.data);
    for (const MapPageRow& page : kExternalPages)
        if (page.data != Blank()) package += SimSRecordLine('2', page.address, page.data);
    return package + kSimSRecordEnd;
}

int ExtractZk9Package(Zk9BootBench& bench, const std::string& package) {
    const std::string path = bench.folders.Root() / "zk9.mot";
    std::ofstream(path, std::ios::binary) << package;
    return bench.zk9->ExtractFirmwarePackage(path.c_str(), 0);
}

// The package read by the reader every older serial meter's upgrade uses: its maps are what the
// upgrade above sends, and the flash holds them byte for byte.
TEST(Zk9Boot, APackageFileArrivesByteForByteThroughThePackageReader) {
    Zk9BootBench bench;
    const std::vector<SimBytes> routines = bench.InstallAll();
    ASSERT_EQ(ExtractZk9Package(bench, Zk9Package()), 1);
    EXPECT_EQ(bench.zk9->RunUpgradeSequence(), 1);
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{kBootModePrompt});
    ExpectUpgraded(bench, routines);
    ExpectUnits(bench.sim.Units(), ExpectedUnits(routines));
}

// A package that breaks the S-record grammar or leaves one of the ZK9's flash areas (micro flash
// to 0x20000, external 0x250000 to 0x280000) is refused by the reader with one message: the
// upgrade never starts, nothing reaches the line.
TEST(Zk9Boot, APackageOutsideTheGrammarOrTheFlashIsRefusedBeforeAnythingIsSent) {
    const std::string good = Zk9Package();
    const size_t end = good.find(kSimSRecordEnd);
    const size_t second = good.find('\n') + 1;
    const struct {
        const char* name;
        std::string package;
        const char* said;
    } cases[] = {
        {"RecordsBehindABlankLineAfterTheEnd", good.substr(0, second) + kSimSRecordEnd + "\r\n" + good.substr(second, end - second),
         "Line 4: records or text follow the end record"},
        {"TypeDigitS1ToS5", std::string(good).replace(second + 1, 1, "5"), "Line 2: the record's count does not match"},
        {"WrongCountRecord", std::string(good).insert(end, "S5030002FA\r\n"), "the count record says 2 data records; the file has 5"},
        {"RecordStraddlingTheMicroFlashEnd", std::string(good).insert(end, SimSRecordLine('2', 0x1FFF0, SimBytes(32, 0x5A))),
         "the record's bytes 0x0001FFF0 to 0x0002000F do not lie inside one flash area"},
        {"RecordStraddlingTheExternalFlashStart", std::string(good).insert(end, SimSRecordLine('2', 0x24FFF0, SimBytes(32, 0x5A))),
         "the record's bytes 0x0024FFF0 to 0x0025000F do not lie inside one flash area"},
        {"RecordStraddlingTheExternalFlashEnd", std::string(good).insert(end, SimSRecordLine('2', 0x27FFF0, SimBytes(32, 0x5A))),
         "the record's bytes 0x0027FFF0 to 0x0028000F do not lie inside one flash area"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Zk9BootBench bench;
        bench.InstallAll();
        EXPECT_EQ(ExtractZk9Package(bench, c.package), 0);
        const std::vector<std::string> texts = bench.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(c.said), std::string::npos) << texts[0];
        EXPECT_TRUE(bench.sim.Log().Entries(CSimFrameLog::Kind::Received).empty());
        EXPECT_TRUE(bench.sim.Kernel().empty());
    }
}

TEST(Zk9Boot, TheUpgradeOverAPseudoTerminal) {
    Zk9BootBench bench(true);
    const std::vector<SimBytes> routines = bench.InstallAll();
    bench.WriteMaps(kMicroPages, kExternalPages);
    EXPECT_EQ(bench.zk9->RunUpgradeSequence(), 1);
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{kBootModePrompt});
    ExpectUpgraded(bench, routines);
}

// An image of two pages (32 bytes at 0x0 and at 0x40, the page between them erased): the
// programming routine was told the whole micro flash, so erased pages follow the image to its
// end; the flash holds the image and 0xFF up to 0x20000, and the flash-read routine's load frame
// that comes next is loaded, not programmed as a page.
TEST(Zk9Boot, AShortImageIsFollowedByErasedPagesUpToTheAnnouncedSize) {
    Zk9BootBench bench;
    const std::vector<SimBytes> routines = bench.InstallAll();
    bench.WriteMaps({{0x00, Data(0xA0)}, {0x20, Blank()}, {0x40, Data(0xB0)}}, {});
    EXPECT_EQ(bench.zk9->RunUpgradeSequence(), 1);
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{kBootModePrompt});
    EXPECT_EQ(bench.sim.Flash(0, 0x60), Join({Data(0xA0), Blank(), Data(0xB0)}));
    EXPECT_EQ(bench.sim.Flash(0x60, kWholeMicroFlash - 0x60), SimBytes(kWholeMicroFlash - 0x60, 0xFF));
    const std::vector<uint32_t> programmed = bench.sim.Programmed();
    ASSERT_EQ(programmed.size(), kWholeMicroFlash / kZk9BootPage);
    EXPECT_EQ(programmed.back(), kWholeMicroFlash - kZk9BootPage);
    const std::vector<CSimZk9Routine> loaded = bench.sim.Routines();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[2].bytes, routines[Routine::kFlashRead]);
    EXPECT_TRUE(bench.sim.Log().Errors().empty()) << bench.sim.Log().Dump();
}

// The line's other models take the same steps.
struct Zk9BootModelCase {
    const char* name;
    Zk9BootBench::Make make;
};

void PrintTo(const Zk9BootModelCase& c, std::ostream* os) { *os << c.name; }

class Zk9BootModel : public ::testing::TestWithParam<Zk9BootModelCase> {};

TEST_P(Zk9BootModel, UpgradesLikeTheZk9) {
    Zk9BootBench bench(false, GetParam().make);
    const std::vector<SimBytes> routines = bench.InstallAll();
    bench.WriteMaps(kMicroPages, kExternalPages);
    EXPECT_EQ(bench.zk9->RunUpgradeSequence(), 1);
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{kBootModePrompt});
    ExpectUpgraded(bench, routines);
}

INSTANTIATE_TEST_SUITE_P(
    Line, Zk9BootModel,
    ::testing::Values(
        Zk9BootModelCase{"ZK3", [](CSerialPortEx* port) -> std::unique_ptr<CInstrument_ZK9> {
                      return std::make_unique<CInstrument_ZK3>(port);
                  }},
        Zk9BootModelCase{"ZK9K", [](CSerialPortEx* port) -> std::unique_ptr<CInstrument_ZK9> {
                      return std::make_unique<CInstrument_ZK9K>(port);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// A routine not installed, or of another length, stops the upgrade before the meter hears of it.
struct MissingCase {
    const char* name;
    Routine routine;
    size_t length;  // 0: not installed
    const char* said;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class Zk9BootMissing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(Zk9BootMissing, StopsBeforeAnythingIsSentAndNamesTheFile) {
    const MissingCase& c = GetParam();
    Zk9BootBench bench;
    bench.InstallAll();
    const BootKernelFile& file = CInstrument_ZK9::kRoutineFiles[c.routine];
    if (c.length == 0) std::filesystem::remove(bench.folders.Installed() / file.fileName);
    else bench.folders.Install(file, 0, c.length);
    bench.WriteMaps(kMicroPages, kExternalPages);
    EXPECT_EQ(bench.zk9->RunUpgradeSequence(), 0);
    const std::vector<std::string> texts = bench.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(file.fileName), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find(c.said), std::string::npos) << texts[0];
    EXPECT_TRUE(bench.NothingReceived());
}

INSTANTIATE_TEST_SUITE_P(
    Routines, Zk9BootMissing,
    ::testing::Values(MissingCase{"FlashReadNotInstalled", Routine::kFlashRead, 0, "flash routine"},
                      MissingCase{"LoaderNotInstalled", Routine::kMicroLoader, 0, "(1526 bytes) is not installed"},
                      MissingCase{"ExternalProgrammingShort", Routine::kExternalProgram, 621,
                                  "is 621 bytes long; it must be 622 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// The steps alone, on the meter's running loader.
struct StepCase {
    const char* name;
    int (CInstrument_ZK9::*step)();
    const char* map;
    const char* message;
    bool writesTheMicroFlash = false;  // its routine takes the whole micro flash, erased pages then
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

const StepCase kSteps[] = {
    {"ProgramMicroFlash", &CInstrument_ZK9::ProgramFlashImages, "Program.map", "Internal Error (File Program.map )", true},
    {"VerifyMicroFlash", &CInstrument_ZK9::SendProgramMap, "Program.map", "Internal Error (File Program.map )"},
    {"ProgramExternalFlash", &CInstrument_ZK9::SendProgExtMapA, "Prog_ext.map", "Internal Error (File Prog_ext.map )"},
    {"VerifyExternalFlash", &CInstrument_ZK9::SendProgExtMapB, "Prog_ext.map", "Internal Error (File Prog_ext.map )"},
};

class Zk9BootStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(Zk9BootStep, WithoutItsMapSaysSoAndSendsNothing) {
    const StepCase& c = GetParam();
    Zk9BootBench bench;
    bench.InstallAll();
    bench.LoaderRunning();
    EXPECT_EQ((bench.zk9.get()->*c.step)(), 0);
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{c.message});
    EXPECT_TRUE(bench.NothingReceived());
}

TEST_P(Zk9BootStep, AMapWhoseFirstLineEndsItSucceedsWithoutAPage) {
    const StepCase& c = GetParam();
    Zk9BootBench bench;
    bench.InstallAll();
    bench.LoaderRunning();
    bench.WriteMap(c.map, kMicroPages, "X");
    EXPECT_EQ((bench.zk9.get()->*c.step)(), 1);
    EXPECT_TRUE(bench.Texts().empty()) << bench.Texts().front();
    EXPECT_EQ(bench.sim.Programmed().size(), c.writesTheMicroFlash ? kWholeMicroFlash / kZk9BootPage : 0u);
    if (c.writesTheMicroFlash) {
        EXPECT_EQ(bench.sim.Flash(0, kWholeMicroFlash), SimBytes(kWholeMicroFlash, 0xFF));
    }
    EXPECT_FALSE(bench.sim.Routines().empty()) << "the step's routine went all the same";
    EXPECT_TRUE(bench.sim.Log().Errors().empty()) << bench.sim.Log().Dump();
}

INSTANTIATE_TEST_SUITE_P(Maps, Zk9BootStep, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// A page read back wrong five times fails the verification, with the flash named by the address.
struct VerifyCase {
    const char* name;
    uint32_t address;
    const char* message;
};

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class Zk9BootVerify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(Zk9BootVerify, APageThatNeverMatchesNamesItsFlash) {
    const VerifyCase& c = GetParam();
    Zk9BootBench bench;
    bench.InstallAll();
    bench.LoaderRunning();
    bench.WriteMap("Prog_ext.map", {{c.address, Data(0x5A)}});
    EXPECT_EQ(bench.zk9->SendProgExtMapB(), 0);
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{c.message});
    const std::vector<CSimZk9Dump> dumps = bench.sim.Dumps();
    ASSERT_EQ(dumps.size(), 5u);
    for (const CSimZk9Dump& dump : dumps) EXPECT_EQ(dump.address, c.address);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Zk9BootVerify,
    ::testing::Values(VerifyCase{"InTheMicroFlash", 0x10000, "Micro Flash Verify Failure!\nProgramming Flash is aborted"},
                      VerifyCase{"AtTheMicroFlashsEnd", 0x20000, "Micro Flash Verify Failure!\nProgramming Flash is aborted"},
                      VerifyCase{"InTheExternalFlash", 0x250000,
                                 "External Flash Verify Failure!\nProgramming Flash is aborted"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Zk9Boot, APageReadBackShortIsAskedForAgain) {
    Zk9BootBench bench;
    bench.InstallAll();
    bench.LoaderRunning();
    bench.WriteMaps({}, {{0x250000, Data(0x5A)}});
    ASSERT_EQ(bench.zk9->SendProgExtMapA(), 1);
    bench.sim.CutNextDumpOf(0x250000, 16);
    EXPECT_EQ(bench.zk9->SendProgExtMapB(), 1);
    EXPECT_TRUE(bench.Texts().empty()) << bench.Texts().front();
    EXPECT_EQ(bench.sim.Dumps().size(), 2u);
}

// The external erase's answer, read 6.45 s after the erase began.
struct EraseCase {
    const char* name;
    std::optional<BYTE> answer;
    DWORD delayMs;
    int result;
};

void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.name; }

class Zk9BootExternalErase : public ::testing::TestWithParam<EraseCase> {};

TEST_P(Zk9BootExternalErase, OnlyTheDoneSignSucceeds) {
    const EraseCase& c = GetParam();
    Zk9BootBench bench;
    bench.InstallAll();
    bench.LoaderRunning();
    bench.sim.SetExternalEraseAnswer(c.answer, c.delayMs);
    const uint64_t start = GetClock().NowMs();
    EXPECT_EQ(bench.zk9->EraseExternalFlash(), c.result);
    EXPECT_GE(GetClock().NowMs() - start, 6450u);
    EXPECT_EQ(bench.sim.ExternalErases(), 1);
    EXPECT_EQ(bench.Texts(), c.result ? std::vector<std::string>{}
                                      : std::vector<std::string>{"External Flash Erasing Failure!\nReply Action"});
}

INSTANTIATE_TEST_SUITE_P(Answers, Zk9BootExternalErase,
                         ::testing::Values(EraseCase{"Done", BYTE{'$'}, 5000, 1}, EraseCase{"DoneLate", BYTE{'$'}, 12000, 1},
                                           EraseCase{"AnotherByte", BYTE{'#'}, 5000, 0},
                                           EraseCase{"Silence", std::nullopt, 0, 0},
                                           EraseCase{"TooLate", BYTE{'$'}, 30000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// BootReceive: what came in its window, padded with zeros to the count; nothing after 9 s of
// silence. What came beyond the count is the next receive's, until the program sends again.
struct ReceiveCase {
    const char* name;
    WORD count;
    const char* sent;      // "" for silence
    const char* answered;  // "null" for nothing
    bool sendBetween = false;
    const char* second = nullptr;  // the next BootReceive(1), when there is one
};

void PrintTo(const ReceiveCase& c, std::ostream* os) { *os << c.name; }

class Zk9BootReceive : public ::testing::TestWithParam<ReceiveCase> {};

std::string Received(CInstrument_ZK9& zk9, WORD count, uint64_t& tookMs) {
    const uint64_t start = GetClock().NowMs();
    std::unique_ptr<CByteArray> answer(zk9.BootReceive(count));
    tookMs = GetClock().NowMs() - start;
    return answer ? SimHex(answer->vec()) : std::string("null");
}

TEST_P(Zk9BootReceive, AnswersWhatCameInItsWindow) {
    const ReceiveCase& c = GetParam();
    Zk9BootBench bench;
    bench.LoaderRunning();
    if (*c.sent) bench.sim.SendUnasked({{Zk9BootHex(c.sent), 0}});
    std::vector<std::string> answers;
    std::vector<uint64_t> took(2);
    answers.push_back(Received(*bench.zk9, c.count, took[0]));
    if (c.sendBetween) bench.zk9->BootSequenceA();
    if (c.second) answers.push_back(Received(*bench.zk9, 1, took[1]));
    EXPECT_EQ(answers[0], c.answered);
    if (c.second) { EXPECT_EQ(answers[1], c.second); }
    for (size_t i = 0; i < answers.size(); ++i) {
        if (answers[i] != "null") continue;
        // The window open when the 9 s ran out ends first: four windows of 2500 ms, each end seen
        // on the receive wait's 10 ms slices.
        EXPECT_GE(took[i], 9000u);
        EXPECT_LE(took[i], 10000u + 4 * kAckPollSliceMs);
    }
    EXPECT_TRUE(bench.sim.Log().Errors().empty()) << bench.sim.Log().Dump();
}

INSTANTIATE_TEST_SUITE_P(Windows, Zk9BootReceive,
                         ::testing::Values(ReceiveCase{"Silence", 1, "", "null"},
                                           ReceiveCase{"MoreThanAsked", 2, "11 22 33", "11 22", false, "33"},
                                           ReceiveCase{"MoreThanAskedThenASend", 2, "11 22 33", "11 22", true, "null"},
                                           ReceiveCase{"FewerThanAsked", 3, "11", "11 00 00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Zk9Boot, AFirstPageThatCameWithTheAcknowledgementIsCompared) {
    Zk9BootBench bench;
    bench.InstallAll();
    bench.LoaderRunning();
    bench.WriteMaps(kMicroPages, {});
    ASSERT_EQ(bench.zk9->ProgramFlashImages(), 1);
    bench.sim.SendDumpAtOnce();
    EXPECT_EQ(bench.zk9->SendProgramMap(), 1);
    EXPECT_TRUE(bench.Texts().empty()) << bench.Texts().front();
    EXPECT_TRUE(bench.sim.Log().Errors().empty()) << bench.sim.Log().Dump();
}

TEST(Zk9Boot, AMicroLoaderThatNeverSynchronisesStopsTheUpgrade) {
    Zk9BootBench bench;
    bench.InstallAll();
    bench.WriteMaps(kMicroPages, kExternalPages);
    bench.sim.SilenceLoaderSync();
    EXPECT_EQ(bench.zk9->RunUpgradeSequence(), 0);
    EXPECT_EQ(bench.Texts(), (std::vector<std::string>{
                                 kBootModePrompt, "ERR:BDR1 Micro Synchronization Failure!\nProgramming Flash is aborted"}));
    ExpectUnits(bench.sim.Units(), {Zk9BootHex("44 01"), Zk9BootHex("0A"), Zk9BootHex("AA"), Zk9BootHex("AA"), Zk9BootHex("AA"), Zk9BootHex("AA"), Zk9BootHex("AA")});
    EXPECT_TRUE(bench.sim.MicroLoader().empty());
}

TEST(Zk9Boot, AMicroBlockLeftUnerasedStopsTheUpgradeAndSaysSo) {
    Zk9BootBench bench;
    bench.InstallAll();
    bench.WriteMaps(kMicroPages, kExternalPages);
    bench.sim.SilenceBlockErase(0x8000);
    EXPECT_EQ(bench.zk9->RunUpgradeSequence(), 0);
    EXPECT_EQ(bench.Texts(), (std::vector<std::string>{
                                 kBootModePrompt, "Micro Flash Erasing Failure!\nProgramming Flash is aborted"}));
    EXPECT_EQ(bench.sim.MicroErases().size(), 6u) << "blocks 0 to 5";
    EXPECT_EQ(bench.sim.Routines().size(), 1u) << "no programming after it";
    EXPECT_TRUE(bench.sim.Programmed().empty());
}

}  // namespace
