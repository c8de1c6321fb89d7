// An edit's limit (CEdit::LimitText) counts characters; what the user types or pastes past it is
// left out, and the edit tells its parent with EN_MAXTEXT. Dialogs with several limited edits take
// the notification of all of them with one ON_CONTROL_RANGE entry.
#pragma once

#include "platform/ui/cmd_target.h"

inline constexpr int EN_MAXTEXT = 0x0501;

// One handler for a notification of the controls id to lastId; it is given the control's id.
#define ON_CONTROL_RANGE(code, id, lastId, memberFxn)                                                    \
    {AfxCmdKind::kCommandRange, static_cast<int>(code), static_cast<UINT>(id), static_cast<UINT>(lastId), \
     nullptr, [](CCmdTarget* t, UINT n) { (static_cast<ThisClass*>(t)->*(memberFxn))(n); }, nullptr, nullptr, nullptr},
