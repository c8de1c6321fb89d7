/*
 * Exercises the plan and logger header records end to end: their archive bytes, instrument
 * transfers, decimal data files, numbered value types, properties dialogs and the link from a
 * custom plan to the standard plans. Most tests fill a record with bytes whose value reveals their
 * offset, run one operation, then compare the stored bytes or header image with an expected block.
 * A scripted instrument, hung on the application state by the fixture, supplies replies and
 * captures what was sent. The dialog and link fixtures build on that one, adding a scripted dialog
 * and a directory with known plans. Failure tests compare the stored form before and after, so a
 * partly applied change is noticed.
 */
#include "plan/propriety_plans.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/program.h"
#include "plan/propriety_directory.h"
#include "testing/archive_bytes.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"

namespace {

using Bytes = std::vector<BYTE>;
using ::testing::ElementsAreArray;

// Answers the header operations from a prepared reply and records what it was asked.
class HeaderInstrument : public CInstrument {
public:
    Bytes reply;  // copied into the caller's image (up to its size), even when the answer is 0
    // Handed back by the read and write operations alike. Setting it to 0 simulates a failed
    // transfer, and an unusual value such as 7 shows whether a record passes the answer on
    // unchanged.
    int answer = 1;
    int calls = 0;
    std::string lastOperation;
    // Starts at 0xEE, a file number no test here assigns, so a test that expects a number cannot
    // pass on the initial value.
    BYTE lastFile = 0xEE;
    // Holds the image from the latest write operation. It is copied at the time of the call, so
    // later changes to the record do not alter what the test compares.
    Bytes written;

    // The last argument is the image size for that operation, and it limits how much of the reply
    // is copied. One 144-byte reply can therefore serve all the kinds: a 22-byte read takes its
    // first 22 bytes and ignores the rest.
    int ReadChPlanHeader(BYTE file, BYTE* header) override { return Read("ReadChPlanHeader", file, header, 22); }
    int ReadMemPlanHeader(BYTE file, BYTE* header) override { return Read("ReadMemPlanHeader", file, header, 23); }
    int ReadBinProperty(BYTE file, BYTE* header) override { return Read("ReadBinProperty", file, header, 22); }
    int ReadBinPropertyExA(BYTE file, BYTE* header) override { return Read("ReadBinPropertyExA", file, header, 30); }
    int ReadBinPropertyExB(BYTE file, BYTE* header) override { return Read("ReadBinPropertyExB", file, header, 30); }
    int ReadBinPropertyAlt1(BYTE file, BYTE* header) override { return Read("ReadBinPropertyAlt1", file, header, 144); }
    int ReadBinPropertyAlt2(BYTE file, BYTE* header) override { return Read("ReadBinPropertyAlt2", file, header, 116); }
    int ReadThresholdName(BYTE file, BYTE* header) override { return Read("ReadThresholdName", file, header, 8); }
    int ReadOemName(BYTE file, BYTE* header) override { return Read("ReadOemName", file, header, 8); }
    int WriteChPlanHeaderA(BYTE file, BYTE* header) override { return Write("WriteChPlanHeaderA", file, header, 22); }
    int WriteChPlanHeaderB(BYTE file, BYTE* header) override { return Write("WriteChPlanHeaderB", file, header, 22); }
    int WriteMemPlanHeader(BYTE file, BYTE* header) override { return Write("WriteMemPlanHeader", file, header, 23); }
    int WriteCustomHeader(BYTE file, BYTE* header) override { return Write("WriteCustomHeader", file, header, 23); }
    int SendHomeKey() override { return 0; }
    int SendKey(BYTE) override { return 0; }
    CByteArray* Transact(CByteArray*, WORD, int, int, BYTE) override { return nullptr; }

private:
    // The caller's buffer must hold at least `size` bytes. A reply shorter than that leaves the
    // end of the buffer as it was, so an empty reply changes no bytes while the call is still
    // counted and answered.
    int Read(const char* operation, BYTE file, BYTE* header, size_t size) {
        ++calls;
        lastOperation = operation;
        lastFile = file;
        std::copy_n(reply.begin(), std::min(size, reply.size()), header);
        return answer;
    }
    int Write(const char* operation, BYTE file, BYTE* header, int size) {
        ++calls;
        lastOperation = operation;
        lastFile = file;
        written.assign(header, header + size);
        return answer;
    }
};

// Loads from memory through the record's own Serialize. The bytes must outlive the call, because
// the memory file is attached to them rather than given a copy. Input that ends too early surfaces
// as an exception from the archive, which passes through to the test.
void ProprietyPlansLoad(CObject& record, const Bytes& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    record.Serialize(ar);
}

// The archive form minus the CPropriety part in front of it.
Bytes StoredTail(CPropriety& record) {
    // A plain CPropriety with the same field values yields the same leading bytes as the record's
    // base part. Its stored length is therefore where the kind's own bytes begin, and no base size
    // has to be written into the tests. A field added to the base part must be copied here too, or
    // the prefix check fails.
    CPropriety base;
    base.SetName(record.GetName());
    base.SetText(record.GetText());
    base.SetDate(record.GetDate());
    base.SetCapacity(record.GetCapacity());
    base.SetCount(record.GetCount());
    base.SetFileNumber(record.GetFileNumber());
    base.SetDefaultValue(record.GetDefaultValue());
    base.SetPositions(record.GetPositions());
    const Bytes all = Store(record);
    const Bytes front = Store(base);
    EXPECT_GE(all.size(), front.size());
    EXPECT_TRUE(std::equal(front.begin(), front.end(), all.begin())) << "CPropriety part comes first";
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(front.size()), all.end());
}

// Builds consecutive byte values starting at `first`, so a byte's value tells its offset: with
// first = 60, offset 17 holds 77. The cast wraps above 255, but the calls here stay below that;
// the largest, 144 bytes from 60, ends at 203.
Bytes Sequence(int count, int first = 0) {
    Bytes bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) bytes[static_cast<size_t>(i)] = static_cast<BYTE>(first + i);
    return bytes;
}

// Bytes of `block` without the ranges [offset, offset + length).
Bytes Without(Bytes block, std::vector<std::pair<int, int>> ranges) {
    // Erases from the last range to the first so that the earlier offsets stay valid. The ranges
    // must be in ascending order and must not overlap. For {38,2}, {82,2}, {134,2} on 144 bytes,
    // removing 134 first keeps 82 and 38 correct, and 138 bytes remain.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
        block.erase(block.begin() + it->first, block.begin() + it->first + it->second);
    return block;
}

// Owns a temporary file for the length of a test scope, from writing the text to deleting the
// file. The records read through the open file it exposes, and their read position stays there, so
// a test can go on reading where the record stopped.
class DataFile {
public:
    explicit DataFile(const std::string& text) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name keeps files of different tests apart, and the serial number separates
        // several files made within one test, as the table-driven loops do.
        m_path = ::testing::TempDir() + "propriety_" + info->test_suite_name() + "_" + info->name() + "_" +
                 std::to_string(++s_serial) + ".dat";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is opened for reading below. Binary mode writes the line ends exactly as
        // the text holds them.
        std::ofstream(m_path, std::ios::binary) << text;
        EXPECT_TRUE(m_file.Open(m_path.c_str(), CFile::modeRead | CFile::typeText));
    }
    ~DataFile() {
        // Closing comes before removal because some platforms, Windows among them, refuse to
        // delete a file that is still open.
        m_file.Close();
        std::remove(m_path.c_str());
    }
    CStdioFile* operator->() { return &m_file; }
    CStdioFile* get() { return &m_file; }

private:
    static inline int s_serial = 0;
    std::string m_path;
    CStdioFile m_file;
};

// Writes the bytes as decimal numbers, eight to a line. The value at index 7 is followed by a line
// end and the one at index 8 starts the next line, so a reader has to carry on across line breaks
// to fill a block.
std::string DecimalText(const Bytes& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) text += std::to_string(bytes[i]) + (i % 8 == 7 ? "\r\n" : " ");
    return text;
}

// Base fixture. The records are not handed the instrument; they reach it through the application
// state, so a test takes it away by setting m_pInstrument to null. TearDown detaches the fake
// before the members are destroyed, since m_instrument is declared after m_app and goes first.
class ProprietyPlansTest : public ::testing::Test {
protected:
    void SetUp() override { m_app.m_pInstrument = &m_instrument; }
    void TearDown() override { m_app.m_pInstrument = nullptr; }

    CAppState m_app;
    HeaderInstrument m_instrument;
};

// ---- Runtime classes -------------------------------------------------------------------------

TEST(ProprietyPlansClasses, EveryKindIsCreatableByNameWithSchemaTwoAndObjectBase) {
    const char* names[] = {"CPropriety_Broad",        "CPropriety_Custom",        "CPropriety_Bin",
                           "CPropriety_Bin_ZV38",     "CPropriety_Bin_KELVO5",    "CPropriety_Bin_KELVO1",
                           "CPropriety_Threshold_ZV38", "CPropriety_Oem_ZV38"};
    for (const char* name : names) {
        const CRuntimeClass* runtimeClass = CRuntimeClass::FromName(name);
        ASSERT_NE(runtimeClass, nullptr) << name;
        EXPECT_EQ(runtimeClass->m_wSchema, 2u) << name;
        // The runtime class information names CObject as the direct base although the C++ base is
        // CPropriety. That is why dynamic_cast succeeds further down while IsKindOf(CPropriety) is
        // false. Code that has to recognise these records must use the C++ type, not the runtime
        // class chain.
        EXPECT_EQ(runtimeClass->m_pBaseClass, RUNTIME_CLASS(CObject)) << name;
        std::unique_ptr<CObject> object(runtimeClass->CreateObject());
        ASSERT_NE(object, nullptr) << name;
        EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, name);
        EXPECT_NE(dynamic_cast<CPropriety*>(object.get()), nullptr) << name;
        EXPECT_FALSE(object->IsKindOf(RUNTIME_CLASS(CPropriety))) << name;
    }
}

// ---- Archive forms ---------------------------------------------------------------------------

struct ArchiveCase {
    const char* name;
    std::function<CPropriety*()> make;
    int fileValues;                           // the data file that fills the record
    std::vector<std::pair<int, int>> unstored;  // ranges of that block the archive leaves out
};

// Fills each kind from a data file and checks that its archive tail is the same block in the same
// order, minus the listed gaps. It then loads the bytes into a new record and stores that again.
// The second comparison catches a load order that differs from the store order.
TEST_F(ProprietyPlansTest, ArchiveFormsFollowTheBasePartByteForByte) {
    const ArchiveCase cases[] = {
        {"broad", [] { return new CPropriety_Broad; }, 22, {}},
        {"custom", [] { return new CPropriety_Custom; }, 23, {}},
        {"bin", [] { return new CPropriety_Bin; }, 22, {}},
        {"zv38 keeps 22 of 30", [] { return new CPropriety_Bin_ZV38; }, 30, {{22, 8}}},
        {"kelvo5", [] { return new CPropriety_Bin_KELVO5; }, 116, {{38, 2}}},
        {"kelvo1", [] { return new CPropriety_Bin_KELVO1; }, 144, {{38, 2}, {82, 2}, {134, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CPropriety> record(c.make());
        record->SetText("info");
        record->SetFileNumber(3);
        // Counts from 1 so that no byte in the block is 0. A byte that was dropped or left at zero
        // would then differ from the expected one.
        const Bytes block = Sequence(c.fileValues, 1);
        DataFile file(DecimalText(block));
        ASSERT_EQ(record->ReadFromFile(file.get()), 1);

        const Bytes tail = StoredTail(*record);
        EXPECT_THAT(tail, ElementsAreArray(Without(block, c.unstored)));

        std::unique_ptr<CPropriety> copy(c.make());
        const Bytes stored = Store(*record);
        ProprietyPlansLoad(*copy, stored);
        EXPECT_EQ(Store(*copy), stored);
        EXPECT_EQ(copy->GetName(), record->GetName());
        EXPECT_EQ(copy->GetCount(), record->GetCount());
    }
}

TEST_F(ProprietyPlansTest, ThresholdStoresOnlyTheBasePartAndOemAddsItsNameImage) {
    // With no instrument attached, the answer of 1 below shows that these kinds need none while
    // their flag is clear. The read then works the other way round and copies the record's name
    // into the eight-byte image.
    m_app.m_pInstrument = nullptr;
    CPropriety_Threshold_ZV38 threshold;
    threshold.SetName("THRESH01");
    ASSERT_EQ(threshold.ReadFromInstrument(), 1);  // refreshes the name image from the name
    EXPECT_TRUE(StoredTail(threshold).empty());

    CPropriety_Threshold_ZV38 loaded;
    ProprietyPlansLoad(loaded, Store(threshold));
    EXPECT_THAT(Bytes(loaded.GetThresholdHeader(), loaded.GetThresholdHeader() + 8), ElementsAreArray(Bytes(8, 0)))
        << "the name image is not stored";

    CPropriety_Oem_ZV38 oem;
    oem.SetName("OEM");
    ASSERT_EQ(oem.ReadFromInstrument(), 1);
    EXPECT_THAT(StoredTail(oem), ElementsAreArray(Bytes{'O', 'E', 'M', 0, 0, 0, 0, 0}));
    CPropriety_Oem_ZV38 oemLoaded;
    ProprietyPlansLoad(oemLoaded, Store(oem));
    EXPECT_THAT(Bytes(oemLoaded.GetOemHeader(), oemLoaded.GetOemHeader() + 8),
                ElementsAreArray(Bytes{'O', 'E', 'M', 0, 0, 0, 0, 0}));
}

TEST_F(ProprietyPlansTest, TruncatedArchiveIsAnArchiveError) {
    CPropriety_Custom custom;
    Bytes stored = Store(custom);
    // One byte less cuts into the end of the 23-byte image, after the base part has been read in
    // full. The load must report this rather than accept a record with a missing last byte.
    stored.pop_back();
    CPropriety_Custom loaded;
    EXPECT_THROW(ProprietyPlansLoad(loaded, stored), CArchiveException);
}

// The link and both values are set on the source record, and a fresh record loaded from its
// archive must show the defaults. A link is a pointer into the running program, so it would mean
// nothing once loaded elsewhere.
TEST_F(ProprietyPlansTest, LinksAndFlagsAreNotStored) {
    CPropriety_Oem_ZV38 oem;
    int32_t flag = 1;
    DWORD value2 = 0x12345678;
    oem.SetValue(PVT_OEM_FLAG, &flag);
    oem.SetValue(PVT_OEM_VALUE2, &value2);
    oem.SetValue(PVT_LINK, &oem);
    CPropriety_Oem_ZV38 loaded;
    ProprietyPlansLoad(loaded, Store(oem));
    // The start values -1 and 1 differ from the expected zeros, so a GetValue that wrote nothing
    // would fail the checks below.
    int32_t loadedFlag = -1;
    DWORD loadedValue2 = 1;
    loaded.GetValue(PVT_OEM_FLAG, &loadedFlag);
    loaded.GetValue(PVT_OEM_VALUE2, &loadedValue2);
    EXPECT_EQ(loadedFlag, 0);
    EXPECT_EQ(loadedValue2, 0u);
}

// ---- Header writers --------------------------------------------------------------------------

TEST_F(ProprietyPlansTest, BroadcastHeaderCarriesNameAndKeepsTheRest) {
    CPropriety_Broad broad;
    Bytes image = Sequence(22, 100);  // every byte set, so a cleared or kept byte shows
    DataFile file(DecimalText(image));
    ASSERT_EQ(broad.ReadFromFile(file.get()), 1);
    // Name and file number are set after the read, because the read takes the name from the block
    // and would replace an earlier one. The writer has to bring the new name into the image by
    // itself.
    broad.SetName("PLAN");
    broad.SetFileNumber(6);

    m_instrument.answer = 7;
    EXPECT_EQ(broad.WriteHeader(), 7);
    EXPECT_EQ(m_instrument.lastOperation, "WriteChPlanHeaderA");
    EXPECT_EQ(m_instrument.lastFile, 6);
    Bytes expected = image;
    // The name occupies bytes 0 to 10 with zeros behind it: four letters, then seven zeros. Bytes
    // 11 to 21 keep 111 to 121 from the file, which includes the count 117 at byte 17.
    std::memcpy(expected.data(), "PLAN\0\0\0\0\0\0\0", 11);
    EXPECT_THAT(m_instrument.written, ElementsAreArray(expected));

    EXPECT_EQ(broad.WriteHeaderAlt(), 7);
    EXPECT_EQ(m_instrument.lastOperation, "WriteChPlanHeaderB");
    EXPECT_THAT(m_instrument.written, ElementsAreArray(expected));
}

// Writing limits the name to ten characters plus a terminator at byte 10, although reading accepts
// up to 17 characters from the same field. Fetching the header refreshes the image from the name
// without contacting the instrument, hence the zero call count.
TEST_F(ProprietyPlansTest, BroadcastHeaderTakesTenCharactersOfALongName) {
    CPropriety_Broad broad;
    broad.SetName("ABCDEFGHIJKLMNOP");
    const BYTE* header = broad.GetChPlanHeader();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header)), "ABCDEFGHIJ");
    EXPECT_EQ(header[10], 0);
    EXPECT_EQ(m_instrument.calls, 0);
}

TEST_F(ProprietyPlansTest, CustomHeaderCarriesSeventeenCharactersOfATwentyCharacterName) {
    CPropriety_Custom custom;
    custom.SetName("ABCDEFGHIJKLMNOPQRST");
    // A count above 255 does not fit the single count byte. 0x0105 is 261, and the image carries
    // 0x05 at byte 18.
    custom.SetCount(0x0105);
    custom.SetFileNumber(2);
    m_instrument.answer = 1;
    EXPECT_EQ(custom.WriteHeader(), 1);
    EXPECT_EQ(m_instrument.lastOperation, "WriteMemPlanHeader");
    EXPECT_EQ(m_instrument.lastFile, 2);
    Bytes expected(23, 0);
    // Characters 18 to 20 of the name are cut so that byte 17 can hold the terminator. The count
    // follows it at byte 18, and the sound, noise and standard bytes 19 to 22 are still zero.
    std::memcpy(expected.data(), "ABCDEFGHIJKLMNOPQ", 17);
    expected[17] = 0;
    expected[18] = 0x05;  // low byte of the count
    EXPECT_THAT(m_instrument.written, ElementsAreArray(expected));
    EXPECT_THAT(Bytes(custom.GetMemPlanHeader(), custom.GetMemPlanHeader() + 23), ElementsAreArray(expected));
}

TEST_F(ProprietyPlansTest, BothCustomHeaderWritersPassTheInstrumentsFailureOn) {
    CPropriety_Custom custom;
    custom.SetName("LIST");
    m_instrument.answer = 0;
    EXPECT_EQ(custom.WriteCustomHeader(), 0);
    EXPECT_EQ(m_instrument.lastOperation, "WriteCustomHeader");
    EXPECT_EQ(custom.WriteHeader(), 0);
    m_instrument.answer = 1;
    EXPECT_EQ(custom.WriteCustomHeader(), 1);
}

// Without an instrument the writers must answer 0 instead of calling through the null pointer, so
// callers can treat it like a failed transfer.
TEST_F(ProprietyPlansTest, WritingWithoutAnInstrumentFails) {
    m_app.m_pInstrument = nullptr;
    CPropriety_Broad broad;
    CPropriety_Custom custom;
    EXPECT_EQ(broad.WriteHeader(), 0);
    EXPECT_EQ(broad.WriteHeaderAlt(), 0);
    EXPECT_EQ(custom.WriteHeader(), 0);
    CPropriety_Bin bin;
    EXPECT_EQ(bin.WriteHeader(), 0);
}

// The broadcast count lives at byte 17, next to the name field. Fetching the header rewrites the
// name bytes, and this checks that the rewrite ends before the count.
TEST_F(ProprietyPlansTest, BroadcastCountKeepsImageByteSeventeen) {
    CPropriety_Broad broad;
    broad.SetCount(42);
    EXPECT_EQ(broad.GetCount(), 42);
    EXPECT_EQ(broad.GetChPlanHeader()[17], 42);
}

// ---- Reading from the instrument -------------------------------------------------------------

TEST_F(ProprietyPlansTest, PlanHeadersReadFromTheInstrumentGiveNameAndCount) {
    Bytes reply(22, 0);
    std::memcpy(reply.data(), "TVPLAN01", 8);
    reply[17] = 120;
    m_instrument.reply = reply;
    CPropriety_Broad broad;
    broad.SetFileNumber(5);
    ASSERT_EQ(broad.ReadFromInstrument(), 1);
    EXPECT_EQ(m_instrument.lastOperation, "ReadChPlanHeader");
    EXPECT_EQ(m_instrument.lastFile, 5);
    EXPECT_EQ(broad.GetName(), "TVPLAN01");
    EXPECT_EQ(broad.GetCount(), 120);
    EXPECT_EQ(broad.IsModified(), 1);
    EXPECT_NE(broad.GetDate().m_dt, 0.0);

    Bytes customReply(23, 0);
    std::memcpy(customReply.data(), "MYLIST", 6);
    customReply[18] = 33;
    m_instrument.reply = customReply;
    CPropriety_Custom custom;
    ASSERT_EQ(custom.ReadFromInstrument(), 1);
    EXPECT_EQ(m_instrument.lastOperation, "ReadMemPlanHeader");
    EXPECT_EQ(custom.GetName(), "MYLIST");
    EXPECT_EQ(custom.GetCount(), 33);
}

// With no zero in the reply, the name has to end where the count byte starts: 17 characters for
// bytes 0 to 16 of a broadcast plan, 18 for bytes 0 to 17 of a custom plan. Otherwise the count
// byte 'A' or 'B' would be appended to the name.
TEST_F(ProprietyPlansTest, NameWithoutTerminatorStopsAtTheNameField) {
    m_instrument.reply = Bytes(22, 'A');
    CPropriety_Broad broad;
    ASSERT_EQ(broad.ReadFromInstrument(), 1);
    EXPECT_EQ(broad.GetName(), CString('A', 17));

    m_instrument.reply = Bytes(23, 'B');
    CPropriety_Custom custom;
    ASSERT_EQ(custom.ReadFromInstrument(), 1);
    EXPECT_EQ(custom.GetName(), CString('B', 18));
}

// The fake writes into the buffer it is given even when it answers 0, so a record has to keep its
// old image out of reach or restore it. Comparing the stored form covers the name, the count and
// the stored image bytes at once.
TEST_F(ProprietyPlansTest, FailedInstrumentReadChangesNothing) {
    const std::function<CPropriety*()> kinds[] = {
        [] { return new CPropriety_Broad; },      [] { return new CPropriety_Custom; },
        [] { return new CPropriety_Bin; },        [] { return new CPropriety_Bin_ZV38; },
        [] { return new CPropriety_Bin_KELVO5; }, [] { return new CPropriety_Bin_KELVO1; },
    };
    // 144 bytes is the largest image in the list, so the buffer of each kind is overwritten to its
    // end.
    m_instrument.reply = Bytes(144, 0x5A);  // scribbles over the image, then fails
    m_instrument.answer = 0;
    for (const auto& make : kinds) {
        std::unique_ptr<CPropriety> record(make());
        record->SetName("before");
        const Bytes before = Store(*record);
        EXPECT_EQ(record->ReadFromInstrument(), 0);
        EXPECT_EQ(Store(*record), before) << record->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(record->IsModified(), 0);
    }
    m_app.m_pInstrument = nullptr;
    CPropriety_Broad broad;
    EXPECT_EQ(broad.ReadFromInstrument(), 0);
}

struct LoggerReadCase {
    const char* name;
    std::function<CPropriety*()> make;
    // Selects ReadFromInstrumentAlt instead of ReadFromInstrument. The first kind with a 30-byte
    // image answers both, with a different instrument operation and a different name prefix.
    bool alt;
    const char* operation;
    const char* expectedName;
};

// Kinds without a name text in their image get a generated name numbered from 1, so file number 4
// gives "Logger5". The two long kinds take their name from the text at byte 22 instead. In all
// five cases the count comes from byte 21.
TEST_F(ProprietyPlansTest, LoggersReadFromTheInstrumentAreNamedByKind) {
    const LoggerReadCase cases[] = {
        {"bin", [] { return new CPropriety_Bin; }, false, "ReadBinProperty", "Logger5"},
        {"zv38", [] { return new CPropriety_Bin_ZV38; }, false, "ReadBinPropertyExA", "Logger5"},
        {"zv38 koj", [] { return new CPropriety_Bin_ZV38; }, true, "ReadBinPropertyExB", "KOJ Logger5"},
        {"kelvo5", [] { return new CPropriety_Bin_KELVO5; }, false, "ReadBinPropertyAlt2", "MODEM-NAME"},
        {"kelvo1", [] { return new CPropriety_Bin_KELVO1; }, false, "ReadBinPropertyAlt1", "MODEM-NAME"},
    };
    Bytes reply(144, 0);
    reply[21] = 77;
    // The 30-byte kind also receives part of this text, in its bytes 22 to 29, yet must still be
    // named "Logger5". Those bytes are not a name for that kind.
    std::memcpy(reply.data() + 22, "MODEM-NAME", 10);
    m_instrument.reply = reply;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CPropriety> record(c.make());
        record->SetFileNumber(4);
        ASSERT_EQ(c.alt ? record->ReadFromInstrumentAlt() : record->ReadFromInstrument(), 1);
        EXPECT_EQ(m_instrument.lastOperation, c.operation);
        EXPECT_EQ(m_instrument.lastFile, 4);
        EXPECT_EQ(record->GetName(), c.expectedName);
        EXPECT_EQ(record->GetCount(), 77);
        EXPECT_EQ(record->IsModified(), 1);
    }
}

TEST_F(ProprietyPlansTest, ExtendedLoggerNameTextWithoutTerminatorIsSixteenCharacters) {
    Bytes reply(116, 0);
    // Sixteen characters from byte 22 fill the name text up to byte 37 without a terminator, so
    // the reader must stop by length and not search for a zero.
    std::memset(reply.data() + 22, 'N', 16);
    std::memset(reply.data() + 38, 'X', 2);  // not used: must not run into the name
    m_instrument.reply = reply;
    CPropriety_Bin_KELVO5 record;
    ASSERT_EQ(record.ReadFromInstrument(), 1);
    EXPECT_EQ(record.GetName(), CString('N', 16));
}

struct NameImageCase {
    const char* name;
    std::function<CPropriety*()> make;
    BYTE flagType;
    const char* operation;
    // Fetches the kind's eight-byte name image through the base class, so one test body can serve
    // both kinds.
    std::function<BYTE*(CPropriety&)> image;
};

// The flag decides which way the name travels. While it is clear, a read copies the record's name
// into the image and leaves the instrument alone; while it is set, the instrument fills the image
// and the name is taken from it. The steps below go through clear, set, failed and clear again on
// the same record.
TEST_F(ProprietyPlansTest, NameImagesComeFromTheInstrumentOnlyWhileTheFlagIsSet) {
    const NameImageCase cases[] = {
        {"threshold", [] { return new CPropriety_Threshold_ZV38; }, PVT_THRESHOLD_FLAG, "ReadThresholdName",
         [](CPropriety& r) { return r.GetThresholdHeader(); }},
        {"oem", [] { return new CPropriety_Oem_ZV38; }, PVT_OEM_FLAG, "ReadOemName",
         [](CPropriety& r) { return r.GetOemHeader(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CPropriety> record(c.make());
        record->SetName("ABC");
        m_instrument.calls = 0;
        ASSERT_EQ(record->ReadFromInstrument(), 1);
        EXPECT_EQ(m_instrument.calls, 0);
        EXPECT_THAT(Bytes(c.image(*record), c.image(*record) + 8), ElementsAreArray(Bytes{'A', 'B', 'C', 0, 0, 0, 0, 0}));
        EXPECT_EQ(record->IsModified(), 1);

        int32_t flag = 1;
        ASSERT_EQ(record->SetValue(c.flagType, &flag), 1);
        // All eight bytes are characters, so the name has to be limited by the image length.
        // Reading on to a zero would run past the image.
        m_instrument.reply = Bytes{'T', 'A', 'B', 'L', 'E', '-', '0', '7'};  // eight characters, no 0
        m_instrument.answer = 1;
        record->SetFileNumber(9);
        ASSERT_EQ(record->ReadFromInstrument(), 1);
        EXPECT_EQ(m_instrument.lastOperation, c.operation);
        EXPECT_EQ(m_instrument.lastFile, 9);
        EXPECT_EQ(record->GetName(), "TABLE-07");

        // A failed read with the flag set must leave both name and image at "TABLE-07", although
        // the fake has written eight 'Z' into the buffer it was given.
        m_instrument.answer = 0;
        m_instrument.reply = Bytes(8, 'Z');
        EXPECT_EQ(record->ReadFromInstrument(), 0);
        EXPECT_EQ(record->GetName(), "TABLE-07");
        EXPECT_THAT(Bytes(c.image(*record), c.image(*record) + 8), ElementsAreArray(Bytes{'T', 'A', 'B', 'L', 'E', '-', '0', '7'}));

        flag = 0;
        record->SetValue(c.flagType, &flag);
        record->SetName("A-LONGER-NAME");
        // The instrument is still set to answer 0, so the 1 here confirms that it is not consulted
        // once the flag is clear. The 13-character name is cut to eight, which fills the image
        // with no room for a terminator.
        ASSERT_EQ(record->ReadFromInstrument(), 1);
        EXPECT_THAT(Bytes(c.image(*record), c.image(*record) + 8), ElementsAreArray(Bytes{'A', '-', 'L', 'O', 'N', 'G', 'E', 'R'}));
        m_instrument.answer = 1;
    }
}

// ---- Data files ------------------------------------------------------------------------------

struct FileCase {
    const char* name;
    std::function<CPropriety*()> make;
    int values;
    // Offset of the byte that becomes the count, counted from the start of the block.
    int countByte;
    // The two plan kinds take their name from the start of the block. The loggers keep the name
    // they had, even though the same bytes are present.
    bool takesName;
};

const FileCase kFileCases[] = {
    {"broad", [] { return new CPropriety_Broad; }, 22, 17, true},
    {"custom", [] { return new CPropriety_Custom; }, 23, 18, true},
    {"bin", [] { return new CPropriety_Bin; }, 22, 21, false},
    {"zv38", [] { return new CPropriety_Bin_ZV38; }, 30, 21, false},
    {"kelvo5", [] { return new CPropriety_Bin_KELVO5; }, 116, 21, false},
    {"kelvo1", [] { return new CPropriety_Bin_KELVO1; }, 144, 21, false},
};

// Starts the block with a terminated name and keeps consecutive values after it. Byte 5 is the
// zero that ends "NAME5", and the count bytes 17, 18 and 21 hold 77, 78 and 81, so a count taken
// from the wrong offset shows.
Bytes FileBlock(int values) {
    Bytes block = Sequence(values, 60);
    std::memcpy(block.data(), "NAME5\0", 6);
    return block;
}

TEST_F(ProprietyPlansTest, DataFileFillsTheBlockAndLeavesWhatFollowsToTheCaller) {
    for (const auto& c : kFileCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CPropriety> record(c.make());
        record->SetName("kept");
        const Bytes block = FileBlock(c.values);
        // Leading blanks and an empty line before the extra values check that white space is
        // skipped. The two numbers at the end belong to whatever the caller reads next.
        DataFile file("  " + DecimalText(block) + "\r\n1234 5678");
        ASSERT_EQ(record->ReadFromFile(file.get()), 1);
        EXPECT_EQ(record->GetCount(), block[static_cast<size_t>(c.countByte)]);
        EXPECT_EQ(record->GetName(), c.takesName ? "NAME5" : "kept");
        EXPECT_EQ(record->IsModified(), 1);
        EXPECT_NE(record->GetDate().m_dt, 0.0);
        int next = 0;
        // The record must stop after its own number of values. Had it read one too many, this
        // would give 5678.
        ASSERT_TRUE(file->ReadDecimal(next));
        EXPECT_EQ(next, 1234) << "the value after the block is the caller's";
    }
}

TEST_F(ProprietyPlansTest, DataFileKeepsTheLowByteOfEachValue) {
    CPropriety_Bin bin;
    Bytes block(22, 0);
    std::string text;
    // Only two values are out of byte range, one too large and one negative. The file is still
    // accepted: 300 becomes 300 - 256 = 44 and -1 becomes 255.
    for (int i = 0; i < 22; ++i) text += i == 4 ? "300 " : i == 8 ? "-1 " : "0 ";
    DataFile file(text);
    ASSERT_EQ(bin.ReadFromFile(file.get()), 1);
    BYTE byte2 = 0xEE, temperature = 0xEE;
    bin.GetValue(4, &byte2);           // image byte 2
    bin.GetValue(PVT_TEMPERATURE, &temperature);  // image byte 8
    EXPECT_EQ(byte2, 0);
    EXPECT_EQ(temperature, 255);
    // The date is bytes 3, 4 and 5, so date[1] is the byte that received 300.
    BYTE date[3];
    bin.GetValue(PVT_LOGGER_DATE, date);
    EXPECT_EQ(date[1], 44);  // image byte 4: 300 & 0xFF
}

// A data file is taken whole or not at all. The inputs are a block one value short, a block with a
// bad entry in the middle, an empty file and a number with letters attached. In each case the
// record must keep its name, count and stored bytes and stay unmodified.
TEST_F(ProprietyPlansTest, ShortOrMalformedDataFileFailsAndChangesNothing) {
    for (const auto& c : kFileCases) {
        const Bytes block = FileBlock(c.values);
        const Bytes shortBlock(block.begin(), block.end() - 1);
        // Replaces the middle value and keeps the number of entries. For 22 values that is 11 good
        // ones, "x12", then 10 more, so the read has to fail on the bad entry and not because the
        // file is short.
        std::string malformed = DecimalText(Bytes(block.begin(), block.begin() + c.values / 2)) + " x12 " +
                                DecimalText(Bytes(block.begin() + c.values / 2 + 1, block.end()));
        for (const std::string& text : {DecimalText(shortBlock), malformed, std::string(), std::string("12abc")}) {
            SCOPED_TRACE(std::string(c.name) + ": " + text.substr(0, 40));
            std::unique_ptr<CPropriety> record(c.make());
            record->SetName("kept");
            record->SetCount(9);
            const Bytes before = Store(*record);
            DataFile file(text);
            EXPECT_EQ(record->ReadFromFile(file.get()), 0);
            EXPECT_EQ(Store(*record), before);
            EXPECT_EQ(record->IsModified(), 0);
        }
    }
    CPropriety_Broad broad;
    EXPECT_EQ(broad.ReadFromFile(nullptr), 0);
}

// ---- Value types -----------------------------------------------------------------------------

TEST_F(ProprietyPlansTest, BroadcastValueTypesAreSoundAndNoiseBytes) {
    CPropriety_Broad broad;
    // Types 0, 1 and 2 land in bytes 18, 19 and 20, directly after the count. Distinct values 10,
    // 11 and 12 would reveal two types that were swapped.
    for (BYTE type = 0; type <= 2; ++type) {
        BYTE value = static_cast<BYTE>(10 + type);
        EXPECT_EQ(broad.SetValue(type, &value), 1);
    }
    const BYTE* header = broad.GetChPlanHeader();
    EXPECT_EQ(header[18], 10);
    EXPECT_EQ(header[19], 11);
    EXPECT_EQ(header[20], 12);
    for (BYTE type = 0; type <= 2; ++type) {
        BYTE value = 0;
        EXPECT_EQ(broad.GetValue(type, &value), 1);
        EXPECT_EQ(value, 10 + type);
    }
    // For types a broadcast plan does not have, both directions answer 0 and the caller's byte
    // keeps its 0xEE. Loggers behave differently: they answer 1 for unknown types on reading.
    for (BYTE type : {BYTE{3}, BYTE{4}, BYTE{18}, BYTE{255}}) {
        BYTE value = 0xEE;
        EXPECT_EQ(broad.SetValue(type, &value), 0) << int(type);
        EXPECT_EQ(broad.GetValue(type, &value), 0) << int(type);
        EXPECT_EQ(value, 0xEE) << int(type);
    }
}

// The same three types as on a broadcast plan sit one byte later here, at 19 to 21, because the
// name and count take one byte more. The standard plan index follows at byte 22.
TEST_F(ProprietyPlansTest, CustomValueTypesAreSoundNoiseAndStandardBytes) {
    CPropriety_Custom custom;
    for (BYTE type = 0; type <= 2; ++type) {
        BYTE value = static_cast<BYTE>(20 + type);
        EXPECT_EQ(custom.SetValue(type, &value), 1);
    }
    BYTE standard = 6;
    EXPECT_EQ(custom.SetValue(PVT_STANDARD, &standard), 1);  // no link: only byte 22 changes
    const BYTE* header = custom.GetMemPlanHeader();
    EXPECT_THAT(Bytes(header + 19, header + 23), ElementsAreArray(Bytes{20, 21, 22, 6}));
    BYTE value = 0;
    EXPECT_EQ(custom.GetValue(PVT_STANDARD, &value), 1);
    EXPECT_EQ(value, 6);
    // Type 3 is the link, which can be set but not read back, so it is tried with GetValue alone.
    // Passing the address of a byte as a link would leave the record with a pointer to something
    // that is not a directory.
    for (BYTE type : {BYTE{3}, BYTE{5}, BYTE{38}}) {
        value = 0xEE;
        EXPECT_EQ(custom.GetValue(type, &value), 0) << int(type);
        EXPECT_EQ(value, 0xEE) << int(type);
    }
    EXPECT_EQ(custom.SetValue(5, &value), 0);
}

struct LoggerValueCase {
    const char* name;
    int kind;  // 0 bin, 1 zv38, 2 kelvo5, 3 kelvo1
    BYTE type;
    // What GetValue returns, which is separate from whether it wrote anything. Unknown types and
    // types another logger kind has answer 1 and leave the buffer alone, so callers cannot use the
    // answer to tell that data arrived.
    int answer;
    Bytes expected;  // empty: nothing written
};

std::unique_ptr<CPropriety> MakeLogger(int kind) {
    switch (kind) {
    case 0: return std::make_unique<CPropriety_Bin>();
    case 1: return std::make_unique<CPropriety_Bin_ZV38>();
    case 2: return std::make_unique<CPropriety_Bin_KELVO5>();
    default: return std::make_unique<CPropriety_Bin_KELVO1>();
    }
}

// Indexed by the same kind number as MakeLogger, so the two must stay in the same order.
const int kLoggerBlockSize[] = {22, 30, 116, 144};

// Covers which bytes a type reads, in what order, and which types a kind lacks. Multi-byte numbers
// are stored low byte first and come out high byte first: value A, from bytes 40 to 43, is
// delivered as 43, 42, 41, 40. Text, date, time and source bytes keep their order.
TEST_F(ProprietyPlansTest, LoggerValueTypesReadTheHeaderAndExtension) {
    // Each record is filled with byte k = k, so the expected bytes name the offsets they come from.
    const LoggerValueCase cases[] = {
        {"type 4 is byte 2", 0, 4, 1, {2}},
        {"type 8 is byte 1", 1, 8, 1, {1}},
        {"type 9 is byte 9", 2, 9, 1, {9}},
        {"type 10 is byte 8", 3, 10, 1, {8}},
        {"date", 0, 11, 1, {3, 4, 5}},
        {"time", 1, 17, 1, {6, 7}},
        {"source", 0, 18, 1, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
        {"source of kelvo5", 2, 18, 1, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
        {"zv38 has no type 18", 1, 18, 1, {}},
        {"zv38 source", 1, 37, 1, {11, 12, 13, 14, 15, 16, 17, 18}},
        {"bin has no type 37", 0, 37, 1, {}},
        {"name text", 3, 19, 1, Sequence(16, 22)},
        {"value A most significant first", 2, 20, 1, {43, 42, 41, 40}},
        {"byte E", 3, 24, 1, {72}},
        {"byte F", 2, 25, 1, {73}},
        {"kelvo5 second word", 2, 30, 1, {83, 82}},
        {"kelvo5 fifth word", 2, 32, 1, {89, 88}},
        {"kelvo5 seventh word", 2, 34, 1, {93, 92}},
        {"kelvo1 words five to eight", 3, 30, 1, {109, 108, 111, 110, 113, 112, 115, 114}},
        {"kelvo1 fourteenth word", 3, 32, 1, {127, 126}},
        {"kelvo1 sixteenth word", 3, 34, 1, {131, 130}},
        {"bin has no name text", 0, 19, 1, {}},
        {"kelvo5 has no upstream text", 2, 26, 1, {}},
        {"sound answers 0", 3, 0, 0, {}},
        {"link answers 0", 0, 3, 0, {}},
        {"type 12 answers 0", 1, 12, 0, {}},
        {"type 16 answers 0", 3, 16, 0, {}},
        {"unknown type answers 1", 0, 5, 1, {}},
        {"type 255 answers 1", 3, 255, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CPropriety> record = MakeLogger(c.kind);
        DataFile file(DecimalText(Sequence(kLoggerBlockSize[c.kind])));
        ASSERT_EQ(record->ReadFromFile(file.get()), 1);
        // The 0xEE filler is larger than any value in the blocks, which end at 143. Padding the
        // expected bytes with it also checks that nothing is written beyond the type's own length.
        Bytes out(40, 0xEE);
        EXPECT_EQ(record->GetValue(c.type, out.data()), c.answer);
        Bytes expected = c.expected;
        expected.resize(40, 0xEE);
        EXPECT_THAT(out, ElementsAreArray(expected));
    }
}

// The stored bytes 4, 3, 2, 1 are the number 0x01020304 with its low byte first, and the caller
// receives 1, 2, 3, 4. The value is thus turned round as one four-byte unit, not as two words.
TEST_F(ProprietyPlansTest, ExtendedLoggerValueAComesOutMostSignificantFirst) {
    CPropriety_Bin_KELVO5 record;
    Bytes block(116, 0);
    block[40] = 4;
    block[41] = 3;
    block[42] = 2;
    block[43] = 1;
    DataFile file(DecimalText(block));
    ASSERT_EQ(record.ReadFromFile(file.get()), 1);
    BYTE value[4] = {};
    ASSERT_EQ(record.GetValue(PVT_VALUE_A, value), 1);
    EXPECT_THAT(value, ElementsAreArray({1, 2, 3, 4}));
}

// Loggers describe recorded data, so setting a value does not alter their header. The stored form
// is compared after all the calls, which also confirms that the link is left out of it.
TEST_F(ProprietyPlansTest, LoggerSetValueKeepsOnlyTheOwnerLink) {
    for (int kind = 0; kind < 4; ++kind) {
        std::unique_ptr<CPropriety> record = MakeLogger(kind);
        const Bytes before = Store(*record);
        EXPECT_EQ(record->SetValue(PVT_LINK, record.get()), 1) << kind;
        for (BYTE type : {BYTE{0}, BYTE{4}, BYTE{12}, BYTE{13}, BYTE{16}, BYTE{17}, BYTE{20}, BYTE{99}}) {
            BYTE value = 0x77;
            // Kind 3 answers 1 for types 13 to 16, the others answer 0. Being accepted does not
            // mean being stored, as the final comparison shows.
            const int accepts = kind == 3 && type >= 13 && type <= 16;
            EXPECT_EQ(record->SetValue(type, &value), accepts) << kind << " type " << int(type);
        }
        EXPECT_EQ(Store(*record), before) << kind;
    }
}

struct UpstreamCase {
    const char* name;
    // Signed on purpose: -1 is stored as the bytes 0xFF 0xFF and must be treated as an unknown
    // code, not used to look up a name.
    short modulation;
    DWORD frequencyKHz;
    WORD symbolRate;
    const char* expected;
};

// Each of the four channels has its own modulation word, frequency and symbol rate, and the text
// combines the three. Codes 0 to 3 name a modulation; any other code tested here gives "----"
// without the numbers. Frequency and rate are shown in thousands with three decimals, so 5000
// becomes 5.000 and 2560 becomes 2.560.
TEST_F(ProprietyPlansTest, UpstreamTextsShowModulationFrequencyAndSymbolRate) {
    const UpstreamCase cases[] = {
        {"16QAM", 1, 5000, 2560, "16QAM     5.000MHz    2.560MS/s"},
        {"QPSK", 0, 42000, 1280, "QPSK    42.000MHz    1.280MS/s"},
        {"64QAM", 3, 65000, 5120, "64QAM    65.000MHz    5.120MS/s"},
        {"code 4", 4, 5000, 2560, "----"},
        {"negative code", -1, 5000, 2560, "----"},
        {"widest values still fit", 2, 0xFFFFFFFF, 0xFFFF, "32QAM   4294967.295MHz   65.535MS/s"},
    };
    for (int channel = 0; channel < 4; ++channel) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " channel " + std::to_string(channel));
            Bytes block(144, 0);
            // Places the channel's values low byte first. Channel 3 uses bytes 80 and 81 for the
            // modulation, 96 to 99 for the frequency and 106 and 107 for the symbol rate. The
            // other channels stay zero, so reading the wrong one would give a different text.
            block[74 + 2 * channel] = static_cast<BYTE>(c.modulation);
            block[75 + 2 * channel] = static_cast<BYTE>(static_cast<WORD>(c.modulation) >> 8);
            for (int i = 0; i < 4; ++i) block[84 + 4 * channel + i] = static_cast<BYTE>(c.frequencyKHz >> (8 * i));
            block[100 + 2 * channel] = static_cast<BYTE>(c.symbolRate);
            block[101 + 2 * channel] = static_cast<BYTE>(c.symbolRate >> 8);
            CPropriety_Bin_KELVO1 record;
            DataFile file(DecimalText(block));
            ASSERT_EQ(record.ReadFromFile(file.get()), 1);
            // The widest text has 35 characters: 8 up to the frequency, 11 for 4294967.295, 3 for
            // MHz, 3 blanks, 6 for 65.535 and 4 for MS/s. With the terminator that is exactly 36,
            // so a wider format needs a larger buffer at the callers.
            auto text = std::make_unique<char[]>(36);  // the size callers must give
            EXPECT_EQ(record.GetValue(static_cast<BYTE>(PVT_UPSTREAM1 + channel), text.get()), 1);
            EXPECT_STREQ(text.get(), c.expected);
        }
    }
}

// Both kinds hold their flag as a four-byte value. Reading a type they do not have answers 1
// without writing, so `out` keeps -5, while setting such a type answers 0.
TEST_F(ProprietyPlansTest, ThresholdAndOemValueTypes) {
    CPropriety_Threshold_ZV38 threshold;
    int32_t flag = 1, out = -5;
    EXPECT_EQ(threshold.SetValue(PVT_THRESHOLD_FLAG, &flag), 1);
    EXPECT_EQ(threshold.GetValue(PVT_THRESHOLD_FLAG, &out), 1);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(threshold.SetValue(PVT_LINK, &threshold), 1);
    for (BYTE type : {BYTE{3}, BYTE{39}, BYTE{0}}) {
        out = -5;
        EXPECT_EQ(threshold.GetValue(type, &out), 1) << int(type);
        EXPECT_EQ(out, -5) << int(type);
        // The link type 3 is replaced by 0 because SetValue accepts a link and would keep the
        // address of `flag` as one.
        EXPECT_EQ(threshold.SetValue(type == 3 ? 0 : type, &flag), 0) << int(type);
    }

    CPropriety_Oem_ZV38 oem;
    DWORD value2 = 0xCAFEF00D, value2Out = 0;
    EXPECT_EQ(oem.SetValue(PVT_OEM_FLAG, &flag), 1);
    EXPECT_EQ(oem.SetValue(PVT_OEM_VALUE2, &value2), 1);
    EXPECT_EQ(oem.GetValue(PVT_OEM_VALUE2, &value2Out), 1);
    EXPECT_EQ(value2Out, 0xCAFEF00Du);
    out = -5;
    EXPECT_EQ(oem.GetValue(PVT_OEM_FLAG, &out), 1);
    EXPECT_EQ(out, 1);
    out = -5;
    EXPECT_EQ(oem.GetValue(PVT_THRESHOLD_FLAG, &out), 1);
    EXPECT_EQ(out, -5);
    EXPECT_EQ(oem.SetValue(PVT_THRESHOLD_FLAG, &flag), 0);
}

// ---- Properties dialogs ----------------------------------------------------------------------

// A stand-in for the dialogs: edits the shown values and confirms, or cancels.
struct FakeDialog {
    // The state is static because dialogs are registered as plain functions, which cannot carry an
    // object with them. It therefore survives from one test to the next, and the dialog fixture
    // resets it.
    static inline bool confirm = true;
    static inline CProprietyEditData shown;
    static inline std::function<void(CProprietyEditData&)> edit;

    template <class T>
    static int Run(CPropriety& record) {
        // Casting to a reference throws if a dialog was registered under the wrong class name, so
        // a mix-up cannot pass unnoticed.
        auto& typed = dynamic_cast<T&>(record);
        // Taken before the cancel check, so a test can see what the dialog displayed whichever way
        // it ends. The edit then works on a copy, which leaves the displayed values intact for
        // comparison.
        shown = typed.GetEditData();
        if (!confirm) return 0;
        CProprietyEditData data = shown;
        if (edit) edit(data);
        typed.ApplyEditData(data);
        return 1;
    }
};

// Registers the scripted dialog under the runtime class name of each editable kind. The four
// loggers share one version through their common base, while the two plan kinds have their own. A
// new kind must be added to both lists, or its dialog stays registered after the test.
class ProprietyDialogTest : public ProprietyPlansTest {
protected:
    void SetUp() override {
        ProprietyPlansTest::SetUp();
        FakeDialog::confirm = true;
        FakeDialog::edit = nullptr;
        for (const char* name : {"CPropriety_Bin", "CPropriety_Bin_ZV38", "CPropriety_Bin_KELVO5", "CPropriety_Bin_KELVO1"})
            RegisterProprietyDialog(name, &FakeDialog::Run<CProprietyLoggerBase>);
        RegisterProprietyDialog("CPropriety_Broad", &FakeDialog::Run<CPropriety_Broad>);
        RegisterProprietyDialog("CPropriety_Custom", &FakeDialog::Run<CPropriety_Custom>);
    }
    // Registrations outlast the fixture object, so they are withdrawn here. The test of Edit
    // without a dialog relies on finding none, whatever order the tests run in.
    void TearDown() override {
        for (const char* name : {"CPropriety_Bin", "CPropriety_Bin_ZV38", "CPropriety_Bin_KELVO5",
                                 "CPropriety_Bin_KELVO1", "CPropriety_Broad", "CPropriety_Custom"})
            RegisterProprietyDialog(name, nullptr);
        ProprietyPlansTest::TearDown();
    }
};

// Uses the base fixture, so no dialog is registered. Edit then has the same outcome as a cancelled
// dialog: answer 0, same stored bytes, not modified.
TEST_F(ProprietyPlansTest, EditWithoutARegisteredDialogAnswersZeroAndChangesNothing) {
    CPropriety_Broad broad;
    CPropriety_Custom custom;
    CPropriety_Bin bin;
    CPropriety_Threshold_ZV38 threshold;
    for (CPropriety* record : std::initializer_list<CPropriety*>{&broad, &custom, &bin, &threshold}) {
        const Bytes before = Store(*record);
        EXPECT_EQ(record->Edit(), 0);
        EXPECT_EQ(Store(*record), before);
        EXPECT_EQ(record->IsModified(), 0);
    }
}

TEST_F(ProprietyDialogTest, ConfirmedBroadcastDialogTakesNameTextSoundsAndNoise) {
    CPropriety_Broad broad;
    broad.SetName("OLD");
    broad.SetCount(12);
    broad.SetCapacity(200);
    broad.SetPositions(3);
    // Changes the display-only fields as well, to prove that applying ignores them. The count
    // stays 12 and the capacity 200, although the dialog hands back 99 and 7.
    FakeDialog::edit = [](CProprietyEditData& data) {
        data.name = "NEW";
        data.text = "info";
        data.sound1 = 3;
        data.sound2 = 5;
        data.devNoise = 1;
        data.programs = 99;  // shown only
        data.capacity = 7;   // shown only
    };
    EXPECT_EQ(broad.Edit(), 1);
    EXPECT_EQ(FakeDialog::shown.name, "OLD");
    EXPECT_EQ(FakeDialog::shown.programs, 12);
    EXPECT_EQ(FakeDialog::shown.capacity, 200);
    EXPECT_EQ(FakeDialog::shown.positions, 3);
    EXPECT_EQ(broad.GetName(), "NEW");
    EXPECT_EQ(broad.GetText(), "info");
    EXPECT_EQ(broad.GetCapacity(), 200);
    const BYTE* header = broad.GetChPlanHeader();
    EXPECT_THAT(Bytes(header + 17, header + 21), ElementsAreArray(Bytes{12, 3, 5, 1}));
    EXPECT_EQ(broad.IsModified(), 1);
    EXPECT_NE(broad.GetDate().m_dt, 0.0);
}

TEST_F(ProprietyDialogTest, CancelledDialogsAnswerZeroAndLeaveTheRecord) {
    FakeDialog::confirm = false;
    CPropriety_Broad broad;
    CPropriety_Custom custom;
    CPropriety_Bin_ZV38 logger;
    for (CPropriety* record : std::initializer_list<CPropriety*>{&broad, &custom, &logger}) {
        record->SetName("NAME");
        const Bytes before = Store(*record);
        EXPECT_EQ(record->Edit(), 0) << record->GetRuntimeClass()->m_lpszClassName;
        EXPECT_EQ(Store(*record), before);
        // A new record has no date, so 0.0 shows that cancelling did not stamp one.
        EXPECT_EQ(record->GetDate().m_dt, 0.0);
        EXPECT_EQ(record->IsModified(), 0);
    }
}

// Dialogs number plans from 1 while records count file numbers from 0: file 0 is shown as plan 1,
// and entering 4 gives file 3. No link is set, so the chosen standard is stored as an index and
// the entered sounds remain.
TEST_F(ProprietyDialogTest, ConfirmedCustomDialogRenumbersAndRewritesTheNameBytes) {
    CPropriety_Custom custom;
    custom.SetFileNumber(0);
    FakeDialog::edit = [](CProprietyEditData& data) {
        data.name = "ABCDEFGHIJKLMNOPQRST";
        data.plan = 4;
        data.standard = 2;
        data.sound1 = 1;
        data.sound2 = 2;
        data.devNoise = 1;
    };
    EXPECT_EQ(custom.Edit(), 1);
    EXPECT_EQ(FakeDialog::shown.plan, 1);
    EXPECT_EQ(custom.GetFileNumber(), 3);
    CPropriety_Custom loaded;
    ProprietyPlansLoad(loaded, Store(custom));
    // Read from a record that went through the archive, which shows that the image was already
    // rewritten when it was stored and not merely when the header is fetched. It has 17 name
    // characters, then zeros for the terminator and the count.
    const Bytes tail = StoredTail(loaded);
    Bytes expected(23, 0);
    std::memcpy(expected.data(), "ABCDEFGHIJKLMNOPQ", 17);
    expected[19] = 1;
    expected[20] = 2;
    expected[21] = 1;
    expected[22] = 2;
    EXPECT_THAT(tail, ElementsAreArray(expected));
}

// The logger's image is recorded data, so the dialog changes fields of the base part alone. The
// entered sound is dropped and the tail of the archive form stays identical. The shown program
// count 21 is byte 21 of the block, and plan 1 becomes file number 0.
TEST_F(ProprietyDialogTest, LoggerDialogTakesNameTextAndPlanNumberOnly) {
    CPropriety_Bin_KELVO1 logger;
    Bytes block = Sequence(144, 0);
    DataFile file(DecimalText(block));
    ASSERT_EQ(logger.ReadFromFile(file.get()), 1);
    logger.SetFileNumber(4);
    FakeDialog::edit = [](CProprietyEditData& data) {
        data.name = "L1";
        data.text = "roof";
        data.plan = 1;
        data.sound1 = 9;
    };
    const Bytes tailBefore = StoredTail(logger);
    EXPECT_EQ(logger.Edit(), 1);
    EXPECT_EQ(FakeDialog::shown.plan, 5);
    EXPECT_EQ(FakeDialog::shown.programs, 21);
    EXPECT_EQ(logger.GetName(), "L1");
    EXPECT_EQ(logger.GetText(), "roof");
    EXPECT_EQ(logger.GetFileNumber(), 0);
    EXPECT_EQ(StoredTail(logger), tailBefore);
}

// File numbers fit one byte, so plans 1 to 256 map to 0 to 255. Plan 0 would give -1 and plan 257
// would wrap round to 0, which is a different plan. Such input leaves the number alone, yet Edit
// still answers 1 because the dialog was confirmed.
TEST_F(ProprietyDialogTest, PlanNumberOutsideTheFileNumbersKeepsTheFileNumber) {
    CPropriety_Bin logger;
    logger.SetFileNumber(4);
    for (int plan : {0, -3, 257}) {
        FakeDialog::edit = [plan](CProprietyEditData& data) { data.plan = plan; };
        EXPECT_EQ(logger.Edit(), 1);
        EXPECT_EQ(logger.GetFileNumber(), 4) << plan;
    }
    FakeDialog::edit = [](CProprietyEditData& data) { data.plan = 256; };
    logger.Edit();
    EXPECT_EQ(logger.GetFileNumber(), 255);
}

}  // namespace

namespace {

// ---- Standard plan link ----------------------------------------------------------------------

// A master directory whose occupied positions hold the given plans; asked past the last plan it
// hands back the last one, as the position table does when its last entry is occupied.
class PlanShelf : public CDirectory {
public:
    std::vector<CProgram*> plans;
    // The answer is 1 in every case, even for an empty shelf or a position past the end. A caller
    // has to detect the end from the plans themselves: with one plan, asking for 0 and for 1
    // returns the same pointer.
    int GetOccupied(int n, CProgram*& out) override {
        if (plans.empty()) {
            out = nullptr;
            return 1;
        }
        out = plans[std::min<size_t>(static_cast<size_t>(n), plans.size() - 1)];
        return 1;
    }
};

// Supplies a directory with chosen standard plans. The shelf holds plain pointers and does not
// free them, so the fixture deletes the plans at the end, and a test that empties the shelf must
// delete them first.
class StandardPlanLinkTest : public ProprietyPlansTest {
protected:
    ~StandardPlanLinkTest() override {
        for (CProgram* plan : m_shelf.plans) delete plan;
    }
    // Builds a standard plan from a name and its three settings. The position is given by the
    // order of the calls, starting at 0.
    void AddPlan(const char* name, BYTE sound1, BYTE sound2, BYTE devNoise) {
        auto* propriety = new CPropriety_Broad;
        propriety->SetName(name);
        propriety->SetValue(PVT_SOUND1, &sound1);
        propriety->SetValue(PVT_SOUND2, &sound2);
        propriety->SetValue(PVT_DEV_NOISE, &devNoise);
        auto* plan = new CProgram;
        plan->SetPropriety(propriety);
        m_shelf.plans.push_back(plan);
    }
    Bytes SoundBytes(CPropriety_Custom& custom) {
        const BYTE* header = custom.GetMemPlanHeader();
        return Bytes(header + 19, header + 23);
    }

    PlanShelf m_shelf;
};

struct LinkCase {
    const char* name;
    BYTE sound1, sound2, devNoise;
    Bytes expected;  // image bytes 19 to 22
};

// Choosing a standard plan copies its two sounds and derives the noise mode: 0 without noise, 2
// when there is noise and sound 1 is 3, otherwise 1. The plans before it have zeros, so taking the
// wrong position shows.
TEST_F(StandardPlanLinkTest, LinkingTakesTheStandardPlansSoundsAndNoiseMode) {
    const LinkCase cases[] = {
        {"sound 1 = 3 with noise gives 2", 3, 5, 1, {3, 5, 2, 2}},
        {"no noise gives 0", 3, 5, 0, {3, 5, 0, 2}},
        {"other sound with noise gives 1", 4, 5, 1, {4, 5, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty shelf so that the plan under test is again at position 2.
        // Without this the later cases would still find the first case's plan there.
        for (CProgram* plan : m_shelf.plans) delete plan;
        m_shelf.plans.clear();
        AddPlan("P0", 0, 0, 0);
        AddPlan("P1", 0, 0, 0);
        AddPlan("P2", c.sound1, c.sound2, c.devNoise);
        CPropriety_Custom custom;
        // The value argument is untyped, so the pointer is first converted to the CPlan_Memory
        // type in which a link is handed over. Passing the derived pointer directly could give a
        // different address if the base part does not start the object.
        ASSERT_EQ(custom.SetValue(PVT_LINK, static_cast<CPlan_Memory*>(&m_shelf)), 1);
        BYTE index = 2;
        EXPECT_EQ(custom.SetValue(PVT_STANDARD, &index), 1);
        EXPECT_THAT(SoundBytes(custom), ElementsAreArray(c.expected));
    }
}

// Goes through three situations in which no plan can be taken: no link yet, an index past the last
// plan, and a link removed again. P0 would bring 3, 5 and 2, so the preset 7, 8 and 9 reveal any
// unwanted copy. The index byte is updated in all three.
TEST_F(StandardPlanLinkTest, WithoutALinkOrSuchAPlanOnlyTheIndexChanges) {
    AddPlan("P0", 3, 5, 1);
    CPropriety_Custom custom;
    for (BYTE type = 0; type <= 2; ++type) {
        BYTE value = static_cast<BYTE>(7 + type);
        custom.SetValue(type, &value);
    }
    BYTE index = 0;
    EXPECT_EQ(custom.SetValue(PVT_STANDARD, &index), 1);  // no link yet
    EXPECT_THAT(SoundBytes(custom), ElementsAreArray(Bytes{7, 8, 9, 0}));

    custom.SetValue(PVT_LINK, static_cast<CPlan_Memory*>(&m_shelf));
    index = 1;  // past the only plan: the directory would hand back P0
    EXPECT_EQ(custom.SetValue(PVT_STANDARD, &index), 1);
    EXPECT_THAT(SoundBytes(custom), ElementsAreArray(Bytes{7, 8, 9, 1}));

    custom.SetValue(PVT_LINK, nullptr);
    index = 0;
    EXPECT_EQ(custom.SetValue(PVT_STANDARD, &index), 1);
    EXPECT_THAT(SoundBytes(custom), ElementsAreArray(Bytes{7, 8, 9, 0}));
}

// The list must end after two entries although the shelf keeps handing back ITALY for higher
// positions. The defaults are the plans' own bytes 4, 3, 2, not the noise mode derived when a
// standard is chosen. Without a link both lists are empty.
TEST_F(StandardPlanLinkTest, CustomDialogListsTheStandardPlansInPositionOrder) {
    AddPlan("EUROPE", 0, 0, 0);
    AddPlan("ITALY", 4, 3, 2);
    CPropriety_Custom custom;
    EXPECT_TRUE(custom.GetEditData().standardPlans.empty());
    EXPECT_TRUE(custom.GetEditData().standardDefaults.empty());
    custom.SetValue(PVT_LINK, static_cast<CPlan_Memory*>(&m_shelf));
    const CProprietyEditData data = custom.GetEditData();
    ASSERT_EQ(data.standardPlans.size(), 2u);
    EXPECT_EQ(data.standardPlans[0], "EUROPE");
    EXPECT_EQ(data.standardPlans[1], "ITALY");
    using Defaults = CProprietyEditData::PlanDefaults;
    EXPECT_EQ(data.standardDefaults, (std::vector<Defaults>{{0, 0, 0}, {4, 3, 2}})) << "each plan's mono, stereo, system";
}

}  // namespace

namespace {

// The position table of a real directory: asked past its last plan, it answers the plan at its
// last position, which must not be taken for the plan asked for.
TEST_F(ProprietyPlansTest, LinkingPastTheLastStandardPlanOfADirectoryKeepsTheSounds) {
    CDirectory master("Master");
    auto* properties = new CPropriety_Directory;
    // Three positions for two plans with file numbers 0 and 2, so the middle position has no plan.
    // This separates counting plans from counting positions.
    properties->SetPositions(3);
    master.SetProperties(properties);
    const BYTE fileNumbers[] = {0, 2};
    for (BYTE fileNumber : fileNumbers) {
        auto* propriety = new CPropriety_Broad;
        propriety->SetFileNumber(fileNumber);
        BYTE sound1 = 3, sound2 = static_cast<BYTE>(5 + fileNumber), devNoise = 1;
        propriety->SetValue(PVT_SOUND1, &sound1);
        propriety->SetValue(PVT_SOUND2, &sound2);
        propriety->SetValue(PVT_DEV_NOISE, &devNoise);
        auto* plan = new CProgram;
        plan->SetPropriety(propriety);
        ASSERT_TRUE(master.InsertChild(fileNumber == 0 ? "First" : "Second", plan));
    }
    // Rebuilt once both plans are inserted and before the link is used, because the lookup works
    // on the position table.
    ASSERT_EQ(master.RebuildPositions(), 1);

    CPropriety_Custom custom;
    custom.SetValue(PVT_LINK, static_cast<CPlan_Memory*>(&master));
    // Index 1 means the second plan present, not file number 1. It finds the plan with file number
    // 2, whose second sound is 5 + 2 = 7; sound 1 is 3 with noise, so the mode is 2. The result is
    // 3, 7, 2 and the index 1.
    BYTE index = 1;
    custom.SetValue(PVT_STANDARD, &index);
    EXPECT_THAT(Bytes(custom.GetMemPlanHeader() + 19, custom.GetMemPlanHeader() + 23),
                ElementsAreArray(Bytes{3, 7, 2, 1}));
    // Overwrites the copied settings with 0x40, a value neither plan has. If index 2 wrongly took
    // the last plan again, 3, 7, 2 would come back.
    for (BYTE type = 0; type <= 2; ++type) {
        BYTE value = 0x40;
        custom.SetValue(type, &value);
    }
    index = 2;
    custom.SetValue(PVT_STANDARD, &index);
    EXPECT_THAT(Bytes(custom.GetMemPlanHeader() + 19, custom.GetMemPlanHeader() + 23),
                ElementsAreArray(Bytes{0x40, 0x40, 0x40, 2}))
        << "only two plans: the sounds stay as they were";
    EXPECT_EQ(custom.GetEditData().standardPlans.size(), 2u);
}

}  // namespace
