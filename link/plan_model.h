// Making the model of stored files (imported loggers and lists, exported memory files) the
// current instrument. When another model is connected, the user is asked first: its link would
// end (serial port closed, connected flag cleared), since the new model object must not go on to
// speak its own protocol to the other model's instrument. Files never change the meter that the
// program remembers for its next start.
#pragma once

#include "platform/base/types.h"

class CAppState;

enum class PlanModelChange {
    kCurrent,   // an instrument of the model is current
    kDeclined,  // the user kept the connected meter: nothing changed
    kFailed,    // no instrument of the model could be made
};

PlanModelChange MakePlanModelCurrent(CAppState& app, int modelCode);
