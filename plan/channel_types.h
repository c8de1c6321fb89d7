// Channel type codes: the one byte in every channel record that names its class. The table
// lists the 40 codes with their class and archive schema; the registry maps a code to the
// runtime class that the record subsystems register, so that directories and documents can
// create a record by code without knowing the record classes.
#pragma once

#include "platform/base/object.h"
#include "platform/base/types.h"

class CProgram;

struct ChannelTypeRow {
    BYTE code;
    const char* className;
    UINT schema;
};

inline constexpr int kChannelTypeCount = 40;
extern const ChannelTypeRow kChannelTypes[kChannelTypeCount];

// The row of a code, or null (code 0 and codes above 40 name no record).
const ChannelTypeRow* FindChannelType(int code);

// The standard channel plans; a standard directory keeps at least one of them.
inline constexpr BYTE kTypeTerStd = 11;
inline constexpr BYTE kTypeTerStdNew = 29;
inline bool IsStandardPlanType(int code) { return code == kTypeTerStd || code == kTypeTerStdNew; }

// Registers the runtime class of a record kind. Refused (FALSE): code 0, a class that cannot
// be created, a code of the table whose class name or schema differ from the row, and a code
// already taken by another class. Codes outside the table are left to tests.
BOOL RegisterChannelClass(int code, const CRuntimeClass* runtimeClass);
// The registered class of a code, or null.
const CRuntimeClass* GetChannelClass(int code);
// A new default record of the code's class, or null when none is registered.
CProgram* CreateChannelRecord(int code);

// Registers a record class at static-initialisation time.
struct CChannelClassRegistrar {
    CChannelClassRegistrar(int code, const CRuntimeClass* runtimeClass) {
        RegisterChannelClass(code, runtimeClass);
    }
};
