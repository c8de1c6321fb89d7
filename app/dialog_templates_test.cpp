// Every dialog template of the program, built as the user sees it: no drop-down combo box covers
// another control or reaches out of its dialog, because its template height is that of its
// dropped list, not of the closed box.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QWidget>

#include "app/app_resources.h"
#include "exchange/database_import_dlg.h"
#include "link/instrument_type_dialog.h"
#include "link/port_settings_dialog.h"
#include "views/dialogs/edit_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui_test_support.h"
#include "reports/report_dialogs.h"
#include "testing/gui_test_support.h"

namespace {

class DialogTemplatesTest : public GuiTest {};

TEST_F(DialogTemplatesTest, NoComboBoxCoversAnotherControl) {
    // The shell's templates, and those that register with their dialog class.
    RegisterShellResources();
    RegisterReportDialogs();
    CInstrumentTypeDlg typeDialog;
    CDialog_PortSettings portDialog;
    CPlanDatabase database;
    CDatabaseImport generationDialog(database);
    const std::vector<UINT> ids = AfxDialogTemplateIds();
    ASSERT_FALSE(ids.empty());
    int combos = 0;
    for (UINT id : ids) {
        CDialog dlg(id);
        AfxSetModalDialogHook([&](CDialog& d) {
            QWidget* window = AfxGetWidget(&d);
            const QList<QWidget*> controls = window->findChildren<QWidget*>();
            for (QWidget* c : controls) {
                auto* combo = qobject_cast<QComboBox*>(c);
                // A hidden combo covers nothing: forms show one of two controls in one place.
                if (!combo || !combo->property("kavloId").isValid() || !combo->isVisibleTo(window)) continue;
                ++combos;
                const int comboId = combo->property("kavloId").toInt();
                if ((combo->property("kavloStyle").toUInt() & 0x3) != CBS_SIMPLE) {
                    EXPECT_EQ(combo->height(), combo->sizeHint().height()) << "dialog " << id << " combo " << comboId;
                }
                EXPECT_TRUE(window->rect().contains(combo->geometry())) << "dialog " << id << " combo " << comboId;
                for (QWidget* other : controls) {
                    if (other == combo || other->parentWidget() != combo->parentWidget() || !other->isVisibleTo(window) ||
                        !other->property("kavloId").isValid() || qobject_cast<QGroupBox*>(other))
                        continue;
                    EXPECT_FALSE(combo->geometry().intersects(other->geometry()))
                        << "dialog " << id << ": combo " << comboId << " covers control "
                        << other->property("kavloId").toInt();
                }
            }
            d.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << "dialog " << id;
    }
    EXPECT_GE(combos, 1);  // dialog 179's model list at least
}

// Templates whose controls carry no positions are laid out in order: a group box frames the
// controls after it up to the next group (push buttons go to the bottom row), and a tab control
// is a tab high over the form.
TEST_F(DialogTemplatesTest, GroupsFrameTheirControlsInTemplatesWithoutPositions) {
    RegisterShellResources();
    RegisterChannelEditDialogs();
    int groups = 0;
    for (UINT id : AfxDialogTemplateIds()) {
        const DialogTemplate* t = AfxFindDialog(id);
        ASSERT_NE(t, nullptr);
        bool positioned = false;
        for (size_t i = 0; i < t->count; ++i) positioned = positioned || t->controls[i].cx > 0 || t->controls[i].cy > 0;
        if (positioned) continue;
        CDialog dlg(id);
        AfxSetModalDialogHook([&](CDialog& d) {
            QWidget* window = AfxGetWidget(&d);
            // A group is known by its title, a control by its id.
            auto groupTitled = [&](const char* title) -> QWidget* {
                for (auto* box : window->findChildren<QGroupBox*>())
                    if (box->title() == AfxToQString(CString::FromUtf8(title ? title : ""))) return box;
                return nullptr;
            };
            QWidget* group = nullptr;
            for (size_t i = 0; i < t->count; ++i) {
                const DialogControl& c = t->controls[i];
                QWidget* w = c.id != -1 ? AfxGetWidget(d.GetDlgItem(c.id)) : nullptr;
                if (c.kind == CtlKind::kTab) {
                    ASSERT_NE(w, nullptr);
                    EXPECT_GE(w->height(), 10) << "dialog " << id << " tab " << c.id;
                }
                if (c.kind == CtlKind::kGroupBox || c.kind == CtlKind::kTab) {
                    group = c.kind == CtlKind::kGroupBox ? groupTitled(c.text) : nullptr;
                    if (c.kind == CtlKind::kGroupBox) {
                        EXPECT_NE(group, nullptr) << "dialog " << id << " " << (c.text ? c.text : "");
                    }
                    groups += group != nullptr;
                    continue;
                }
                if (!group || !w || c.kind == CtlKind::kButton || !w->isVisibleTo(window)) continue;
                EXPECT_TRUE(group->geometry().contains(w->geometry()))
                    << "dialog " << id << ": control " << c.id << " lies outside the group "
                    << AfxFromQString(qobject_cast<QGroupBox*>(group)->title()).GetString();
            }
        });
        dlg.DoModal();  // the dialog ends after the look
    }
    EXPECT_GE(groups, 1);
}

}  // namespace
