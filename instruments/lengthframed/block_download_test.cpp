// The paged block download against the simulated instrument, which keeps what it is sent: the
// frames of the start, the pages and the end, the pauses between them on the automatic clock
// (the times the frames came show them), a page refused and tried again, and the answers that
// stop the download.
#include <gtest/gtest.h>

#include <ostream>

#include "instruments/lengthframed/lengthframed_test_support.h"

namespace {

using Face = SimSerialFace;

constexpr size_t kPage = 256;

// A file image as the instrument stores it: kind and index first, then its length field (the
// bytes after the first 16, low byte first), which the instrument checks at the end.
SimBytes ImageOf(size_t length, BYTE kind, BYTE index) {
    SimBytes image(length);
    for (size_t i = 0; i < length; ++i) image[i] = static_cast<BYTE>(i * 13 + 1);
    image[0] = kind;
    image[1] = index;
    image[2] = static_cast<BYTE>((length - 16) & 0xFF);
    image[3] = static_cast<BYTE>((length - 16) >> 8);
    return image;
}

// The page frame: 'r', 259, A5, the offset, 256 bytes padded with FF.
SimBytes PageFrame(const SimBytes& image, size_t offset) {
    SimBytes parameters = SimBigEndian(static_cast<uint32_t>(offset), 2);
    const size_t count = std::min(kPage, image.size() - offset);
    parameters.insert(parameters.end(), image.begin() + static_cast<std::ptrdiff_t>(offset),
                      image.begin() + static_cast<std::ptrdiff_t>(offset + count));
    parameters.resize(2 + kPage, 0xFF);
    return LfFrame(0xA5, parameters);
}

struct DownloadCase {
    const char* name;
    Face face;
    int model;
    size_t length;
    std::vector<size_t> pages;  // their offsets
    std::vector<uint64_t> times;  // of the frames: 10 ms to the start, 5 ms to each page, then the end
};

void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }

const DownloadCase kDownloads[] = {
    {"OneFullPage", Face::Backend, 37, 256, {0}, {10, 15, 25}},
    {"FullPageThenShortPage", Face::Pty, 37, 300, {0, 256}, {10, 15, 20, 30}},
    {"ShortPageOnly", Face::Backend, 37, 100, {0}, {10, 15, 25}},
    {"Model44WaitsLongerBeforeTheEnd", Face::Backend, 44, 300, {0, 256}, {10, 15, 20, 70}},
    {"Model1001WaitsLongerBeforeTheEnd", Face::Pty, 1001, 100, {0}, {10, 15, 65}},
    {"VyModelWaitsTheUsualTime", Face::Backend, 80, 600, {0, 256, 512}, {10, 15, 20, 25, 35}},
};

class LfDownloadTest : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(LfDownloadTest, PagesAtTheirOffsetsThenTheEndWithTheLength) {
    const DownloadCase& c = GetParam();
    CLfBench bench(c.face, c.model, static_cast<WORD>(c.model), LfClock::kAutomatic);
    const SimBytes image = ImageOf(c.length, 1, 7);

    EXPECT_TRUE(bench.instrument->DownloadBlock(image.data(), static_cast<WORD>(image.size())));

    std::vector<SimBytes> frames{LfHex("72 00 01 A4")};
    for (size_t offset : c.pages) frames.push_back(PageFrame(image, offset));
    frames.push_back(LfHex("72 00 01 A6"));
    EXPECT_EQ(bench.sim.Log().Frames(), frames);
    EXPECT_EQ(bench.sim.Log().FrameTimes(), c.times);
    EXPECT_EQ(bench.sim.Files().Get({1, 7}), image) << "the instrument holds the image";
}

INSTANTIATE_TEST_SUITE_P(Blocks, LfDownloadTest, ::testing::ValuesIn(kDownloads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfDownload, ShortPageOf300BytesCarries44BytesAnd212TimesFF) {
    CLfBench bench(SimSerialFace::Backend, 37, 37, LfClock::kAutomatic);
    const SimBytes image = ImageOf(300, 2, 3);
    std::vector<CSimStep> steps{CSimStep::Expect(LfHex("72 00 01 A4"), {{LfHex("08 00 02 01 04"), 0}})};
    for (size_t offset : {0u, 256u}) steps.push_back(CSimStep::Expect(PageFrame(image, offset), {{LfHex("08 00 01 06"), 0}}));
    steps.push_back(CSimStep::Expect(LfHex("72 00 01 A6"), {{LfHex("08 00 02 01 2C"), 0}}));
    bench.sim.SetScript(std::move(steps));

    EXPECT_TRUE(bench.instrument->DownloadBlock(image.data(), 300));

    const SimBytes second = bench.sim.Log().Frames().at(2);
    ASSERT_EQ(second.size(), 262u);
    EXPECT_EQ(SimHex(SimBytes(second.begin(), second.begin() + 6)), "72 01 03 A5 01 00");
    EXPECT_EQ(SimBytes(second.begin() + 6, second.begin() + 50), SimBytes(image.begin() + 256, image.end()));
    EXPECT_EQ(SimBytes(second.begin() + 50, second.end()), SimBytes(212, 0xFF));
}

TEST(LfDownload, PageRefusedTenTimesIsTakenAtTheEleventhAttempt) {
    CLfBench bench(SimSerialFace::Backend, 37, 37, LfClock::kAutomatic);
    const SimBytes image = ImageOf(200, 1, 2);
    bench.sim.RefusePagesNext(10);

    EXPECT_TRUE(bench.instrument->DownloadBlock(image.data(), 200));

    // The start at 10 ms, the page at 15 ms and 10 ms after each refusal, the end 10 ms later.
    std::vector<uint64_t> times{10};
    for (uint64_t attempt = 0; attempt < 11; ++attempt) times.push_back(15 + attempt * 10);
    times.push_back(125);
    EXPECT_EQ(bench.sim.Log().FrameTimes(), times);
    EXPECT_EQ(bench.sim.Files().Get({1, 2}), image);
}

TEST(LfDownload, ElevenRefusalsStopTheDownloadWithoutItsEnd) {
    CLfBench bench(SimSerialFace::Backend, 37, 37, LfClock::kAutomatic);
    const SimBytes image = ImageOf(600, 1, 2);
    bench.sim.RefusePagesNext(11);

    EXPECT_FALSE(bench.instrument->DownloadBlock(image.data(), 600));

    const std::vector<SimBytes> frames = bench.sim.Log().Frames();
    ASSERT_EQ(frames.size(), 12u);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], PageFrame(image, 0));
    EXPECT_FALSE(bench.sim.Files().Get({1, 2}).has_value());
}

struct StoppedCase {
    const char* name;
    const char* startAnswer;
    const char* pageAnswer;  // null: no page is sent
    const char* endAnswer;   // null: no end is sent
};

void PrintTo(const StoppedCase& c, std::ostream* os) { *os << c.name; }

const StoppedCase kStopped[] = {
    {"StartAnswered0103", "08 00 02 01 03", nullptr, nullptr},
    {"StartAcknowledgedOnly", "08 00 00", nullptr, nullptr},
    {"StartAnsweredWithThreeBytes", "08 00 03 01 04 00", nullptr, nullptr},
    {"EndWithAnotherLength", "08 00 02 01 04", "08 00 01 06", "08 00 02 00 63"},
    {"EndAcknowledgedOnly", "08 00 02 01 04", "08 00 01 06", "08 00 00"},
};

class LfStoppedDownloadTest : public ::testing::TestWithParam<StoppedCase> {};

TEST_P(LfStoppedDownloadTest, FailsAndSendsNothingMore) {
    const StoppedCase& c = GetParam();
    CLfBench bench(SimSerialFace::Backend, 37, 37, LfClock::kAutomatic);
    const SimBytes image = ImageOf(100, 1, 1);
    std::vector<CSimStep> steps{CSimStep::Expect(LfHex("72 00 01 A4"), {{LfHex(c.startAnswer), 0}})};
    if (c.pageAnswer) steps.push_back(CSimStep::Expect(PageFrame(image, 0), {{LfHex(c.pageAnswer), 0}}));
    if (c.endAnswer) steps.push_back(CSimStep::Expect(LfHex("72 00 01 A6"), {{LfHex(c.endAnswer), 0}}));
    bench.sim.SetScript(std::move(steps));

    EXPECT_FALSE(bench.instrument->DownloadBlock(image.data(), 100));
}

INSTANTIATE_TEST_SUITE_P(Cases, LfStoppedDownloadTest, ::testing::ValuesIn(kStopped),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
