// Reading a length-framed meter's files into plan trees against the simulated meter: the memory
// manager's document, the file manager's tree and its logger tree, files above the limits left
// unshown on the meter, the document written back (erasing only what it could show), the
// folder readers' failures, the OEM file chooser, the directory listing, and the plan database
// standing in for the meter.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channels/broadcast/channel_oem_zv38.h"
#include "channels/broadcast/channel_threshold_zv38.h"
#include "channels/broadcast/channel_ter_std.h"
#include "channels/custom/channel_custom_zv38.h"
#include "channels/measure/channel_bin_zv38.h"
#include "instruments/lengthframed/lengthframed_test_support.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/propriety_plans.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/ui_test_support.h"
#include "testing/plan_database_double.h"
#include "testing/scripted_messagebox.h"
#include "testing/wait_cursor_counter.h"

namespace {

using Face = SimSerialFace;
using Zv38 = CInstrument_ZV38;

// The tests compare the whole list of recorded box texts with this one string, so they pin both
// the wording and that it appeared exactly once.
const CString kMemoryReadingUploadError = "Error during upload: possible loss of data!!";

// Overwrites bytes in place and never grows the file, so the image must already reach at +
// bytes.size().
void Put(SimBytes& file, size_t at, const SimBytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
}

// A channel plan of a 200-slot model: two labelled channels; the byte after the labels (640)
// says the layout: 0x01 old (two bytes a slot), 0x81 new (a code byte a slot, 10 bytes a channel).
SimBytes ChannelPlan(BYTE index, const std::string& name, bool newLayout) {
    // The new layout comes to 40 + 800 + 20 = 860 bytes and the old one to 40 + 1000 = 1040, so
    // byte 640 exists in both.
    SimBytes file = LfFileImage(1, index, newLayout ? 40 + 4 * 200 + 10 * 2 : 40 + 5 * 200, name);
    file[33] = 2;
    // Labels are three characters a slot from byte 40, which is why the layout byte sits at 40 + 3
    // * 200 = 640. Only the first two slots are filled, matching the count in byte 33.
    Put(file, 40, LfText("E05E06"));
    file[640] = newLayout ? 0x81 : 0x01;
    return file;
}

// A 40-byte header with the read-only flag at 12 and the count at 33, then 32 bytes an entry.
// Three entries make 136 bytes, with entries starting at 40, 72 and 104.
SimBytes MemoryPlan(BYTE index, const std::string& name, BYTE count, BYTE readOnly = 0) {
    SimBytes file = LfFileImage(2, index, 40 + 32 * count, name);
    file[12] = readOnly;
    file[33] = count;
    for (BYTE i = 0; i < count; ++i) file[40 + 32 * i] = 37;
    return file;
}

// A logger with one record: header of 48 bytes (count at 37, group text at 38), then the record.
SimBytes Logger(BYTE kind, BYTE index, const std::string& name, const std::string& group) {
    SimBytes file = LfFileImage(kind, index, 48 + 63, name);
    file[37] = 1;
    // The cut to eight characters keeps the group text in bytes 38 to 45, clear of the record that
    // starts at 48.
    Put(file, 38, LfText(group.substr(0, 8)));
    return file;
}

// Byte 16 is the first byte of the OEM block, so the 3 set here is what the tests expect back as
// GetBlock()[0].
SimBytes OemFile() {
    SimBytes file = LfFileImage(18, 0, 56, "OEMSETUP");
    file[16] = 3;
    return file;
}

// The image is 17 bytes long, so byte 16 is its last one; the tests get its 7 back from
// GetReference().
SimBytes OemReference() {
    SimBytes file = LfFileImage(16, 0, 17, "StatoRef");
    file[16] = 7;
    return file;
}

SimBytes ThresholdFile(BYTE index, const std::string& name) { return LfFileImage(15, index, 200, name); }


// Runs the real instrument object against the simulated meter. Tests put files into the simulator,
// call a reading operation, then check the tree it built, the frames that were sent and the
// messages shown. Each test gets a fresh bench, document and message box double.
class LfReadingTest : public ::testing::Test {
protected:
    LfReadingTest() { Start(37); }
    // The message double and the document go first, while the bench still exists; the application
    // state then drops its instrument pointer before the bench itself is destroyed with the
    // members.
    ~LfReadingTest() override {
        m_boxes.reset();
        m_doc.reset();
        m_bench->app.m_pInstrument = nullptr;
    }

    // Can be called again to change the model, as the database fixture does, so it first tears
    // down what an earlier call built, in the reverse order of building.
    void Start(int model) {
        m_boxes.reset();
        m_doc.reset();
        m_bench.reset();
        m_bench = std::make_unique<CLfBench>(Face::Backend, model, static_cast<WORD>(model), LfClock::kAutomatic);
        m_bench->app.m_pInstrument = m_bench->instrument.get();
        m_bench->app.m_bConnected = 1;
        m_bench->app.m_strDocumentsFolder = m_bench->profile.Folder().File("").c_str();
        m_doc = std::make_unique<CMemoryDoc>();
        // The unique_ptr owns the document, so the document must not delete itself as well.
        m_doc->m_bAutoDelete = FALSE;
        // After the bench's own, so that the messages come here.
        m_boxes = std::make_unique<CScriptedMessageBox>();
    }

    Zv38& Meter() { return *m_bench->instrument; }
    CSimItemStore& Files() { return m_bench->sim.Files(); }

    // The sub-commands sent, in order.
    SimBytes Commands() const {
        // Byte 3 of a frame is the sub-command; frames too short to have one are left out.
        SimBytes commands;
        for (const SimBytes& frame : m_bench->sim.Log().Frames())
            if (frame.size() > 3) commands.push_back(frame[3]);
        return commands;
    }
    // The (kind, index) of every erase, and of every file read.
    std::vector<std::pair<int, int>> Sent(BYTE command) const {
        // Bytes 4 and 5 hold the kind and the index, so a frame needs at least six bytes to count.
        // The tests pass 0x7D for erases and 0x7C for file reads.
        std::vector<std::pair<int, int>> sent;
        for (const SimBytes& frame : m_bench->sim.Log().Frames())
            if (frame.size() > 5 && frame[3] == command) sent.emplace_back(frame[4], frame[5]);
        return sent;
    }

    // The path starts with the root's own name, as in "Instrument Files\\Ch.Plan". A path that is
    // not found gives null, which Names and RecordAt both accept.
    static CPlan_Memory* Find(CPlan_Memory& root, const char* path) {
        CPlan_Memory* node = &root;
        return root.FindChild(path, node) ? node : nullptr;
    }
    // A null folder gives an empty list, the same as a folder without children. A test that must
    // tell the two apart has to check the pointer or the parent's names.
    static std::vector<CString> Names(CPlan_Memory* folder) {
        std::vector<CString> names;
        for (INT_PTR i = 0; folder && i < folder->GetCount(); ++i) names.push_back(folder->GetAt(i)->GetName());
        return names;
    }
    // Null for a missing folder, an index past the end or a record of another class, so a non-null
    // result also proves which record type the reader created.
    template <class Record>
    static Record* RecordAt(CPlan_Memory* folder, INT_PTR i) {
        return folder && i < folder->GetCount() ? dynamic_cast<Record*>(folder->GetAt(i)) : nullptr;
    }

    // Declared first so that it is destroyed last, after the document and the message double that
    // were made on top of it.
    std::unique_ptr<CLfBench> m_bench;
    std::unique_ptr<CMemoryDoc> m_doc;
    std::unique_ptr<CScriptedMessageBox> m_boxes;
};

// ---- The memory manager's document ------------------------------------------------------------------

TEST_F(LfReadingTest, MemoryDocumentHoldsPlansAndOemAndErasesNothing) {
    // Indexes 100 and 200 are one above the limits of their kinds. Plan 120 is within the limit of
    // 199 and stays in the list, yet it is not fetched. Plan 7 is put before plan 2 to show that
    // reading goes by number.
    Files().Put({1, 0}, ChannelPlan(0, "OLDPLAN", false));
    Files().Put({1, 3}, ChannelPlan(3, "NEWPLAN", true));
    Files().Put({1, 100}, ChannelPlan(100, "TOOHIGH", false));
    Files().Put({2, 7}, MemoryPlan(7, "SEVEN", 3, 1));
    Files().Put({2, 2}, MemoryPlan(2, "TWO", 1));
    Files().Put({2, 120}, MemoryPlan(120, "HUNDRED", 1));
    Files().Put({2, 200}, MemoryPlan(200, "TOOHIGH", 1));
    Files().Put({18, 0}, OemFile());
    Files().Put({16, 0}, OemReference());
    CWaitCursorCounter cursor;

    EXPECT_TRUE(Meter().ReadInstrumentFiles(0, m_doc.get()));

    const SimBytes commands = Commands();
    ASSERT_GE(commands.size(), 8u);
    // No 0x8B at the front, since kMemoryForm leaves it out. The sixth command, 0x7C, is already
    // the first file read; the five before it belong to the common start.
    EXPECT_EQ(SimBytes(commands.begin(), commands.begin() + 6), LfHex("65 73 74 7E 7B 7C"));
    EXPECT_TRUE(Sent(0x7D).empty()) << "a read erases nothing";
    EXPECT_TRUE(Files().Get({1, 100}));
    EXPECT_TRUE(Files().Get({2, 200}));
    // Plans are fetched in rising index order whatever order the meter lists them in, and the OEM
    // folder comes last with its two files, kind 18 and then kind 16.
    EXPECT_EQ(Sent(0x7C), (std::vector<std::pair<int, int>>{{1, 0}, {1, 3}, {2, 2}, {2, 7}, {18, 0}, {16, 0}}));
    EXPECT_EQ(commands.back(), 'n');
    // The single key that ReadInstrumentFiles sends after its last folder.
    EXPECT_EQ(m_bench->sim.Keys(), LfHex("17"));
    EXPECT_TRUE(m_boxes->Texts().empty());
    EXPECT_EQ(cursor.Shows(), 1);
    EXPECT_TRUE(cursor.Paired());
    // The progress window belongs to the reading window, so no pointer to it may remain once the
    // call has returned.
    EXPECT_EQ(Meter().m_pProgress, nullptr);

    CPlan_Memory& root = m_doc->m_Root;
    EXPECT_EQ(root.GetName(), CString("Instrument Files"));
    EXPECT_EQ(Names(&root), (std::vector<CString>{"Ch.Plan", "Mem. Plan", "OEM File"}));
    CPlan_Memory* plans = Find(root, "Instrument Files\\Ch.Plan");
    EXPECT_EQ(Names(plans), (std::vector<CString>{"OLDPLAN", "NEWPLAN"}));
    // The layout byte decides the class: 0x01 gives CChannel_ter_std and 0x81 gives
    // CChannel_ter_std_new.
    auto* oldPlan = RecordAt<CChannel_ter_std>(plans, 0);
    auto* newPlan = RecordAt<CChannel_ter_std_new>(plans, 1);
    ASSERT_TRUE(oldPlan && newPlan);
    // The texts count from one while the files count from zero: file 0 is "Broadcast 1" and file 3
    // is "Broadcast 4".
    EXPECT_EQ(oldPlan->GetPropriety()->GetText(), CString("Broadcast 1"));
    EXPECT_EQ(newPlan->GetPropriety()->GetText(), CString("Broadcast 4"));
    EXPECT_EQ(newPlan->GetCount(), 2);

    CPlan_Memory* memory = Find(root, "Instrument Files\\Mem. Plan");
    EXPECT_EQ(Names(memory), (std::vector<CString>{"TWO", "SEVEN"}));
    auto* two = RecordAt<CChannel_Custom_ZV38>(memory, 0);
    auto* seven = RecordAt<CChannel_Custom_ZV38>(memory, 1);
    ASSERT_TRUE(two && seven);
    EXPECT_EQ(two->GetPropriety()->GetText(), CString("Mem. Plan 3"));
    EXPECT_EQ(seven->GetPropriety()->GetText(), CString("Mem. Plan 8"));
    EXPECT_EQ(seven->GetCount(), 3);
    EXPECT_EQ(seven->GetReadOnly(), 1);
    EXPECT_EQ(two->GetReadOnly(), 0);
    // This path comes from copying m_strPath into m_strText between the two folders; without that
    // copy the memory plans would not get the channel plans' folder as their reference.
    EXPECT_EQ(seven->GetReferencePath(), CString("Instrument Files\\Ch.Plan"));
    EXPECT_EQ(seven->GetReferenceName(), CString("Instrument Files\\Mem. Plan"));
    // The list keeps the meter's own order, and 200 has been filtered out. 78 hex is plan 120,
    // which passed the limit but was not read.
    EXPECT_EQ(Meter().m_lists[Zv38::kListKind2].vec(), LfHex("07 02 78"));

    auto* oem = RecordAt<CChannel_Oem_ZV38>(Find(root, "Instrument Files\\OEM File"), 0);
    ASSERT_NE(oem, nullptr);
    EXPECT_EQ(oem->GetBlock()[0], 3);
    EXPECT_EQ(oem->GetReference(), 7);
    // The transfer buffer must be released after the last file, or a later record could take up
    // its old contents.
    EXPECT_FALSE(Meter().m_block1.IsHeld());

    EXPECT_EQ(m_doc->GetTitle(), CString("ZV38"));
    EXPECT_EQ(m_doc->m_strModelName, CString("ZV38"));
    EXPECT_EQ(m_doc->m_dwSerialNumber, 305u);
    EXPECT_EQ(m_doc->m_byFirmwareMajor, 1);
    EXPECT_EQ(m_doc->m_byFirmwareMinor, 23);
    EXPECT_EQ(m_doc->m_nModelCode, 37);
    EXPECT_EQ(m_doc->m_bFilled, 1);
    // StartReading copies the identity into the application state too, but only when it is given a
    // document.
    EXPECT_EQ(m_bench->app.m_nSerialNumber, 305u);
    EXPECT_EQ(m_bench->app.m_byFirmwareMajor, 1);
    EXPECT_EQ(m_bench->app.m_byFirmwareMinor, 23);
}

// Channel plan 99 is shown (its folder has positions 0-98) and stays; channel plan 100 and
// memory plans 120, 199 and 200 are never shown and stay; a shown memory plan that the document no
// longer holds is erased.
TEST_F(LfReadingTest, ReadThenWrittenBackErasesOnlyWhatTheReadShowed) {
    Files().Put({1, 0}, ChannelPlan(0, "OLDPLAN", false));
    // Index 99 is exactly at the limit, and the filter drops only what is above it, so this plan
    // is listed while plan 100 is not.
    Files().Put({1, 99}, ChannelPlan(99, "LASTPLAN", false));
    Files().Put({1, 100}, ChannelPlan(100, "TOOHIGH", false));
    Files().Put({2, 2}, MemoryPlan(2, "TWO", 1));
    Files().Put({2, 7}, MemoryPlan(7, "SEVEN", 1));
    Files().Put({2, 120}, MemoryPlan(120, "HUNDRED", 1));
    Files().Put({2, 199}, MemoryPlan(199, "LAST", 1));
    Files().Put({2, 200}, MemoryPlan(200, "TOOHIGH", 1));
    Files().Put({18, 0}, OemFile());
    Files().Put({16, 0}, OemReference());
    ASSERT_TRUE(Meter().ReadInstrumentFiles(0, m_doc.get()));
    CPlan_Memory* plans = Find(m_doc->m_Root, "Instrument Files\\Ch.Plan");
    EXPECT_EQ(Names(plans), (std::vector<CString>{"OLDPLAN", "LASTPLAN"}));
    CPlan_Memory* memory = Find(m_doc->m_Root, "Instrument Files\\Mem. Plan");
    ASSERT_EQ(Names(memory), (std::vector<CString>{"TWO", "SEVEN"}));
    // Removes SEVEN from the document only; the meter still holds file 7 until the write-back.
    ASSERT_TRUE(m_doc->m_Root.RemoveLink("Instrument Files\\Mem. Plan\\SEVEN"));
    // The write-back goes by positions, so the table has to be rebuilt once a record has been
    // unlinked.
    memory->RebuildPositions();

    EXPECT_EQ(m_doc->m_Root.DownloadDirectory(0), 1);

    // Of the files missing from the document, only plan 7 had been shown. Plans 120, 199 and 200
    // are missing too, but were never in the folder, so they must not be erased.
    EXPECT_EQ(Sent(0x7D), (std::vector<std::pair<int, int>>{{2, 7}}));
    for (const CSimItemKey key : {CSimItemKey{1, 0}, CSimItemKey{1, 99}, CSimItemKey{1, 100}, CSimItemKey{2, 2},
                                  CSimItemKey{2, 120}, CSimItemKey{2, 199}, CSimItemKey{2, 200}})
        EXPECT_TRUE(Files().Get(key)) << int(key.category) << "." << int(key.number) << " kept";
    EXPECT_FALSE(Files().Get({2, 7}));
}

// The plans of a list are placed at their numbers once the list is read: the write-back and
// the folder's free positions go by them.
TEST_F(LfReadingTest, EveryChannelPlanReadIsAtItsNumber) {
    // Takes the first and last of the 99 positions, two neighbours and wide gaps, so a record
    // placed by its order in the list instead of its number would be caught.
    const std::vector<int> held = {0, 5, 6, 98};
    for (const int n : held) Files().Put({1, static_cast<BYTE>(n)}, ChannelPlan(n, "P" + std::to_string(n), false));
    Files().Put({18, 0}, OemFile());
    Files().Put({16, 0}, OemReference());
    ASSERT_TRUE(Meter().ReadInstrumentFiles(0, m_doc.get()));
    auto* plans = dynamic_cast<CDirectory*>(Find(m_doc->m_Root, "Instrument Files\\Ch.Plan"));
    ASSERT_NE(plans, nullptr);
    ASSERT_GE(plans->GetPositionCount(), 99);
    for (int position = 0; position < plans->GetPositionCount(); ++position) {
        CProgram* record = plans->GetAtPosition(position);
        const bool placed = std::ranges::find(held, position) != held.end();
        // Checks both directions: a record at each held number, and none at the positions between
        // them.
        ASSERT_EQ(record != nullptr, placed) << position;
        if (placed) {
            EXPECT_EQ(record->GetName(), CString(("P" + std::to_string(position)).c_str())) << position;
        }
    }
}

// A refresh sets the title and renumbers the existing tree, then returns before the wait cursor
// and the common start, so no frame reaches the meter.
TEST_F(LfReadingTest, RefreshSendsNothing) {
    Files().Put({1, 0}, ChannelPlan(0, "OLDPLAN", false));
    CWaitCursorCounter cursor;
    EXPECT_TRUE(Meter().ReadInstrumentFiles(1, m_doc.get()));
    EXPECT_TRUE(m_bench->sim.Log().Frames().empty());
    EXPECT_EQ(m_doc->GetTitle(), CString("ZV38"));
    EXPECT_EQ(cursor.Shows(), 0);
}

// A memory plan that cannot be read stops its list, and the OEM folder is read only after a
// complete memory plan list. The refresh key is still sent, as it does not depend on the result.
TEST_F(LfReadingTest, FailedMemoryPlanKeepsItsRecordAndSkipsTheOemFile) {
    Files().Put({2, 2}, MemoryPlan(2, "TWO", 1));
    Files().Put({2, 5}, MemoryPlan(5, "FIVE", 1));
    m_bench->sim.FailFileReadsNext(5, true);  // the first plan's five attempts

    EXPECT_FALSE(Meter().ReadInstrumentFiles(0, m_doc.get()));

    EXPECT_EQ(m_boxes->Texts(), std::vector<CString>{kMemoryReadingUploadError});
    CPlan_Memory& root = m_doc->m_Root;
    EXPECT_EQ(Names(&root), (std::vector<CString>{"Ch.Plan", "Mem. Plan"}));
    // The failed record stays under its default name, built from file number 2 plus one. FIVE is
    // absent because the list ended at the failure.
    EXPECT_EQ(Names(Find(root, "Instrument Files\\Mem. Plan")), std::vector<CString>{"Mem. Plan 3"});
    EXPECT_EQ(m_bench->sim.Keys(), LfHex("17"));
    // No file was added or removed since the reading, yet after a failed one the answer must be
    // no.
    EXPECT_FALSE(Meter().IsMemoryUnchanged());

    // The failed file's leftovers are gone: a reload of the other record fetches its own file.
    EXPECT_FALSE(Meter().m_block1.IsHeld());
    auto* propriety = new CPropriety_Custom;
    // The number has to be set before the upload, as it says which file the record fetches.
    // Getting FIVE back shows that nothing of file 2 was reused.
    propriety->SetFileNumber(5);
    CChannel_Custom_ZV38 five(propriety);
    ASSERT_TRUE(five.UploadFromInstrument());
    EXPECT_EQ(propriety->GetName(), CString("FIVE"));
}

TEST_F(LfReadingTest, MemoryIsUnchangedUntilTheMeterGainsAFile) {
    Files().Put({2, 2}, MemoryPlan(2, "TWO", 1));
    // The meter holds no OEM files, so the reading opens the file chooser; an empty answer list
    // stands for cancelling it.
    CFileDialogAnswers none({});
    ASSERT_TRUE(Meter().ReadInstrumentFiles(0, m_doc.get()));
    EXPECT_TRUE(Meter().IsMemoryUnchanged());
    Files().Put({2, 4}, MemoryPlan(4, "FOUR", 1));
    EXPECT_FALSE(Meter().IsMemoryUnchanged());
    // The check before this one read the directory again and so renewed the snapshot. A change is
    // therefore reported once, and the next call compares against the new state.
    EXPECT_TRUE(Meter().IsMemoryUnchanged());
}

// ---- The OEM file chooser ------------------------------------------------------------------------

TEST_F(LfReadingTest, WithoutOemFilesTheUserIsAskedTwiceAndCancelGivesCustom) {
    // One question is for the OEM file and one for its reference. Cancelling both is no error: the
    // reading succeeds without a message and the folder gets a record named "Custom".
    CFileDialogAnswers chooser({});
    EXPECT_TRUE(Meter().ReadInstrumentFiles(0, m_doc.get()));

    ASSERT_EQ(chooser.m_proposed.size(), 2u);
    EXPECT_TRUE(chooser.m_proposed[0].str().ends_with("/oem_data_ZV38.txt"));
    EXPECT_TRUE(chooser.m_proposed[1].str().ends_with("/oem_ref_data_ZV38.txt"));
    EXPECT_EQ(chooser.m_filters[0], CString("Txt Files (*.txt)|*.txt||"));
    CPlan_Memory* folder = Find(m_doc->m_Root, "Instrument Files\\OEM File");
    EXPECT_EQ(Names(folder), std::vector<CString>{"Custom"});
    EXPECT_TRUE(m_boxes->Texts().empty());
}

TEST_F(LfReadingTest, ChosenShortOemFileIsFilledWithFF) {
    const std::string oemPath = m_bench->profile.Folder().File("oem.txt");
    const std::string refPath = m_bench->profile.Folder().File("ref.txt");
    SimBytes chosen = OemFile();
    // Cut to 20 bytes, the file holds only the first four block bytes, 16 to 19; byte 17 becomes
    // block byte 1.
    chosen.resize(20);
    chosen[17] = 0x41;
    std::ofstream(oemPath, std::ios::binary).write(reinterpret_cast<const char*>(chosen.data()), 20);
    std::ofstream(refPath, std::ios::binary).write(reinterpret_cast<const char*>(OemReference().data()), 17);
    CFileDialogAnswers chooser({oemPath.c_str(), refPath.c_str()});

    EXPECT_TRUE(Meter().ReadInstrumentFiles(0, m_doc.get()));

    auto* oem = RecordAt<CChannel_Oem_ZV38>(Find(m_doc->m_Root, "Instrument Files\\OEM File"), 0);
    ASSERT_NE(oem, nullptr);
    EXPECT_EQ(oem->GetName(), CString("OEMSETUP"));
    // Block 0 to 17 are file bytes 16 to 33; 20 to 23 bytes 36 to 39.
    const CChannel_Oem_ZV38::Block& block = oem->GetBlock();
    // 03 and 41 are file bytes 16 and 17, the two zeros are bytes 18 and 19, and block byte 4
    // would be file byte 20, past the end, so it is FF.
    EXPECT_EQ(SimBytes(block.begin(), block.begin() + 5), LfHex("03 41 00 00 FF"));
    EXPECT_EQ(SimBytes(block.begin() + 20, block.begin() + 24), LfHex("FF FF FF FF"));
    EXPECT_EQ(oem->GetReference(), 7);
    EXPECT_TRUE(m_boxes->Texts().empty());
}

// Unlike a cancelled chooser, a chosen file that cannot be opened makes the reading fail with a
// message, and the record keeps its default name.
TEST_F(LfReadingTest, UnreadableChosenOemFileIsAFailedFetch) {
    CFileDialogAnswers chooser({m_bench->profile.Folder().File("missing.txt").c_str()});
    EXPECT_FALSE(Meter().ReadInstrumentFiles(0, m_doc.get()));
    EXPECT_EQ(m_boxes->Texts(), std::vector<CString>{kMemoryReadingUploadError});
    EXPECT_EQ(Names(Find(m_doc->m_Root, "Instrument Files\\OEM File")), std::vector<CString>{"OEM File 1"});
}

// ---- The file manager ----------------------------------------------------------------------------

TEST_F(LfReadingTest, FileManagerReadsLoggersWithTheirAttachedLoggers) {
    // Kinds 19 and 20 carry the detail text of the logger with the same index in kinds 3 and 4.
    // Its length is checked below: "detail A" gives 8 and "sub detail" gives 10.
    Files().Put({3, 0}, Logger(3, 0, "LOGA", "GRP A"));
    Files().Put({19, 0}, LfText("detail A"));
    Files().Put({3, 4}, Logger(3, 4, "LOGB", "GRP A"));
    Files().Put({3, 100}, Logger(3, 100, "TOOHIGH", "GRP A"));
    Files().Put({4, 2}, Logger(4, 2, "SUBLOG", "GRP S"), LfHex("01 00"));
    Files().Put({20, 2}, LfText("sub detail"));
    // The extra bytes join the index in a three-byte list entry. 78 hex is 120, above the limit of
    // 99, but the filter tests only the first byte of each entry, so logger 5 must survive.
    Files().Put({4, 5}, Logger(4, 5, "SUBLOG5", "GRP S"), LfHex("78 00"));
    // Index 25 is within the limit of 99 but beyond the 20 positions of the autoscan folder, so it
    // must not be fetched.
    Files().Put({11, 25}, MemoryPlan(25, "AUTO", 1));
    // Index 3 is above the threshold limit of 2: it stays on the meter and is not shown.
    Files().Put({15, 3}, ThresholdFile(3, "THRESH3"));
    Files().Put({15, 1}, ThresholdFile(1, "THRESH1"));
    auto root = std::make_unique<CPlan_Memory>();

    EXPECT_TRUE(Meter().ReadPlansAndLoggers(root.get()));

    const SimBytes commands = Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0], 0x8B);
    EXPECT_TRUE(Sent(0x7D).empty()) << "a read erases nothing";
    EXPECT_TRUE(Files().Get({3, 100}));
    EXPECT_TRUE(Files().Get({15, 3}));
    // This reading sends no refresh key, unlike the one for the memory manager.
    EXPECT_TRUE(m_bench->sim.Keys().empty());
    EXPECT_TRUE(m_boxes->Texts().empty());
    for (const auto& read : Sent(0x7C)) EXPECT_NE(read, (std::pair<int, int>{11, 25}));

    EXPECT_EQ(Names(root.get()),
              (std::vector<CString>{"Ch.Plan", "Mem. Plan", "Autoscan", "Logger", "Spectrum", "Threshold"}));
    CPlan_Memory* loggers = Find(*root, "Instrument Files\\Logger");
    // Each logger gets a folder of its own named after its group, so two loggers with the same
    // group text give two folders and are not merged.
    EXPECT_EQ(Names(loggers), (std::vector<CString>{"GRP A", "GRP A"}));
    CPlan_Memory* first = loggers->GetAt(0);
    // Both attached loggers appear under the first logger, after its own record, and the second
    // logger's folder holds just itself.
    EXPECT_EQ(Names(first), (std::vector<CString>{"LOGA", "SUBLOG", "SUBLOG5"}));
    EXPECT_EQ(Names(loggers->GetAt(1)), std::vector<CString>{"LOGB"});
    auto* loga = RecordAt<CChannel_Bin_ZV38>(first, 0);
    auto* sub = RecordAt<CChannel_Bin_ZV38>(first, 1);
    ASSERT_TRUE(loga && sub);
    EXPECT_EQ(loga->GetPropriety()->GetText(), CString("GRP A"));
    EXPECT_EQ(loga->GetDetailLength(), 8);
    EXPECT_EQ(loga->m_nVersionInfo, 2);
    // The revision is read in the common start even without a document, and the logger records
    // take it from there.
    EXPECT_EQ(loga->m_nFirmwareMajor, 1);
    EXPECT_EQ(loga->m_nFirmwareMinor, 23);
    EXPECT_EQ(sub->GetPropriety()->GetText(), CString("GRP S"));
    EXPECT_EQ(sub->GetPropriety()->GetFileNumber(), 2);
    EXPECT_EQ(sub->GetDetailLength(), 10);
    EXPECT_EQ(sub->GetCount(), 1);
    // Two whole entries of three bytes, index first: 02 01 00 and 05 78 00.
    EXPECT_EQ(Meter().m_lists[Zv38::kListKind4].vec(), LfHex("02 01 00 05 78 00"));

    CPlan_Memory* thresholds = Find(*root, "Instrument Files\\Threshold");
    // The folder has two places. Place 0 has no file and gets the default "Custom1", while file 1
    // fills the second place.
    EXPECT_EQ(Names(thresholds), (std::vector<CString>{"Custom1", "THRESH1"}));
    auto* second = RecordAt<CChannel_Threshold_ZV38>(thresholds, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetPropriety()->GetFileNumber(), 1);
    EXPECT_EQ(Sent(0x7C).back(), (std::pair<int, int>{15, 1}));
}

// The user data is file 0 of the spectra's kind: a short file beside them.
SimBytes UserDataFile() {
    // 16 bytes and 13 zeros make 29, far below the 2604 of a full spectrum, so it could not pass
    // as one.
    SimBytes file = LfFileImage(9, 0, 16, "OWNER");
    for (int i = 0; i < 13; ++i) file.push_back(0);
    return file;
}

// The default size is that of a complete spectrum; a test passes a smaller one to get a file that
// the reader must refuse.
SimBytes SpectrumFile(BYTE index, const std::string& name, size_t size = 2604) {
    return LfFileImage(9, index, size, name);
}

// File 0 shares its kind with the spectra. Were it read as one, its short length would raise the
// error box, so the empty message list matters as much as the names.
TEST_F(LfReadingTest, FileManagerOnAMeterHoldingItsUserDataListsSpectraAndThresholds) {
    Files().Put({9, 0}, UserDataFile());
    Files().Put({9, 3}, SpectrumFile(3, "SPEC3"));
    Files().Put({15, 1}, ThresholdFile(1, "THRESH1"));
    auto root = std::make_unique<CPlan_Memory>();

    EXPECT_TRUE(Meter().ReadPlansAndLoggers(root.get()));

    EXPECT_TRUE(m_boxes->Texts().empty());
    EXPECT_EQ(Names(Find(*root, "Instrument Files\\Spectrum")), std::vector<CString>{"SPEC3"});
    EXPECT_EQ(Names(Find(*root, "Instrument Files\\Threshold")), (std::vector<CString>{"Custom1", "THRESH1"}));
    for (const auto& read : Sent(0x7C)) EXPECT_NE(read, (std::pair<int, int>{9, 0})) << "the user data is no spectrum";
    EXPECT_TRUE(Files().Get({9, 0})) << "nothing erased";
}

// A short spectrum is left out with one message, but the list goes on and counts as complete. That
// result is what lets the threshold folder, which comes after the spectra, still be read.
TEST_F(LfReadingTest, AShortSpectrumIsReportedAndTheOthersAreListed) {
    Files().Put({9, 2}, SpectrumFile(2, "SPEC2"));
    Files().Put({9, 5}, SpectrumFile(5, "SHORT", 300));
    Files().Put({9, 7}, SpectrumFile(7, "SPEC7"));
    Files().Put({15, 1}, ThresholdFile(1, "THRESH1"));
    auto root = std::make_unique<CPlan_Memory>();

    EXPECT_TRUE(Meter().ReadPlansAndLoggers(root.get()));

    EXPECT_EQ(m_boxes->Texts(), std::vector<CString>{kMemoryReadingUploadError}) << "once, for the short one";
    EXPECT_EQ(Names(Find(*root, "Instrument Files\\Spectrum")), (std::vector<CString>{"SPEC2", "SPEC7"}));
    EXPECT_EQ(Names(Find(*root, "Instrument Files\\Threshold")), (std::vector<CString>{"Custom1", "THRESH1"}));
}

// Missing files are not failures: each folder reports success, so the chain runs through to the
// thresholds, where both places get default records without a single file read.
TEST_F(LfReadingTest, EmptyMeterGivesEmptyFoldersAndTwoDefaultThresholds) {
    auto root = std::make_unique<CPlan_Memory>();
    EXPECT_TRUE(Meter().ReadPlansAndLoggers(root.get()));
    CPlan_Memory* thresholds = Find(*root, "Instrument Files\\Threshold");
    EXPECT_EQ(Names(thresholds), (std::vector<CString>{"Custom1", "Custom2"}));
    EXPECT_TRUE(Sent(0x7C).empty());
    EXPECT_TRUE(Names(Find(*root, "Instrument Files\\Logger")).empty());
}

// The memory plan is there to show that a logger reading neither lists other kinds nor erases
// them.
TEST_F(LfReadingTest, LoggerTreeReadsOnlyLoggers) {
    Files().Put({3, 1}, Logger(3, 1, "LOGA", "GRP A"));
    Files().Put({2, 120}, MemoryPlan(120, "KEPT", 1));
    auto root = std::make_unique<CPlan_Memory>();
    EXPECT_TRUE(Meter().ReadLoggers(root.get()));
    EXPECT_EQ(Names(root.get()), std::vector<CString>{"Logger"});
    EXPECT_TRUE(Sent(0x7D).empty());
}

TEST_F(LfReadingTest, SilentMeterStillGivesTheFolderSkeleton) {
    m_bench->sim.SilenceNext(1000);
    auto root = std::make_unique<CPlan_Memory>();
    // ReadLoggers gives up when the directory did not come, but only after the common start has
    // named the root, so the root has its name and no folders.
    EXPECT_FALSE(Meter().ReadLoggers(root.get()));
    EXPECT_EQ(root->GetName(), CString("Instrument Files"));
    EXPECT_TRUE(Names(root.get()).empty());
    CFileDialogAnswers none({});
    // The memory manager goes on without a link: its lists are empty, so the plan readers have
    // nothing to fetch, and the folders are marked as failed so that they are not written back
    // over the meter.
    EXPECT_TRUE(Meter().ReadInstrumentFiles(0, m_doc.get()));
    EXPECT_EQ(Names(&m_doc->m_Root), (std::vector<CString>{"Ch.Plan", "Mem. Plan", "OEM File"}));
}

// ---- The directory as the views ask for it ----------------------------------------------------------

TEST_F(LfReadingTest, ListingNamesEachFileOnceAndKojLoggersAsLoggers) {
    // Put in a different order from the one expected, since the listing goes by kind: 1 first,
    // then 4, then 24 under the number 3.
    Files().Put({24, 5}, Logger(24, 5, "KOJ", "G"));
    Files().Put({4, 2}, Logger(4, 2, "SUB", "G"), LfHex("01 00"));
    Files().Put({1, 3}, ChannelPlan(3, "P", false));
    BYTE listing[16];
    // The filler shows where writing stopped: EE must still follow the end byte.
    std::fill(std::begin(listing), std::end(listing), 0xEE);
    EXPECT_TRUE(Meter().ListDirectoryEntries(listing, sizeof listing));
    // Three pairs and the end byte. The attached logger gives one pair, 04 02, although its list
    // entry has three bytes.
    EXPECT_EQ(SimBytes(listing, listing + 8), LfHex("01 03 04 02 03 05 FF EE"));
}

// 550 files would need 1100 bytes plus the end byte. A pair is written only while three bytes
// remain: at 996 it fits, since 996 + 3 = 999, and at 998 it does not, so the end byte goes to 998
// and byte 999 stays unwritten.
TEST_F(LfReadingTest, ListingNeverWritesPastItsSize) {
    for (int i = 0; i < 200; ++i) Files().Put({2, static_cast<BYTE>(i)}, MemoryPlan(static_cast<BYTE>(i), "P", 1));
    for (int i = 0; i < 100; ++i) Files().Put({1, static_cast<BYTE>(i)}, ChannelPlan(static_cast<BYTE>(i), "P", false));
    for (int i = 0; i < 250; ++i) Files().Put({9, static_cast<BYTE>(i)}, LfHex("00"));
    auto listing = std::make_unique<BYTE[]>(1000);  // exactly the size: ASan watches its end
    ASSERT_TRUE(Meter().ListDirectoryEntries(listing.get(), 1000));
    EXPECT_EQ(listing[0], 1);
    EXPECT_EQ(listing[996], 9);
    EXPECT_EQ(listing[998], 0xFF);
    // The 100 channel plans fill bytes 0 to 199, so byte 199 is the index of the last one and byte
    // 200 starts the memory plans.
    EXPECT_EQ(listing[199], 99);
    EXPECT_EQ(listing[200], 2);
}

// The call reports success but leaves both strings as the caller passed them.
TEST_F(LfReadingTest, PrintHeaderSendsTheRefreshKey) {
    CString title = "t";
    CString model = "m";
    EXPECT_EQ(Meter().GetPrintHeader(title, model), 1);
    EXPECT_EQ(m_bench->sim.Keys(), LfHex("17"));
    EXPECT_EQ(title, CString("t"));
}

// ---- The plan database in place of the meter --------------------------------------------------------

class LfDatabaseReadingTest : public LfReadingTest {
protected:
    LfDatabaseReadingTest() {
        // The base constructor has already started model 37; this replaces its bench, so the
        // connection flag and the database pointer have to be set afterwards.
        Start(64);  // the double builds 150-slot channel plans
        m_bench->app.m_bConnected = 0;
        m_bench->app.m_pPlanDatabase = &m_database;
    }
    // The database double is destroyed before the base class members, so the application state
    // must let go of it first.
    ~LfDatabaseReadingTest() override { m_bench->app.m_pPlanDatabase = nullptr; }

    // Makes the root and one folder by hand, without the common start, so a test can fill the
    // instrument's lists itself and call a single reader on the returned info.
    CDirectoryNodeInfo Folder(CPlan_Memory& root, BOOL (CInstrument::*add)(CDirectoryNodeInfo*)) {
        root.MakeDirectory("Instrument Files");
        CDirectoryNodeInfo info;
        info.m_pNode = &root;
        (Meter().*add)(&info);
        return info;
    }

    CRecordingPlanDatabase m_database;
};

// The plans are asked for in rising order, and each is built with its place in that order: 5 at 0,
// 9 at 1, 12 at 2. Plan 12 has no channels and gives no record, without a message or a failure.
TEST_F(LfDatabaseReadingTest, ChannelPlansAreNumberedByTheirPlace) {
    m_database.m_tvPlans[5] = {"FIRST", {{"E05", 177500000}}};
    m_database.m_tvPlans[9] = {"SECOND", {{"E06", 184500000}}};
    Meter().m_lists[Zv38::kListKind1].vec() = LfHex("09 05 0C");  // plan 12 has no channels
    CPlan_Memory root;
    CDirectoryNodeInfo info = Folder(root, &CInstrument::AddMemPlanStdDirectory);

    EXPECT_TRUE(Meter().ReadMasterList(&info));

    EXPECT_EQ(m_database.m_tvBuilds, (std::vector<CRecordingPlanDatabase::Build>{{5, 0}, {9, 1}, {12, 2}}));
    CPlan_Memory* folder = Find(root, "Instrument Files\\Ch.Plan");
    EXPECT_EQ(Names(folder), (std::vector<CString>{"FIRST", "SECOND"}));
    auto* second = RecordAt<CChannel_ter_std_new>(folder, 1);
    ASSERT_NE(second, nullptr);
    // The file number is the place, 1, and not the database's plan number, 9.
    EXPECT_EQ(second->GetPropriety()->GetFileNumber(), 1);
    EXPECT_EQ(second->GetPropriety()->GetText(), CString("Broadcast 2"));
    EXPECT_TRUE(Sent(0x7C).empty());
    EXPECT_TRUE(m_boxes->Texts().empty());
    // The reader works in sorted order but must leave the list itself as it was.
    EXPECT_EQ(Meter().m_lists[Zv38::kListKind1].vec(), LfHex("09 05 0C"));
}

TEST_F(LfDatabaseReadingTest, SatellitePlansAreNumberedAfterTheManualOnes) {
    CRecordingPlanDatabase::ManualEntry entry{};
    entry[0] = 37;
    // Plans 2 and 150 are in the list below but get no entry here, so they are asked for and yield
    // no record.
    for (int plan : {1, 3, 4, 6}) m_database.m_manualPlans[plan] = {"P" + std::to_string(plan), {entry}};
    m_database.m_satellitePlans = {4, 6};
    // Plan 2 has no programmes: it counts as skipped.
    Meter().m_lists[Zv38::kListKind2].vec() = LfHex("01 02 03 04 06 96");
    CPlan_Memory root;
    CDirectoryNodeInfo info = Folder(root, &CInstrument::AddCustomInfoDirectory);

    EXPECT_TRUE(Meter().ReadCustomList(&info));

    // Manual: 1 → 0, 2 skipped, 3 → 1; satellite: 4 → 3 + 25 − 3 = 25, 6 → 4 + 25 − 3 = 26;
    // 150 (read only for the database) is manual again: 5 − 1 = 4, and has no plan.
    EXPECT_EQ(m_database.m_manualBuilds,
              (std::vector<CRecordingPlanDatabase::Build>{{1, 0}, {2, 1}, {3, 1}, {4, 25}, {6, 26}, {150, 4}}));
    CPlan_Memory* folder = Find(root, "Instrument Files\\Mem. Plan");
    EXPECT_EQ(Names(folder), (std::vector<CString>{"P1", "P3", "P4", "P6"}));
    auto* p4 = RecordAt<CChannel_Custom_ZV38>(folder, 2);
    ASSERT_NE(p4, nullptr);
    // Place 25 plus one, as the texts count from one.
    EXPECT_EQ(p4->GetPropriety()->GetText(), CString("Mem. Plan 26"));
}

// With neither a meter nor a database the readers still succeed: the lists name plans, but there
// is no source to ask, so no build is requested and no frame is sent.
TEST_F(LfDatabaseReadingTest, WithoutAGenerationNothingIsAsked) {
    m_bench->app.m_pPlanDatabase = nullptr;
    Meter().m_lists[Zv38::kListKind1].vec() = LfHex("05");
    Meter().m_lists[Zv38::kListKind2].vec() = LfHex("01");
    CPlan_Memory root;
    CDirectoryNodeInfo master = Folder(root, &CInstrument::AddMemPlanStdDirectory);
    EXPECT_TRUE(Meter().ReadMasterList(&master));
    CDirectoryNodeInfo custom = Folder(root, &CInstrument::AddCustomInfoDirectory);
    EXPECT_TRUE(Meter().ReadCustomList(&custom));
    EXPECT_TRUE(m_database.m_tvBuilds.empty());
    EXPECT_TRUE(m_database.m_manualBuilds.empty());
    EXPECT_TRUE(m_bench->sim.Log().Frames().empty());
}

}  // namespace
