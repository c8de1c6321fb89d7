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
// A scope opened for one of the meter commands below holds the loss and also the command's own
// plain OK messages, and ends in one box: the loss first, then what the steps said (each text
// once), then the command's closing text from the table, with what the meter may now hold when
// something was sent. A scope that ends without being closed closes as the command's failure, so
// no command ends with the loss text alone. A question asked meanwhile shows what was held first.
//
// Scopes nest; the outermost decides and ends the note. Main thread only.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

// The commands that talk to a meter, each with one closing text table row.
enum class EMeterCommand {
    kReadMem,
    kWriteMem,
    kDownLoad,
    kDownLoadFolder,
    kWriteFile,
    kWriteOemFile,
    kGetScreen,
    kFileManager,
    kUpLoad,
    kConnect,
};

// String ids (0: none) of a command's closing texts: its success, its failure, and what the
// meter may hold after a failure once something was sent to it; the success box's icon.
struct MeterCommandTexts {
    EMeterCommand command;
    const char* name;
    UINT success;
    UINT failure;
    UINT mayHold;
    UINT successIcon = 0;
};
const MeterCommandTexts& MeterCommandClosing(EMeterCommand command);

class CLinkLossScope {
public:
    enum Mode { kTellAtOnce, kHoldLoss };
    explicit CLinkLossScope(Mode mode = kTellAtOnce);
    // A meter command's scope: holds the loss and the command's own OK messages.
    explicit CLinkLossScope(EMeterCommand command);
    ~CLinkLossScope();
    CLinkLossScope(const CLinkLossScope&) = delete;
    CLinkLossScope& operator=(const CLinkLossScope&) = delete;

    // Whether a link was lost since this scope opened.
    BOOL LinkLost() const;
    // The command's closing message. Without a loss it shows as any message. After a loss it
    // shows only when `addsToLoss`, joined to a held loss message in one box; otherwise the loss
    // was the message. Answers what the box answered (IDOK when nothing was shown).
    int Close(const char* text, UINT type, BOOL addsToLoss);

    // The closing box of a meter command's scope. Succeeded shows the success text, or the
    // failure when the link was lost meanwhile (nothing is called done after a loss). Failed
    // shows the failure text, after `lead` (a record's name) when given, and what the meter may
    // hold when `sent`. Both answer what the box answered.
    int Succeeded(BOOL sent = TRUE);
    int Failed(BOOL sent, const char* lead = "");
    // Whether anything is held for the closing box (a loss or a step's message).
    BOOL Holding() const;

private:
    unsigned long m_lossesAtOpen;
    BOOL m_outermost;
    const MeterCommandTexts* m_pCommand = nullptr;
    BOOL m_bClosed = FALSE;
};

// The port's message about its lost link: shown now, or held for the closing message of the
// command whose scope holds losses.
void AfxTellLinkLoss(const char* message);
// Called right after a message that told the link is gone (the port's own box shown otherwise).
void AfxNoteLinkLossTold();
// Whether a command's scope is open on the calling thread: a link found gone now is that
// command's, to be told before its steps speak of their own failure.
BOOL AfxLinkCommandOpen();
// Whether the open command has lost its link: such a command asks nothing more (a step that
// would fall back to a file when no meter is connected fails instead).
BOOL AfxLinkLostInCommand();

// A nested event loop (a modal dialog, a message box) runs while it lives: the boxes shown
// meanwhile are not the open command's own.
class CNestedLoopScope {
public:
    CNestedLoopScope();
    ~CNestedLoopScope();
    CNestedLoopScope(const CNestedLoopScope&) = delete;
    CNestedLoopScope& operator=(const CNestedLoopScope&) = delete;
};
