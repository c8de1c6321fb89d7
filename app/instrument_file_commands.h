// What the instrument file manager form asks of the main frame: reading the meter's file
// tree, checking that the same meter still answers, opening, converting and erasing one file,
// and dropping the tree. The main frame installs its implementation; until it does, every
// operation answers "not done" and dropping the tree frees it.
#pragma once

#include "platform/base/cstring.h"

class CPlan_Memory;
class CProgram;

class CInstrumentFileCommands {
public:
    virtual ~CInstrumentFileCommands() = default;

    // 1 when a full tree (a logger tree) is in the application's state, 0 otherwise.
    virtual int ReadInstrumentFileTree() { return 0; }
    virtual int ReadInstrumentLoggerTree() { return 0; }
    // 0: no answer or another meter; 1: the same meter, its tree still valid; 2: the same meter,
    // its files must be read again.
    virtual int ReidentifyInstrument() { return 0; }
    // Erases one file on the meter (asking Yes/No first, or not); the erase's result, 0 when
    // refused. A deleted leaf is gone from the tree.
    virtual int DeleteInstrumentFileAsk(CProgram*) { return 0; }
    virtual int DeleteInstrumentFile(CProgram*) { return 0; }
    // Mode 0 opens the record in a window (name: the caller's name for it); any other mode
    // writes it to the path in name. Non-zero on success.
    virtual int OpenInstrumentFile(CPlan_Memory*, int /*mode*/, const CString& /*name*/) { return 0; }
    // Brings the window that shows the record to the front (its view active, its frame focused
    // and maximised); FALSE when no window shows it any more.
    virtual BOOL ActivateInstrumentFileWindow(CProgram*) { return FALSE; }
    // Frees the application's tree and forgets it.
    virtual void DropInstrumentFileTree();
};

// The implementation the form uses; null restores the default one. Answers the one before.
CInstrumentFileCommands* SetInstrumentFileCommands(CInstrumentFileCommands* commands);
CInstrumentFileCommands& InstrumentFileCommands();

// The question asked before one file is erased: "Are you sure to delete <name> on your
// <model> ? ", or for a logger record of a length-framed model, whose group is erased whole,
// "Are you sure to delete all branches of <group> on your <model> ? ".
CString DeleteFileQuestion(CProgram* leaf);
