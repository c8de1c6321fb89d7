// The ZK8J line against the simulated instrument: its category numbering (directory, user data,
// spectra, erasures under the wait cursor), its whole-memory reads, the companion table after
// each memory plan and the Rpl list. Frames and files are written out by hand.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "instruments/earlier/zk4j_test_support.h"
#include "plan/app_state.h"
#include "plan/memory_doc.h"
#include "platform/base/byte_order.h"
#include "platform/ui/progress_dlg.h"
#include "testing/wait_cursor_counter.h"

namespace {

// Joins the simulated bench to an app state whose current instrument is the bench's own model.
// Templated so that sibling models can run through the same set-up, as the ZK7J and ZK8R test
// does.
template <class Model>
struct Zk8jBench : CZk4jBench<Model> {
    // The base's arguments are evaluated before m_model exists, so the model code comes from a
    // temporary Model.
    Zk8jBench() : CZk4jBench<Model>(SimSerialFace::Backend, Zk4jIdentityOf(Model().m_nModelCode)) {
        m_app.m_pInstrument = &this->m_model;
        m_app.m_nModelCode = this->m_model.m_nModelCode;
    }
    // The destructor body runs first, then m_app is destroyed, then the base with m_model.
    // Clearing the pointer here means the app state is torn down without pointing at a model it
    // does not own.
    ~Zk8jBench() { m_app.m_pInstrument = nullptr; }
    CAppState m_app;
};
using Zk8jTransfersBench = Zk8jBench<CInstrument_ZK8J>;

constexpr const char* kZk8jTransfersFail = "Verification Fail!";


// No bounds check: from + count must not exceed the size, so tests that slice a file from the
// simulator assert its size first.
SimBytes Slice(const SimBytes& bytes, size_t from, size_t count) {
    return SimBytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                    bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// ---- Rpl entries as the record keeps them --------------------------------------------------------

struct Preset {
    const char* name;
    double start, stop, level, line;
    BYTE code, spare;
};

// The record holds each double as its 64-bit pattern in little-endian order, so it is loaded as an
// integer and reinterpreted; the entry need not be aligned.
double Value(const BYTE* entry, int offset) { return std::bit_cast<double>(LoadLE64(entry + offset)); }

// Builds the program-side form of the entries, 56 bytes each: the name from 0, the doubles at 16,
// 24, 32 and 40, the code at 48 and the spare byte at 49. The rest stays zero. On the wire the
// same entry takes only 24 bytes.
std::vector<BYTE> Presets(const std::vector<Preset>& presets) {
    std::vector<BYTE> entries(presets.size() * 56, 0);
    for (size_t i = 0; i < presets.size(); ++i) {
        BYTE* e = &entries[56 * i];
        // At most ten characters are copied, so a ten-character name has no terminator of its own;
        // a shorter one is followed by the zeros the vector was filled with.
        std::memcpy(e, presets[i].name, std::min<size_t>(10, std::strlen(presets[i].name)));
        StoreLE64(e + 16, std::bit_cast<uint64_t>(presets[i].start));
        StoreLE64(e + 24, std::bit_cast<uint64_t>(presets[i].stop));
        StoreLE64(e + 32, std::bit_cast<uint64_t>(presets[i].level));
        StoreLE64(e + 40, std::bit_cast<uint64_t>(presets[i].line));
        e[48] = presets[i].code;
        e[49] = presets[i].spare;
    }
    return entries;
}

// SECOND carries 4.1, 70.3 and 59.9, which have no exact binary form, so it exercises the scaling
// to whole units; it is also the only entry with a spare byte that is not zero.
const std::vector<Preset> kThree = {
    {"FIRST", 4.5, 31.0, 70.5, 60.0, 2, 0},
    {"SECOND", 4.1, 43.0, 70.3, 59.9, 1, 9},
    {"THIRD", 4.0, 31.0, 70.0, 60.0, 3, 0},
};
// Count byte 3, the 16-bit value 0x1234 (little-endian in the record), the further byte 7.
constexpr std::array<BYTE, 6> kListHeader = {3, 0, 0x34, 0x12, 7, 0};

// The memory-plan header record: name "MEMS", the count at 18.
std::array<BYTE, 23> Zk8jTransfersMemoryHeader(BYTE count) {
    std::array<BYTE, 23> header{'M', 'E', 'M', 'S'};
    header[18] = count;
    return header;
}

}  // namespace

// ---- categories --------------------------------------------------------------------------------

TEST(Zk8jCategories, DirectorySortsTheLinesOwnCategories) {
    Zk8jTransfersBench bench;
    // One file in each category of interest. Category 8 joins 10 in the user data pairs, 9 yields
    // only its number, and 11 shows up in the directory pairs alone.
    for (const auto& [category, number] : {std::pair<BYTE, BYTE>{1, 2}, {8, 3}, {9, 0}, {10, 0}, {11, 0}})
        bench.m_sim.Items().Put({category, number}, SimBytes(16, 1));
    ASSERT_EQ(bench.m_model.ReadDirectory(), 1);
    EXPECT_EQ(SimHex(bench.m_model.m_planNumbers.vec()), "02");
    EXPECT_EQ(SimHex(bench.m_model.m_userDataPairs.vec()), "08 03 0A 00");
    EXPECT_EQ(SimHex(bench.m_model.m_spectrumNumbers.vec()), "00");
    EXPECT_TRUE(bench.m_model.m_memPlanNumbers.vec().empty());
    EXPECT_TRUE(bench.m_model.m_kind0Pairs.vec().empty());
    EXPECT_EQ(SimHex(bench.m_model.m_directoryPairs.vec()), "01 02 08 03 09 00 0A 00 0B 00");

    // The listing has its own order: the plan, then the spectrum, then the pairs of 8 and 10,
    // closed by FF. Category 11 is left out, so four pairs and the end mark make the nine bytes
    // compared.
    std::array<BYTE, 16> listing{};
    ASSERT_EQ(bench.m_model.ListDirectoryEntries(listing.data(), static_cast<int>(listing.size())), 1);
    EXPECT_EQ(SimHex(Slice(SimBytes(listing.begin(), listing.end()), 0, 9)), "01 02 09 00 08 03 0A 00 FF")
        << "spectra under 9";
}

TEST(Zk8jCategories, UserDataGoesToCategoryTenWithItsLengthAndReadsBack) {
    Zk8jTransfersBench bench;
    // Twelve of the thirteen lines stay empty but still cost a terminator each: "x" with its zero
    // is 2 bytes, plus 12, giving the length 0x000E in the header.
    std::array<CString, 13> lines;
    lines[0] = "x";
    ASSERT_EQ(bench.m_model.WriteUserData("ABC", lines.data()), 1);
    std::string header;
    const std::vector<std::string> writes = FramesOf(bench.m_sim, 0x80);
    // The header goes out one byte per frame. In "72 80 hh ll 2C dd" the data byte starts at
    // character 15, so joining that pair from the first 16 frames restores the header.
    for (size_t i = 0; i < 16; ++i) header += writes[i].substr(15, 2) + (i < 15 ? " " : "");
    EXPECT_EQ(header, "0A 00 00 0E 41 42 43 00 00 00 00 00 00 00 00 37");
    EXPECT_EQ(FramesOf(bench.m_sim, '|'), std::vector<std::string>{"72 7C 0A 00 00 00"});
    EXPECT_TRUE(bench.m_sim.Items().Get({10, 0}));

    CString name;
    std::array<CString, 13> back;
    EXPECT_EQ(bench.m_model.ReadUserData(name, back.data()), 1);
    EXPECT_EQ(name, CString("ABC"));
    EXPECT_EQ(back[0], CString("x"));
}

TEST(Zk8jCategories, UserDataEndingBeforeLineThirteenFailsTheRead) {
    Zk8jTransfersBench bench;
    // The length is 4 and the data are "a" and "b" with their terminators, so only two of the
    // thirteen lines are there.
    SimBytes file = Zk4jBytes("0A 00 00 04 4F 57 4E 00 00 00 00 00 00 00 00 37 61 00 62 00");
    bench.m_sim.Items().Put({10, 0}, file);
    CString name;
    std::array<CString, 13> lines;
    lines[0] = "kept";
    EXPECT_EQ(bench.m_model.ReadUserData(name, lines.data()), 0);
    // A failed read still replaces the name, with the default and not the file's own "OWN", while
    // the caller's lines stay untouched.
    EXPECT_EQ(name, CString("UserData"));
    EXPECT_EQ(lines[0], CString("kept"));
}

TEST(Zk8jCategories, SpectraAreReadFromCategoryNine) {
    Zk8jTransfersBench bench;
    SimBytes file = Zk4jBytes("09 02 00 10 53 50 45 43 00 00 00 00 00 00 00 37");
    // The file grows to 40 bytes though its length field says 0x0010. Finding 0x5A at index 39
    // shows that the caller's size governs the read and that the 16 header bytes count towards it.
    file.resize(40, 0x5A);
    bench.m_sim.Items().Put({9, 2}, file);
    CString name;
    std::array<BYTE, 40> buffer{};
    EXPECT_EQ(bench.m_model.ReadSpectrum(name, 2, buffer.data(), 40), 1);
    EXPECT_EQ(name, CString("SPEC"));
    EXPECT_EQ(buffer[39], 0x5A);
    EXPECT_EQ(FramesOf(bench.m_sim, '|'), std::vector<std::string>{"72 7C 09 02 00 00"});
}

TEST(Zk8jCategories, UserDataAndSpectrumErasuresRunUnderTheWaitCursor) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so each case can name a
        // different erase method.
        int (*erase)(CInstrument_ZK8J&);
        const char* frame;
    };
    const Case cases[] = {
        {"user data", [](CInstrument_ZK8J& m) { return m.EraseUserData(0); }, "72 7D 0A 00 2C 00"},
        {"spectrum", [](CInstrument_ZK8J& m) { return m.EraseSpectrumItem(2); }, "72 7D 09 02 2C 00"},
    };
    // A fresh bench and counter per case, so that the frames and the single cursor show belong to
    // one erasure only.
    for (const Case& c : cases) {
        Zk8jTransfersBench bench;
        CWaitCursorCounter cursor;
        EXPECT_EQ(c.erase(bench.m_model), 1) << c.what;
        EXPECT_EQ(FramesSent(bench.m_sim), EraseFrames(c.frame))
            << c.what;
        EXPECT_EQ(cursor.Shows(), 1) << c.what;
        EXPECT_TRUE(cursor.Paired()) << c.what;
    }
}

TEST(Zk8jCategories, Reserved110AnswersZero) {
    CInstrument_ZK8J model;
    EXPECT_EQ(model.Reserved110(), 0);
}

// ---- whole-memory reads ------------------------------------------------------------------------

TEST(Zk8jReading, MemoryDocumentStartsWith8BAndKeepsTheFamilysCode) {
    Zk8jTransfersBench bench;
    CMemoryDoc doc;
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadInstrumentFiles(0, &doc); }), 1);
    const std::vector<std::string> frames = FramesSent(bench.m_sim);
    ASSERT_FALSE(frames.empty());
    // 0x8B must be the very first frame, and no 'd' (0x64) frame may appear anywhere in the read.
    EXPECT_EQ(frames.front(), "72 8B 00 00 00 00");
    EXPECT_TRUE(FramesOf(bench.m_sim, 'd').empty());
    EXPECT_EQ(doc.m_nModelCode, 6);
}

TEST(Zk8jReading, FileManagerSendsNoLinkStepsAndAlwaysReadsTheDirectory) {
    Zk8jTransfersBench bench;
    // The length 0x0D is thirteen bare terminators, one for each empty line, so this file is
    // complete and its read does not fail the whole transfer.
    bench.m_sim.Items().Put({10, 0}, Zk4jBytes("0A 00 00 0D 4F 57 4E 00 00 00 00 00 00 00 00 37 00 00 00 00 00 00 00 "
                                               "00 00 00 00 00 00"));
    CMemoryDoc doc;
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadPlansAndLoggers(&doc.m_Root); }), 1);
    // None of these four command codes may be sent at all, whereas '{' (0x7B), the directory
    // request, must be.
    for (const BYTE code : {'e', 's', 't', '~'}) EXPECT_TRUE(FramesOf(bench.m_sim, code).empty()) << code;
    EXPECT_EQ(FramesSent(bench.m_sim).front(), "72 8B 00 00 00 00");
    EXPECT_FALSE(FramesOf(bench.m_sim, '{').empty());
    EXPECT_EQ(FramesOf(bench.m_sim, '|').front(), "72 7C 0A 00 00 00") << "user data from category 10";
}

TEST(Zk8jReading, Zk7jWhoseConnectFailsGetsFoldersButNoDirectoryAndZk8rReadsIt) {
    {
        Zk8jBench<CInstrument_ZK7J> bench;
        // With both answers missing the model sends a single 'e' frame and never asks for the
        // directory, yet the "Instrument Files" folder is still created in the document.
        bench.m_sim.SilenceNext(2);  // 0x8B and the serial number
        CMemoryDoc doc;
        OnAutoClock([&] { return bench.m_model.ReadPlansAndLoggers(&doc.m_Root); });
        EXPECT_EQ(FramesOf(bench.m_sim, 'e').size(), 1u);
        EXPECT_TRUE(FramesOf(bench.m_sim, '{').empty());
        CPlan_Memory* root = nullptr;
        EXPECT_TRUE(doc.m_Root.FindChild("Instrument Files", root));
    }
    {
        Zk8jBench<CInstrument_ZK8R> bench;
        // The counterpart of the case above: one silent answer neither leads to an 'e' frame nor
        // keeps the directory from being read.
        bench.m_sim.SilenceNext(1);  // 0x8B
        CMemoryDoc doc;
        OnAutoClock([&] { return bench.m_model.ReadPlansAndLoggers(&doc.m_Root); });
        EXPECT_TRUE(FramesOf(bench.m_sim, 'e').empty());
        EXPECT_FALSE(FramesOf(bench.m_sim, '{').empty());
    }
}

// ---- the companion table -----------------------------------------------------------------------

TEST(Zk8jCompanion, FiveProgrammesWriteTheTableAfterThePlansCommit) {
    Zk8jTransfersBench bench;
    auto header = Zk8jTransfersMemoryHeader(5);
    // A plan record takes 28 bytes in memory; all-zero records are enough here, since the table is
    // checked by its frames and contents.
    std::vector<BYTE> entries(5 * 28, 0);
    ASSERT_EQ(bench.m_model.WriteMemPlanHeader(7, header.data()), 1);
    ASSERT_EQ(bench.m_model.WriteMemPlanA(7, entries.data(), 5, "MEMS"), 1);

    const std::vector<std::string> frames = FramesSent(bench.m_sim);
    // After the plan's commit: the table erased, its header and entries byte by byte, its commit.
    size_t at = 0;
    while (at < frames.size() && frames[at].rfind("72 81", 0) != 0) ++at;
    // at stands on the first commit, which is the plan's; the table's erasure has to follow it
    // directly.
    ASSERT_LT(at + 1, frames.size());
    EXPECT_EQ(frames[at + 1], "72 7D 08 07 2C 00");
    size_t bytes = 0;
    size_t next = at + 2;
    // Counts the unbroken run of byte writes, so any other frame among them would end the count
    // early. Expected are 16 header bytes and 5 entries of 8, 56 in all.
    while (next < frames.size() && frames[next].rfind("72 80", 0) == 0) {
        ++bytes;
        ++next;
    }
    EXPECT_EQ(bytes, 16u + 40u);
    EXPECT_EQ(frames[next], "72 81 00 00 00 00");
    EXPECT_EQ(frames[next + 1], "72 7C 02 07 00 00") << "then the plan's read-back";

    const SimBytes table = *bench.m_sim.Items().Get({8, 7});
    ASSERT_EQ(table.size(), 56u);
    // The table shares the plan's number 7 and name but lies in category 8; its length 0x0028 is
    // the 40 bytes of entries without the header.
    EXPECT_EQ(SimHex(Slice(table, 0, 16)), "08 07 00 28 4D 45 4D 53 00 00 00 00 00 00 00 37");
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(SimHex(Slice(table, 16 + 8 * i, 8)), "02 00 02 8A 1F FE 1F FF") << i;
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

TEST(Zk8jCompanion, AFailedTableFailsTheDownloadWithoutThePlansReadBack) {
    Zk8jTransfersBench bench;
    CProgressDlg shared;
    shared.Show("Download");
    // The model reports to the test's dialog, so the steps can still be read once the download has
    // failed.
    bench.m_model.m_pProgress = &shared;
    auto header = Zk8jTransfersMemoryHeader(5);
    std::vector<BYTE> entries(5 * 28, 0);
    ASSERT_EQ(bench.m_model.WriteMemPlanHeader(7, header.data()), 1);
    bench.m_sim.SilenceCommandAfter(0x81, 1);  // the plan's commit answered, the table's not
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.WriteMemPlanD(7, entries.data(), 5, "MEMS"); }), 0);
    // shared is declared after bench and so destroyed before it; the model must not keep a pointer
    // to it.
    bench.m_model.m_pProgress = nullptr;
    EXPECT_EQ(shared.GetTotal(), 10) << "two steps per programme";
    // The table's entries have all been counted before its commit goes unanswered, so the bar is
    // full even though the call returns 0.
    EXPECT_EQ(shared.GetPosition(), 10) << "five records and five table entries";
    // A '|' frame would be the plan's read-back, which is skipped once the table has failed.
    EXPECT_TRUE(FramesOf(bench.m_sim, '|').empty());
    // Nothing was verified: the silent commit is the reason.
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});
    EXPECT_TRUE(bench.m_sim.Items().Get({2, 7})) << "the plan stays committed";
}

// ---- the Rpl list ------------------------------------------------------------------------------

TEST(Zk8jRpl, ThreeEntriesGoAsHeaderListValuesAndEntriesThenVerify92Bytes) {
    Zk8jTransfersBench bench;
    std::vector<BYTE> entries = Presets(kThree);
    CWaitCursorCounter cursor;
    // The 5 passed first is not the file's number: the list lands in {11, 0}.
    ASSERT_EQ(bench.m_model.WriteRplList(5, 3, kListHeader.data(), entries.data(), "LIST"), 1);
    EXPECT_EQ(cursor.Shows(), 1);

    const std::vector<std::string> writes = FramesOf(bench.m_sim, 0x80);
    // Sixteen single-byte header writes, one frame with the four list values, then one frame per
    // entry.
    ASSERT_EQ(writes.size(), 16u + 1u + 3u);
    // The record's 34 12 goes out as 12 34: the wire is big-endian, and the zero bytes at 1 and 5
    // of the list header are not sent.
    EXPECT_EQ(writes[16], "72 80 00 10 2C 03 12 34 07");
    // Entries start at 0x14 = 16 + 4 and advance by 24, giving 0x2C and 0x44 for the next two.
    EXPECT_EQ(writes[17].substr(0, 14), "72 80 00 14 2C");
    EXPECT_EQ(writes[18].substr(0, 14), "72 80 00 2C 2C");
    EXPECT_EQ(writes[19].substr(0, 14), "72 80 00 44 2C");
    EXPECT_EQ(FramesOf(bench.m_sim, '|'), std::vector<std::string>{"72 7C 0B 00 00 00"});
    // The key follows only a successful verification; the test with a patched read-back expects
    // none.
    EXPECT_EQ(bench.m_sim.Keys(), SimBytes{14});

    const SimBytes file = *bench.m_sim.Items().Get({11, 0});
    // 16 header bytes + 4 list values + 3 * 24 = 92. The length field 0x004C = 76 leaves out the
    // header.
    ASSERT_EQ(file.size(), 92u) << "addresses 0 to 91";
    EXPECT_EQ(SimHex(Slice(file, 0, 20)), "0B 00 00 4C 4C 49 53 54 00 00 00 00 00 00 00 37 03 12 34 07");
    // Frequencies are sent in units of 0.0001 MHz in four bytes, levels in tenths in two: 4.5
    // becomes 45000 = 0xAFC8, 31.0 becomes 310000 = 0x4BAF0, and 70.5 becomes 705 = 0x02C1.
    EXPECT_EQ(SimHex(Slice(file, 20, 24)), "46 49 52 53 54 00 00 00 00 00 00 00 AF C8 00 04 BA F0 02 C1 02 58 02 00")
        << "4.5 MHz, 31.0 MHz, 70.5 and 60.0 dBuV, 5dB";
    EXPECT_EQ(SimHex(Slice(file, 44 + 10, 4)), "00 00 A0 28") << "4.1 MHz to the nearest unit";
    EXPECT_EQ(SimHex(Slice(file, 44 + 18, 6)), "02 BF 02 57 01 09") << "70.3 and 59.9 dBuV, 2dB, the spare byte";
}

TEST(Zk8jRpl, ReadBackComparesTheWholeImage) {
    Zk8jTransfersBench bench;
    std::vector<BYTE> entries = Presets(kThree);
    // Byte 91 is the last of the image, the third entry's spare byte, written as 0. A comparison
    // that stopped short of the end would miss the change.
    bench.m_sim.PatchNextRead(91, 0xEE);
    EXPECT_EQ(bench.m_model.WriteRplList(5, 3, kListHeader.data(), entries.data(), "LIST"), 0);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{kZk8jTransfersFail});
    EXPECT_TRUE(bench.m_sim.Keys().empty());
}

TEST(Zk8jRpl, EntriesKeepTheirValuesThroughARoundTrip) {
    Zk8jTransfersBench bench;
    std::vector<BYTE> entries = Presets(kThree);
    ASSERT_EQ(bench.m_model.WriteRplList(5, 3, kListHeader.data(), entries.data(), "LIST"), 1);
    CString name;
    std::array<BYTE, 6> header{};
    std::vector<BYTE> back(255 * 56, 0);
    // count goes in as 255, the number of entries the buffer has room for, and comes back as the
    // number decoded.
    WORD count = 255;
    ASSERT_EQ(bench.m_model.ReadRplList(name, header.data(), back.data(), &count), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(name, CString("LIST"));
    // Equal to kListHeader again: the 16-bit value is turned back to little-endian and the zero
    // bytes are restored.
    EXPECT_EQ(SimHex(SimBytes(header.begin(), header.end())), "03 00 34 12 07 00");
    for (size_t i = 0; i < 3; ++i) {
        const BYTE* e = &back[56 * i];
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e), std::strlen(kThree[i].name)), kThree[i].name);
        // The values passed through whole units, 59.9 as 599 for instance, so they are compared
        // within a few rounding steps and not bit for bit.
        EXPECT_DOUBLE_EQ(Value(e, 16), kThree[i].start) << i;
        EXPECT_DOUBLE_EQ(Value(e, 24), kThree[i].stop) << i;
        EXPECT_DOUBLE_EQ(Value(e, 32), kThree[i].level) << i;
        EXPECT_DOUBLE_EQ(Value(e, 40), kThree[i].line) << i;
        EXPECT_EQ(e[48], kThree[i].code);
        EXPECT_EQ(e[49], kThree[i].spare);
    }
}

TEST(Zk8jRpl, NoRplFileGivesTheDefaultList) {
    Zk8jTransfersBench bench;
    CString name;
    std::array<BYTE, 6> header{};
    std::vector<BYTE> back(255 * 56, 0);
    WORD count = 255;
    // A missing file is no error: the call succeeds and fills in four standard entries, unlike
    // silence or a malformed file, which return 0.
    ASSERT_EQ(bench.m_model.ReadRplList(name, header.data(), back.data(), &count), 1);
    EXPECT_EQ(name, CString("Rpl File"));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(SimHex(SimBytes(header.begin(), header.end())), "04 00 9F 00 00 00");
    // The default names are padded with blanks to the full ten characters, so all ten are
    // compared.
    const char* names[] = {"RPL 30    ", "RPL 42    ", "RPL 50    ", "RPL 65    "};
    const double stops[] = {31.0, 43.0, 51.0, 66.0};
    for (size_t i = 0; i < 4; ++i) {
        const BYTE* e = &back[56 * i];
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e), 10), names[i]);
        EXPECT_EQ(Value(e, 16), 4.0);
        EXPECT_EQ(Value(e, 24), stops[i]);
        EXPECT_EQ(Value(e, 32), 70.0);
        EXPECT_EQ(Value(e, 40), 60.0);
        EXPECT_EQ(e[48], 2);
        EXPECT_EQ(e[49], 0);
    }
}

TEST(Zk8jRpl, SilenceOrAMalformedFileLeavesTheEntries) {
    // The silent case never gets an answer to its read request. The other file stops at 17 bytes,
    // one byte into the four list values, so it has no complete list header.
    for (const bool silent : {true, false}) {
        Zk8jTransfersBench bench;
        if (silent)
            bench.m_sim.SilenceCommandAfter('|', 0);
        else
            bench.m_sim.Items().Put({11, 0}, Zk4jBytes("0B 00 00 04 4C 49 53 54 00 00 00 00 00 00 00 37 03"));
        CString name = "MINE";
        std::array<BYTE, 6> header = {1, 0, 2, 0, 3, 0};
        std::vector<BYTE> back(255 * 56, 0xAB);
        WORD count = 255;
        EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadRplList(name, header.data(), back.data(), &count); }), 0)
            << silent;
        // On failure nothing is half filled: name, header, entries and count all keep what the
        // caller put there.
        EXPECT_EQ(name, CString("MINE"));
        EXPECT_EQ(SimHex(SimBytes(header.begin(), header.end())), "01 00 02 00 03 00");
        EXPECT_EQ(back[0], 0xAB);
        EXPECT_EQ(count, 255);
    }
}

TEST(Zk8jRpl, ACountPastTheFileDecodesOnlyItsWholeEntries) {
    Zk8jTransfersBench bench;
    // The list claims 0xFF entries, but its length 0x4C = 4 + 3 * 24 covers three, and the 93
    // bytes of the file hold three whole ones and a stray byte.
    SimBytes file = Zk4jBytes("0B 00 00 4C 4C 49 53 54 00 00 00 00 00 00 00 37 FF 00 00 00");
    for (int i = 0; i < 3; ++i) {
        SimBytes entry = Zk4jBytes("41 41 41 41 41 41 41 41 41 41 00 00 9C 40 00 01 E2 40 02 BC 02 58 01 00");
        // The names begin with A, B and C, so the third decoded entry can be told from a repeat of
        // the first.
        entry[0] = static_cast<BYTE>('A' + i);
        file.insert(file.end(), entry.begin(), entry.end());
    }
    file.push_back(0x42);  // part of a fourth
    bench.m_sim.Items().Put({11, 0}, file);
    CString name;
    std::array<BYTE, 6> header{};
    std::vector<BYTE> back(255 * 56, 0);
    WORD count = 255;
    ASSERT_EQ(bench.m_model.ReadRplList(name, header.data(), back.data(), &count), 1);
    EXPECT_EQ(count, 3);
    // The header keeps the file's own 255 although count says 3, so a caller has to go by count
    // for the number of valid entries.
    EXPECT_EQ(header[0], 0xFF);
    EXPECT_EQ(back[56 * 2], 'C');
    EXPECT_DOUBLE_EQ(Value(&back[56 * 2], 16), 4.0);
    // 0x0001E240 is 123456 units of 0.0001 MHz, that is 12.3456.
    EXPECT_DOUBLE_EQ(Value(&back[56 * 2], 24), 12.3456);
    EXPECT_EQ(back[56 * 3], 0) << "no fourth entry";
}
