// CChannel_Custom (type code 13): the generic custom plan, 28-byte programmes of 34 standard
// codes in eight kinds, the "Modify Program" dialog (IDD 183) and the form 227. Everything it
// does is the engine's (custom_plan.h) driven by its description; the class only constructs.
#pragma once

#include "channels/custom/custom_plan.h"

class CChannel_Custom : public CCustomPlanRecord {
    DECLARE_SERIAL(CChannel_Custom)
public:
    CChannel_Custom();
    explicit CChannel_Custom(WORD capacity);
    // Takes the property record (a CPropriety_Custom); count and capacity from it.
    explicit CChannel_Custom(CPropriety* propriety);
};
