// CPropriety: the property record of one instrument file (name, free text, date, capacity,
// count, file number, number of positions, default value). Channel records and directories
// own one each; the subclasses add the header bytes that the instrument keeps per kind.
// The subclasses' runtime records name CObject as their base, so code that needs the property
// interface works through the virtual operations or dynamic_cast, never IsKindOf.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/object.h"
#include "platform/base/time.h"

class CStdioFile;

class CPropriety : public CObject {
    DECLARE_SERIAL(CPropriety)
public:
    CPropriety() = default;
    ~CPropriety() override = default;

    void Serialize(CArchive& ar) override;

    // Header hooks of the kinds that carry header bytes; the base has none.
    virtual int ReadFromInstrument() { return 0; }
    virtual int ReadFromInstrumentAlt() { return 0; }
    virtual int WriteCustomHeader() { return 0; }
    virtual int WriteHeader() { return 0; }
    virtual int WriteHeaderAlt() { return 0; }
    virtual BYTE* GetChPlanHeader() { return nullptr; }
    virtual BYTE* GetMemPlanHeader() { return nullptr; }
    virtual BYTE* GetThresholdHeader() { return nullptr; }
    virtual BYTE* GetOemHeader() { return nullptr; }
    virtual int ReadFromFile(CStdioFile* file) { return 0; }

    virtual int SetDefaultValue(short value) { m_nDefaultValue = value; return 0; }
    virtual short GetDefaultValue() { return m_nDefaultValue; }
    virtual void SetText(CString text) { m_strText = text; }
    virtual CString GetText() { return m_strText; }
    virtual void SetName(CString name) { m_strName = name; }
    virtual CString GetName() { return m_strName; }
    virtual void SetFileNumber(BYTE number) { m_byFileNumber = number; }
    virtual BYTE GetFileNumber() { return m_byFileNumber; }
    virtual void SetPositions(BYTE positions) { m_byPositions = positions; }
    virtual BYTE GetPositions() { return m_byPositions; }
    virtual void SetCapacity(WORD capacity) { m_wCapacity = capacity; }
    virtual WORD GetCapacity() { return m_wCapacity; }
    virtual void SetCount(WORD count) { m_wCount = count; }
    virtual WORD GetCount() { return m_wCount; }
    virtual void SetDate(COleDateTime date) { m_date = date; }
    virtual COleDateTime GetDate() { return m_date; }
    virtual int IsModified() { return m_bModified; }
    // The kind's properties dialog; non-zero tells the caller to reload its record from here.
    virtual int Edit() { return 0; }
    // Per-kind single values by value type; the pointer's target is defined per kind.
    virtual int SetValue(BYTE type, void* value) { return 0; }
    virtual int GetValue(BYTE type, void* value) { return 0; }

protected:
    int m_bModified = 0;  // not stored
    CString m_strText;
    COleDateTime m_date;
    WORD m_wCapacity = 0;
    WORD m_wCount = 0;
    BYTE m_byFileNumber = 0;
    BYTE m_byPositions = 0;
    short m_nDefaultValue = -1;
    CString m_strName;
};

// The properties dialogs belong to a higher layer, which registers one per runtime class name;
// the property records' Edit overrides run them through here.
using ProprietyDialog = int (*)(CPropriety& record);
void RegisterProprietyDialog(const char* className, ProprietyDialog dialog);
// The answer of the dialog registered for the record's class; 0 (and nothing shown) without one.
int RunProprietyDialog(CPropriety& record);
