// The boot-mode upgrade run end to end against the simulated flash kernel and boot loader:
// what reaches the instrument is read back from its simulated flash and its log, never from
// the sequence's own answer. Every wait is on a clock that jumps whenever the process is idle,
// so the time-outs and the restart pauses pass in milliseconds of real time.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "firmware/boot_kernel.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "platform/base/file.h"
#include "platform/base/upgrade_work_folder.h"
#include "platform/io/serial_port.h"
#include "platform/ui/progress_window_base.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "testing/kernel_folders.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_boot.h"
#include "testing/sim_serial_link.h"
#include "testing/srecord_lines.h"
#include "testing/virtual_clock.h"

namespace {

namespace fs = std::filesystem;
using Mode = CSimBoot::Mode;

constexpr BYTE kAck = 0x06;
constexpr WORD kPage = 128;
// The image the tests extract ends at 0x200, half of this, so the upper four pages show what
// happens to flash the package says nothing about.
constexpr DWORD kInternal = 0x400;  // eight pages of 128 bytes

class CTempFolder {
public:
    // mkdtemp writes the chosen name over the six X's in the string's own buffer, so the pattern
    // has to be a writable local. When it fails, m_path stays empty.
    CTempFolder() {
        std::string pattern = "/tmp/kavlo_boot_XXXXXX";
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~CTempFolder() {
        // The error_code overload keeps remove_all from throwing out of a destructor; a folder
        // that cannot be removed is left behind without a word.
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Ownership of the array goes to SendAndWaitAck with release(), so nothing here frees it. The
// expected byte is passed by the address of this function's own parameter, which is valid for the
// length of the call and no longer.
BOOL SendAndWait(CInstrument& model, std::vector<BYTE> bytes, BYTE expected, int skip = 0) {
    auto array = std::make_unique<CByteArray>();
    for (BYTE b : bytes) array->Add(b);
    return model.SendAndWaitAck(array.release(), &expected, skip);
}

std::vector<BYTE> Bytes(const CByteArray& array) {
    return std::vector<BYTE>(array.GetData(), array.GetData() + array.GetSize());
}

// A model of the classic road: the family's boot commands as the kernel takes them ('P', 'V'
// and 'X' single bytes, page frames for the external flash), and for the boot-loader road its
// application requests (identify "1B 01" -> 'A', restart "1B AD" -> 0x06) and an image
// sender of one 6-byte record.
class CBootModel : public CInstrument {
public:
    // The speed and its code are a pair: SyncMicroBoot sends 'N' and then 0x0C before it moves the
    // port to 57600. The simulator's SetBaudCodes table has to hold the same pair, so change both
    // together.
    CBootModel(CSerialPortEx* port, int code) {
        m_pPort = port;
        m_nModelCode = code;
        m_wFlashPageSize = kPage;
        m_dwInternalFlashSize = kInternal;
        m_wBootBaudRate = 57600;
        m_byBootBaudCode = 0x0C;
    }
    int SendHomeKey() override { return 0; }
    int SendKey(BYTE) override { return 0; }
    // The frame belongs to the callee, hence the delete, and null stands for no answer. The boot
    // exchanges of this model go through SendAndWaitAck instead.
    CByteArray* Transact(CByteArray* frame, WORD, int, int, BYTE) override {
        delete frame;
        return nullptr;
    }
    int PromptEnterBootMode() override { return 0; }
    // RunClassicUpgrade takes this result as its own ok, so anything but TRUE would end the road
    // before a single map page is sent.
    BOOL UpgradeMpegDecoder() override { return TRUE; }
    int BootBeginWrite(int) override { return SendAndWait(*this, {'P'}, kAck); }
    int BootBeginVerify(int) override { return SendAndWait(*this, {'V'}, kAck); }
    int BootEndWrite(int failed) override { return SendAndWait(*this, {'X'}, kAck, failed); }
    int BootEndVerify(int failed) override { return SendAndWait(*this, {'X'}, kAck, failed); }
    int CheckExternalFlash(CByteArray& frame) override { return SendAndWait(*this, Bytes(frame), kAck); }
    int VerifyExternalFlash(CByteArray& frame, int skip) override {
        return SendAndWait(*this, Bytes(frame), kAck, skip);
    }
    // These two steps are reached when the package has external data pages; answering 1 lets the
    // road go on to the external maps without a simulated restart or erase.
    int RestartAfterMicroFlash() override { return 1; }
    int EraseExternalFlash() override { return 1; }

    // The port test lets a model built without a port fail to identify, which sends the
    // boot-loader road to its 'L' probe just as a silent application would.
    BOOL Identify() override { return m_pPort && SendAndWait(*this, {0x1B, 0x01}, 'A'); }
    int UpgradeCommandAD() override { return SendAndWait(*this, {0x1B, 0xAD}, kAck); }
    int BootCommandL(BYTE expected) override { return SendAndWait(*this, {'L'}, expected); }
    // Both roads end in this call, and the flag decides which sender runs. With it unset, the base
    // class sends the map pages through the 'P', 'V' and 'X' commands above. With it set, one
    // record goes out, and the tests look for its last byte, 0x5A, at address 0x10 of the boot
    // loader's image.
    int ProgramFlashImages() override {
        if (!m_bBootLoaderImage) return CInstrument::ProgramFlashImages();
        return SendAndWait(*this, {'P', 0x10, 0x00, 0x00, 0x00, 0x5A}, kAck);
    }
    // TRUE makes RunBootLoaderUpgrade keep its own failure message to itself, on the understanding
    // that the family has already shown one.
    BOOL ReportsFlashOutcome() override { return m_bReportsOutcome; }

    bool m_bBootLoaderImage = false;
    BOOL m_bReportsOutcome = FALSE;
};

// 32-byte S1 records of the image bytes that are not 0xFF (whole 32-byte runs of 0xFF left
// out), and the end record.
std::string Package(const std::vector<BYTE>& image) {
    std::string text;
    // The image size must be a multiple of 32, since the end of each run is taken without a bounds
    // check. Image() gives 512 bytes, so 16 runs: 8 for pages 0 and 1, 4 blank ones left out for
    // page 2, and 4 for page 3, which makes 12 data records.
    for (size_t at = 0; at < image.size(); at += 32) {
        const std::vector<BYTE> run(image.begin() + static_cast<std::ptrdiff_t>(at),
                                    image.begin() + static_cast<std::ptrdiff_t>(at + 32));
        bool blank = true;
        for (BYTE b : run) blank = blank && b == 0xFF;
        if (!blank) text += SimSRecordLine('1', static_cast<uint32_t>(at), run);
    }
    return text + kSimSRecordEnd;
}

// Pages 0, 1, 3 hold data; page 2 (0x100) is all 0xFF; pages 4 to 7 are not in the package.
std::vector<BYTE> Image() {
    std::vector<BYTE> image(4 * kPage, 0xFF);
    // The pattern differs from page to page, so a page written to the wrong address shows up: page
    // 0 starts with 0x01, and page 1 with 128 * 7 + 1 = 897, cut to 0x81.
    for (size_t i = 0; i < 2 * kPage; ++i) image[i] = static_cast<BYTE>(i * 7 + 1);
    for (size_t i = 3 * kPage; i < 4 * kPage; ++i) image[i] = static_cast<BYTE>(i ^ 0x5A);
    return image;
}

// The application, the documents folder with the package's work files, the simulated
// instrument on its own fake line and the program's port on it, opened at 38400 baud.
struct Bench {
    // The order of the members matters. The clock is in use before anything that may wait is
    // built, and stays in use until all the others are gone. The line is made from sim and the
    // port from the line, so each must be declared after what it is built on.
    CAutoClock clock;
    CScopedClock use{&clock};
    CAppState app;
    CTempFolder documents;
    CUpgradeWorkScope work;
    CScriptedMessageBox boxes;
    CSimBoot sim;
    std::shared_ptr<CSimBootLine> line = sim.AttachLine();
    CSerialPortEx port{line};
    std::unique_ptr<CBootModel> model;
    std::vector<BYTE> kernel;

    // The default length of 300 needs both length bytes (0x01 0x2C), so a swapped or dropped high
    // byte would show.
    explicit Bench(int code = 5, size_t kernelLength = 300) {
        app.m_strDocumentsFolder = documents.Path().c_str();
        app.m_pSerialPort = &port;
        // The classic road begins at the sync, so this is the default; tests of the other road
        // call StartIn again before they run.
        sim.StartIn(Mode::Sync);
        // A page's answer comes once the page is through the wire, at its time.
        sim.DeliverOnTheClock();
        sim.SetBaudCodes({{0x0C, 57600}});
        sim.SetFlash(kInternal, 0, 0, kPage);
        port.SetPortName("/dev/ttySIM0");
        port.SetBaudSetting(38400);
        port.SetDataBits(8);
        port.SetParity(0);
        port.SetStopBits(1);
        EXPECT_EQ(port.Open(), 1);
        // The road resumes reception itself once it has set the control lines, and suspends it
        // again at its end, so a test starts from the state a finished run leaves.
        port.SuspendRx();
        model = std::make_unique<CBootModel>(&port, code);
        // The value wraps to 0x00 at i = 64, and 300 bytes take in every byte value, among them
        // 0xAA and 0xFF, which mean erased and failed once the kernel is loaded. During the load
        // they must pass as plain echoes.
        for (size_t i = 0; i < kernelLength; ++i) kernel.push_back(static_cast<BYTE>(0xC0 + i));
        // The model keeps a bare pointer into the vector, so it is taken after the last push_back,
        // which could have moved the storage. A test that changes the kernel's size must set the
        // pointer and the length again.
        model->m_pKernel = kernel.data();
        model->m_wKernelLength = static_cast<WORD>(kernel.size());
    }
    ~Bench() {
        port.ResumeRx();
        port.Close();
    }
    // The stream is a temporary, so the file is flushed and closed at the end of that statement,
    // before the extraction reads it. A failed ASSERT here leaves this helper but not the calling
    // test, which runs on.
    void Extract(const std::vector<BYTE>& image) {
        const fs::path path = documents.Path() / "image.mot";
        std::ofstream(path) << Package(image);
        ASSERT_EQ(model->ExtractFirmwarePackage(path.c_str(), 0), 1);
    }
    // Read this before RunUpgradeSequence: both roads remove the work files on their way out, and
    // the map would come back empty.
    std::vector<BYTE> MemoryMap() const {
        std::ifstream file(AfxOsPath(UpgradeWorkFilePath("Memory.map")), std::ios::binary);
        return std::vector<BYTE>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    // Entries are joined end to end, so the result shows the order of the bytes but not how they
    // were split into writes.
    std::vector<BYTE> Received() const {
        std::vector<BYTE> all;
        for (const CSimFrameLog::Entry& e : const_cast<CSimBoot&>(sim).Log().Entries(CSimFrameLog::Kind::Received))
            all.insert(all.end(), e.bytes.begin(), e.bytes.end());
        return all;
    }
    // The addresses of the 266-byte page frames, in the order sent.
    std::vector<uint32_t> PageFrames() const {
        // A page frame is known by its length alone, 2 * 128 + 10 = 266. Write and verify frames
        // share that length, so the list holds both passes, one after the other. Bytes 1 to 4 are
        // the address, high byte first: 00 00 01 80 gives 0x180.
        std::vector<uint32_t> addresses;
        for (const SimBytes& f : const_cast<CSimBoot&>(sim).Log().Frames()) {
            if (f.size() == 2 * kPage + 10) addresses.push_back(f[1] << 24 | f[2] << 16 | f[3] << 8 | f[4]);
        }
        return addresses;
    }
};

// ---- classic road ------------------------------------------------------------------------------

TEST(BootSequence, ClassicRoadLoadsTheKernelAndProgramsTheMapPages) {
    Bench bench;
    bench.Extract(Image());
    const std::vector<BYTE> map = bench.MemoryMap();
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.boxes.Texts().empty());

    // The kernel: sync 0x00, key 0x55, its length 300 as 0x01 0x2C, then its bytes.
    const std::vector<BYTE> received = bench.Received();
    // 304 is the four bytes ahead of the kernel plus its 300; more must follow, because the
    // synchronisation and the pages come after it.
    ASSERT_GT(received.size(), 304u);
    EXPECT_EQ(SimHex(SimBytes(received.begin(), received.begin() + 4)), "00 55 01 2C");
    EXPECT_EQ(bench.sim.Kernel(), SimBytes(bench.kernel.begin(), bench.kernel.end()));
    // This is the instrument's speed, which stays at the boot rate; the port's own speed is put
    // back to 38400 and is checked further down.
    EXPECT_EQ(bench.sim.Speed(), 57600u);

    // The blank page at 0x100 is left out when writing and verified like the others.
    EXPECT_EQ(bench.PageFrames(), (std::vector<uint32_t>{0x000, 0x080, 0x180, 0x000, 0x080, 0x100, 0x180}));
    EXPECT_EQ(bench.sim.PagesWritten(), (std::vector<uint32_t>{0x000, 0x080, 0x180}));
    EXPECT_TRUE(bench.sim.VerifyMismatches().empty());
    // The map spans the whole internal flash although the package ends at 0x200, so the comparison
    // below also covers pages 4 to 7, for which no frame was sent.
    ASSERT_EQ(map.size(), kInternal);
    EXPECT_EQ(bench.sim.Flash(0, kInternal), SimBytes(map.begin(), map.end()));
    EXPECT_EQ(bench.port.IsOpen(), TRUE) << "the caller closes the port";
    int baud = 0;
    EXPECT_EQ(*bench.port.GetBaudRate(&baud), 38400) << "the port's speed comes back";
    EXPECT_TRUE(UpgradeWorkFolderPath().IsEmpty()) << "work files removed with their folder";
}

// The upgrade window's bars as painted during the kernel: at each paint, the kernel step the
// function bar shows and the kernel bytes the program had put on the line by then.
struct KernelPaint {
    int step;
    size_t kernelBytesSent;
};

// Stands in for the real window: SetFunctionBar just remembers the bar's state, and RepaintBars
// takes the sample. Line and paint list are held by reference and must outlive the window.
class CKernelPaintLog : public CUpgradeProgressDlg::Window {
public:
    CKernelPaintLog(const CSimBootLine& line, WORD kernelLength, std::vector<KernelPaint>& paints)
        : m_line(line), m_kernelLength(kernelLength), m_paints(paints) {}
    void SetCaption(const CString&) override {}
    void SetLabel(const CString&) override {}
    void SetGlobalLabel(const CString&) override {}
    void SetFunctionBar(int range, int position, BOOL) override {
        m_range = range;
        m_position = position;
    }
    void SetGlobalBar(int, int, BOOL) override {}
    void RepaintBars() override {
        // Written before the kernel: the sync byte, the key and the two length bytes.
        const size_t written = m_line.Written().size();
        // The range tells the kernel phase from functions with another range, such as the source
        // check with its range of 2. The test for four bytes guards the unsigned subtraction: the
        // kernel's bar is set up before the sync, when nothing is written yet and written - 4
        // would wrap.
        if (m_range == m_kernelLength && written >= 4) m_paints.push_back({m_position, written - 4});
    }
    void Focus() override {}

private:
    const CSimBootLine& m_line;
    const WORD m_kernelLength;
    std::vector<KernelPaint>& m_paints;
    int m_range = 0;
    int m_position = 0;
};

// A kernel byte's step is painted while the next byte is on the line, where the paint costs no
// time, never between an answer and the next byte; the full bar still shows at the end.
TEST(BootSequence, KernelStepsArePaintedWhileTheNextByteIsOnTheLine) {
    Bench bench;
    bench.Extract(Image());
    std::vector<KernelPaint> paints;
    // Paint intervals are measured on the same jumping clock as the line. On real time the 300
    // exchanges would be over in a moment and hardly a paint would fall due.
    CProgressWindowBase::SetPaintClock([] { return static_cast<long long>(GetClock().NowMs()); });
    CUpgradeProgressDlg::SetWindowFactory([&]() -> std::unique_ptr<CUpgradeProgressDlg::Window> {
        return std::make_unique<CKernelPaintLog>(*bench.line, bench.model->m_wKernelLength, paints);
    });
    const int result = bench.model->RunUpgradeSequence();
    // Factory and paint clock are static settings. They are taken back before the first ASSERT,
    // which may leave the test, because the factory's lambda refers to locals of this function.
    CUpgradeProgressDlg::SetWindowFactory(nullptr);
    CProgressWindowBase::SetPaintClock(nullptr);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(bench.sim.Kernel(), SimBytes(bench.kernel.begin(), bench.kernel.end()));
    ASSERT_GE(paints.size(), 3u) << "the kernel's 300 exchanges take longer than two paint intervals";
    // The last paint is left out, as no byte follows it. For the others the bar trails the line by
    // one: after 41 echoes it stands at 41 while the 42nd byte is already out.
    for (size_t i = 0; i + 1 < paints.size(); ++i) {
        EXPECT_EQ(paints[i].kernelBytesSent, static_cast<size_t>(paints[i].step) + 1)
            << "paint " << i << ": the next byte is on the line";
    }
    EXPECT_EQ(paints.back().step, 300) << "the full bar";
    EXPECT_EQ(paints.back().kernelBytesSent, 300u);
}

TEST(BootSequence, PageFrameIsPageAddressDataAndZeros) {
    Bench bench;
    bench.Extract(Image());
    ASSERT_EQ(bench.model->RunUpgradeSequence(), 1);
    // Kept as a local because page3 points into it. The loop does not stop at a match: page 0x180
    // goes out when writing and again when verifying, and page3 ends on the later frame.
    const std::vector<SimBytes> frames = bench.sim.Log().Frames();
    const SimBytes* page3 = nullptr;
    for (const SimBytes& f : frames) {
        if (f.size() == 266 && f[4] == 0x80 && f[3] == 0x01) page3 = &f;
    }
    ASSERT_NE(page3, nullptr);
    // 'P', 0x00000180 high byte first, the 128 bytes at 0x180 (i ^ 0x5A), 133 zeros.
    SimBytes expected{0x50, 0x00, 0x00, 0x01, 0x80};
    // The loop runs over flash addresses, not page offsets, since Image() derives each byte from
    // its place in the whole image: 0x180 ^ 0x5A is 0x1DA, cut to 0xDA.
    for (int i = 0x180; i < 0x200; ++i) expected.push_back(static_cast<BYTE>(i ^ 0x5A));
    expected.resize(266, 0x00);
    EXPECT_EQ(*page3, expected);
}

TEST(BootSequence, ModelFourVerifiesItsFirstPageLast) {
    Bench bench(4);
    bench.Extract(Image());
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 1);
    // The write pass keeps its usual order; the verify pass alone starts at 0x080 and comes back
    // to 0x000 at the end.
    EXPECT_EQ(bench.PageFrames(), (std::vector<uint32_t>{0x000, 0x080, 0x180, 0x080, 0x100, 0x180, 0x000}));
    EXPECT_TRUE(bench.sim.VerifyMismatches().empty());
}

TEST(BootSequence, BootBaudOf9600SkipsTheSpeedChange) {
    Bench bench;
    // SyncMicroBoot returns at once for the default rate, so neither 'N' nor a speed code is sent,
    // and the line stays at the 9600 the road opened it with.
    bench.model->m_wBootBaudRate = 9600;
    bench.Extract(Image());
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 1);
    for (const std::string& line : bench.sim.TimelineText()) {
        EXPECT_EQ(line.find("speed"), std::string::npos) << line;
        EXPECT_EQ(line.find("57600"), std::string::npos) << line;
    }
    EXPECT_EQ(bench.sim.Speed(), 9600u);
}

TEST(BootSequence, SilentKernelCountsAsLoadedAfterItsPolls) {
    Bench bench;
    // With no erase answer, LoadKernel polls 100 times at 5 ms, half a second on the clock, and
    // leaves its result at success.
    bench.sim.SetKernelEnd(std::nullopt);
    bench.Extract(Image());
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 1);
    EXPECT_EQ(bench.sim.PagesWritten(), (std::vector<uint32_t>{0x000, 0x080, 0x180}));
}

// One way for the classic road to fail. The fault is a plain function pointer, so its lambdas
// cannot capture. The message is the whole text of the one box expected, and pagesSent tells
// whether the failure comes after page frames have begun to go out.
struct FailureCase {
    const char* name;
    void (*fault)(CSimBoot& sim);
    const char* message;
    bool pagesSent;
};
// GoogleTest finds this by its name and argument type and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The counts lie at or beyond the limits of the code: 100 silent syncs outlast the 24 tries, and
// five bad answers use up a page's tries, whether they are NAKs or silences. Four NAKs still
// succeed, as a later test shows.
const FailureCase kFailures[] = {
    {"NoSyncAnswer", [](CSimBoot& sim) { sim.SetSilentSyncTries(100); },
     "Programming Flash is aborted !\nVerify Instrument Connection", false},
    {"EraseFails", [](CSimBoot& sim) { sim.SetKernelEnd(0xFF); },
     "Micro Flash Erasing Failure!\nProgramming Flash is aborted", false},
    {"FiveNaks", [](CSimBoot& sim) { sim.ScriptPageAnswer(0x080, kSimBootNak, 5); },
     "Micro Flash Upgrading Failure!\nProgramming Flash is aborted", true},
    {"FiveSilences", [](CSimBoot& sim) { sim.ScriptPageAnswer(0x080, std::nullopt, 5); },
     "Micro Flash Upgrading Failure!\nProgramming Flash is aborted", true},
};

class ClassicFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ClassicFailure, ShowsItsMessageOnceAndStops) {
    const FailureCase& c = GetParam();
    Bench bench;
    c.fault(bench.sim);
    bench.Extract(Image());
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 0);
    // Comparing the whole list also catches a second box, for instance one from the caller on top
    // of the step's own.
    EXPECT_EQ(bench.boxes.Texts(), std::vector<CString>{c.message});
    EXPECT_EQ(!bench.PageFrames().empty(), c.pagesSent);
    EXPECT_TRUE(bench.sim.VerifyMismatches().empty());
    EXPECT_TRUE(UpgradeWorkFolderPath().IsEmpty()) << "work files removed with their folder";
    bench.sim.Log().TakeErrors();
}

INSTANTIATE_TEST_SUITE_P(BootSequence, ClassicFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BootSequence, NakedPageIsAnnouncedAgainAndWritten) {
    Bench bench;
    // One fewer than the count that makes the FiveNaks case fail, so the fifth attempt is the one
    // that must get through.
    bench.sim.ScriptPageAnswer(0x080, kSimBootNak, 4);
    bench.Extract(Image());
    const std::vector<BYTE> map = bench.MemoryMap();
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.boxes.Texts().empty());
    EXPECT_EQ(bench.sim.Flash(0, kInternal), SimBytes(map.begin(), map.end()));
}

// Pages acknowledged are not a pass that ended: the pass fails and says so.
TEST(BootSequence, MapWithoutEndLineFailsWithTheWritePassMessage) {
    Bench bench;
    // ProgramFlashImages is called directly, without the kernel load and the speed change. The
    // simulator therefore starts with its kernel running, and the port is moved by hand from 38400
    // to 9600.
    bench.sim.StartIn(Mode::Kernel);
    bench.port.ChangeBaudRate(9600);
    bench.Extract(Image());
    const fs::path program = UpgradeWorkFilePath("Program.map").str();
    std::ifstream in(program);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cuts from the end line to the end of the file. Were the marker absent, erase would throw on
    // npos, so the test cannot pass on an uncut map.
    text.erase(text.find("XoraTlend"));
    std::ofstream(program) << text;
    EXPECT_EQ(bench.model->ProgramFlashImages(), 0);
    EXPECT_EQ(bench.sim.PagesWritten(), (std::vector<uint32_t>{0x000, 0x080, 0x180}));
    EXPECT_EQ(bench.boxes.Texts(), std::vector<CString>{"Micro Flash Upgrading Failure!\nProgramming Flash is aborted"});
}

// ---- kernels from installed files --------------------------------------------------------------

void WriteKernel(const fs::path& folder, const char* name, size_t length) {
    fs::create_directories(folder);
    std::ofstream file(folder / name, std::ios::binary);
    for (size_t i = 0; i < length; ++i) file.put(static_cast<char>(i * 3));
}

TEST(BootSequence, MissingKernelFileStopsBeforeAnythingIsSent) {
    CKernelFolders folders;
    Bench bench;
    bench.model->m_pKernel = nullptr;
    bench.model->m_wKernelLength = 0;
    // A named kernel file takes precedence over a kernel in memory: PrepareUpgradeFiles reads it
    // before the progress window is shown or the port is touched. That order is what the checks on
    // received bytes and on the RTS line below hold in place.
    bench.model->m_pKernelFile = &kKernelZk9;
    bench.Extract(Image());
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 0);
    ASSERT_EQ(bench.boxes.Texts().size(), 1u);
    const std::string text = bench.boxes.Texts()[0].GetString();
    EXPECT_NE(text.find("zk9.kernel"), std::string::npos) << text;
    EXPECT_NE(text.find((folders.User() / "kavlo/kernels").string()), std::string::npos) << text;
    EXPECT_NE(text.find(folders.Installed().string()), std::string::npos) << text;
    EXPECT_TRUE(bench.Received().empty());
    for (const std::string& line : bench.sim.TimelineText()) {
        EXPECT_EQ(line.find("rts"), std::string::npos) << "the lines were left alone: " << line;
    }
}

TEST(BootSequence, ModelWithoutKernelSaysSoOnceAndSendsNothing) {
    Bench bench;
    // With neither a kernel nor a file name, PrepareUpgradeFiles stops the road itself. Models 46
    // and 25 are let through there, so the bench's model 5 is needed for this case.
    bench.model->m_pKernel = nullptr;
    bench.model->m_wKernelLength = 0;
    bench.Extract(Image());
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 0);
    EXPECT_EQ(bench.boxes.Texts(),
              std::vector<CString>{CString("Micro Flash Erasing Failure!\nProgramming Flash is aborted")});
    EXPECT_TRUE(bench.Received().empty());
}

TEST(BootSequence, KernelFileOfWrongSizeStopsBeforeAnythingIsSent) {
    CKernelFolders folders;
    // One byte short of the 362 this kernel must have; the message has to name both the file and
    // the size expected.
    WriteKernel(folders.Installed(), "zk9.kernel", 361);
    Bench bench;
    bench.model->m_pKernel = nullptr;
    bench.model->m_pKernelFile = &kKernelZk9;
    bench.Extract(Image());
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 0);
    ASSERT_EQ(bench.boxes.Texts().size(), 1u);
    const std::string text = bench.boxes.Texts()[0].GetString();
    EXPECT_NE(text.find((folders.Installed() / "zk9.kernel").string()), std::string::npos) << text;
    EXPECT_NE(text.find("362"), std::string::npos) << text;
    EXPECT_TRUE(bench.Received().empty());
}

TEST(BootSequence, InstalledKernelFileIsTheKernelSent) {
    CKernelFolders folders;
    // The file is put in the user's folder alone, so finding it proves that folder is searched.
    WriteKernel(folders.User() / "kavlo/kernels", "zk9.kernel", 362);
    Bench bench;
    bench.model->m_pKernel = nullptr;
    bench.model->m_pKernelFile = &kKernelZk9;
    bench.Extract(Image());
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 1);
    const SimBytes kernel = bench.sim.Kernel();
    ASSERT_EQ(kernel.size(), 362u);
    for (size_t i = 0; i < kernel.size(); ++i) ASSERT_EQ(kernel[i], static_cast<BYTE>(i * 3)) << i;
    // 362 = 0x016A.
    const std::vector<BYTE> received = bench.Received();
    // The two bytes after the sync and the key are the length. It must come from the file,
    // replacing the 300 the bench had set.
    ASSERT_GE(received.size(), 4u);
    EXPECT_EQ(SimHex(SimBytes(received.begin() + 2, received.begin() + 4)), "01 6A");
}

// ---- boot-loader road --------------------------------------------------------------------------

struct RoadCase {
    const char* name;
    int code;
    WORD revision, secondRevision;
    bool bootLoader;
};
void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }

// Model 46 is tried on both sides of each limit: 102 with 199 is just below both, while 103 or 200
// is enough with the other revision at 0. Models 37 and 5 are chosen by code alone.
const RoadCase kRoads[] = {
    {"Model46Revision102", 46, 102, 199, false}, {"Model46Revision103", 46, 103, 0, true},
    {"Model46Second200", 46, 0, 200, true},      {"Model46Second199", 46, 0, 199, false},
    {"Model37", 37, 0, 0, true},                 {"Model5", 5, 0, 0, false},
};

class Road : public ::testing::TestWithParam<RoadCase> {};

// Without a port each road fails at its first exchange, with its own message.
TEST_P(Road, IsChosenByModelAndRevisions) {
    const RoadCase& c = GetParam();
    CAutoClock clock;
    CScopedClock use(&clock);
    CAppState app;
    CScriptedMessageBox boxes;
    CBootModel model(nullptr, c.code);
    model.m_wFirmwareRevision = c.revision;
    model.m_wSecondRevision = c.secondRevision;
    // A kernel must be present or model 5 would stop earlier, with the erasing message, and the
    // road could not be told by its text. Its contents do not matter, as the sync fails before any
    // byte of it is sent.
    std::vector<BYTE> kernel(4, 0);
    model.m_pKernel = kernel.data();
    model.m_wKernelLength = 4;
    EXPECT_EQ(model.RunUpgradeSequence(), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{c.bootLoader
                                                      ? "Instrument doesn't respond. Test instrument connection"
                                                      : "Programming Flash is aborted !\nVerify Instrument Connection"});
}

INSTANTIATE_TEST_SUITE_P(BootSequence, Road, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

// Model 46 from revision 103 on: identify, restart (5 s), the reopens refused, 'L' -> 'B'.
struct RestartBench : Bench {
    // The base constructor has already opened the port and started the simulator at the sync; the
    // body moves it to the running application. The 5000 ms matches the pause the road makes for
    // model 46, and refused is the number of reopens turned down after that.
    explicit RestartBench(int refused) : Bench(46) {
        sim.StartIn(Mode::Application);
        sim.SetIdentify({0x1B, 0x01}, {'A'});
        sim.SetRestart({0x1B, 0xAD}, {kAck}, 5000, refused);
        sim.SetRecordLengths({}, 6, 5);
        sim.SetAddressedRecords({'P'});
        // Without this revision model 46 would take the classic road.
        model->m_wFirmwareRevision = 103;
        model->m_bBootLoaderImage = true;
        // Starts as connected, so a test can tell that the flag was dropped for the restart and
        // whether it was set again.
        app.m_bConnected = 1;
    }
    // The timeline from the close on, each time taken from the close.
    std::vector<std::string> FromClose() {
        std::vector<std::string> lines;
        uint64_t closedAt = 0;
        bool closed = false;
        for (const CSimBootEvent& e : sim.Timeline()) {
            if (e.kind == CSimBootEvent::Kind::Close && !closed) closed = true, closedAt = e.atMs;
            if (!closed) continue;
            const char* kind = e.kind == CSimBootEvent::Kind::Open          ? "open"
                               : e.kind == CSimBootEvent::Kind::OpenRefused ? "open-refused"
                               : e.kind == CSimBootEvent::Kind::Close       ? "close"
                                                                            : nullptr;
            if (kind) lines.push_back(std::to_string(e.atMs - closedAt) + " " + kind);
        }
        return lines;
    }
};

TEST(BootSequence, RestartWithTwoRefusedReopensSucceedsOnTheThird) {
    RestartBench bench(2);
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.boxes.Texts().empty());
    // The first attempt follows the 5 s pause, and each refusal adds 1 s: 5000, 6000, then 7000.
    EXPECT_EQ(bench.FromClose(), (std::vector<std::string>{"0 close", "5000 open-refused", "6000 open-refused",
                                                           "7000 open"}));
    EXPECT_EQ(SimHex(bench.sim.BootImage(0x10, 1)), "5A") << "the image reached the boot loader";
    EXPECT_EQ(bench.app.m_bConnected.load(), 1);
    EXPECT_EQ(bench.port.IsOpen(), TRUE);
}

TEST(BootSequence, PortThatNeverComesBackGivesUpAfterTenTries) {
    RestartBench bench(0);
    bench.sim.StayGone();
    // Real time on purpose: the simulated clock may jump ahead by many seconds, but the process
    // itself must not hang.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHangGuard);
    EXPECT_EQ(bench.boxes.Texts(), std::vector<CString>{"Instrument doesn't respond. Test instrument connection"});
    std::vector<std::string> expected{"0 close"};
    // Ten attempts one second apart, from 5000 to 14000 ms after the close.
    for (int i = 0; i < 10; ++i) expected.push_back(std::to_string(5000 + 1000 * i) + " open-refused");
    EXPECT_EQ(bench.FromClose(), expected);
    EXPECT_EQ(bench.port.IsOpen(), FALSE) << "left closed, never half-open";
    EXPECT_EQ(bench.app.m_bConnected.load(), 0);
    EXPECT_TRUE(bench.sim.Records().empty());
}

TEST(BootSequence, BootLoaderAlreadyRunningIsProbedWithL) {
    Bench bench(37);
    // The boot loader does not give the application's 'A' to the identify request, so the road
    // skips the restart and its pause and goes straight to the 'L' probe.
    bench.sim.StartIn(Mode::BootLoader);
    bench.sim.SetIdentify({0x1B, 0x01}, {'A'});
    bench.sim.SetRecordLengths({}, 6, 5);
    bench.sim.SetAddressedRecords({'P'});
    bench.model->m_bBootLoaderImage = true;
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.boxes.Texts().empty());
    EXPECT_EQ(SimHex(bench.sim.BootImage(0x10, 1)), "5A");
}

// A refused image: the road says so, unless the family's image sender told its own outcome.
TEST(BootSequence, RefusedImageGetsTheRoadsMessageOnlyFromAFamilyThatSaysNothingItself) {
    // A new bench for each value, so that boxes and simulator start afresh. This model shows no
    // message of its own, so with TRUE the empty list proves that the road kept quiet.
    for (BOOL reports : {FALSE, TRUE}) {
        Bench bench(37);
        bench.sim.StartIn(Mode::BootLoader);
        bench.sim.SetIdentify({0x1B, 0x01}, {'A'});
        bench.sim.SetRecordLengths({}, 6, 5);
        bench.sim.ScriptRecordAnswer(0, kSimBootNak);
        bench.model->m_bBootLoaderImage = true;
        bench.model->m_bReportsOutcome = reports;
        EXPECT_EQ(bench.model->RunUpgradeSequence(), 0) << reports;
        const std::vector<CString> expected =
            reports ? std::vector<CString>{} : std::vector<CString>{"Micro Flash Upgrading Failure!\nProgramming Flash is aborted"};
        EXPECT_EQ(bench.boxes.Texts(), expected) << reports;
    }
}

// ---- over a pseudo-terminal --------------------------------------------------------------------

TEST(BootSequencePty, ClassicRoad) {
    // Built by hand instead of with Bench, since here the port belongs to the link. The clock
    // again comes first, and sim before the link that refers to it.
    CAutoClock clock;
    CScopedClock use(&clock);
    CAppState app;
    CTempFolder documents;
    app.m_strDocumentsFolder = documents.Path().c_str();
    CSimBoot sim;
    sim.DeliverOnTheClock();
    sim.SetBaudCodes({{0x0C, 57600}});
    sim.SetFlash(kInternal, 0, 0, kPage);
    CSimSerialLink link(SimSerialFace::Pty, sim);
    CBootModel model(&link.Port(), 5);
    std::vector<BYTE> kernel(300, 0x3C);
    model.m_pKernel = kernel.data();
    model.m_wKernelLength = 300;
    const fs::path path = documents.Path() / "image.mot";
    std::ofstream(path) << Package(Image());
    ASSERT_EQ(model.ExtractFirmwarePackage(path.c_str(), 0), 1);
    // The map is read before the run, which deletes the work files.
    std::ifstream file(AfxOsPath(UpgradeWorkFilePath("Memory.map")), std::ios::binary);
    const SimBytes map((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(model.RunUpgradeSequence(), 1);
    EXPECT_EQ(sim.Flash(0, kInternal), map);
    EXPECT_EQ(sim.Kernel(), SimBytes(kernel.begin(), kernel.end()));
}

TEST(BootSequencePty, BootLoaderRoad) {
    CAutoClock clock;
    CScopedClock use(&clock);
    CAppState app;
    CSimBoot sim;
    sim.StartIn(Mode::BootLoader);
    sim.SetIdentify({0x1B, 0x01}, {'A'});
    sim.SetRecordLengths({}, 6, 5);
    sim.SetAddressedRecords({'P'});
    CSimSerialLink link(SimSerialFace::Pty, sim);
    CBootModel model(&link.Port(), 37);
    // Neither a package nor a kernel is needed: this road does not call PrepareUpgradeFiles, and
    // the model's sender carries its own record.
    model.m_bBootLoaderImage = true;
    EXPECT_EQ(model.RunUpgradeSequence(), 1);
    EXPECT_EQ(SimHex(sim.BootImage(0x10, 1)), "5A");
}

}  // namespace
