// One event, one message. A command that talks to a meter (a memory read or write, a transfer,
// an upgrade) runs inside a CLinkLossScope. Once the link's loss has been told (by the port
// that noticed it, through AfxTellLinkLoss), the plain OK messages that the command's steps then
// show about their own failure go to the debugger output instead (AfxMessageBox): the user hears
// of the pulled cable once, not once more with a cause that is not the cause. Questions are still
// asked.
//
// Only the owning command's own messages are held back: a box shown from a nested event loop
// (while a dialog or another box of the command is open) or from another thread is someone
// else's and shows as ever.
//
// A scope that holds the loss (kHoldLoss) keeps the port's message until the command closes
// (Close): its closing text, when it adds something true (a write cut short may have left part
// of the plan memory in the meter), joins the port's message in one box. Without a closing text
// the port's message shows alone when the scope ends, or before a question that comes first.
//
// Scopes nest; the outermost decides and ends the note. Main thread only.
#pragma once

#include "platform/base/types.h"

class CLinkLossScope {
public:
    enum Mode { kTellAtOnce, kHoldLoss };
    explicit CLinkLossScope(Mode mode = kTellAtOnce);
    ~CLinkLossScope();
    CLinkLossScope(const CLinkLossScope&) = delete;
    CLinkLossScope& operator=(const CLinkLossScope&) = delete;

    // Whether a link was lost since this scope opened.
    BOOL LinkLost() const;
    // The command's closing message. Without a loss it shows as any message. After a loss it
    // shows only when `addsToLoss`, joined to a held loss message in one box; otherwise the loss
    // was the message. Answers what the box answered (IDOK when nothing was shown).
    int Close(const char* text, UINT type, BOOL addsToLoss);

private:
    unsigned long m_lossesAtOpen;
    BOOL m_outermost;
};

// The port's message about its lost link: shown now, or held for the closing message of the
// command whose scope holds losses.
void AfxTellLinkLoss(const char* message);
// Called right after a message that told the link is gone (the port's own box shown otherwise).
void AfxNoteLinkLossTold();
// Whether a command's scope is open on the calling thread: a link found gone now is that
// command's, to be told before its steps speak of their own failure.
BOOL AfxLinkCommandOpen();

// A nested event loop (a modal dialog, a message box) runs while it lives: the boxes shown
// meanwhile are not the open command's own.
class CNestedLoopScope {
public:
    CNestedLoopScope();
    ~CNestedLoopScope();
    CNestedLoopScope(const CNestedLoopScope&) = delete;
    CNestedLoopScope& operator=(const CNestedLoopScope&) = delete;
};
