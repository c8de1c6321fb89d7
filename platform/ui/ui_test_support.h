// Hooks for tests that drive the user interface without a person: modal dialogs, message
// boxes and file dialogs are answered by the test through the layer's own paths (the real
// widgets are built and their buttons pressed), and windows can be saved as pictures.
#pragma once

#include <functional>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/ui/gdi_types.h"

class CWnd;
class CDialog;
class CFileDialog;
class CMenu;

// Called for each modal dialog once it runs (after OnInitDialog, inside its loop). The hook
// usually presses a button by id; a dialog still open when the hook returns is cancelled so
// that a test never hangs. Answers the previous hook.
using ModalDialogHook = std::function<void(CDialog& dialog)>;
ModalDialogHook AfxSetModalDialogHook(ModalDialogHook hook);

// A modal window that came up with no hook above to answer it: what it is ("dialog", "file
// dialog", "message box", "popup menu", "print dialog", "print preview", "page setup"), its
// template id (0 where it has none), its title and its text.
struct UnansweredModal {
    const char* kind;
    int id;
    CString title;
    CString text;
};
// Called for such a window, which is then closed as Escape closes it (Cancel, no file, no
// command) instead of waiting for a person: test fixtures set it so that a window a test did not
// script fails that test and names the window. Without it the window waits as in the program.
// Answers the previous one.
using UnansweredModalHook = std::function<void(const UnansweredModal& shown)>;
UnansweredModalHook AfxSetUnansweredModalHook(UnansweredModalHook hook);
// The layer's modal windows call this when their own hook is unset: TRUE when the fallback was
// set and has seen the window, which the caller then closes without showing it.
BOOL AfxReportUnansweredModal(const UnansweredModal& shown);

// Presses a push button, check box or radio button of a window by control id, as a click
// does. FALSE when there is no such enabled button.
BOOL AfxClickDlgButton(CWnd* window, int id);
// Chooses an item of a combo box by control id and index, as the user does from its list (the
// selection-change notification follows). FALSE when there is no such enabled combo or item.
BOOL AfxChooseComboItem(CWnd* window, int id, int index);
// Clicks (or double-clicks) an item of a list control or a list box by control id and index, as
// the mouse does: the item becomes the selection, or joins it with extend (Ctrl+click), and the
// list's click notification follows (a list box's selection change, then its double-click).
// FALSE when there is no such enabled list or item.
BOOL AfxClickListItem(CWnd* window, int id, int index, BOOL doubleClick = FALSE, BOOL extend = FALSE);
// Clicks the heading of a list control's column by control id, as the mouse does (the list's
// LVN_COLUMNCLICK follows). FALSE when there is no such enabled list, column or clickable heading.
BOOL AfxClickListColumn(CWnd* window, int id, int column);
// Clicks the check box of a check list box's entry by control id and index, as the mouse does:
// the entry becomes the selection (its selection-change notification) and its check toggles
// (the check-change notification). FALSE when there is no such enabled list, entry or box.
BOOL AfxClickListCheck(CWnd* window, int id, int index);
// Clicks inside the check box of a check list box's entry, as the mouse does in Qt: the check
// toggles (the check-change notification) and the current entry and the selection stay as they
// were. FALSE when there is no such enabled list, entry or box.
BOOL AfxClickListCheckBoxOnly(CWnd* window, int id, int index);
// Sends a key to the window's focused control as the keyboard would: VK_RETURN, VK_ESCAPE, ...
void AfxSendKey(CWnd* window, UINT virtualKey);
// Presses a key with modifiers (FCONTROL, FSHIFT, FALT) on the window's focused control as the
// keyboard would, so that Qt's shortcut map sees it (accelerators included): a letter, a digit or
// one of the VK_ keys AfxSendKey knows. TRUE when a shortcut took the key.
BOOL AfxSendShortcutKey(CWnd* window, BYTE modifiers, UINT key);
// Types text into an edit control by id, replacing its contents, as the user would.
BOOL AfxTypeText(CWnd* window, int id, const char* text);
// Moves the focus away from a control as the user would (its kill-focus checks run).
void AfxSetFocusTo(CWnd* window, int id);

// What a Qt message box showed; the hook answers the button to press (IDOK ... IDNO).
struct QtMessageBoxShown {
    CString text;
    CString caption;
    std::vector<int> buttons;  // result codes in the order shown
    int defaultButton;         // result code of the default button
    int escapeButton;          // result code that Escape gives
    UINT icon;                 // MB_ICONERROR, MB_ICONQUESTION, MB_ICONWARNING, MB_ICONINFORMATION or 0
};
using QtMessageBoxHook = std::function<int(const QtMessageBoxShown&)>;
QtMessageBoxHook AfxSetQtMessageBoxHook(QtMessageBoxHook hook);

// Answers file dialogs: the hook fills dialog.m_chosen (and m_ofn.nFilterIndex) and answers
// IDOK or IDCANCEL; Save dialogs then apply the default-extension rule to the chosen name.
using FileDialogHook = std::function<int(CFileDialog& dialog)>;
FileDialogHook AfxSetFileDialogHook(FileDialogHook hook);

// Answers popup menus (CMenu::TrackPopupMenu) in place of the user: the hook sees the popup
// with its items and their grayed states and the screen point, and answers the command to
// choose, or 0 for none (a grayed item is not chosen even when answered).
using PopupMenuHook = std::function<UINT(const CMenu& popup, POINT screenPoint)>;
PopupMenuHook AfxSetPopupMenuHook(PopupMenuHook hook);

// Runs the Qt event loop until the queue is empty (posted messages, deferred deletes, timers
// that are due).
void AfxProcessEvents();

// A window timer (CWnd::SetTimer) elapses now, without waiting for its time: OnTimer runs
// once as when it fires. FALSE, and nothing runs, when the window has no such timer running.
BOOL AfxFireTimer(CWnd* window, UINT_PTR id);
// The window has the timer running.
BOOL AfxIsTimerRunning(const CWnd* window, UINT_PTR id);

// Saves a picture of the window as PNG under $KAVLO_TEST_OUTPUT (the test programs point it
// into the build tree); answers the full path, or empty when it is unset or the picture could
// not be written.
CString AfxSaveWindowPicture(CWnd* window, const char* fileName);

// The texts of a window's shown controls (push buttons, check and radio buttons, labels of one
// line, combo boxes) that are wider, in the control's font, than the room the style leaves them:
// texts that the screen shows cut.
std::vector<CString> AfxCutControlTexts(CWnd* window);

// A log of what device contexts draw, for tests of painting code: texts with their point and
// the font's parameters, lines with their end points and the pen, pictures with their target
// box; in logical units of the context. Drawing goes on as usual while a log is set.
struct DrawingLogEntry {
    enum Kind { kText, kLine, kPicture, kRectangle } kind = kText;
    POINT from{0, 0};   // text: its point; line: its start; picture, rectangle: the first corner
    POINT to{0, 0};     // line: its end; picture: the corner plus width and height as given;
                        // rectangle: the other corner
    CString text{};
    int fontPitchAndFamily = 0;
    CString fontFace{};
    int fontHeight = 0;
    int fontEscapement = 0;  // tenths of a degree, counter-clockwise
    int fontWeight = 0;
    int penStyle = 0;
    int penWidth = 0;
    COLORREF penColor = 0;
};
// Starts logging into *log (null stops); answers the previous log.
std::vector<DrawingLogEntry>* AfxSetDrawingLog(std::vector<DrawingLogEntry>* log);
