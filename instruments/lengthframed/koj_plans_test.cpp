// The plans-file download and the 0xDB command against the simulated instrument, which keeps the
// images it is sent: the flash erase, one block download per image, passes after a refused image,
// the messages, the files refused before anything is sent, and the upgrade window's life.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "testing/process_idle.h"
#include "testing/scripted_messagebox.h"

namespace {

constexpr size_t kPrefix = 40;

// An image whose length field (bytes 2 and 3, low byte first) is `field`; it is field + 16 long.
SimBytes ImageWithField(size_t field, BYTE kind, BYTE index) {
    // A field of 0 still gives 16 bytes, so the four header bytes written below fit in the
    // smallest image. The two length bytes hold fields up to 65535.
    SimBytes image(field + 16);
    // The pattern starts from `kind`, so images of different kinds differ in their bodies as well.
    // The header is written afterwards because this loop fills its four bytes too.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<BYTE>(i * 7 + kind);
    image[0] = kind;
    image[1] = index;
    image[2] = static_cast<BYTE>(field & 0xFF);
    image[3] = static_cast<BYTE>(field >> 8);
    return image;
}

SimBytes Concat(std::initializer_list<SimBytes> parts) {
    SimBytes all;
    for (const SimBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class KojBench {
public:
    // With the automatic clock a test can call Download directly. The stepped clock is for a test
    // that runs the call in the background and looks at it during a pause.
    explicit KojBench(LfClock clock = LfClock::kAutomatic) : bench(SimSerialFace::Backend, 37, 37, clock) {}

    // The plans file: a 40-byte prefix, then the bytes given.
    std::string PlansFile(const SimBytes& afterPrefix, size_t prefix = kPrefix) {
        // The name is fixed, so a second call on the same bench replaces the earlier file.
        const std::string path = folder.File("plans.koj");
        SimBytes bytes(prefix, 'K');
        bytes.insert(bytes.end(), afterPrefix.begin(), afterPrefix.end());
        // The stream is a temporary that is closed at the end of this statement, so the whole file
        // is on disk before the path is returned. Binary mode keeps bytes such as 0x0A unchanged.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    int Download(const std::string& path) { return bench.instrument->DownloadKojPlans(CString(path.c_str())); }
    // A frame carries its sub-command in byte 3, after the start byte and two length bytes.
    // Shorter frames are skipped before that byte is read.
    size_t Count(BYTE subCommand) {
        size_t n = 0;
        for (const SimBytes& frame : bench.sim.Log().Frames()) n += frame.size() > 3 && frame[3] == subCommand;
        return n;
    }

    basetest::TempFolder folder;
    CLfBench bench;
    CScriptedMessageBox boxes;  // after the bench's link, which answers boxes of its own
};

// Lets the call's pauses pass (the one it asks for last first) until it ends; the exchanges'
// time-outs never pass, as their answers come.
template <class Result>
bool EndsWithItsPauses(std::future<Result>& running, CVirtualClock& clock, long pause = 10) {
    // This limit runs on real time, because the virtual clock stands still when a call hangs and
    // could never end the loop.
    const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
    while (running.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // Only once every answer on its way has been taken: a pause passed while an answer is
        // still in flight would time out the exchange waiting for it.
        if (!WaitUntilProcessIdle()) return false;
        // A wait as long as the default time-out or longer is taken for an exchange's time-out and
        // is left alone. Shorter ones, such as the 50 ms after each image, are passed in full.
        if (pause > 0 && pause < kLfDefaultTimeoutMs) clock.Advance(static_cast<DWORD>(pause));
        // A result of -1 keeps the loop polling, while anything lower ends it as a failure.
        pause = clock.NextSleepOrIdle();
        if (pause < -1 || std::chrono::steady_clock::now() > giveUp) return false;
    }
    return true;
}

// The images are 1024 + 16 = 1040 and 6424 + 16 = 6440 bytes long, 7480 together. They are defined
// before the table of refused files, which is built from them at start-up.
const SimBytes kFirst = ImageWithField(1024, 1, 4);
const SimBytes kSecond = ImageWithField(6424, 2, 9);

TEST(LfKojPlans, ErasesTheFlashThenSendsEachImageAsOneBlock) {
    KojBench koj(LfClock::kStepped);
    const std::string path = koj.PlansFile(Concat({kFirst, kSecond}));
    // The lambda holds `koj` and `path` by reference, so both must outlive the background call.
    auto running = LfStart([&] { return koj.Download(path); });

    // The first pause of the first block download (the exchanges' time-outs come before it and
    // pass as their answers come): the window as the pass set it.
    long wait = LfNextWait(koj.bench.clock);
    while (wait >= 0 && wait != 10) wait = LfNextWait(koj.bench.clock);
    // An ASSERT here would return while the call is still running. The failure is recorded
    // instead, and the call is brought to its end before the test leaves.
    if (wait != 10) {
        ADD_FAILURE() << "no pause before the first block";
        LfEnded(running, koj.bench.clock);
        return;
    }
    // This copy shares ownership, so the window can still be examined after the download resets
    // its own pointer.
    std::shared_ptr<CUpgradeProgressDlg> window = koj.bench.instrument->m_pUpgradeProgress;
    EXPECT_TRUE(window);
    if (!window) window = std::make_shared<CUpgradeProgressDlg>();
    EXPECT_EQ(window->GetTitle(), CString("Downloading KOJ plans file"));
    // Whole pages are counted over all the images together: 7480 / 256 = 29, which gives a global
    // range of 35 and a function range of 32.
    EXPECT_EQ(window->GetGlobalRange(), 7480 / 256 + 6);
    EXPECT_EQ(window->GetFunctionRange(), 7480 / 256 + 3);
    EXPECT_EQ(window->GetLabel(), CString("Downloading KOJ plans"));
    EXPECT_EQ(window->GetGlobalPosition(), 4) << "the range, the erase function, the erase, the pass";
    ASSERT_TRUE(EndsWithItsPauses(running, koj.bench.clock));

    EXPECT_EQ(running.get(), 1);
    const std::vector<SimBytes> frames = koj.bench.sim.Log().Frames();
    ASSERT_FALSE(frames.empty());
    // The last byte, 0x37, is 55, the flash operation that erases the KOJ area. The length 2
    // counts the sub-command and that byte.
    EXPECT_EQ(frames.front(), LfHex("72 00 02 83 37"));
    std::vector<SimBytes> ends;
    // Leaving out the page frames shows the order of the blocks: each image must be closed with A6
    // before the next A4 opens.
    for (const SimBytes& frame : frames)
        if (frame[3] == 0xA4 || frame[3] == 0xA6) ends.push_back(frame);
    EXPECT_EQ(ends, (std::vector<SimBytes>{LfHex("72 00 01 A4"), LfHex("72 00 01 A6"), LfHex("72 00 01 A4"),
                                           LfHex("72 00 01 A6")}));
    // Each image is split into pages separately: 1040 bytes make 4 full pages and one of 16 bytes,
    // 6440 make 25 full pages and one of 40.
    EXPECT_EQ(koj.Count(0xA5), 5u + 26u) << "1040 and 6440 bytes in pages of 256";
    EXPECT_EQ(koj.bench.sim.Files().Get({1, 4}), kFirst);
    EXPECT_EQ(koj.bench.sim.Files().Get({2, 9}), kSecond);
    EXPECT_TRUE(koj.boxes.Boxes().empty());

    EXPECT_FALSE(window->IsCreated()) << "closed";
    EXPECT_EQ(koj.bench.instrument->m_pUpgradeProgress, nullptr) << "released";
    // The test's copy is the last owner, so the finished download has kept no reference.
    EXPECT_EQ(window.use_count(), 1);
    // One step for each of the two images follows the 4 counted at the first pause.
    EXPECT_EQ(window->GetGlobalPosition(), 6);
}

TEST(LfKojPlans, SecondImageRefusedStartsTheNextPassWithTheFirstImage) {
    KojBench koj;
    koj.bench.sim.RefusePagesNext(11, 5);  // the first image's five pages go, then the second's first page fails
    const std::string path = koj.PlansFile(Concat({kFirst, kSecond}));

    EXPECT_EQ(koj.Download(path), 1);

    const std::vector<SimBytes> frames = koj.bench.sim.Log().Frames();
    // 83; A4, 5 pages, A6; A4, 11 refused pages; F0; then both images again.
    ASSERT_GT(frames.size(), 22u);
    // Frame 0 is the erase, 1 to 7 the first image, 8 the second A4 and 9 to 19 the refused pages,
    // so the abort is frame 20 and the new pass opens at 21.
    EXPECT_EQ(frames[20], LfHex("72 00 01 F0"));
    EXPECT_EQ(frames[21], LfHex("72 00 01 A4"));
    // Page data starts at byte 6 of the frame. The image's first four bytes hold its kind and
    // index, which tell the first image from the second.
    EXPECT_EQ(SimBytes(frames[22].begin() + 6, frames[22].begin() + 10), SimBytes(kFirst.begin(), kFirst.begin() + 4))
        << "the first image again";
    // Two blocks were opened in the failed pass and two in the one that succeeded.
    EXPECT_EQ(koj.Count(0xA4), 4u);
    EXPECT_EQ(koj.bench.sim.Files().Get({1, 4}), kFirst);
    EXPECT_EQ(koj.bench.sim.Files().Get({2, 9}), kSecond);
    EXPECT_TRUE(koj.boxes.Boxes().empty());
}

TEST(LfKojPlans, ThreeFailedPassesShowTransmissionFault) {
    KojBench koj;
    // Each pass gives up after 11 refusals of the first image's first page, so 3 × 11 = 33 make
    // all three passes fail.
    koj.bench.sim.RefusePagesNext(33);
    const std::string path = koj.PlansFile(Concat({kFirst, kSecond}));

    EXPECT_EQ(koj.Download(path), 0);

    EXPECT_EQ(koj.Count(0xA4), 3u);
    EXPECT_EQ(koj.Count(0xF0), 3u);
    // The message comes after the last pass, so three failures still show a single box.
    EXPECT_EQ(koj.boxes.Texts(), std::vector<CString>{"Transmission Fault!"});
    EXPECT_EQ(koj.boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(koj.bench.instrument->m_pUpgradeProgress, nullptr);
}

TEST(LfKojPlans, RefusedEraseShowsFlashErasingFailureAndSendsNoPage) {
    KojBench koj;
    std::vector<CSimStep> steps;
    // The same refusal is scripted for every attempt, so no repeat of the erase can succeed.
    for (int attempt = 0; attempt < 5; ++attempt)
        steps.push_back(CSimStep::Expect(LfHex("72 00 02 83 37"), {{LfHex("08 00 01 00"), 0}}));
    koj.bench.sim.SetScript(std::move(steps));
    const std::string path = koj.PlansFile(Concat({kFirst, kSecond}));

    EXPECT_EQ(koj.Download(path), 0);

    EXPECT_EQ(koj.Count(0xA4) + koj.Count(0xA5), 0u);
    EXPECT_EQ(koj.boxes.Texts(), std::vector<CString>{"Flash Erasing Failure!"});
    EXPECT_EQ(koj.boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(koj.bench.instrument->m_pUpgradeProgress, nullptr);
}

// The prefix has a default so that only the case about a short prefix has to give one.
struct RefusedFileCase {
    const char* name;
    SimBytes afterPrefix;
    size_t prefix = kPrefix;
};

// GoogleTest calls this to print a parameter, so a failure shows the case name instead of the
// image bytes.
void PrintTo(const RefusedFileCase& c, std::ostream* os) { *os << c.name; }

SimBytes KojPlansBytes(size_t count) { return SimBytes(count, 0x5A); }

// Each case breaks one rule of the file check. A 12-byte file leaves nothing to read after the
// prefix, 3 left-over bytes cannot hold a length field that ends at byte 4, and a field of 65520
// means 65536 bytes, one more than a block can carry. In the last case two images of 65535 and 3
// more bytes make 131073, one above the buffer size.
const RefusedFileCase kRefusedFiles[] = {
    {"NothingAfterThePrefix", {}},
    {"ShorterThanThePrefix", {}, 12},
    {"ImagePastTheEnd", SimBytes(kFirst.begin(), kFirst.end() - 1)},
    {"SecondImagePastTheEnd", Concat({kFirst, SimBytes(kSecond.begin(), kSecond.begin() + 100)})},
    {"BytesTooFewForALengthField", Concat({kFirst, LfHex("03 01 00")})},
    {"LengthField65520", ImageWithField(65520, 1, 1)},
    {"LongerThanTheBuffer", Concat({ImageWithField(65519, 1, 1), ImageWithField(65519, 1, 2), KojPlansBytes(131073 - 2 * 65535)})},
};

class LfKojRefusedFileTest : public ::testing::TestWithParam<RefusedFileCase> {};

TEST_P(LfKojRefusedFileTest, InvalidFileFormatBeforeAnythingIsSent) {
    const RefusedFileCase& c = GetParam();
    KojBench koj;
    const std::string path = koj.PlansFile(c.afterPrefix, c.prefix);

    EXPECT_EQ(koj.Download(path), 0);

    // Not even the erase may go out, since a bad file would otherwise cost the instrument the
    // plans it already holds.
    EXPECT_TRUE(koj.bench.sim.Log().Frames().empty());
    EXPECT_EQ(koj.boxes.Texts(), std::vector<CString>{"Error! Invalid file format!"});
    EXPECT_EQ(koj.bench.instrument->m_pUpgradeProgress, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, LfKojRefusedFileTest, ::testing::ValuesIn(kRefusedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfKojPlans, FileThatFillsTheWholeBufferIsSent) {
    KojBench koj;
    // 65535 + 65521 + 16 = 131072 bytes after the prefix.
    const SimBytes largest = ImageWithField(65519, 1, 1), next = ImageWithField(65505, 1, 2), smallest = ImageWithField(0, 1, 3);
    // Both limits are met exactly: the first image is 65535 bytes, the most one block can carry,
    // and the last has a length field of 0.
    EXPECT_EQ(koj.Download(koj.PlansFile(Concat({largest, next, smallest}))), 1);
    EXPECT_EQ(koj.Count(0xA4), 3u);
    EXPECT_EQ(koj.bench.sim.Files().Get({1, 1}), largest);
    EXPECT_EQ(koj.bench.sim.Files().Get({1, 3}), smallest);
}

// Also a pipe that no program writes to (reading it would wait for one) and a folder.
TEST(LfKojPlans, PathThatCannotBeOpenedAnswers0Silently) {
    KojBench koj;
    ASSERT_EQ(::mkfifo(koj.folder.File("pipe.koj").c_str(), 0600), 0);
    std::filesystem::create_directory(koj.folder.File("folder.koj"));
    for (const char* name : {"missing.koj", "pipe.koj", "folder.koj"}) {
        EXPECT_EQ(koj.Download(koj.folder.File(name)), 0) << name;
        EXPECT_TRUE(koj.bench.sim.Log().Frames().empty()) << name;
        // A path that cannot be opened shows no box, unlike a file that opens but has a bad
        // format.
        EXPECT_TRUE(koj.boxes.Boxes().empty()) << name;
    }
}

// ---- 0xDB ------------------------------------------------------------------------------------------

SimBytes KojPlansRecord(size_t length) {
    SimBytes record(length, 0xEE);
    // Bytes 20 to 23 become 1 to 4 and the rest stay 0xEE, so a wrong offset would show in the
    // frame. The second bound keeps a 23-byte record from being written past its end.
    for (size_t i = 20; i < 24 && i < length; ++i) record[i] = static_cast<BYTE>(i - 19);
    return record;
}

TEST(LfRawCommand, SendsBytes20To23OfTheRecord) {
    KojBench koj;
    const SimBytes record = KojPlansRecord(24);
    EXPECT_EQ(koj.bench.instrument->SendRawCommand(record), 1);
    // The length 5 counts the sub-command and the four record bytes.
    EXPECT_EQ(koj.bench.sim.Log().Frames(), std::vector<SimBytes>{LfHex("72 00 05 DB 01 02 03 04")});
    EXPECT_EQ(koj.bench.sim.RawCommands(), std::vector<SimBytes>{LfHex("01 02 03 04")});
}

struct RawAnswerCase {
    const char* name;
    const char* answer;
    int result;
};

void PrintTo(const RawAnswerCase& c, std::ostream* os) { *os << c.name; }

// Only an answer with start byte 08 and a length of zero counts as success. One that announces a
// data byte is a failure, although its start byte is right.
const RawAnswerCase kRawAnswers[] = {
    {"Acknowledged", "08 00 00", 1},
    {"AnsweredWithData", "08 00 01 06", 0},
    {"WrongStartByte", "06 00 00", 0},
    {"LengthCut", "08 00", 0},
};

class LfRawAnswerTest : public ::testing::TestWithParam<RawAnswerCase> {};

TEST_P(LfRawAnswerTest, OnlyThePlainAcknowledgementIsSuccess) {
    const RawAnswerCase& c = GetParam();
    KojBench koj;
    koj.bench.sim.SetScript({CSimStep::Expect(LfHex("72 00 05 DB 01 02 03 04"), {{LfHex(c.answer), 0}})});
    // The record is longer than needed here, and its bytes from 24 on must not appear in the
    // expected frame.
    EXPECT_EQ(koj.bench.instrument->SendRawCommand(KojPlansRecord(40)), c.result);
    // A bad answer is not followed by a repeat, unlike a refused page in a download.
    EXPECT_EQ(koj.bench.sim.Log().Frames().size(), 1u) << "one attempt";
}

INSTANTIATE_TEST_SUITE_P(Answers, LfRawAnswerTest, ::testing::ValuesIn(kRawAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfRawCommand, RecordShorterThan24BytesSendsNothing) {
    KojBench koj;
    // One byte short of 20 + 4, the record is rejected before its four bytes are taken out.
    EXPECT_EQ(koj.bench.instrument->SendRawCommand(KojPlansRecord(23)), 0);
    EXPECT_TRUE(koj.bench.sim.Log().Frames().empty());
}

}  // namespace
