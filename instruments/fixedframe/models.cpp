// The model classes of the family, registered with the factory by model code.
#include "instruments/fixedframe/instrument_x_7.h"
#include "link/factory.h"

namespace {

struct CModelClass {
    int modelCode;
    InstrumentConstructor create;
};

const CModelClass kModelClasses[] = {
    {.modelCode = CInstrument_X_7::kModelCode,
     .create = [](CSerialPortEx* port) -> CInstrument* { return new CInstrument_X_7(port); }},
};

const bool kRegistered = [] {
    for (const CModelClass& model : kModelClasses) RegisterInstrumentClass(model.modelCode, model.create);
    return true;
}();

}  // namespace
