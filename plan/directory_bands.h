// Band directories: the instrument keeps the programme memories of one band in a single table
// whose entries carry the number of the memory they belong to. Reading the band splits the table
// into one channel record per memory; writing gathers the records' entries back into one table,
// stamps each with its memory number and fills the rest with free (0xFF) entries. The records
// share the table's capacity.
#pragma once

#include <span>

#include "plan/directory.h"

class CInstrument;
class CPropriety;

// Terrestrial band records keep the name and the second text of the folder they were read into.
class CBandReference {
public:
    virtual void SetReferenceName(CString name) = 0;
    virtual void SetReferencePath(CString path) = 0;

protected:
    ~CBandReference() = default;
};

// What differs between the four bands.
struct BandDesc {
    int entrySize;           // bytes per table entry
    int memoryByte;          // the entry's memory-number byte
    int memoryBase;          // the memory number of position 0 (1: counted from 1)
    int freeByte;            // 0xFE or more here marks a free entry
    BYTE recordType;         // channel type code of the band's records
    bool capacityOnCreate;   // records made by reading receive the table's capacity
    bool terrestrial;        // records take their memory name and the folder's reference texts
    UINT readNameId;         // the word of the memory names given by reading
    BYTE acceptedTypes[2];   // channel type codes the band accepts (0: none)
    CPropriety* (*newRecordPropriety)();
    int (CInstrument::*read)(WORD* address, BYTE* entries);
    int (CInstrument::*write)(WORD* address, BYTE* entries);
    int (CInstrument::*writeTable)(WORD count, std::span<const BYTE> positions);  // null: the band has none
};

// The behaviour the four bands share, driven by their description.
class CBandDirectory : public CDirectory {
public:
    [[nodiscard]] int UploadAll() override;
    [[nodiscard]] int DownloadAll() override;
    int RebuildPositions() override;
    CProgram* NewEmptyItem() override;
    int AcceptsType(int typeCode, int modelCode) override;
    int MakeUniqueName(CProgram* record) override;

protected:
    virtual const BandDesc& Band() const = 0;

private:
    // The memory name of a position: the word of the string table and the position + 1.
    static CString MemoryName(UINT wordId, int position);
    void StampEntries(CProgram* record, int position);
    // Creates and inserts the record of a memory that the reading found first.
    CProgram* AddMemoryRecord(int position, int positions, WORD capacity, short address);
};

class CDirectory_TVAnalog : public CBandDirectory {
    DECLARE_SERIAL(CDirectory_TVAnalog)
protected:
    const BandDesc& Band() const override;
};

class CDirectory_TVDigital : public CBandDirectory {
    DECLARE_SERIAL(CDirectory_TVDigital)
protected:
    const BandDesc& Band() const override;
};

class CDirectory_SATAnalog : public CBandDirectory {
    DECLARE_SERIAL(CDirectory_SATAnalog)
protected:
    const BandDesc& Band() const override;
};

class CDirectory_SATDigital : public CBandDirectory {
    DECLARE_SERIAL(CDirectory_SATDigital)
protected:
    const BandDesc& Band() const override;
};
