/*
 * Drives the user string dialog through its real edit widget, first alone and then through the
 * record that opens it. Text goes in by typing, by ReplaceSel or straight into the Qt line, the
 * last so that Unicode characters arrive unconverted. The tests then compare the line, the member
 * after OK and the message boxes raised; the record's tests compare its serialized bytes.
 */
#include "views/dialogs/modify_user_string_dlg.h"

#include <QLineEdit>

#include "channels/broadcast/channel_user_data.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/ui/qt_bridge.h"
#include "views/dialogs/dialogs_test_support.h"

namespace {

constexpr int kEdit = 1125;

QLineEdit* Line(CDialog& d) { return qobject_cast<QLineEdit*>(AfxGetWidget(d.GetDlgItem(kEdit))); }

using UserStringTest = EditDialogTest;

TEST_F(UserStringTest, ACharacterAbove7FIsRefusedOnceAndTheLineStays) {
    CModifyUserStringDlg dialog;
    const INT_PTR result = Drive(dialog, [&](CDialog& d) {
        AfxTypeText(&d, kEdit, "ABC");
        // Moves the cursor to the end without selecting, so the insert appends instead of
        // replacing "ABC".
        Line(d)->end(false);
        Line(d)->insert(QString::fromUtf8("é"));
        EXPECT_EQ(Text(d, kEdit), CString("ABC"));
        AfxClickDlgButton(&d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.text, CString("ABC"));
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("Input character not allowed!")});
}

// The good letters go as well: the line returns to empty, not to "ABCD".
TEST_F(UserStringTest, APasteWithOneBadCharacterIsUndoneAsAWhole) {
    CModifyUserStringDlg dialog;
    Drive(dialog, [&](CDialog& d) {
        static_cast<CEdit*>(d.GetDlgItem(kEdit))->ReplaceSel(CString::FromUtf8("AB°CD"));
        EXPECT_EQ(Text(d, kEdit), CString(""));
    });
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
}

// "€" is a single byte in Windows-1252 and "ł" has none, yet both lie above 0x7F in Unicode, where
// the check is made.
TEST_F(UserStringTest, CharactersBeyondWindows1252AndItsOwnHighCharactersAreRefused) {
    for (const char* typed : {"€", "ł"}) {
        m_boxes.Clear();
        CModifyUserStringDlg dialog;
        dialog.text = "X";
        Drive(dialog, [&](CDialog& d) {
            Line(d)->end(false);
            Line(d)->insert(QString::fromUtf8(typed));
            AfxClickDlgButton(&d, IDOK);
        });
        EXPECT_EQ(dialog.text, CString("X")) << typed;
        EXPECT_EQ(m_boxes.Texts().size(), 1u) << typed;
    }
}

// The 39th character is dropped without a message, unlike a forbidden one.
TEST_F(UserStringTest, SevenBitAndControlCharactersPassAndA38CharacterLineTakesNoMore) {
    const CString full('x', 38);
    CModifyUserStringDlg dialog;
    dialog.text = full;
    Drive(dialog, [&](CDialog& d) {
        Line(d)->end(false);
        Line(d)->insert("y");
        AfxClickDlgButton(&d, IDOK);
    });
    EXPECT_EQ(dialog.text, full);
    CModifyUserStringDlg other;
    Drive(other, [&](CDialog& d) {
        AfxTypeText(&d, kEdit, " ~!\t");
        AfxClickDlgButton(&d, IDOK);
    });
    EXPECT_EQ(other.text, CString(" ~!\t"));
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{});
}

std::vector<BYTE> Archived(CChannel_UserData& record) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        record.Serialize(ar);
    }
    return file.GetData();
}

// OK without an edit still returns 1, but the bytes must match those before; only Cancel returns
// 0.
TEST_F(UserStringTest, TheRecordTakesTheLineOnOkAndKeepsItsBytesOnCancel) {
    CChannel_UserData record;
    const std::vector<BYTE> before = Archived(record);
    EXPECT_EQ(Drive([&] { return record.EditRecord(2); }, [](CDialog& d) { AfxClickDlgButton(&d, IDCANCEL); }), 0);
    EXPECT_EQ(Archived(record), before);
    EXPECT_EQ(Drive([&] { return record.EditRecord(2); }, [](CDialog& d) { AfxClickDlgButton(&d, IDOK); }), 1);
    EXPECT_EQ(Archived(record), before);
    EXPECT_EQ(Drive([&] { return record.EditRecord(2); },
                  [](CDialog& d) {
                      AfxTypeText(&d, kEdit, "Owner");
                      AfxClickDlgButton(&d, IDOK);
                  }),
              1);
    CString line;
    record.GetCellText(2, 0, line);
    EXPECT_EQ(line, CString("Owner"));
}

TEST_F(UserStringTest, PictureOfTheDialog) {
    CModifyUserStringDlg dialog;
    dialog.text = "KAVLO installer";
    Drive(dialog, [](CDialog& d) { EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_208.png").IsEmpty()); });
}

}  // namespace
