// The measurement tables of the generic layout and of the K7, ZX, ZXW and ZW families. Each is
// the engine (measure_table.h) with its family's description; the classes only construct.
//
//   CChannel_Bin      14  the generic table: installer lines, plan number and C/N type shown
//   CChannel_Bin_K7   28  terrestrial and cable; the base of the KELVO5 table; Unit list
//   CChannel_Bin_ZX   22  satellite; widths by display position, two kinds shown twice
//   CChannel_Bin_ZXW  26  terrestrial and satellite
//   CChannel_Bin_ZW   24  terrestrial
//
// The constructors: default (as loaded), with a capacity, and from a property record (which
// they take, with its count and capacity).
#pragma once

#include "channels/measure/measure_table.h"

// The quantities of the K7 and KELVO5 tables.
extern const MeasureKind kMeasureK7Kinds[20];

// The default order of the K7, ZXW and ZW tables.
inline constexpr BYTE kMeasureFamilyOrder[] = {0, 1, 2, 3, 5, 4, 7, 8, 9, 10, 6, 11, 12, 13, 15, 14, 16, 18, 17, 19, 0};

class CChannel_Bin : public CMeasureTableRecord {
    DECLARE_SERIAL(CChannel_Bin)
public:
    CChannel_Bin();
    explicit CChannel_Bin(WORD capacity);
    explicit CChannel_Bin(CPropriety* propriety);
};

class CChannel_Bin_K7 : public CMeasureTableRecord {
    DECLARE_SERIAL(CChannel_Bin_K7)
public:
    CChannel_Bin_K7();
    explicit CChannel_Bin_K7(WORD capacity);
    explicit CChannel_Bin_K7(CPropriety* propriety);

protected:
    // The KELVO5 table: the K7 columns with its own description.
    explicit CChannel_Bin_K7(const MeasureFamily& family) : CMeasureTableRecord(family) {}
    CChannel_Bin_K7(const MeasureFamily& family, WORD capacity) : CMeasureTableRecord(family, capacity) {}
    CChannel_Bin_K7(const MeasureFamily& family, CPropriety* propriety) : CMeasureTableRecord(family, propriety) {}
};

class CChannel_Bin_ZX : public CMeasureTableRecord {
    DECLARE_SERIAL(CChannel_Bin_ZX)
public:
    CChannel_Bin_ZX();
    explicit CChannel_Bin_ZX(WORD capacity);
    explicit CChannel_Bin_ZX(CPropriety* propriety);
};

class CChannel_Bin_ZXW : public CMeasureTableRecord {
    DECLARE_SERIAL(CChannel_Bin_ZXW)
public:
    CChannel_Bin_ZXW();
    explicit CChannel_Bin_ZXW(WORD capacity);
    explicit CChannel_Bin_ZXW(CPropriety* propriety);
};

class CChannel_Bin_ZW : public CMeasureTableRecord {
    DECLARE_SERIAL(CChannel_Bin_ZW)
public:
    CChannel_Bin_ZW();
    explicit CChannel_Bin_ZW(WORD capacity);
    explicit CChannel_Bin_ZW(CPropriety* propriety);
};
