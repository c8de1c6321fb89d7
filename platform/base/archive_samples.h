// Small serialisable classes for the archive tests, the fuzz target and the benchmark.
#pragma once

#include "platform/base/archive.h"
#include "platform/base/collections.h"
#include "platform/base/time.h"

class CSampleA : public CObject {
    DECLARE_SERIAL(CSampleA)
public:
    CSampleA() = default;
    explicit CSampleA(BYTE value) : m_value(value) {}
    void Serialize(CArchive& ar) override;
    BYTE m_value = 0;
};

class CSampleB : public CObject {
    DECLARE_SERIAL(CSampleB)
public:
    CSampleB() = default;
    explicit CSampleB(WORD value) : m_value(value) {}
    void Serialize(CArchive& ar) override;
    WORD m_value = 0;
};

// A tree node: owns its children (a CObArray stored as an object reference, may be null).
class CSampleNode : public CObject {
    DECLARE_SERIAL(CSampleNode)
public:
    CSampleNode() = default;
    ~CSampleNode() override;
    void Serialize(CArchive& ar) override;
    void AddChild(CObject* child);

    CString m_name;
    COleDateTime m_date;
    CDWordArray m_values;
    CStringArray m_notes;
    CObArray* m_children = nullptr;
};

// Deletes every element of a loaded list (and of lists inside it) and empties it.
void DeleteAll(CObArray& list);

// The fuzz target's reader: a sequence of operation bytes, each followed by what it reads
// (0: an object reference, 1: a string, 2: a date-time, 3: a CObArray in place, 4: a count).
// Answers how many items were read, or -1 after the first archive or file error.
int LoadArchiveOps(const BYTE* data, size_t size);

enum ArchiveOp : BYTE { opObject = 0, opString = 1, opDate = 2, opList = 3, opCount = 4 };
