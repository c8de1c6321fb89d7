// Making the model of a stored plan the current instrument. When another model is connected
// its link ends first (serial port closed, connected flag cleared): the new model object must
// not go on to speak its own protocol to the other model's instrument.
#pragma once

#include "platform/base/types.h"

class CAppState;

// TRUE when an instrument of the model is current afterwards.
BOOL MakePlanModelCurrent(CAppState& app, int modelCode);
