// One event, one message. An operation whose steps may each fail once its link has gone (a
// firmware upgrade) runs inside a CLinkLossScope. Once the link's loss has been told
// (AfxNoteLinkLossTold, by the port that noticed it), the plain OK messages that the steps then
// show about their own failure go to the debugger output instead (AfxMessageBox): the user hears
// of the pulled cable once, not once more with a cause that is not the cause. Questions are still
// asked. Scopes nest; the note ends with the outermost one. Main thread only.
#pragma once

class CLinkLossScope {
public:
    CLinkLossScope();
    ~CLinkLossScope();
    CLinkLossScope(const CLinkLossScope&) = delete;
    CLinkLossScope& operator=(const CLinkLossScope&) = delete;
};

// Called right after the message that tells the link is gone.
void AfxNoteLinkLossTold();
