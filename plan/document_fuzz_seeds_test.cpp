// The seed files of the document fuzz targets (document_fuzz.cpp): small documents of each kind
// as the program writes them, with the tests' stand-in records, which the fuzz targets also
// take for every channel type code that no record library claims. Each opens and saves its own
// bytes again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/directory.h"
#include "plan/directory_special.h"
#include "plan/memory_doc.h"
#include "plan/orvane_doc.h"
#include "plan/program_doc.h"
#include "plan/propriety.h"
#include "plan/propriety_directory.h"
#include "platform/ui/dib.h"
#include "testing/archive_bytes.h"
#include "testing/document_seed_test.h"
#include "testing/fake_instrument.h"

namespace {

// The fuzz program's instrument creator accepts codes from 1 to 105, so seeds with model 42 take
// the road on which an instrument is made.
constexpr int kModel = 42;
constexpr int kCustomPlan = 13;
constexpr int kStandardPlan = 11;
constexpr int kSpectrum = 16;

// Builds one record completely before it is put into the folder under its name. The count goes
// both to the property record and to the record itself, and the two must agree.
void DocumentFuzzSeedsAddRecord(CPlan_Memory& folder, int typeCode, const char* name, BYTE fileNumber, WORD count) {
    CProgram* record = CreateChannelRecord(typeCode);
    auto* propriety = new CPropriety;
    propriety->SetName(name);
    propriety->SetFileNumber(fileNumber);
    propriety->SetCount(count);
    propriety->SetCapacity(200);
    // A fixed date keeps the stored bytes the same from run to run. The file number doubles as the
    // seconds, so file number 1 is stamped 12:30:01.
    propriety->SetDate(COleDateTime(2024, 3, 1, 12, 30, fileNumber));
    record->SetPropriety(propriety);
    record->SetCount(count);
    for (WORD i = 0; i < count; ++i) {
        // Each entry is filled with its own byte, so entries that trade places change the saved
        // file: a count of 3 gives entries of 0x40, 0x41 and 0x42.
        std::vector<BYTE> entry(record->GetRecordSize(), static_cast<BYTE>(0x40 + i));
        record->SetRecord(i, entry.data());
    }
    folder.InsertChild(name, record);
}

// The folder class is a template argument because the plan mixes plain, master and measurement
// folders. The new folder is returned so that the caller can add records to it; positions is the
// number of records FillPlan then puts in.
template <class Folder>
Folder* AddFolder(CPlan_Memory& root, const char* name, BYTE positions) {
    auto* folder = new Folder;
    folder->MakeDirectory(name);
    auto* properties = new CPropriety_Directory;
    // The property record carries the path from the top, such as Instrument Files\Master, while
    // the node itself is added under its short name.
    properties->SetName(CString("Instrument Files\\") + name);
    properties->SetPositions(positions);
    properties->SetCapacity(200);
    folder->SetProperties(properties);
    root.AddChild(name, folder);
    return folder;
}

// A memory plan: two custom channel plans, a master folder with a standard plan, a spectrum in
// a folder of measurements.
void FillPlan(CPlan_Memory& root) {
    root.MakeDirectory("Instrument Files");
    CDirectory* plans = AddFolder<CDirectory>(root, "Channel Plans", 2);
    DocumentFuzzSeedsAddRecord(*plans, kCustomPlan, "EUROPE", 0, 2);
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the a
    // of "al" would become part of the escape.
    DocumentFuzzSeedsAddRecord(*plans, kCustomPlan, "Se\xF1" "al", 1, 3);
    DocumentFuzzSeedsAddRecord(*AddFolder<CDirectory_Master>(root, "Master", 1), kStandardPlan, "STANDARD", 0, 1);
    DocumentFuzzSeedsAddRecord(*AddFolder<CDirectory_Bin>(root, "Measures", 1), kSpectrum, "SPECTRUM 1", 0, 4);
}

// Gives null both for a path that leads nowhere and for a node that is no record, such as a
// folder. RecordDocument takes null as a request for a document without a record, so a mistyped
// path does not stop the test at this point.
CProgram* RecordAt(CPlan_Memory& root, const char* path) {
    CPlan_Memory* found = nullptr;
    return root.FindByPath(path, found) ? dynamic_cast<CProgram*>(found) : nullptr;
}

template <class Doc>
void SetPageTexts(Doc& doc) {
    doc.m_strTitle = "Report";
    doc.m_strInfo[0] = "Installer";
    doc.m_strInfo[3] = "12.5 dB\xB5V";
}

// Makes one saved document around a record that stays in the caller's tree; that tree must
// therefore outlive the call. With a null node the texts, model and serial number are still
// written, so the "empty" seeds lack only the record.
template <class Doc>
std::vector<BYTE> RecordDocument(CProgram* node) {
    Doc doc;
    SetPageTexts(doc);
    doc.m_nModelCode = kModel;
    doc.m_strInstrumentName = "KZ 8";
    doc.m_dwSerialNumber = 0x12345;
    doc.m_textList.Add("line");
    doc.m_strText1 = "one";
    if (node) doc.AttachNode(node);
    return Store(doc);
}

class DocumentFuzzSeeds : public DocumentSeedTest {
protected:
    void SetUp() override {
        DocumentSeedTest::SetUp();
        for (int code : {kCustomPlan, kStandardPlan, kSpectrum}) CRuntimeClass::Register(CFakeChannelRecord::UseFor(code));
        m_app.m_nModelCode = kModel;
    }

    // Hides the base class's function of the same name, hence the qualified call, and puts the
    // test data folder in front of the target's name.
    template <class Doc>
    void ExpectSeeds(const char* target, const FuzzSeeds& seeds) {
        DocumentSeedTest::ExpectSeeds<Doc>(std::string(KAVLO_PLAN_TESTDATA) + "/" + target, seeds);
    }
};

TEST_F(DocumentFuzzSeeds, MemoryPlans) {
    CMemoryDoc empty;
    // The document lives on the stack and must not delete itself.
    empty.m_bAutoDelete = FALSE;
    empty.m_nModelCode = kModel;
    CMemoryDoc plan;
    StampAsRead(plan, kModel, "KZ 8", 0x12345);
    FillPlan(plan.m_Root);
    plan.m_byFirmwareMajor = 5;
    plan.m_byFirmwareMinor = 91;
    plan.m_strTexts[0] = "first";
    ExpectSeeds<CMemoryDoc>("memory_doc_fuzz_seeds", {{"empty.mem", Store(empty)}, {"plan.mem", Store(plan)}});
}

// The custom record is the second of its folder, with three entries and a name beyond ASCII; the
// standard one has a single entry and comes from the master folder. The tree is a local of the
// test and outlives each document made from it.
TEST_F(DocumentFuzzSeeds, ChannelPlans) {
    CPlan_Memory root;
    FillPlan(root);
    ExpectSeeds<CProgramDoc>(
        "program_doc_fuzz_seeds",
        {{"empty.chn", RecordDocument<CProgramDoc>(nullptr)},
         {"custom.chn", RecordDocument<CProgramDoc>(RecordAt(root, "Instrument Files\\Channel Plans\\Se\xF1" "al"))},
         {"standard.chn", RecordDocument<CProgramDoc>(RecordAt(root, "Instrument Files\\Master\\STANDARD"))}});
}

TEST_F(DocumentFuzzSeeds, Spectra) {
    CPlan_Memory root;
    FillPlan(root);
    ExpectSeeds<CProgramSpettroDoc>(
        "spectrum_doc_fuzz_seeds",
        {{"empty.spt", RecordDocument<CProgramSpettroDoc>(nullptr)},
         {"spectrum.spt", RecordDocument<CProgramSpettroDoc>(RecordAt(root, "Instrument Files\\Measures\\SPECTRUM 1"))}});
}

// Link documents of a few entries: lines of text, a capture, a one-bit picture with a one-entry
// colour table and a 16-bit picture.
TEST_F(DocumentFuzzSeeds, LinkDocuments) {
    COrvaneDoc texts;
    texts.m_bAutoDelete = FALSE;
    texts.GetPages().SetSize(4);
    SetPageTexts(texts);
    *texts.GetCurrentTextPage() = "LEVEL 57.0 dBuV";
    *texts.NewTextPage() = "C/N 43.1 dB";

    COrvaneDoc pictures;
    pictures.m_bAutoDelete = FALSE;
    pictures.GetPages().SetSize(5);
    *pictures.GetCurrentTextPage() = "SCREEN";
    // A row of 256 one-bit pixels takes 32 bytes, and there are 256 rows, so the buffer holds 8192
    // bytes.
    std::vector<BYTE> rows(32 * 256, 0xFF);
    // Clears the top bit of the first byte, so a single pixel differs from the rest of the
    // picture.
    rows[0] = 0x7F;
    ASSERT_TRUE(dynamic_cast<CDibBitmap*>(pictures.NewPicturePage())->CreateBitmap(256, 256, 1, 1, rows.data()));
    // A packed picture of 8 by 2 pixels: the 40-byte header, one colour of 4 bytes, then two rows.
    // A row needs one byte but is padded to four, which makes 52 bytes in all.
    const std::vector<BYTE> oneColour = {40, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0,
                                         8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                         0xFF, 0xFF, 0xFF, 0, 0x0F, 0, 0, 0, 0xF0, 0, 0, 0};
    // Two 16-bit pixels fill a row of exactly four bytes, so no padding is needed, and the pixels
    // follow the header directly: 44 bytes in all.
    const std::vector<BYTE> sixteen = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0, 0,
                                       4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0xFF, 0xFF, 0x01, 0x80};
    for (const std::vector<BYTE>* dib : {&oneColour, &sixteen})
        ASSERT_TRUE(dynamic_cast<CDibBitmap*>(pictures.NewPicturePage())->CreateFromPackedDib(dib->data(), dib->size()));
    ExpectSeeds<COrvaneDoc>("orvane_doc_fuzz_seeds", {{"texts.ovn", Store(texts)}, {"pictures.ovn", Store(pictures)}});
}

}  // namespace
