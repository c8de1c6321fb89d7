// The XZV7 satellite channel list on the simulated meter: read, written, put into plan trees, and
// imported from the bytes of a ".xzv" file. Wire entries are made by the simulator's own helper
// (high byte first); file entries are written out by hand (low byte first).
#include <gtest/gtest.h>

#include <memory>

#include "channels/broadcast/channel_sat_xzv7.h"
#include "instruments/xzv7/xzv7_test_support.h"
#include "plan/app_state.h"
#include "plan/memory_doc.h"
#include "plan/propriety.h"
#include "platform/ui/doc_view.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/win_app.h"

namespace {

// Entries as they travel, 12 bytes each with the number at byte 10. The second has different high
// and low bytes in its two-byte fields, so that a missed swap shows; its position 0xFFEC is 65516,
// and 65516 - 65536 = -20.
const std::vector<SimBytes> kThree = {
    SimXzv7Entry(11470, 9750, 27500, 1, 2, 192, 0),
    SimXzv7Entry(0x1234, 0x2602, 0x6B6C, 3, 4, 0xFFEC, 1),  // position -20
    SimXzv7Entry(12000, 10600, 22000, 0, 1, 130, 0),
};

// The table row of a wire entry: little-endian, standard at byte 10.
SimBytes TableRow(const SimBytes& wire) {
    // Swaps each two-byte field, so 0x1234 travels as 12 34 and is stored as 34 12. Byte 10, the
    // entry number, is dropped and wire byte 11 moves down into its place. The result has 11
    // bytes.
    return {wire[1], wire[0], wire[3], wire[2], wire[5], wire[4], wire[6], wire[7], wire[9], wire[8], wire[11]};
}

SimBytes TableEntry(CInstrument& instrument, int i) {
    // Stops before byte 11 of the row: that byte does not travel, so a read from the instrument
    // leaves it as it was and it cannot be compared.
    return SimBytes(instrument.m_satChannelTable[i], instrument.m_satChannelTable[i] + 11);
}

CChannel_sat_xzv7* ListRecord(CPlan_Memory& root, const char* path) {
    CPlan_Memory* node = nullptr;
    // Null stands both for a path that leads nowhere and for a node of another class, so the
    // callers' ASSERT_NE covers the two cases.
    if (!root.FindByPath(path, node)) return nullptr;
    return dynamic_cast<CChannel_sat_xzv7*>(node);
}

// ---- reading --------------------------------------------------------------------------------------

TEST(Xzv7ListRead, ACountOf0StillReadsTheFirstEntryAndCloses) {
    CXzv7Bench bench;
    bench.m_sim.SetList({kThree[0]});
    bench.m_sim.AnnounceCount(0);
    ASSERT_EQ(bench.m_model.OpenSatChannelList(), 1);
    EXPECT_EQ(bench.m_model.GetSatChannelCount(), 0);
    // The read loop tests its count only after an entry has been taken. With a count of 0 it still
    // sends 'b' (62), stores row 0, finds 1 < 0 false and sends the closing 04.
    EXPECT_EQ(bench.m_model.ReadSatChannel(), 1);
    EXPECT_EQ(FramesSent(bench.m_sim), (std::vector<std::string>{"60", "62", "04"}));
    EXPECT_EQ(bench.m_sim.Closings(), 1);
    EXPECT_EQ(SimHex(TableEntry(bench.m_model, 0)), SimHex(TableRow(kThree[0])));
}

TEST(Xzv7ListRead, ThreeEntriesAreBThenTwo04sAnsweredThenTheClosing04) {
    CXzv7Bench bench;
    std::vector<SimBytes> list = kThree;
    for (SimBytes& e : list) e[10] = 0x63;  // the number byte tells nothing
    bench.m_sim.SetList(list);
    ASSERT_EQ(bench.m_model.OpenSatChannelList(), 1);
    EXPECT_EQ(bench.m_model.GetSatChannelCount(), 3);
    EXPECT_EQ(bench.m_model.ReadSatChannel(), 1);
    // Of the three 04s, the first two ask for the second and third entries. The last comes from
    // SendContinue once read has reached 3.
    EXPECT_EQ(FramesSent(bench.m_sim), (std::vector<std::string>{"60", "62", "04", "04", "04"}));
    // The four answers belong to 60, 62 and the two asking 04s.
    EXPECT_EQ(bench.m_sim.Log().Sent().size(), 4u) << "the closing 04 is not answered";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SimHex(TableEntry(bench.m_model, i)), SimHex(TableRow(kThree[i]))) << i;
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

TEST(Xzv7ListRead, ACountAbove100IsRefusedAndNothingMoreSent) {
    CXzv7Bench bench;
    // A count set beforehand shows that the refusal leaves it alone: OpenSatChannelList checks 101
    // against the table's 100 rows before it stores anything.
    bench.m_model.SetSatChannelCount(5);
    bench.m_sim.AnnounceCount(101);
    EXPECT_EQ(bench.m_model.OpenSatChannelList(), 0);
    EXPECT_EQ(bench.m_model.GetSatChannelCount(), 5);
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"60"});
}

TEST(Xzv7ListRead, AnAnswerThatIsNotAnEntryFailsTheRead) {
    CXzv7Bench bench;
    // The meter announces two entries, then answers 'b' with 'x' where 'c' is due. The answer is
    // also too short, 3 bytes where an entry answer needs 1 + 12 = 13.
    bench.m_sim.SetScript({CSimStep::Expect({0x60}, {{SimXzv7Packet({'a', 2}), 0}}),
                           CSimStep::Expect({'b'}, {{SimXzv7Packet({'x', 1, 2}), 0}})});
    ASSERT_EQ(bench.m_model.OpenSatChannelList(), 1);
    EXPECT_EQ(bench.m_model.ReadSatChannel(), 0);
    // The failed read lowers the announced 2 to the entries really taken, min(0, 2) = 0, so no
    // stale row is counted.
    EXPECT_EQ(bench.m_model.GetSatChannelCount(), 0);
}

// ---- writing --------------------------------------------------------------------------------------

class Xzv7ListWriteTest : public ::testing::Test {
protected:
    // The first entries of kThree into the table.
    void Table(int count) {
        // At most three rows can be asked for, the length of kThree. Each copy fills 11 bytes and
        // leaves the row's last one as it is. The count must be set too, since WriteSatChannel
        // takes the number of entries from it.
        for (int i = 0; i < count; ++i) {
            const SimBytes row = TableRow(kThree[i]);
            std::copy(row.begin(), row.end(), m_bench.m_model.m_satChannelTable[i]);
        }
        m_bench.m_model.SetSatChannelCount(static_cast<BYTE>(count));
    }

    static std::string Numbered(SimBytes wire, BYTE number) {
        // The parameter is a copy, so kThree keeps its own number bytes. Numbers on the wire start
        // at 1: table row 0 goes out as 65 ('e') with 1 at byte 10.
        wire[10] = number;
        return "65 " + SimHex(wire);
    }

    CXzv7Bench m_bench;
};

TEST_F(Xzv7ListWriteTest, TwoEntriesGoAsDThenNumberedEntriesThenTheTwoTexts) {
    Table(2);
    EXPECT_EQ(m_bench.m_model.WriteSatChannel("TWELVE CHARS", "SIXTEEN CHARS..."), 1);
    // 64 is 'd' with the count behind it, 72 and 73 are 'r' and 's' before the texts. The texts
    // are exactly 12 and 16 characters long, so here they are neither cut nor padded.
    EXPECT_EQ(FramesSent(m_bench.m_sim),
              (std::vector<std::string>{"64 02", Numbered(kThree[0], 1), Numbered(kThree[1], 2),
                                        "72 " + SimHex(SimFromHex("54 57 45 4C 56 45 20 43 48 41 52 53")),
                                        "73 53 49 58 54 45 45 4E 20 43 48 41 52 53 2E 2E 2E"}));
    EXPECT_EQ(m_bench.m_sim.WrittenCount(), 2);
    EXPECT_EQ(m_bench.m_sim.WrittenMask1(), "TWELVE CHARS");
    EXPECT_EQ(m_bench.m_sim.WrittenMask2(), "SIXTEEN CHARS...");
    EXPECT_EQ(m_bench.m_model.m_bWriting, 0);
}

TEST_F(Xzv7ListWriteTest, LongTextsAreCutAndEmptyOnesSentAsSpaces) {
    // With no entries the loop is skipped and the result rests on the begin command and the two
    // texts. Twenty letters cut to 12 end at L, cut to 16 at P.
    Table(0);
    EXPECT_EQ(m_bench.m_model.WriteSatChannel("ABCDEFGHIJKLMNOPQRST", ""), 1);
    EXPECT_EQ(m_bench.m_sim.WrittenMask1(), "ABCDEFGHIJKL");
    EXPECT_EQ(m_bench.m_sim.WrittenMask2(), std::string(16, ' '));
    EXPECT_EQ(m_bench.m_model.WriteSatChannel("", "ABCDEFGHIJKLMNOPQRST"), 1);
    EXPECT_EQ(m_bench.m_sim.WrittenMask1(), std::string(12, ' '));
    EXPECT_EQ(m_bench.m_sim.WrittenMask2(), "ABCDEFGHIJKLMNOP");
}

TEST_F(Xzv7ListWriteTest, AcknowledgementsStartingWith04AreAnswersDuringTheWrite) {
    Table(1);
    // 04 is also the byte that asks for the next entry during a read. The write looks only at
    // whether Exchange returned an answer, not at its first byte, so these must count as
    // acknowledgements.
    m_bench.m_sim.AckWithContinue(true);
    EXPECT_EQ(m_bench.m_model.WriteSatChannel("A", "B"), 1);
    EXPECT_EQ(m_bench.m_sim.FailureNotes(), 0);
    EXPECT_EQ(m_bench.m_model.m_bWriting, 0);
}

TEST_F(Xzv7ListWriteTest, AnUnansweredEntryStopsTheEntriesButTheTextsStillGo) {
    Table(3);
    // The second 'e' frame carries row 1. Its silence ends the entry loop, so row 2 is never sent.
    m_bench.m_sim.SilenceNthOf('e', 2);
    const int result = OnAutoClock([&] { return m_bench.m_model.WriteSatChannel("M1", "M2"); });
    EXPECT_EQ(result, 0) << "a failed entry is a failed write";
    const std::vector<std::string> frames = FramesSent(m_bench.m_sim);
    // Begin, two entries, the 05 that follows the silence, and the two texts. The texts go out
    // because WritePresentationMasks is called whatever became of the entries.
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0], "64 03");
    EXPECT_EQ(frames[1], Numbered(kThree[0], 1));
    EXPECT_EQ(frames[2], Numbered(kThree[1], 2));
    EXPECT_EQ(frames[3], "05");
    EXPECT_EQ(frames[4].substr(0, 2), "72");
    EXPECT_EQ(frames[5].substr(0, 2), "73");
    EXPECT_EQ(m_bench.m_sim.WrittenMask2(), "M2" + std::string(14, ' '));
    EXPECT_EQ(m_bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});
    EXPECT_EQ(m_bench.m_model.m_bWriting, 0);
}

TEST_F(Xzv7ListWriteTest, AnUnansweredTextFailsTheWrite) {
    Table(1);
    // The entry itself succeeds here, so the 0 comes from the texts alone: the write needs both
    // parts to succeed, and the first text's failure returns before the second is built.
    m_bench.m_sim.SilenceNthOf('r', 1);
    EXPECT_EQ(OnAutoClock([&] { return m_bench.m_model.WriteSatChannel("M1", "M2"); }), 0);
    EXPECT_EQ(FramesSent(m_bench.m_sim).back(), "05") << "no 's' after an unanswered 'r'";
}

// ---- plan trees -----------------------------------------------------------------------------------

class Xzv7TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        // The record's own transfers take no instrument argument, and the import stores the serial
        // number in the application state, so m_app has to be filled before a test runs. Both
        // pointers lead into m_bench, which is declared first and therefore outlives m_app.
        m_app.m_pInstrument = &m_bench.m_model;
        m_app.m_pSerialPort = &m_bench.m_link.Port();
    }
    void TearDown() override { m_app.m_pInstrument = nullptr; }

    CXzv7Bench m_bench;
    CAppState m_app;
};

TEST_F(Xzv7TreeTest, TheMemoryDocumentHoldsTheListAsOneRecord) {
    m_bench.m_sim.SetList({kThree[0], kThree[1]});
    CMemoryDoc doc;
    EXPECT_EQ(m_bench.m_model.ReadInstrumentFiles(0, &doc), 1);

    EXPECT_EQ(doc.GetTitle(), CString("Channel Satellite"));
    EXPECT_EQ(doc.m_strModelName, CString("XZV7"));
    EXPECT_EQ(doc.m_nExportModelCode, 1);
    EXPECT_EQ(doc.m_nModelCode, 4);
    EXPECT_EQ(doc.m_dwSerialNumber, 0u);
    EXPECT_EQ(doc.m_byFirmwareMajor, 1);
    EXPECT_EQ(doc.m_byFirmwareMinor, 23);
    EXPECT_EQ(m_app.m_byFirmwareMinor, 23);
    // MakeDirectory on an empty root names the root itself. The path to the record therefore
    // begins with the root's own name, and the list is its only child.
    EXPECT_EQ(doc.m_Root.GetName(), CString("Instrument Files"));
    ASSERT_EQ(doc.m_Root.GetCount(), 1);
    CChannel_sat_xzv7* list = ListRecord(doc.m_Root, "Instrument Files\\Channel Satellite");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetName(), CString("Channel Satellite"));
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetProgramme(1).frequency, 0x1234);
    EXPECT_EQ(list->GetProgramme(1).position, -20);
    EXPECT_EQ(list->GetProgramme(1).standard, 1);
    ASSERT_NE(list->GetPropriety(), nullptr);
    // Positions and capacity are the fixed values given to every new list record; they do not
    // follow the two entries read.
    EXPECT_EQ(list->GetPropriety()->GetPositions(), 1);
    EXPECT_EQ(list->GetPropriety()->GetCapacity(), 100);
    // 75 comes from the calls ahead of the list. Two entries then need one asking 04 and one
    // closing 04.
    EXPECT_EQ(FramesSent(m_bench.m_sim), (std::vector<std::string>{"75", "60", "62", "04", "04"}));
}

TEST_F(Xzv7TreeTest, RefreshingOnlyTitlesTheDocument) {
    CMemoryDoc doc;
    // A nonzero refresh returns right after the title is set, before Connect, hence no frames at
    // all.
    EXPECT_EQ(m_bench.m_model.ReadInstrumentFiles(1, &doc), 1);
    EXPECT_EQ(doc.GetTitle(), CString("Channel Satellite"));
    EXPECT_TRUE(m_bench.m_sim.Log().Frames().empty());
}

TEST_F(Xzv7TreeTest, AReadSilentAtTheThirdEntryGivesARecordOfTwo) {
    m_bench.m_sim.SetList(kThree);
    // The first 04 fetches the second entry, so silence at the second 04 loses the third.
    // ReadSatChannel then lowers the count from 3 to 2, and the record is filled from that count
    // although the read failed.
    m_bench.m_sim.SilenceNthOf(0x04, 2);
    CMemoryDoc doc;
    EXPECT_EQ(OnAutoClock([&] { return m_bench.m_model.ReadInstrumentFiles(0, &doc); }), 1);
    CChannel_sat_xzv7* list = ListRecord(doc.m_Root, "Instrument Files\\Channel Satellite");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(m_bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});
    EXPECT_EQ(FramesSent(m_bench.m_sim), (std::vector<std::string>{"75", "60", "62", "04", "04", "05"}));
}

TEST_F(Xzv7TreeTest, ARefusedCountStillGivesAnEmptyRecord) {
    // ReadListInto sets the count to 0 before opening the list and inserts its record whether or
    // not the opening succeeds. A refused 101 therefore leaves an empty list in the tree, not a
    // missing one.
    m_bench.m_sim.AnnounceCount(101);
    CMemoryDoc doc;
    EXPECT_EQ(m_bench.m_model.ReadInstrumentFiles(0, &doc), 1);
    CChannel_sat_xzv7* list = ListRecord(doc.m_Root, "Instrument Files\\Channel Satellite");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(FramesSent(m_bench.m_sim), (std::vector<std::string>{"75", "60"}));
}

// The application with the ".mem" template second, as the program has it.
class CTemplateApp : public CWinApp {
public:
    CTemplateApp() {
        // Both templates make the same document class, so only their order tells them apart. The
        // unshown document is created from the second one, and the ".mem" template must therefore
        // be added last.
        AddDocTemplate(new CMultiDocTemplate(1, RUNTIME_CLASS(CMemoryDoc), nullptr, nullptr));
        m_pMemTemplate = new CMultiDocTemplate(2, RUNTIME_CLASS(CMemoryDoc), nullptr, nullptr);
        AddDocTemplate(m_pMemTemplate);
    }
    // The one document of the ".mem" template; null when it has none or more.
    CMemoryDoc* OnlyMemoryDoc() const {
        POSITION pos = m_pMemTemplate->GetFirstDocPosition();
        // GetNextDoc moves pos on. If it is still set afterwards there is a second document, and
        // the answer is null.
        CDocument* doc = pos ? m_pMemTemplate->GetNextDoc(pos) : nullptr;
        return pos ? nullptr : dynamic_cast<CMemoryDoc*>(doc);
    }
    CMultiDocTemplate* m_pMemTemplate;
};

TEST_F(Xzv7TreeTest, TheFileManagerTreeAlsoReadsBothTextsAndShowsNoWindow) {
    // The application must exist before the call: without one, the unshown document is owned by
    // the operation and is gone when it returns, leaving nothing to examine.
    CTemplateApp app;
    m_bench.m_sim.SetList({kThree[2]});
    m_bench.m_sim.SetIdentity({.mask1 = "FIRST", .mask2 = "SECOND"});
    CPlan_Memory root;
    EXPECT_EQ(m_bench.m_model.ReadPlansAndLoggers(&root), 1);

    // 70 and 71 fetch the two texts ahead of the list. A single entry needs no asking 04, so the
    // one seen is the closing one.
    EXPECT_EQ(FramesSent(m_bench.m_sim), (std::vector<std::string>{"75", "70", "71", "60", "62", "04"}));
    EXPECT_EQ(m_bench.m_model.m_strPresentationMask1, CString("FIRST"));
    EXPECT_EQ(m_bench.m_model.m_strPresentationMask2, CString("SECOND"));
    EXPECT_EQ(root.GetName(), CString("Instrument Files"));
    CChannel_sat_xzv7* list = ListRecord(root, "Instrument Files\\Channel Satellite");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 1);
    CMemoryDoc* doc = app.OnlyMemoryDoc();
    ASSERT_NE(doc, nullptr) << "one document, kept by the .mem template";
    EXPECT_EQ(doc->GetTitle(), CString("Channel Satellite"));
    EXPECT_EQ(doc->m_nExportModelCode, 1);
    EXPECT_EQ(doc->m_nModelCode, 4);
    EXPECT_EQ(doc->m_byFirmwareMinor, 23);
    EXPECT_EQ(doc->m_Root.GetCount(), 0) << "the list goes into the given root";
    EXPECT_EQ(doc->GetFirstViewPosition(), nullptr) << "never shown";
    EXPECT_EQ(m_app.m_bMemoryFileOpen, 0);
}

// ---- importing a channel file -------------------------------------------------------------------

constexpr char kMask1[] = "MASK ONE 12c";
constexpr char kMask2[] = "MASK TWO 16 char";

int Import(CInstrument& instrument, CPlan_Memory& root, const SimBytes& entries, const char* name = "list.xzv") {
    // The lengths 12 and 16 leave out the terminating zeros. The import ignores both arguments and
    // takes its own fixed widths, so the texts must hold at least that many characters.
    return instrument.ImportChannelSatellite(&root, entries.data(), static_cast<int>(entries.size()),
                                             reinterpret_cast<const BYTE*>(kMask1), 12,
                                             reinterpret_cast<const BYTE*>(kMask2), 16, name);
}

TEST_F(Xzv7TreeTest, AFileOfNoEntriesGivesAnEmptyRecordNamedAfterTheFile) {
    CPlan_Memory root;
    // The import asks the instrument nothing, so the serial number has to be in the object
    // already; 55 must turn up in the application state.
    m_bench.m_model.m_dwSerialNumber = 55;
    EXPECT_EQ(Import(m_bench.m_model, root, {}), 1);
    EXPECT_EQ(root.GetName(), CString());
    ASSERT_EQ(root.GetCount(), 1);
    auto* list = dynamic_cast<CChannel_sat_xzv7*>(root.GetAt(0));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetName(), CString("list.xzv"));
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(m_bench.m_model.m_strPresentationMask1, CString(kMask1));
    EXPECT_EQ(m_bench.m_model.m_strPresentationMask2, CString(kMask2));
    EXPECT_EQ(m_app.m_nSerialNumber, 55u);
    EXPECT_TRUE(m_bench.m_sim.Log().Frames().empty()) << "no exchange";
}

TEST_F(Xzv7TreeTest, FileEntriesAreLittleEndian) {
    CPlan_Memory root;
    // Two entries of 12 bytes, low byte first: 34 12 is 0x1234, EC FF is 0xFFEC or -20, and 10 27
    // is 0x2710 = 10000. Byte 10 holds the standard, and 99 fills byte 11, which a file carries
    // and the wire does not.
    const SimBytes entries = SimFromHex("34 12 7E 25 6C 6B 03 04 EC FF 01 99  10 27 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Import(m_bench.m_model, root, entries), 1);
    auto* list = dynamic_cast<CChannel_sat_xzv7*>(root.GetAt(0));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    const CChannel_sat_xzv7::Programme& p = list->GetProgramme(0);
    EXPECT_EQ(p.frequency, 0x1234);
    EXPECT_EQ(p.lnbOscillator, 0x257E);
    EXPECT_EQ(p.symbolRate, 0x6B6C);
    EXPECT_EQ(p.polarization, 3);
    EXPECT_EQ(p.fec, 4);
    EXPECT_EQ(p.position, -20);
    EXPECT_EQ(p.standard, 1);
    EXPECT_EQ(list->GetProgramme(1).frequency, 10000);
    EXPECT_EQ(m_bench.m_model.m_satChannelTable[0][11], 0x99) << "the table takes the file's 12 bytes";
}

TEST_F(Xzv7TreeTest, MoreThan100EntriesOrAPartEntryBuildNothing) {
    // 1212 bytes make 101 entries, one above the table's size; 13 bytes leave a remainder of 1.
    // Both are refused before a document or directory is made, so the root stays of the empty
    // kind.
    for (size_t bytes : {size_t{101 * 12}, size_t{13}}) {
        CPlan_Memory root;
        EXPECT_EQ(Import(m_bench.m_model, root, SimBytes(bytes, 0)), 0) << bytes;
        EXPECT_EQ(root.GetKind(), CPlan_Memory::kindEmpty) << bytes;
    }
    CPlan_Memory root;
    // 1200 bytes are exactly 100 entries, the largest list accepted.
    EXPECT_EQ(Import(m_bench.m_model, root, SimBytes(100 * 12, 0)), 1);
}

// ---- the record's own transfers on the real class -------------------------------------------------

TEST_F(Xzv7TreeTest, TheRecordReadsTheListAndWritesItBack) {
    m_bench.m_sim.SetList(kThree);
    CChannel_sat_xzv7 list;
    ASSERT_EQ(list.UploadFromInstrument(), 1);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetProgramme(1).frequency, 0x1234);

    // The meter's list is emptied so that what is found there afterwards can only come from the
    // write.
    m_bench.m_sim.SetList({});
    list.SetText1("T1");
    list.SetText2("T2");
    ASSERT_EQ(list.DownloadToInstrument(), 1);
    const std::vector<SimBytes> written = m_bench.m_sim.List();
    ASSERT_EQ(written.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SimBytes expected = kThree[i];
        // The write numbers entries by table row, from 1, whatever number they carried when read;
        // the other bytes must come back unchanged.
        expected[10] = static_cast<BYTE>(i + 1);
        EXPECT_EQ(SimHex(written[i]), SimHex(expected)) << i;
    }
    EXPECT_EQ(m_bench.m_sim.WrittenMask1(), "T1" + std::string(10, ' '));
}

}  // namespace
