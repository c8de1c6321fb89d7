/*
 * Restores the main window's place at start and stores it again later, as one line of text in the
 * settings. ShowMainWindow reads the text, picks a screen, fits the rectangle into that screen's
 * available area and shows the window; RememberMainWindowPlacement writes the text back.
 * Rectangles here have exclusive right and bottom edges, so width is right minus left.
 */
#include "app/main_window_placement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/base/profile.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/win_app.h"
#include "platform/ui/wnd.h"

namespace {

const char kSection[] = "Main Window";
const char kEntry[] = "Placement";

// One span (position, length) kept within [first, first + room).
void KeepWithin(LONG& position, LONG& length, LONG first, LONG room) {
    // The length is cut first, so that the upper limit for the position cannot fall below first.
    // With first 0 and room 1920, a span at 1800 of length 400 moves to 1520.
    length = std::min(length, room);
    position = std::clamp(position, first, first + room - length);
}

// QRect's right() and bottom() name the last pixel inside, hence the added 1.
CRect FromQt(const QRect& r) { return CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1); }

}  // namespace

CString PlacementText(const MainWindowPlacement& placement) {
    const CRect& r = placement.normal;
    CString text;
    // A rectangle from (100, 50) to (900, 650), maximised, gives "100 50 800 600 1".
    text.Format("%ld %ld %ld %ld %d", static_cast<long>(r.left), static_cast<long>(r.top),
                static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top), placement.maximised ? 1 : 0);
    return text;
}

BOOL ReadPlacementText(const CString& text, MainWindowPlacement& placement) {
    long left = 0, top = 0, width = 0, height = 0;
    int maximised = 0;
    char rest = 0;
    // The final %c catches anything left over: "100 50 800 600 1 x" converts six items and is
    // rejected, as is a text with fewer than five numbers. The output is written only after all
    // checks have passed.
    if (std::sscanf(text.GetString(), "%ld %ld %ld %ld %d %c", &left, &top, &width, &height, &maximised, &rest) != 5 ||
        width <= 0 || height <= 0 || (maximised != 0 && maximised != 1))
        return FALSE;
    // No screen is this large: a text beyond it is not a placement.
    constexpr long kFar = 1L << 20;
    if (std::max({std::labs(left), std::labs(top), width, height}) > kFar) return FALSE;
    placement.normal = CRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width),
                             static_cast<int>(top + height));
    placement.maximised = maximised;
    return TRUE;
}

MainWindowPlacement ChooseMainWindowPlacement(const CRect& available, const MainWindowPlacement* saved) {
    if (!saved) return MainWindowPlacement{available, TRUE};
    LONG x = saved->normal.left, y = saved->normal.top;
    LONG cx = saved->normal.right - saved->normal.left, cy = saved->normal.bottom - saved->normal.top;
    KeepWithin(x, cx, available.left, available.right - available.left);
    KeepWithin(y, cy, available.top, available.bottom - available.top);
    return MainWindowPlacement{CRect(x, y, x + cx, y + cy), saved->maximised};
}

void ShowMainWindow(CWnd& frame, CWinApp& app) {
    QWidget* window = AfxGetWidget(&frame);
    MainWindowPlacement saved;
    const BOOL remembered = ReadPlacementText(app.GetProfileString(kSection, kEntry, ""), saved);
    // The screen the window was left on, while it is there; else the main one.
    QScreen* screen = remembered ? QGuiApplication::screenAt(QPoint((saved.normal.left + saved.normal.right) / 2,
                                                                    (saved.normal.top + saved.normal.bottom) / 2))
                                 : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!window || !screen) {
        // Without a widget or a screen there is nothing to fit the area to, so the saved placement
        // is ignored.
        frame.ShowWindow(SW_SHOWMAXIMIZED);
        return;
    }
    const MainWindowPlacement placement =
        ChooseMainWindowPlacement(FromQt(screen->availableGeometry()), remembered ? &saved : nullptr);
    const CRect& r = placement.normal;
    // Where no window manager maximises it, the window keeps this area.
    window->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    frame.ShowWindow(placement.maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
}

void RememberMainWindowPlacement(CWnd& frame, CWinApp& app) {
    const QWidget* window = AfxGetWidget(&frame);
    if (!window) return;
    // The normal geometry is preferred because a maximised window's current geometry is the
    // enlarged one; the current one serves only when no valid normal geometry exists.
    const QRect normal = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    const MainWindowPlacement placement{FromQt(normal), window->isMaximized() ? TRUE : FALSE};
    if (!app.WriteProfileString(kSection, kEntry, PlacementText(placement)))
        AfxOutputDebugString("The main window's placement could not be kept in the settings\n");
}
