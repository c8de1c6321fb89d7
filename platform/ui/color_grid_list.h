// CColorGridList: an owner-drawn report list with a fixed number of columns whose widths are
// percentages of the control's width, dotted vertical grid lines, optional cell frames, and a
// text and background colour per cell picked from a fixed table of colour indices. The logger
// result dialogs show their "OK" and "FAIL" verdicts in it.
//
// The list control needs the report and owner-draw-fixed styles (LVS_REPORT,
// LVS_OWNERDRAWFIXED); it is created with Create or bound to a dialog control with DDX_Control.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/base/collections.h"
#include "platform/ui/controls.h"

class CColorGridList : public CListCtrl {
public:
    explicit CColorGridList(int columnCount);
    ~CColorGridList() override;

    // 0 when the columns were inserted; 1 an argument is missing, 2 the number of texts or
    // 3 the number of percentages differs from the column count, 4 the percentages do not add
    // up to 100.
    int SetColumnWidths(const CStringArray* texts, const CByteArray* percents);
    // The new row's index (a position of -1 or past the end appends), or -1 when the texts are
    // missing, their number is not the column count, or the list refuses the row.
    int InsertRow(const CStringArray* texts, int position);
    // 1 when the row has colours and the column exists (the row is then redrawn), else 0.
    int SetCellTextColor(int colorIndex, int row, int column);
    void SetCellFrames(BOOL on);
    static COLORREF GetColor(int index);

    // How a row is drawn (the owner-draw request, the row's LVIS_ state, whether the control
    // has the focus and shows its selection always).
    enum Look { kLookFocused = 1, kLookHighlighted = 2, kLookNormal = 3, kLookInactive = 4 };
    static Look ChooseLook(UINT itemAction, UINT rowState, BOOL controlFocused, BOOL showSelectionAlways);

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    void OnDestroy() override;

    // The dotted lines after the list has painted itself, below the header (the widget's
    // paint hook calls it with the horizontal scroll position and the area under the header).
    void PaintGridLines(CDC* dc, int scrollX, int clientWidth, int clientHeight);

private:
    // The colours of one row, kept as its item data.
    struct RowColors {
        explicit RowColors(int columns);
        int Background(int column) const;
        int Text(int column) const;
        DWORD value = 0;
        std::vector<int> backgrounds;  // colour indices, 0 at the start
        std::vector<int> texts;        // colour indices, 1 at the start
        int columns;
    };
    RowColors* Colors(int row) const;
    void HookWidget();

    int m_nColumns;
    BOOL m_bGridLines = TRUE;
    BOOL m_bCellFrames = FALSE;
    BOOL m_bFocusFrame = FALSE;
    BOOL m_bDrawn = FALSE;
    std::unordered_map<DWORD_PTR, std::unique_ptr<RowColors>> m_rows;
};
