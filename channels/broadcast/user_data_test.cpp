// The user data: the template, the line operations, the edit dialog, form 206, the print font,
// the transfers (fake instrument) and the archive form (golden bytes computed by hand with
// Python struct).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/channel_user_data.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/propriety.h"
#include "platform/ui/dc.h"
#include "testing/archive_bytes.h"
#include "testing/fake_instrument.h"
#include "testing/form_probe.h"

namespace {

using Bytes = std::vector<BYTE>;

// Written out here instead of taken from the installer template, so a change to that template
// makes these tests fail.
const std::vector<std::string> kTemplate = {
    "           * COMPANY NAME *",
    "",
    "ADDRESS:",
    "",
    "COUNTRY:",
    "TEL.:",
    "FAX.:",
    "E-MAIL:",
    "PATENT N.:",
    "",
    "               EXAMPLE",
    "       TO BE REPLACED BY USER",
    "",
};

// Reads the record through GetRowText, one string per row. The count is fixed at thirteen, so the
// result can be compared directly with the template; a row that fails is reported by its index.
std::vector<std::string> Lines(CChannel_UserData& record) {
    std::vector<std::string> lines;
    for (WORD i = 0; i < record.GetCount(); ++i) {
        CString line;
        EXPECT_EQ(record.GetRowText(i, line), 1) << i;
        lines.push_back(line.str());
    }
    return lines;
}

class UserDataTest : public ::testing::Test {
protected:
    // Two different names are set: "INSTALL" in the properties and "USER" in the record. The tests
    // can then tell which one is used: transfers and the form take the first, the export text and
    // the archive's opening name the second.
    void SetUp() override {
        app.m_pInstrument = &instrument;
        auto* propriety = new CPropriety;
        propriety->SetName("INSTALL");
        propriety->SetFileNumber(2);
        record.SetPropriety(propriety);
        record.SetName("USER");
    }
    // A scripted dialog holds references to local variables of its test, so it must not stay
    // registered after the test ends.
    void TearDown() override { RegisterModifyUserStringDialog(nullptr); }

    CAppState app;
    CFakeInstrument instrument;
    CChannel_UserData record;
};

TEST_F(UserDataTest, EveryConstructorGivesTheTemplate) {
    CChannel_UserData plain;
    CChannel_UserData owned(new CPropriety);
    // The number passed here has no effect on the lines: the record still holds the full template.
    CChannel_UserData unused(static_cast<WORD>(7));
    for (CChannel_UserData* r : {&plain, &owned, &unused}) {
        EXPECT_EQ(Lines(*r), kTemplate);
        EXPECT_EQ(r->GetTypeCode(), 15);
    }
    // The blanks that centre the first line are part of the text and must be kept.
    EXPECT_EQ(Lines(plain)[0].find_first_not_of(' '), 11u);
    EXPECT_EQ(plain.GetPropriety(), nullptr);
    EXPECT_NE(owned.GetPropriety(), nullptr);
    EXPECT_STREQ(GetChannelClass(15)->m_lpszClassName, "CChannel_UserData");
}

TEST_F(UserDataTest, FixedShapeAndTexts) {
    EXPECT_EQ(record.GetCount(), 13);
    EXPECT_EQ(record.GetCapacity(), 13);
    // 38 characters and the terminating zero.
    EXPECT_EQ(record.GetRecordSize(), 39);
    EXPECT_EQ(record.GetColumnCount(), 1);
    // The shape cannot be changed. SetCount(3) is ignored, and SetCapacity answers 1 although the
    // capacity stays 13, so its answer does not mean that anything changed.
    record.SetCount(3);
    EXPECT_EQ(record.SetCapacity(3), 1);
    EXPECT_EQ(record.GetCount(), 13);
    EXPECT_EQ(record.GetCapacity(), 13);
    EXPECT_EQ(record.RefreshFileNumber(), 1);
    EXPECT_EQ(record.GetPropertiesDialogId(), 206);

    CString text;
    EXPECT_EQ(record.GetColumnHeader(0, text), 1);
    EXPECT_EQ(text.str(), std::string(50, ' ') + "Installer Description" + std::string(50, ' '));
    // The answer is 0, yet the text is filled in, without the 50 blanks that the column header has
    // on each side.
    EXPECT_EQ(record.GetHeaderLine(text), 0);
    EXPECT_EQ(text, "Installer Description");
    EXPECT_EQ(record.GetCellText(2, 0, text), 1);
    EXPECT_EQ(text, "ADDRESS:");
    // A row past the end answers 0 and also empties the text, so no earlier content is left in it.
    EXPECT_EQ(record.GetRowText(13, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(record.GetExportText(), "NAME: USER\n");
}

// Deleting empties a line and moves no other, since the count is fixed. The last line, 12, is
// refused; because the template has it empty, it is filled with "LAST" first to show that its text
// survives.
TEST_F(UserDataTest, DeletingClearsLinesUpToEleven) {
    EXPECT_EQ(record.DeleteRecord(12), 0);
    EXPECT_EQ(record.DeleteRecord(13), 0);
    record.SetLine(12, "LAST");
    EXPECT_EQ(record.DeleteRecord(12), 0);
    EXPECT_EQ(Lines(record)[12], "LAST");
    EXPECT_EQ(record.DeleteRecord(11), 1);
    EXPECT_EQ(Lines(record)[11], "");
    EXPECT_EQ(record.DeleteRecord(0), 1);
    EXPECT_EQ(Lines(record)[0], "");
}

TEST_F(UserDataTest, CopySwapsAppendAndInsertAddNothing) {
    // Despite its name, CopyRecord exchanges the two lines: "ADDRESS:" goes from 2 to 4 and
    // "COUNTRY:" from 4 to 2. With a target outside the record, such as 13, neither line changes.
    record.CopyRecord(2, 4);
    EXPECT_EQ(Lines(record)[2], "COUNTRY:");
    EXPECT_EQ(Lines(record)[4], "ADDRESS:");
    record.CopyRecord(2, 13);
    EXPECT_EQ(Lines(record)[2], "COUNTRY:");

    CChannel_UserData fresh;
    EXPECT_EQ(fresh.AppendRecord(), 0);
    EXPECT_EQ(fresh.InsertRecord(3), 0);
    EXPECT_EQ(Lines(fresh), kTemplate);
}

TEST_F(UserDataTest, LineIndexesAbove12TouchNothing) {
    const std::vector<std::string> before = Lines(record);
    record.SetLine(13, "X");
    record.SetLine(-1, "X");
    EXPECT_EQ(Lines(record), before);
    // A bad index behaves differently for reading and writing: SetLine does nothing, while
    // GetInstallerLine clears the caller's string.
    CString line = "kept";
    record.GetInstallerLine(13, line);
    EXPECT_EQ(line, "");
    record.GetInstallerLine(5, line);
    EXPECT_EQ(line, "TEL.:");
}

TEST_F(UserDataTest, RecordsAreLinesOf39Bytes) {
    // The buffer starts as 0xEE, so the comparison also shows that GetRecord fills everything
    // after the text with zeros, up to byte 38.
    Bytes buffer(39, 0xEE);
    ASSERT_EQ(record.GetRecord(2, buffer.data()), 1);
    Bytes expected(39, 0);
    std::copy_n("ADDRESS:", 8, expected.begin());
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(record.GetRecord(13, buffer.data()), 0);
    EXPECT_EQ(record.GetRecord(0, nullptr), 0);

    // A line without its terminator is read to the end of the record only.
    Bytes full(40, 'A');
    // The source has 40 characters and no zero; 39 of them are taken, so reading stops at the
    // record's end. Such a line is one longer than GetRecord can return, which gives 38 characters
    // and puts the zero in byte 38.
    ASSERT_EQ(record.SetRecord(9, full.data()), 1);
    EXPECT_EQ(Lines(record)[9], std::string(39, 'A'));
    EXPECT_EQ(record.SetRecord(13, full.data()), 0);
    ASSERT_EQ(record.GetRecord(9, buffer.data()), 1);
    EXPECT_EQ(buffer[38], 0) << "the copy ends with its terminator";
}

TEST_F(UserDataTest, EditingRunsTheDialogOnOneLine) {
    CModifyUserStringValues seen;
    int runs = 0;
    // The answer is captured by value because the dialog runs after this helper has returned, when
    // its parameter no longer exists. The line is changed for either answer, so a cancelled edit
    // that still stored it would be noticed.
    const auto script = [&](int answer) {
        RegisterModifyUserStringDialog([&seen, &runs, answer](CModifyUserStringValues& values) {
            ++runs;
            seen = values;
            values.line = "ACME S.p.A.";
            return answer;
        });
    };
    script(IDOK);
    ASSERT_EQ(record.EditRecord(0), 1);
    EXPECT_EQ(seen.line, "           * COMPANY NAME *");
    EXPECT_EQ(Lines(record)[0], "ACME S.p.A.");

    script(IDCANCEL);
    EXPECT_EQ(record.EditRecord(1), 0);
    EXPECT_EQ(Lines(record)[1], "");
    // An index past the end must be refused before the dialog opens, so the number of runs stays
    // at 2.
    EXPECT_EQ(record.EditRecord(13), 0);
    EXPECT_EQ(runs, 2);
}

TEST_F(UserDataTest, PrintFont) {
    // The caller owns the font it gets and has to delete it.
    std::unique_ptr<CFont> font(record.GetPrintFont());
    ASSERT_NE(font, nullptr);
    LOGFONT lf;
    ASSERT_EQ(font->GetLogFont(&lf), 1);
    // A negative height asks for the height of the characters themselves, not of the whole cell.
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfPitchAndFamily, 0x10);
    EXPECT_EQ(lf.lfFaceName, "Courier New");
    const int zeros[] = {lf.lfWidth,        lf.lfEscapement,     lf.lfOrientation,   lf.lfItalic,
                         lf.lfUnderline,    lf.lfStrikeOut,      lf.lfCharSet,       lf.lfOutPrecision,
                         lf.lfClipPrecision, lf.lfQuality};
    for (int value : zeros) EXPECT_EQ(value, 0);
}

TEST_F(UserDataTest, FillsForm206) {
    CFormProbe form(206, {{1124, CtlKind::kEdit}});
    ASSERT_EQ(record.FillPropertiesForm(form.Form()), 1);
    // The field shows the name from the properties, not the record's "USER". Its limit of 8
    // matches the 8 name characters that fit in the header of the item.
    EXPECT_EQ(form.Text(1124), "INSTALL");
    EXPECT_EQ(form.TextLimit(1124), 8u);
}

// ---- Transfers -----------------------------------------------------------------------------

TEST_F(UserDataTest, WritingSendsTheNameAndTheLines) {
    // The changed line makes sure the record's present lines are sent and not the template. The
    // name that goes with them is the one in the properties.
    record.SetLine(1, "ACME");
    ASSERT_EQ(record.DownloadToInstrument(), 1);
    ASSERT_EQ(instrument.UserDataWrites().size(), 1u);
    EXPECT_EQ(instrument.UserDataWrites()[0].name, "INSTALL");
    std::vector<std::string> sent;
    for (const CString& line : instrument.UserDataWrites()[0].lines) sent.push_back(line.str());
    EXPECT_EQ(sent, Lines(record));

    instrument.SetAnswer("WriteUserData", 0);
    EXPECT_EQ(record.DownloadToInstrument(), 0);

    // The earlier calls are cleared, so the list shows that a marked record sends the erase alone,
    // by file number 2, and writes no lines.
    instrument.ClearCalls();
    record.MarkForErase();
    EXPECT_EQ(record.DownloadToInstrument(), 1);
    ASSERT_EQ(instrument.CallNames(), std::vector<std::string>{"EraseUserData"});
    EXPECT_EQ(instrument.Calls()[0].file, 2);
}

// A successful read replaces all thirteen lines and puts the name into the properties.
TEST_F(UserDataTest, ReadingTakesTheLinesAndTheName) {
    instrument.m_strUserDataName = "OWNER";
    instrument.m_userDataLines.assign(13, "LINE");
    ASSERT_EQ(record.UploadFromInstrument(), 1);
    EXPECT_EQ(Lines(record), std::vector<std::string>(13, "LINE"));
    EXPECT_EQ(record.GetPropriety()->GetName(), "OWNER");
}

TEST_F(UserDataTest, AFailedReadKeepsTheLines) {
    // The fake fills the lines before it fails, as a read broken off halfway does.
    instrument.m_strUserDataName = "OWNER";
    instrument.m_userDataLines.assign(13, "GARBAGE");
    instrument.SetAnswer("ReadUserData", 0);
    // Because the lines are already filled when the read fails, the record must not take them, or
    // the name, until it has seen the answer.
    EXPECT_EQ(record.UploadFromInstrument(), 0);
    EXPECT_EQ(Lines(record), kTemplate);
    EXPECT_EQ(record.GetPropriety()->GetName(), "INSTALL");
}

TEST_F(UserDataTest, WithoutPropertyRecordOrInstrumentNothingIsSent) {
    // This record has no properties, so it has no file number or name to send. The second half
    // tests the other gap, a record with properties while no instrument is set. Neither case may
    // reach the fake or change the lines.
    CChannel_UserData bare;
    EXPECT_EQ(bare.DownloadToInstrument(), 0);
    EXPECT_EQ(bare.UploadFromInstrument(), 0);
    EXPECT_EQ(Lines(bare), kTemplate);
    app.m_pInstrument = nullptr;
    EXPECT_EQ(record.DownloadToInstrument(), 0);
    EXPECT_EQ(record.UploadFromInstrument(), 0);
    EXPECT_TRUE(instrument.Calls().empty());
}

// ---- Archive -------------------------------------------------------------------------------

// "USER": the template with "ACME" on line 1, no property record.
const char* const kUserDataStored =
    "02000000 04 55534552"
    "1b 20202020202020202020202a20434f4d50414e59204e414d45202a"
    "04 41434d45"
    "08 414444524553533a"
    "00"
    "08 434f554e5452593a"
    "05 54454c2e3a"
    "05 4641582e3a"
    "07 452d4d41494c3a"
    "0a 504154454e54204e2e3a"
    "00"
    "16 2020202020202020202020202020204558414d504c45"
    "1d 20202020202020544f204245205245504c414345442042592055534552"
    "00"
    "00000000";

// The blanks in the constant only separate the length bytes from the characters and are removed
// before decoding. For example, 1b is 27: 11 blanks and the 16 characters of "* COMPANY NAME *".
Bytes StoredBytes() {
    std::string hex(kUserDataStored);
    std::erase(hex, ' ');
    return FromHex(hex);
}

TEST_F(UserDataTest, StoresTheHandComputedBytesAndReloadsThem) {
    CChannel_UserData plain;
    plain.SetName("USER");
    plain.SetLine(1, "ACME");
    const Bytes expected = StoredBytes();
    EXPECT_EQ(Store(plain), expected);

    // The record starts with properties although the stored form has none, as its last four zero
    // bytes say. Loading must therefore drop them, not keep the old ones.
    CChannel_UserData loaded(new CPropriety);
    Load(loaded, expected);
    EXPECT_EQ(loaded.GetPropriety(), nullptr);
    EXPECT_EQ(Lines(loaded)[1], "ACME");
    EXPECT_EQ(Store(loaded), expected);
}

TEST_F(UserDataTest, ARoundTripWithThePropertyRecordIsByteIdentical) {
    record.SetLine(12, "LAST");
    const Bytes stored = Store(record);
    CChannel_UserData loaded;
    Load(loaded, stored);
    EXPECT_EQ(Store(loaded), stored);
    ASSERT_NE(loaded.GetPropriety(), nullptr);
    EXPECT_EQ(loaded.GetPropriety()->GetName(), "INSTALL");
    EXPECT_EQ(Lines(loaded), Lines(record));

    Bytes cut = stored;
    // With the last three bytes missing, the load must end in an archive exception instead of
    // accepting a partly read record.
    cut.resize(cut.size() - 3);
    CChannel_UserData damaged;
    EXPECT_THROW(Load(damaged, cut), CArchiveException);
}

}  // namespace
