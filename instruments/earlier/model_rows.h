// What the model rows of the older families share: the boot loader's settings, the frequency
// limits, and the registration of their classes with the factory.
#pragma once

#include <cstring>
#include <span>

#include "platform/base/types.h"

struct BootKernelFile;
class CInstrument;
class CMemoryDoc;
class CSerialPortEx;

// The boot loader's settings of a model. The kernel the boot loader takes is not part of the
// program: the objects carry none (null, length 0) but name the installed kernel file the
// upgrade reads (null: the model sends no kernel of the program's).
struct EarlierBootData {
    WORD pageSize;
    WORD baudRate;
    BYTE baudCode;
    DWORD microFlashTop;  // the program flash's size: map addresses from here on are external flash
    DWORD externalStart;
    DWORD externalEnd;
    DWORD externalEraseUnit;
    const BootKernelFile* kernel = nullptr;
};

// Frequency limits, in MHz.
struct EarlierLimits {
    double terrMin;
    double terrMax;
    double satMin;
    double satMax;
};

void ApplyBootData(CInstrument& instrument, const EarlierBootData& boot);
// What a model's constructor sets: its code, display name and boot data.
void ApplyEarlierModel(CInstrument& instrument, int code, UINT nameId, const EarlierBootData& boot);

// The row of a class name among a family's rows; null when the family has no such class.
template <class Row>
const Row* FindRowOfClass(std::span<const Row> rows, const char* className) {
    for (const Row& row : rows)
        if (std::strcmp(row.className, className) == 0) return &row;
    return nullptr;
}

// A class of a family, by the name the model table gives it.
struct EarlierClass {
    const char* className;
    CInstrument* (*make)(CSerialPortEx* port);
};

template <class Model>
CInstrument* MakeEarlier(CSerialPortEx* port) {
    return new Model(port);
}

// Every model of the model table whose class is one of these is made by that class.
void RegisterEarlierClasses(std::span<const EarlierClass> classes);
// Registers a family's classes when its library loads (a constant at namespace scope).
struct CEarlierClassRegistrar {
    explicit CEarlierClassRegistrar(std::span<const EarlierClass> classes) { RegisterEarlierClasses(classes); }
};

// The port at a faster speed for a transfer: its baud rate and receiver window kept in the
// instrument, no window, the new rate. RestoreSavedBaud gives both back. Both answer 1.
int SwitchToFastBaud(CInstrument& instrument, int baudRate);
int RestoreSavedBaud(CInstrument& instrument);

// What a reading keeps of the identification it made: the instrument's serial number and firmware
// version, in the document and in the program-wide connection state.
void StoreIdentity(const CInstrument& instrument, CMemoryDoc& doc);
