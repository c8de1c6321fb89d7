// The instrument factory: turns a model code into the application's current instrument object.
// The model classes come with their families, which register one constructor per model code;
// a code whose class is not registered creates nothing, as an unknown code does.
#pragma once

#include <functional>
#include <memory>

#include "platform/base/types.h"

class CAppState;
class CInstrument;
class CSerialPortEx;

// Makes a complete model object bound to the port (which may be null); null when it cannot.
using InstrumentConstructor = std::function<CInstrument*(CSerialPortEx* port)>;

// Registers the class of a model code of the model table; answers the constructor it replaces.
// An empty constructor removes the registration. Codes outside the table are never created.
InstrumentConstructor RegisterInstrumentClass(int modelCode, InstrumentConstructor constructor);

// An object of the model's class bound to no port, made only to ask what the model is (its
// frequency limits) while another or no instrument is current; never made current. Null for a
// code without a class.
std::unique_ptr<CInstrument> MakeModelInstrument(int modelCode);

// The factory behind COrvaneApp::CreateInstrument. The same code as the current one changes
// nothing; otherwise the current object is deleted, the code's class (when it has one) made
// current with the application's port, its display name and code recorded, and the code asked
// for written to the profile ("Instrument Settings", "Instrument"). TRUE when a current
// instrument exists afterwards (and for code 0 asked while the current code is 0).
BOOL CreateInstrument(CAppState& app, int modelCode);
