// Edit dialogs of records belong to the dialogs layer, far above the records. Each dialog has a
// values struct (what the record sets before the dialog runs and reads back after OK) and a hook
// that the dialogs layer fills at start-up; a record runs the dialog through its hook and never
// includes dialog code. With nothing registered a run answers IDCANCEL, as if the user cancelled.
//
// A record folder declares, per dialog, its values struct and a pair of functions
//     void Register<Name>Dialog(RecordDialog<Values> dialog);
//     int Run<Name>Dialog(Values& values);
// whose bodies hand over to one CRecordDialogHook<Values> kept in its .cpp.
#pragma once

#include <functional>
#include <utility>

#include "platform/base/messagebox.h"

// Shows the dialog with the values; on IDOK the values hold what the user confirmed.
template <class Values>
using RecordDialog = std::function<int(Values& values)>;

template <class Values>
class CRecordDialogHook {
public:
    // An empty dialog unregisters.
    void Register(RecordDialog<Values> dialog) { m_dialog = std::move(dialog); }
    int Run(Values& values) const { return m_dialog ? m_dialog(values) : IDCANCEL; }

private:
    RecordDialog<Values> m_dialog;
};
