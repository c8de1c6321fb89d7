// The screen capture against the simulated instrument: the block-wise capture of each picture
// layout (frames, file, recorded size, progress window), the whole-screen transfer of the VY line
// and how its firmware and model choose it, and the captures that fail: each of those leaves an
// earlier "Display.hex" as it was and no work file behind. Pillow reads the files the way the
// screen view would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "platform/base/file.h"
#include "platform/base/run_work_folder.h"
#include "testing/recording_progress_window.h"

namespace {

using Face = SimSerialFace;

// Six bytes, shorter than the 54-byte header alone, so no complete capture can be mistaken for it.
const SimBytes kEarlierCapture = LfHex("42 4D 01 02 03 04");

// The two bytes after 72 count what follows them, high byte first: here five, the sub-command 86
// and its four parameters, of which the first names the part (1 header, 2 palette).
SimBytes HeaderFrame() { return LfHex("72 00 05 86 01 00 00 00"); }
SimBytes PaletteFrame() { return LfHex("72 00 05 86 02 00 00 00"); }
SimBytes LineFrame(size_t line, size_t part) {
    return LfFrame(0x86, {0x00, static_cast<BYTE>(line >> 8), static_cast<BYTE>(line & 0xFF), static_cast<BYTE>(part)});
}

// A file that cannot be opened gives nullopt, which keeps a missing file apart from an empty one.
// A symbolic link is followed to its target.
std::optional<SimBytes> ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return SimBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A bench whose documents folder is a folder of its own, holding an earlier capture, with a
// progress window that notes what it shows.
class CaptureBench {
public:
    // The work folder does not belong to this bench, so whatever is in it is removed before the
    // earlier capture is written; otherwise FolderNames would report leftovers of another test.
    // The window factory comes last and holds a pointer to this object, so the bench must stay
    // where it is until the destructor takes the factory away.
    CaptureBench(Face face, int model, CSimLfIdentity identity)
        : bench(face, model, static_cast<WORD>(model), LfClock::kAutomatic) {
        bench.sim.SetIdentity(std::move(identity));
        bench.app.m_strDocumentsFolder = documents.Path().c_str();
        for (const auto& entry : std::filesystem::directory_iterator(Work())) std::filesystem::remove_all(entry.path());
        std::ofstream(Display(), std::ios::binary)
            .write(reinterpret_cast<const char*>(kEarlierCapture.data()), static_cast<std::streamsize>(kEarlierCapture.size()));
        CProgressDlg::SetWindowFactory([this] { return std::make_unique<CRecordingProgressWindow>(&progress); });
    }
    // Uses the simulator's default identity for the model, for tests that do not care about the
    // picture or that change it later in their setup.
    CaptureBench(Face face, int model) : CaptureBench(face, model, CSimLfIdentity(static_cast<WORD>(model))) {}
    // The factory writes into the progress member, so it is withdrawn before the members are
    // destroyed.
    ~CaptureBench() { CProgressDlg::SetWindowFactory(nullptr); }

    // The program's work folder, where the capture goes; the documents folder stays empty.
    static std::filesystem::path Work() { return AfxOsPath(RunWorkFolderPath()); }
    std::filesystem::path Display() const { return Work() / "Display.hex"; }
    std::set<std::string> FolderNames() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Work())) names.insert(entry.path().filename().string());
        return names;
    }
    // The earlier capture is there as it was, nothing else, and nothing in the documents folder.
    ::testing::AssertionResult Untouched() const {
        // The conditions are tested one by one so that the failure message names the one that
        // broke: a stray file in the documents folder, a work file left behind, or changed
        // contents.
        if (!std::filesystem::is_empty(documents.Path())) return ::testing::AssertionFailure() << "a file in the documents folder";
        if (FolderNames() != std::set<std::string>{"Display.hex"})
            return ::testing::AssertionFailure() << FolderNames().size() << " files in the work folder";
        if (ReadWhole(Display()) != kEarlierCapture) return ::testing::AssertionFailure() << "Display.hex changed";
        return ::testing::AssertionSuccess();
    }
    // The one entry for all captures: the instrument made for the model decides whether this goes
    // straight to the block-wise capture or first looks at the firmware version.
    BOOL Capture() { return bench.instrument->CaptureScreen(); }

    basetest::TempFolder documents;
    std::vector<std::string> progress;
    // Declared last, so it is destroyed first, while the documents folder and the progress notes
    // still exist.
    CLfBench bench;
};

// A size field of 0 leaves the simulator to state the size that belongs to the picture; another
// value is sent in the header in its place, which lets a test announce a size the layout does not
// know.
CSimLfIdentity Picture(int model, bool trueColour, uint32_t sizeField = 0) {
    CSimLfIdentity identity(static_cast<WORD>(model));
    identity.screenTrueColour = trueColour;
    identity.screenSizeField = sizeField;
    return identity;
}

// ---- Block-wise -------------------------------------------------------------------------------

struct BlockwiseCase {
    const char* name;
    Face face;
    int model;
    bool trueColour;
    // Not the file's length. Model 37 states 392454 = 54 + 545 × 720, leaving out the 1024 palette
    // bytes, and model 68 states 1152000 = 480 × 2400, leaving out the header as well.
    DWORD size;  // the header's size field, recorded for the view
    size_t lines;
    size_t parts;
    size_t partLength;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const BlockwiseCase& c, std::ostream* os) { *os << c.name; }

// The rows reach each entry of the layout table: 44 has its own, 65 and 68 share the VY line's
// with its two line sizes, and 37 and 1001 fall to the last one. No firmware version is set here,
// so model 65 stays with the block-wise capture.
const BlockwiseCase kBlockwise[] = {
    {"Model37Palette", Face::Pty, 37, false, 392454, 545, 1, 720},
    {"Model44TrueColour", Face::Backend, 44, true, 1222614, 566, 3, 720},
    {"Model68TrueColour", Face::Backend, 68, true, 1152000, 480, 1, 2400},
    {"Model1001TrueColour", Face::Backend, 1001, true, 1177254, 545, 3, 720},
    {"Model65PaletteOnOldFirmware", Face::Pty, 65, false, 384000, 480, 1, 800},
};

class LfBlockwiseCaptureTest : public ::testing::TestWithParam<BlockwiseCase> {};

TEST_P(LfBlockwiseCaptureTest, HeaderPaletteAndEveryLinePartInOrderBecomeDisplayHex) {
    const BlockwiseCase& c = GetParam();
    CaptureBench capture(c.face, c.model, Picture(c.model, c.trueColour));

    ASSERT_TRUE(capture.Capture());

    // The whole log is compared, so a repeated, missing or extra request fails the test. Model 37
    // needs 1 + 1 + 545 = 547 frames, model 44 needs 1 + 566 × 3 = 1699.
    std::vector<SimBytes> frames{HeaderFrame()};
    if (!c.trueColour) frames.push_back(PaletteFrame());
    for (size_t line = 0; line < c.lines; ++line)
        for (size_t part = 0; part < c.parts; ++part) frames.push_back(LineFrame(line, part));
    EXPECT_EQ(capture.bench.sim.Log().Frames(), frames);

    const SimBytes picture = capture.bench.sim.Screen().Picture();
    // Checks the simulator's picture against the table first, so that the comparison with the file
    // below rests on a picture of the right length: 54 + 1024 + 545 × 720 = 393478 bytes for model
    // 37.
    EXPECT_EQ(picture.size(), 54 + (c.trueColour ? 0 : 1024) + c.lines * c.parts * c.partLength);
    EXPECT_EQ(ReadWhole(capture.Display()), picture);
    EXPECT_EQ(capture.FolderNames(), std::set<std::string>{"Display.hex"}) << "no work file left";
    EXPECT_EQ(capture.bench.instrument->m_dwCaptureSize, c.size);

    const std::string range = "range " + std::to_string(c.lines + 1);
    ASSERT_GE(capture.progress.size(), 3u);
    EXPECT_EQ(capture.progress.front(), "caption Wait acquiring screen");
    // The note before "closed" must show the full range: one step before the header and one for
    // each line, not one for each part.
    EXPECT_EQ(capture.progress.end()[-2], range + " at " + std::to_string(c.lines + 1));
    EXPECT_EQ(capture.progress.back(), "closed");
}

INSTANTIATE_TEST_SUITE_P(Layouts, LfBlockwiseCaptureTest, ::testing::ValuesIn(kBlockwise),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares every note rather than the ends only: with 480 lines the range is 481, and the window's
// steps run from 1 to 481 without a gap.
TEST(LfBlockwiseCapture, ProgressStepsOnceBeforeTheHeaderAndOnceAfterEachLine) {
    CaptureBench capture(Face::Backend, 68, Picture(68, true));
    ASSERT_TRUE(capture.Capture());
    std::vector<std::string> expected{"caption Wait acquiring screen", "range 481 at 0"};
    for (int step = 1; step <= 481; ++step) expected.push_back("range 481 at " + std::to_string(step));
    expected.push_back("closed");
    EXPECT_EQ(capture.progress, expected);
}

// ---- Failures of the block-wise capture ---------------------------------------------------------

struct FailedCase {
    const char* name;
    void (*setup)(CaptureBench& capture);
    // Its length says how many of the final frames are compared, which leaves out the successful
    // ones before the failing request.
    std::vector<uint64_t> lastFrameTimes;  // of the last frames sent, relative to the first of them
    size_t frames;                         // sent in all
    // Time from the last frame to the end of the capture. It is 0 when an answer came at once and
    // was refused, and the full wait when none came.
    uint64_t endsAfterLastFrame = 0;       // ms
};

void PrintTo(const FailedCase& c, std::ostream* os) { *os << c.name; }

// The times follow from the command table. A line is tried three times and a header or palette
// part twice, with 500 ms between attempts. An unanswered header waits 10000 ms, so its second
// frame leaves at 10500. An acknowledgement without data ends the command, hence one frame
// although two attempts are allowed. The 2 in "2 + 3" is the header and the palette that
// succeeded.
const FailedCase kFailed[] = {
    {"LineOf719BytesThreeTimes",
     [](CaptureBench& c) { c.bench.sim.ShortScreenLinesNext(3); },
     {0, 500, 1000}, 2 + 3},
    {"HeaderSizeInNeitherColumn",
     [](CaptureBench& c) { c.bench.sim.SetIdentity(Picture(37, false, 123456)); },
     {0}, 1},
    {"HeaderAcknowledgedOnly",
     [](CaptureBench& c) { c.bench.sim.SetScript({CSimStep::Expect(HeaderFrame(), {{LfHex("08 00 00"), 0}})}); },
     {0}, 1},
    {"HeaderNeverAnswered",
     [](CaptureBench& c) { c.bench.sim.SilenceNext(2); },
     {0, 10500}, 2, 10000},
    {"PaletteOneByteShortTwice",
     [](CaptureBench& c) {
         // The header is answered properly so that the capture gets as far as the palette; both
         // palette attempts then receive 1023 bytes where 1024 are required.
         SimBytes palette = c.bench.sim.Screen().Palette();
         palette.pop_back();
         c.bench.sim.SetScript({CSimStep::Expect(HeaderFrame(), {{LfAnswerFrame(c.bench.sim.Screen().Header()), 0}}),
                                CSimStep::Expect(PaletteFrame(), {{LfAnswerFrame(palette), 0}}),
                                CSimStep::Expect(PaletteFrame(), {{LfAnswerFrame(palette), 0}})});
     },
     {0, 500}, 3},
};

class LfFailedCaptureTest : public ::testing::TestWithParam<FailedCase> {};

TEST_P(LfFailedCaptureTest, AnswersFalseAndLeavesTheEarlierCapture) {
    const FailedCase& c = GetParam();
    CaptureBench capture(Face::Backend, 37);
    // Runs on the finished bench, because the setups change the simulator that the constructor has
    // already given its identity.
    c.setup(capture);

    EXPECT_FALSE(capture.Capture());

    const std::vector<uint64_t> times = capture.bench.sim.Log().FrameTimes();
    // Must stop the test on a mismatch: the iterator arithmetic below relies on at least as many
    // logged times as the case lists, and times.back() on there being one.
    ASSERT_EQ(times.size(), c.frames);
    const auto first = times.end() - static_cast<std::ptrdiff_t>(c.lastFrameTimes.size());
    std::vector<uint64_t> last;
    for (auto it = first; it != times.end(); ++it) last.push_back(*it - *first);
    EXPECT_EQ(last, c.lastFrameTimes);
    EXPECT_EQ(GetClock().NowMs() - times.back(), c.endsAfterLastFrame) << "no pause after the last attempt";
    EXPECT_TRUE(capture.Untouched());
    // The progress window has to be closed on the failing paths too.
    EXPECT_EQ(capture.progress.back(), "closed");
}

INSTANTIATE_TEST_SUITE_P(Cases, LfFailedCaptureTest, ::testing::ValuesIn(kFailed),
                         [](const auto& info) { return std::string(info.param.name); });

// The work file is created before the first request, so a capture that cannot store its result
// must leave the instrument alone and the frame log empty.
TEST(LfFailedCapture, WorkFileThatCannotBeMadeAsksNothing) {
    CaptureBench capture(Face::Backend, 37);
    // The work folder's place taken by a file: no work file can be made in it.
    const std::filesystem::path work = CaptureBench::Work();
    const std::filesystem::path aside = work.string() + ".aside";
    std::filesystem::rename(work, aside);
    std::ofstream(work).put('x');
    // The result is only kept here and checked after the folder is back in place, because
    // Untouched reads that folder and later tests use it.
    const BOOL captured = capture.Capture();
    std::filesystem::remove(work);
    std::filesystem::rename(aside, work);
    EXPECT_FALSE(captured);
    EXPECT_TRUE(capture.bench.sim.Log().Frames().empty());
    EXPECT_TRUE(capture.Untouched());
}

// The earlier capture moves to the documents folder and a link takes its place. Committing the
// work file must replace the directory entry; writing through the link would change the target.
// Untouched does not fit here, since the documents folder is no longer empty.
TEST(LfFailedCapture, CaptureOverADisplayHexLinkReplacesTheLinkNotItsTarget) {
    CaptureBench capture(Face::Backend, 68, Picture(68, true));
    const std::filesystem::path elsewhere = std::filesystem::path(capture.documents.Path()) / "elsewhere";
    std::filesystem::rename(capture.Display(), elsewhere);
    std::filesystem::create_symlink(elsewhere, capture.Display());

    ASSERT_TRUE(capture.Capture());

    EXPECT_FALSE(std::filesystem::is_symlink(capture.Display()));
    EXPECT_EQ(ReadWhole(capture.Display()), capture.bench.sim.Screen().Picture());
    EXPECT_EQ(ReadWhole(elsewhere), kEarlierCapture);
}

// ---- The VY line --------------------------------------------------------------------------------

enum class Way { kBlockwise, kAskedThenBlockwise, kAskedThenWholeScreen };

struct VyCase {
    const char* name;
    int model;
    BYTE major, minor;
    BYTE kind;  // what the instrument answers to 0xD2
    Way way;
    // 0 in the block-wise cases, where it is not looked at.
    DWORD fileSize;  // of a whole-screen capture
};

void PrintTo(const VyCase& c, std::ostream* os) { *os << c.name; }

// The version rows sit on both sides of the limit: 1.72 does not ask, 1.73 does. Major 0 stays
// block-wise even with minor 99, and 2.0 asks although its minor is below 73, because the minor
// counts only with major 1. Models 73 and 102 do not ask on any version. Model 68 has the VY
// line's picture layout but not its choice of capture. The size 1244214 is 54 + 480 × 2592.
const VyCase kVy[] = {
    {"Model55At172CapturesBlockwise", 55, 1, 72, 2, Way::kBlockwise, 0},
    {"Model55At173Asks", 55, 1, 73, 2, Way::kAskedThenWholeScreen, 1244214},
    {"Model55At200Asks", 55, 2, 0, 2, Way::kAskedThenWholeScreen, 1244214},
    {"Model55At000CapturesBlockwise", 55, 0, 99, 2, Way::kBlockwise, 0},
    {"Model65WholeScreen", 65, 2, 0, 2, Way::kAskedThenWholeScreen, 1036854},
    {"Model105WholeScreen", 105, 1, 80, 2, Way::kAskedThenWholeScreen, 1244214},
    {"Model55Kind1", 55, 2, 0, 1, Way::kAskedThenBlockwise, 0},
    {"Model73At180NeverAsks", 73, 1, 80, 2, Way::kBlockwise, 0},
    {"Model102NeverAsks", 102, 3, 0, 2, Way::kBlockwise, 0},
    {"Model68KeepsTheFamilyCapture", 68, 2, 0, 2, Way::kBlockwise, 0},
    {"Model80KeepsTheFamilyCapture", 80, 2, 0, 2, Way::kBlockwise, 0},
};

class LfVyCaptureTest : public ::testing::TestWithParam<VyCase> {};

TEST_P(LfVyCaptureTest, FirmwareAndModelChooseTheWay) {
    const VyCase& c = GetParam();
    CSimLfIdentity identity(static_cast<WORD>(c.model));
    identity.captureKind = c.kind;
    CaptureBench capture(Face::Pty, c.model, identity);
    // The version is written straight into the instrument after the bench is built; the capture
    // reads it from there, and no frame asking for it appears in the log.
    capture.bench.instrument->m_byVersionMajor = c.major;
    capture.bench.instrument->m_byVersionMinor = c.minor;

    ASSERT_TRUE(capture.Capture());

    const std::vector<SimBytes> frames = capture.bench.sim.Log().Frames();
    ASSERT_FALSE(frames.empty());
    // Only the first frame tells a block-wise capture that was asked for from one that was not: 72
    // 00 01 D2 comes before the header request.
    const bool asked = c.way != Way::kBlockwise;
    EXPECT_EQ(frames.front(), asked ? LfHex("72 00 01 D2") : HeaderFrame());
    if (c.way == Way::kAskedThenWholeScreen) {
        EXPECT_EQ(frames, (std::vector<SimBytes>{LfHex("72 00 01 D2"), LfHex("72 00 01 D3")}));
        const std::optional<SimBytes> file = ReadWhole(capture.Display());
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->size(), c.fileSize);
        EXPECT_EQ(*file, SimLfWholeScreen(c.fileSize));
        // No header part is read on this way, so the recorded size comes from the model and must
        // equal the length of the file received.
        EXPECT_EQ(capture.bench.instrument->m_dwCaptureSize, c.fileSize);
        EXPECT_EQ(capture.progress, (std::vector<std::string>{"caption Wait acquiring screen", "range 3 at 0",
                                                              "range 3 at 1", "closed"}));
    } else {
        // Header, palette and 480 single-part lines make 482 frames, or 483 with the question
        // before them.
        EXPECT_EQ(frames.size(), (asked ? 1u : 0u) + 2 + 480);
        EXPECT_EQ(frames[asked ? 1 : 0], HeaderFrame());
        EXPECT_EQ(ReadWhole(capture.Display()), capture.bench.sim.Screen().Picture());
    }
    EXPECT_EQ(capture.FolderNames(), std::set<std::string>{"Display.hex"});
}

INSTANTIATE_TEST_SUITE_P(Models, LfVyCaptureTest, ::testing::ValuesIn(kVy),
                         [](const auto& info) { return std::string(info.param.name); });

struct VyFailedCase {
    const char* name;
    // A function rather than a ready list, so that the steps, among them a large bitmap, are built
    // only when their case runs.
    std::vector<CSimStep> (*script)();
};

void PrintTo(const VyFailedCase& c, std::ostream* os) { *os << c.name; }

// An acknowledgement with length 0, then the bitmap in raw pieces of 2048 bytes. Half of 1244214
// is 622107, so the loop sends 304 pieces, 622592 bytes; the last one still ends well inside the
// bitmap, and nothing follows it.
SimAnswer HalfTheWholeScreen() {
    const SimBytes bitmap = SimLfWholeScreen(1244214);
    SimAnswer answer{{LfHex("08 00 00"), 0}};
    for (size_t at = 0; at < bitmap.size() / 2; at += 2048)
        answer.push_back({SimBytes(bitmap.begin() + static_cast<std::ptrdiff_t>(at),
                                   bitmap.begin() + static_cast<std::ptrdiff_t>(at + 2048)),
                          0});
    return answer;
}

// The first three cases fail at the question: kind 3 is neither 1 nor 2, an answer of two bytes is
// not the single byte required, and silence gives no kind at all. None of them may fall back to
// the block-wise capture. The other two are told kind 2 and fail in the transfer itself.
const VyFailedCase kVyFailed[] = {
    {"Kind3", [] { return std::vector<CSimStep>{CSimStep::Expect(LfHex("72 00 01 D2"), {{LfHex("08 00 01 03"), 0}})}; }},
    {"KindAnsweredWithTwoBytes",
     [] { return std::vector<CSimStep>{CSimStep::Expect(LfHex("72 00 01 D2"), {{LfHex("08 00 02 02 00"), 0}})}; }},
    {"KindNeverAnswered", [] { return std::vector<CSimStep>{CSimStep::Expect(LfHex("72 00 01 D2"), {})}; }},
    {"WholeScreenStopsHalfway",
     [] {
         return std::vector<CSimStep>{CSimStep::Expect(LfHex("72 00 01 D2"), {{LfHex("08 00 01 02"), 0}}),
                                      CSimStep::Expect(LfHex("72 00 01 D3"), HalfTheWholeScreen())};
     }},
    {"WholeScreenWithoutData",
     [] {
         // The reply to D3 is an ordinary answer frame carrying four bytes, not the empty
         // acknowledgement followed by the bitmap.
         return std::vector<CSimStep>{CSimStep::Expect(LfHex("72 00 01 D2"), {{LfHex("08 00 01 02"), 0}}),
                                      CSimStep::Expect(LfHex("72 00 01 D3"), {{LfHex("08 00 04 01 02 03 04"), 0}})};
     }},
};

class LfVyFailedCaptureTest : public ::testing::TestWithParam<VyFailedCase> {};

TEST_P(LfVyFailedCaptureTest, AnswersFalseAndLeavesTheEarlierCapture) {
    CaptureBench capture(Face::Backend, 55);
    // Major 2 is enough to make model 55 ask, whatever the minor; the scripts expect that question
    // as the first frame.
    capture.bench.instrument->m_byVersionMajor = 2;
    capture.bench.sim.SetScript(GetParam().script());
    EXPECT_FALSE(capture.Capture());
    EXPECT_TRUE(capture.Untouched());
}

INSTANTIATE_TEST_SUITE_P(Cases, LfVyFailedCaptureTest, ::testing::ValuesIn(kVyFailed),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The files as the screen view reads them ------------------------------------------------------

std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    // Python's print ends its line with a newline, which has to go before the text is compared
    // with the expected description.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Pillow opens the file and compares each row, bottom line first as a bitmap stores it, with
// the simulator's pattern: line high, line low, part, then (line + 7 × part + i) & 0xFF.
constexpr char kRowCheck[] = R"(import sys
from PIL import Image
path, parts, length, raw = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
im = Image.open(path)
im.load()
flip = getattr(Image, 'Transpose', Image).FLIP_TOP_BOTTOM
data = im.transpose(flip).tobytes('raw', raw)
w, h = im.size
stride = len(data) // h
bad = -1
for line in range(h):
    row = bytearray()
    for p in range(parts):
        row += bytes([line >> 8, line & 255, p]) + bytes((line + 7 * p + i) & 255 for i in range(3, length))
    if data[line * stride:(line + 1) * stride] != bytes(row):
        bad = line
        break
print(w, h, im.mode, 'rows match' if bad < 0 else 'row %d differs' % bad)
)";

// The script is written beside the picture, so the caller passes a copy outside the work folder.
// Error output is merged into the result: that is how a Python without Pillow is recognised and
// the next one tried, and if neither has it the message shows up in the failed comparison.
std::string PillowRows(const std::filesystem::path& file, size_t parts, size_t length, const char* raw) {
    const std::filesystem::path script = file.parent_path() / "row_check.py";
    std::ofstream(script) << kRowCheck;
    std::string out;
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        out = Run(std::string(python) + " '" + script.string() + "' '" + file.string() + "' " + std::to_string(parts) +
                  " " + std::to_string(length) + " " + raw + " 2>&1");
        if (out.find("No module named") == std::string::npos && !out.empty()) break;
    }
    return out;
}

struct PillowCase {
    const char* name;
    int model;
    bool trueColour;
    BYTE major;
    size_t parts, partLength;
    // Pillow's name for the byte order in which the rows are compared: P is one palette index for
    // each pixel, BGR the three bytes of a true-colour pixel as a bitmap stores them.
    const char* raw;
    const char* described;
};

void PrintTo(const PillowCase& c, std::ostream* os) { *os << c.name; }

// The line lengths are width times bytes per pixel: 800 × 3 = 2400 and 864 × 3 = 2592. A width of
// 864 also shows that model 55 used the whole-screen transfer, as its block-wise palette lines are
// 800 bytes.
const PillowCase kPillow[] = {
    {"Model37Palette", 37, false, 0, 1, 720, "P", "720 545 P rows match"},
    {"Model68TrueColour", 68, true, 0, 1, 2400, "BGR", "800 480 RGB rows match"},
    {"Model55WholeScreen", 55, false, 2, 1, 2592, "BGR", "864 480 RGB rows match"},
};

class LfCapturePillowTest : public ::testing::TestWithParam<PillowCase> {};

TEST_P(LfCapturePillowTest, OpensAsThePictureWithEveryRowInPlace) {
    const PillowCase& c = GetParam();
    CaptureBench capture(Face::Backend, c.model, Picture(c.model, c.trueColour));
    capture.bench.instrument->m_byVersionMajor = c.major;
    ASSERT_TRUE(capture.Capture());

    // Kept in the build tree for a look.
    const char* base = std::getenv("KAVLO_TEST_OUTPUT");
    // An unset or empty variable sends the copy to the bench's own documents folder instead.
    const std::filesystem::path kept =
        std::filesystem::path(base && *base ? base : capture.documents.Path()) / (std::string("capture_") + c.name + ".bmp");
    // Overwriting is allowed because a copy from an earlier run may still be in the output folder.
    std::filesystem::copy_file(capture.Display(), kept, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(PillowRows(kept, c.parts, c.partLength, c.raw), c.described);
}

INSTANTIATE_TEST_SUITE_P(Pictures, LfCapturePillowTest, ::testing::ValuesIn(kPillow),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
