// Property records without header bytes: the directories' record with its text list and its
// four band variants, and the four band records' property records. Within each group the
// classes differ only by their runtime class name, which tells a memory file and the reading
// code which band the record belongs to.
#pragma once

#include "plan/propriety.h"
#include "platform/base/collections.h"

class CPropriety_Directory : public CPropriety {
    DECLARE_SERIAL(CPropriety_Directory)
public:
    void Serialize(CArchive& ar) override;
    int Edit() override { return 0; }  // directories have no properties dialog
    // Value type 0: the whole text list, the pointer a CStringArray. Other types: 0.
    int SetValue(BYTE type, void* value) override;
    int GetValue(BYTE type, void* value) override;

protected:
    CStringArray m_texts;
};

// Band variants: the band tables' directories. They read and write no header.
class CPropriety_Directory_TVAnalog : public CPropriety_Directory {
    DECLARE_SERIAL(CPropriety_Directory_TVAnalog)
public:
    int ReadFromInstrument() override { return 0; }
    int WriteHeader() override { return 0; }
};

class CPropriety_Directory_TVDigital : public CPropriety_Directory {
    DECLARE_SERIAL(CPropriety_Directory_TVDigital)
public:
    int ReadFromInstrument() override { return 0; }
    int WriteHeader() override { return 0; }
};

class CPropriety_Directory_SATDigital : public CPropriety_Directory {
    DECLARE_SERIAL(CPropriety_Directory_SATDigital)
public:
    int ReadFromInstrument() override { return 0; }
    int WriteHeader() override { return 0; }
};

class CPropriety_Directory_SATAnalog : public CPropriety_Directory {
    DECLARE_SERIAL(CPropriety_Directory_SATAnalog)
public:
    int ReadFromInstrument() override { return 0; }
    int WriteHeader() override { return 0; }
};

// The band records' property records: the base part only, no dialog.
class CPropriety_TVAnalog : public CPropriety {
    DECLARE_SERIAL(CPropriety_TVAnalog)
public:
    int Edit() override { return 0; }
};

class CPropriety_TVDigital : public CPropriety {
    DECLARE_SERIAL(CPropriety_TVDigital)
public:
    int Edit() override { return 0; }
};

class CPropriety_SATDigital : public CPropriety {
    DECLARE_SERIAL(CPropriety_SATDigital)
public:
    int Edit() override { return 0; }
};

class CPropriety_SATAnalog : public CPropriety {
    DECLARE_SERIAL(CPropriety_SATAnalog)
public:
    int Edit() override { return 0; }
};
