// A channel record that logs the calls the views make, a document that shows it, and a frame
// holding the channel-plan view over them, for the views' tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plan/app_state.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "platform/ui/frame.h"
#include "testing/gui_test_support.h"
#include "views/plans/program_view.h"

// Entries are 4-byte numbers; cell 0 shows the number, cell c the number and c.
class CLoggingRecord : public CProgram {
public:
    // Entries start as 100, 101 and so on, so ten entries hold 100 to 109 and a test can tell from
    // m_entries which ones moved or went.
    explicit CLoggingRecord(BYTE type, int count = 10, int capacity = 100, int columns = 3)
        : m_capacity(capacity), m_columns(columns) {
        m_byTypeCode = type;
        for (int i = 0; i < count; ++i) m_entries.push_back(100 + i);
    }
    std::vector<std::string> log;
    std::vector<int> m_entries;
    std::vector<CString> m_titles;
    std::function<CString(int row, int column)> m_cell;
    int m_capacity;
    int m_columns;
    int m_installerKind = 0;
    // The default of -1 refuses nothing, since m_deleteCalls counts up from 0.
    int m_refuseDeleteCall = -1;  // the call (from 0) that DeleteRecord refuses
    int m_deleteCalls = 0;
    int m_editResult = 1;

    WORD GetCount() override { return static_cast<WORD>(m_entries.size()); }
    WORD GetCapacity() override { return static_cast<WORD>(m_capacity); }
    // Shrinking drops entries from the end; growing adds entries that hold 0.
    void SetCount(WORD count) override { m_entries.resize(count, 0); }
    BYTE GetColumnCount() override { return static_cast<BYTE>(m_columns); }
    int GetColumnHeader(int column, CString& text) override {
        text = column < static_cast<int>(m_titles.size()) ? m_titles[column] : CString("Title ") + CString(std::to_string(column).c_str());
        return 1;
    }
    int GetCellText(WORD row, int column, CString& text) override {
        // A test's own m_cell takes over completely. Otherwise entry 103 shows 1030 in column 0
        // and 1032 in column 2.
        if (m_cell) text = m_cell(row, column);
        else text = CString(std::to_string(m_entries.at(row) * 10 + column).c_str());
        return 1;
    }
    WORD GetRecordSize() override { return 4; }
    int GetRecord(WORD index, BYTE* out) override {
        const int v = m_entries.at(index);
        // Lowest byte first, as SetRecord reads it back: 300 goes out as 44, 1, 0, 0.
        for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
        return 1;
    }
    int SetRecord(WORD index, const BYTE* in) override {
        m_entries.at(index) = in[0] | (in[1] << 8) | (in[2] << 16) | (in[3] << 24);
        return 1;
    }
    void CopyRecord(WORD from, WORD to) override { m_entries.at(to) = m_entries.at(from); }
    int AppendRecord() override {
        log.push_back("Append");
        // 999 lies outside the numbers a default record starts with, so a new entry stands out in
        // m_entries.
        m_entries.push_back(999);
        return 1;
    }
    int InsertRecord(WORD index) override {
        log.push_back("Insert " + std::to_string(index));
        // An index equal to the count is allowed and adds at the end; a larger one is outside the
        // vector's rules.
        m_entries.insert(m_entries.begin() + index, 999);
        return 1;
    }
    int DeleteRecord(WORD index) override {
        log.push_back("Delete " + std::to_string(index));
        // The call is logged and counted even when it is refused. With m_refuseDeleteCall at 1,
        // the first call deletes, the second returns 0 and leaves the entries alone, and the third
        // deletes again.
        if (m_deleteCalls++ == m_refuseDeleteCall) return 0;
        m_entries.erase(m_entries.begin() + index);
        return 1;
    }
    int EditRecord(WORD index) override {
        log.push_back("Edit " + std::to_string(index));
        return m_editResult;
    }
    int GetInstallerInfoKind() override { return m_installerKind; }
};

class CTestPlanDoc : public CProgramDoc {
public:
    // Takes over the record: the document's working copy owns it from here on.
    void Show(std::unique_ptr<CProgram> record, BYTE planType, int modelCode) {
        m_pWorkingCopy = std::move(record);
        m_byPlanType = planType;
        m_nModelCode = modelCode;
    }
};

class PlanViewTest : public GuiTest {
protected:
    void TearDown() override {
        // The frame goes first and pending events run next, while the document still exists; only
        // then is the document deleted, because the view works on it until it is gone.
        if (m_frame) m_frame->DestroyWindow();
        AfxProcessEvents();
        // Null after CloseView or when a test opened nothing, and deleting null does nothing.
        delete m_doc;
        AfxSetPopupMenuHook(nullptr);
        // The application frees the clipboard's copies at exit; the test's state does here.
        for (INT_PTR i = 0; i < m_state.m_ChannelClipboard.GetSize(); ++i)
            delete[] static_cast<BYTE*>(m_state.m_ChannelClipboard.GetAt(i));
        // The pointers were just freed, so the array must not keep them.
        m_state.m_ChannelClipboard.RemoveAll();
        GuiTest::TearDown();
    }
    // A frame with the view over a document showing record.
    CProgramView* Open(CLoggingRecord* record, BYTE planType, int modelCode = 0) {
        // A plain pointer for the test to inspect the record through. The document owns the
        // record, so it must come from new and is gone once the document is deleted.
        m_record = record;
        return OpenProgram(std::unique_ptr<CProgram>(record), planType, modelCode);
    }
    // The same for a record of the program's own classes.
    CProgramView* OpenProgram(std::unique_ptr<CProgram> record, BYTE planType, int modelCode = 0) {
        m_doc = new CTestPlanDoc;
        m_doc->m_bAutoDelete = FALSE;  // the test deletes it
        // The record is in place before LoadFrame creates the view, so the view never meets this
        // document without one.
        m_doc->Show(std::move(record), planType, modelCode);
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CProgramView);
        context.m_pCurrentDoc = m_doc;
        m_frame = new CFrameWnd;
        if (!m_frame->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, &context)) {
            // Forgotten here so that TearDown does not call DestroyWindow on a frame that failed
            // to load.
            m_frame = nullptr;
            return nullptr;
        }
        m_frame->MoveWindow(0, 0, 640, 400);
        m_frame->ShowWindow(SW_SHOW);
        // Stays null when the document has no view or its first view is of another class; callers
        // check the result for that.
        m_view = dynamic_cast<CProgramView*>(m_doc->Views().empty() ? nullptr : m_doc->Views().front());
        if (m_view) m_view->OnInitialUpdate();
        return m_view;
    }
    // Closes the frame and deletes the document, so that the next Open starts afresh.
    void CloseView() {
        // The same order as TearDown. Each pointer is cleared as well, so that TearDown does not
        // destroy anything a second time.
        if (m_frame) m_frame->DestroyWindow();
        m_frame = nullptr;
        m_view = nullptr;
        AfxProcessEvents();
        delete m_doc;
        m_doc = nullptr;
    }
    void Select(std::initializer_list<int> rows) {
        CListCtrl& list = m_view->GetListCtrl();
        // Index -1 addresses every row, so the old selection is cleared and the given rows become
        // the whole selection; an empty list just clears it.
        list.SetItemState(-1, 0, LVIS_SELECTED);
        for (int row : rows) list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    std::vector<int> Selected() const {
        std::vector<int> rows;
        CListCtrl& list = m_view->GetListCtrl();
        // Each search starts after the row found last, so the rows come out in ascending order; -1
        // both starts the search and ends it.
        for (int r = list.GetNextItem(-1, LVNI_SELECTED); r != -1; r = list.GetNextItem(r, LVNI_SELECTED)) rows.push_back(r);
        return rows;
    }

    CAppState m_state;
    CTestPlanDoc* m_doc = nullptr;
    CFrameWnd* m_frame = nullptr;
    CProgramView* m_view = nullptr;
    CLoggingRecord* m_record = nullptr;
};
