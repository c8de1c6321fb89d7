// The GZE2_3 family's plan and table transfers, the memory document it reads, and its
// memory-item walk, against the memory-map meter on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "channels/broadcast/channel_autoscan.h"
#include "channels/measure/channel_logger.h"
#include "instruments/earlier/gze_test_support.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"

namespace {

using GzeTransfersBench = CGzeBench<>;
constexpr WORD kPlan0 = GzeTransfersBench::kPlan0;

// Splits the address high byte first, the order the frames use: plan 2 starts at 0x0100 + 1600 =
// 0x0740, so its entries at +22 give the bytes 07 56.
std::string Hex(WORD value) { return SimHex({static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)}); }

// Matches only at the start of a frame, because rfind with position 0 looks nowhere else; the same
// bytes later in a frame are not counted.
int Count(const std::vector<std::string>& frames, const std::string& prefix) {
    return static_cast<int>(std::count_if(frames.begin(), frames.end(),
                                          [&](const std::string& f) { return f.rfind(prefix, 0) == 0; }));
}

// Zero-padded to the 22 bytes of a plan header. A name must stay under 22 characters: a longer one
// would be copied past the vector, and one of exactly 22 would leave no terminator for tests that
// read the header as a C string.
SimBytes Header(const std::string& name) {
    SimBytes header(22, 0);
    std::copy(name.begin(), name.end(), header.begin());
    return header;
}

// ---- standard plans -----------------------------------------------------------------------------

TEST(GzePlans, AHeaderStartingWithFFIsAnEmptyPlan) {
    GzeTransfersBench bench;
    bench.m_sim.SetTableMemory(kPlan0 + 800, Header("Second"));
    bench.m_sim.SetTableMemory(kPlan0, {0xFF});
    BYTE header[22] = {};
    EXPECT_EQ(bench.m_model.ReadChPlanHeader(1, header), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header)), "Second");
    EXPECT_EQ(bench.m_model.ReadChPlanHeader(0, header), 0);
    const std::vector<std::string> frames = FramesSent(bench.m_sim);
    // Two header reads of 22 single-byte reads each: the empty plan's header is fetched in full
    // although its first byte already marks it empty.
    EXPECT_EQ(Count(frames, "72 69"), 44);
    EXPECT_EQ(frames.back(), "72 6E 0E 00 00 00");
}

TEST(GzePlans, EraseWritesFFIntoTheHeaderOnlyAndPlanIndexesStopAtThree) {
    GzeTransfersBench bench;
    // A filler other than 0xFF makes a write outside the header show up in the comparison of the
    // remaining 778 bytes.
    bench.m_sim.SetTableMemory(kPlan0, SimBytes(800, 0x21));
    EXPECT_EQ(bench.m_model.EraseChPlanItem(0, "x"), 1);
    EXPECT_EQ(bench.m_sim.TableMemory(kPlan0, 22), SimBytes(22, 0xFF));
    EXPECT_EQ(bench.m_sim.TableMemory(kPlan0 + 22, 778), SimBytes(778, 0x21));
    EXPECT_EQ(bench.m_sim.TableWrites(), 22);
    // Taken before the out-of-range calls, so an equal count afterwards proves that indexes 4 and
    // 6 are refused before a frame goes out.
    const size_t sent = FramesSent(bench.m_sim).size();
    BYTE header[22] = {};
    EXPECT_EQ(bench.m_model.ReadChPlanHeader(4, header), 0);
    EXPECT_EQ(bench.m_model.WriteTerStdPlanA(6, header, "x"), 0);
    EXPECT_EQ(FramesSent(bench.m_sim).size(), sent);
}

// Each of the six bytes gets its own offset, so a swapped field or a shifted entry changes the
// result: entry 2 holds 2, 12, 22, 32, 42, 52. The largest value, 149 + 50 = 199, still fits a
// byte.
std::vector<BYTE> PlanEntries() {
    std::vector<BYTE> entries(150 * 16, 0);
    for (int j = 0; j < 150; ++j)
        for (int b = 0; b < 6; ++b) entries[j * 16 + b] = static_cast<BYTE>(j + 10 * b);
    return entries;
}

TEST(GzePlans, APlanWriteIsReadBackAndComparedAndReadsBackIntoEntries) {
    GzeTransfersBench bench;
    const WORD area = kPlan0 + 800 * 2;
    std::vector<BYTE> entries = PlanEntries();
    EXPECT_EQ(bench.m_model.WriteTerStdPlanA(2, entries.data(), "Plan"), 1);
    // 150 entries of 3 label bytes and 2 value bytes. Byte 3 of an entry is not sent, and neither
    // is the 22-byte header.
    EXPECT_EQ(bench.m_sim.TableWrites(), 750);
    const std::vector<std::string> frames = FramesSent(bench.m_sim);
    // Plan 2 is looked up under area number 21 (0x15), the third in the bench's list, not under
    // its index.
    EXPECT_EQ(frames[0], "72 6B 15 00 00 00");
    EXPECT_EQ(frames[1], "72 64 F4 00 00 00");
    EXPECT_EQ(frames[2], "72 6A " + Hex(area + 22) + " 2C 00");
    // The read back covers everything after the header, 800 - 22 = 778 = 0x030A bytes, in one
    // block, which is more than the 750 written.
    EXPECT_EQ(frames[frames.size() - 2], "72 7C " + Hex(area + 22) + " 03 0A");
    EXPECT_EQ(frames.back(), "72 6E 0E 00 00 00");
    // Labels then values, as the instrument keeps them.
    EXPECT_EQ(bench.m_sim.TableMemory(area + 22, 3), SimBytes({0, 10, 20}));
    // The values start after 150 * 3 = 450 label bytes; entry 0 contributes its bytes 4 and 5.
    EXPECT_EQ(bench.m_sim.TableMemory(area + 22 + 450, 2), SimBytes({40, 50}));

    // Filled with 0x77 so that the 0 expected in byte 3 must come from the read itself and not
    // from an untouched buffer.
    std::vector<BYTE> back(150 * 16, 0x77);
    EXPECT_EQ(bench.m_model.ReadTerStdPlan(2, back.data()), 1);
    for (int j = 0; j < 150; ++j) {
        EXPECT_EQ(SimBytes(back.begin() + j * 16, back.begin() + j * 16 + 6),
                  SimBytes({BYTE(j), BYTE(j + 10), BYTE(j + 20), 0, BYTE(j + 40), BYTE(j + 50)}));
    }

    // The same entries were accepted above, so this failure can only come from the altered read
    // back. The single message also shows that the first write raised none.
    bench.m_sim.ChangeNextReadBack(460);
    EXPECT_EQ(bench.m_model.WriteTerStdPlanA(2, entries.data(), "Plan"), 0);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{CString("Verification Fail!")});
}

TEST(GzePlans, AnAreaTooNearTheEndFailsUnsent) {
    GzeTransfersBench bench;
    // 0xFFF0 + 800 passes 0xFFFF, so the plan would wrap round the 16-bit addresses. Each call
    // stops after its area lookup (29 = 0x1D), and not even the closing frame follows.
    bench.m_sim.SetArea(29, 0xFFF0);
    std::vector<BYTE> entries = PlanEntries();
    EXPECT_EQ(bench.m_model.WriteTerStdPlanA(0, entries.data(), "Plan"), 0);
    EXPECT_EQ(bench.m_model.ReadTerStdPlan(0, entries.data()), 0);
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>(2, "72 6B 1D 00 00 00"));
}

// ---- terrestrial tables ---------------------------------------------------------------------------

struct TableCase {
    const char* name;
    // Pointers to members of the base class, so one test body drives both tables through the
    // interface the instruments share.
    int (CInstrument::*write)(WORD*, BYTE*);
    int (CInstrument::*read)(WORD*, BYTE*);
    WORD address;
    int fields;
    // The expected block read of the whole table, address then length: 160 * 12 = 0x0780 bytes for
    // analog, 160 * 16 = 0x0A00 for digital.
    const char* readBack;
};

class GzeTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(GzeTableTest, WritesEveryFieldReadsItBackAndReadsIntoEntries) {
    const TableCase& c = GetParam();
    GzeTransfersBench bench;
    std::vector<BYTE> entries(160 * 20, 0);
    for (int k = 0; k < 160; ++k)
        for (int f = 0; f < 20; ++f) entries[k * 20 + f] = static_cast<BYTE>(k + f);
    WORD address = c.address;  // known: no 'k'
    EXPECT_EQ((bench.m_model.*c.write)(&address, entries.data()), 1);
    std::vector<std::string> frames = FramesSent(bench.m_sim);
    EXPECT_EQ(Count(frames, "72 6B"), 0);
    EXPECT_EQ(Count(frames, "72 6A"), 160 * c.fields);
    EXPECT_EQ(frames[frames.size() - 2], c.readBack);

    std::vector<BYTE> back(160 * 20, 0);
    // 0xFFFF stands for an address not looked up yet; the read has to find it and store it back
    // through the pointer.
    WORD unknown = 0xFFFF;
    EXPECT_EQ((bench.m_model.*c.read)(&unknown, back.data()), 1);
    EXPECT_EQ(unknown, c.address);
    for (int k = 0; k < 160; ++k)
        for (int f = 0; f < c.fields; ++f)
            ASSERT_EQ(bench.m_model.GetAnalogRecordField(BYTE(f), &back[k * 20]),
                      bench.m_model.GetAnalogRecordField(BYTE(f), &entries[k * 20]));

    bench.m_sim.ChangeNextReadBack(5);
    EXPECT_EQ((bench.m_model.*c.write)(&address, entries.data()), 0);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{CString("Verification Fail!")});
}

const TableCase kTableCases[] = {
    {"Analog", &CInstrument::WriteDirTVAnalog, &CInstrument::ReadDirTVAnalog, GzeTransfersBench::kAnalog, 12, "72 7C 10 00 07 80"},
    {"Digital", &CInstrument::WriteDirTVDigital, &CInstrument::ReadDirTVDigital, GzeTransfersBench::kDigital, 16,
     "72 7C 20 00 0A 00"},
};

INSTANTIATE_TEST_SUITE_P(Cases, GzeTableTest, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the memory document --------------------------------------------------------------------------

class GzeReadingTest : public ::testing::Test {
protected:
    GzeReadingTest() {
        m_app.m_pInstrument = &m_bench.m_model;
        // The unique_ptr owns the document, so it must not delete itself as well.
        m_doc->m_bAutoDelete = FALSE;
    }
    ~GzeReadingTest() override {
        // The document goes first, while the application state and the model still exist. The
        // pointer is cleared next because the model is a member of the bench, not an object of its
        // own on the heap.
        m_doc.reset();
        m_app.m_pInstrument = nullptr;
    }
    std::vector<std::string> Names(const char* path) {
        CPlan_Memory* node = &m_doc->m_Root;
        std::vector<std::string> names;
        // A missing path yields an empty list, so the caller's comparison fails instead of the
        // root's children being reported.
        if (!m_doc->m_Root.FindChild(path, node)) return names;
        for (INT_PTR i = 0; i < node->GetCount(); ++i) names.push_back(std::string(node->GetAt(i)->GetName()));
        return names;
    }
    bool Has(const char* path) {
        CPlan_Memory* node = &m_doc->m_Root;
        return m_doc->m_Root.FindChild(path, node) && std::string(node->GetName()).size() > 0;
    }

    GzeTransfersBench m_bench;
    CAppState m_app;
    std::unique_ptr<CMemoryDoc> m_doc = std::make_unique<CMemoryDoc>();
};

TEST_F(GzeReadingTest, ASilentMeterStillGivesTheTree) {
    // With no answers the read returns 0, yet the folders, the default plan names and the closing
    // frame are still expected.
    m_bench.m_sim.SilenceNext(1000);
    const int result = OnAutoClock([&] { return m_bench.m_model.ReadInstrumentFiles(0, m_doc.get()); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::string(m_doc->GetTitle()), "GZE 2_3");
    EXPECT_EQ(Names("Instrument Files\\Terrestre\\Standard"),
              (std::vector<std::string>{"Broadcast 1", "Broadcast 2", "Broadcast 3", "Broadcast 4"}));
    EXPECT_TRUE(Has("Instrument Files\\Terrestre\\Analog"));
    EXPECT_TRUE(Has("Instrument Files\\Terrestre\\Digital"));
    EXPECT_EQ(FramesSent(m_bench.m_sim).back(), "72 6E 0E 00 00 00");
}

TEST_F(GzeReadingTest, PlansAreNamedFromTheirHeaders) {
    for (int n = 0; n < 4; ++n) m_bench.m_sim.SetTableMemory(kPlan0 + 800 * n, Header("Plan" + std::to_string(n)));
    const int result = m_bench.m_model.ReadInstrumentFiles(0, m_doc.get());
    EXPECT_EQ(result, 1);
    // 4660 is 0x1234, the serial number the simulated meter reports.
    EXPECT_EQ(m_doc->m_dwSerialNumber, 4660u);
    EXPECT_EQ(m_doc->m_nModelCode, 1);
    EXPECT_EQ(Names("Instrument Files\\Terrestre\\Standard"),
              (std::vector<std::string>{"Plan0", "Plan1", "Plan2", "Plan3"}));
    EXPECT_EQ(FramesSent(m_bench.m_sim).back(), "72 6E 0E 00 00 00");
}

// ---- the memory-item walk -------------------------------------------------------------------------

SimBytes Item(BYTE kind, BYTE number, SimBytes data, BYTE mark = 0x37) {
    SimBytes item(16, 0);
    item[0] = kind;
    item[1] = number;
    // The length is stored high byte first and leaves out the 16-byte header: 161 bytes of data
    // become 00 A1, and the next header lies 177 bytes after this one.
    item[2] = static_cast<BYTE>(data.size() >> 8);
    item[3] = static_cast<BYTE>(data.size());
    item[15] = mark;
    item.insert(item.end(), data.begin(), data.end());
    return item;
}

SimBytes Autoscan(size_t size, int channels) {
    SimBytes data(size, 0);
    // Channels run from 2 to 61, so none can be mistaken for the 0xFF terminator. With 160
    // channels there is no terminator at all, and the reader must stop by count. The min keeps
    // deliberately short items within the buffer.
    for (size_t c = 0; c < std::min<size_t>(size, 160); ++c) data[c] = static_cast<int>(c) < channels ? static_cast<BYTE>(c % 60 + 2) : 0xFF;
    return data;
}

SimBytes Logger(size_t header, size_t entries) {
    // The header is as long as one entry, so Logger(44, 2) is 132 bytes. The 0x01 filler matters:
    // data beginning with 0xFF would count as an empty item and make no record.
    SimBytes data(header * (entries + 1), 0x01);
    return data;
}

template <class Model>
class CWalk {
public:
    explicit CWalk(const SimBytes& chain) {
        m_bench.m_sim.SetTableMemory(0x8000, chain);
        // The walk indexes the table by item kind, so slots 0 to 4 stay null. The table only
        // borrows the folders, which m_folders owns.
        for (int kind = 5; kind <= 9; ++kind) {
            m_folders[kind] = std::make_unique<CDirectory>(CString("Kind") + CString(std::to_string(kind).c_str()));
            m_table[kind] = m_folders[kind].get();
        }
    }
    int Run() { return m_bench.m_model.ReadMemoryTree(m_table); }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int kind = 5; kind <= 9; ++kind)
            for (INT_PTR i = 0; i < m_folders[kind]->GetCount(); ++i)
                names.push_back(std::to_string(kind) + " " + std::string(m_folders[kind]->GetAt(i)->GetName()));
        return names;
    }
    CDirectory& Folder(int kind) { return *m_folders[kind]; }

    CGzeBench<Model> m_bench;
    std::unique_ptr<CDirectory> m_folders[10];
    CPlan_Memory* m_table[10] = {};
};

SimBytes FullChain() {
    SimBytes chain;
    for (const SimBytes& item : {Item(5, 0, Autoscan(161, 3)), Item(6, 0, Autoscan(176, 1)), Item(7, 0, Logger(28, 2)),
                                 Item(8, 0, Logger(32, 2)), Item(9, 0, Logger(44, 2)), Item(5, 0, Autoscan(161, 1)),
                                 Item(5, 1, Autoscan(161, 160))})
        chain.insert(chain.end(), item.begin(), item.end());
    // An all-zero header lacks the 0x37 mark, so ReadItemBlock rejects it and the walk ends there.
    const SimBytes end(16, 0);
    chain.insert(chain.end(), end.begin(), end.end());
    return chain;
}

TEST(GzeWalk, Gze5ReadsEveryKindAndSkipsARepeatedNumber) {
    CWalk<CInstrument_GZE5> walk(FullChain());
    EXPECT_EQ(walk.Run(), 1);
    EXPECT_EQ(walk.Names(), (std::vector<std::string>{"5 AutoScan 1", "5 AutoScan 2", "6 AutoScan 1", "7 Logger 1",
                                                      "8 Logger 1", "9 Logger 1"}));
    auto* logger = dynamic_cast<CChannel_Logger_OFDM*>(walk.Folder(9).GetAt(0));
    ASSERT_NE(logger, nullptr);
    // Entries start at 44 and 88; the next would start at 132, the end of the data.
    EXPECT_EQ(logger->GetCount(), 2);
}

TEST(GzeWalk, Gze2_3StepsOverTheLoggers) {
    CWalk<CInstrument_GZE2_3> walk(FullChain());
    EXPECT_EQ(walk.Run(), 1);
    EXPECT_EQ(walk.Names(), (std::vector<std::string>{"5 AutoScan 1", "5 AutoScan 2", "6 AutoScan 1"}));
    const std::string frames = walk.m_bench.m_sim.Letters();
    // Eight headers are the seven items plus the terminator. The three data reads are kind 5
    // number 0, kind 6 and kind 5 number 1; the loggers and the repeated item cost only their
    // header.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), '|'), 8 + 3) << "every header, the two autoscans' data";
}

TEST(GzeWalk, ANextAddressNotBeyondTheDataStartStops) {
    // With the header at 0x8000, the data start and the next header are both 0x8010, so the loop's
    // test for a larger address fails. ReadItems also returns 0, as 0 bytes are fewer than the 161
    // needed.
    SimBytes chain = Item(5, 0, {});  // zero length: the next header is this data's start
    const SimBytes more = Item(5, 1, Autoscan(161, 1));
    chain.insert(chain.end(), more.begin(), more.end());
    CWalk<CInstrument_GZE5> walk(chain);
    EXPECT_EQ(walk.Run(), 1);
    EXPECT_TRUE(walk.Names().empty());
}

TEST(GzeWalk, AShortAutoscanMakesNoRecordAndEndsTheWalk) {
    // 100 bytes are fewer than the 161 of the layout, so ReadItems returns 0 before reading the
    // data and the valid kind 6 item behind it is not reached. ReadMemoryTree still returns 1, so
    // its result does not tell a full walk from a shortened one.
    SimBytes chain = Item(5, 0, Autoscan(100, 1));
    const SimBytes more = Item(6, 0, Autoscan(176, 1));
    chain.insert(chain.end(), more.begin(), more.end());
    CWalk<CInstrument_GZE5> walk(chain);
    EXPECT_EQ(walk.Run(), 1);
    EXPECT_TRUE(walk.Names().empty());
}

}  // namespace
