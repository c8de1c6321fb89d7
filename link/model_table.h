// The models KAVLO knows: per model code its display name (string table), tag, class, family
// and kind of link, the tag table indexed by code, and the order in which the automatic search
// and the Instrument Type dialog list the models.
#pragma once

#include <initializer_list>
#include <span>

#include "platform/base/cstring.h"

enum class ModelFamily { FixedFrame, LengthFramed, Earlier };
enum class ModelLink { Serial, UsbHid };

struct ModelRow {
    int code;
    UINT nameId;            // display name in the string table
    const char* tag;        // null: the model has no tag
    const char* className;
    const char* baseClassName;
    ModelFamily family;
    ModelLink link;
};

constexpr int kNoModel = 0;
// A model with a display name and a class that the factory does not create.
constexpr int kUncreatedModelCode = 1000;
constexpr UINT kUncreatedModelNameId = 2832;
constexpr int kTagCount = 106;  // codes 0 to 105

// The rows of codes 1 to 105 and 1001, in code order.
std::span<const ModelRow> ModelTable();
// Null for a code without a row (0, 1000, unknown codes).
const ModelRow* FindModel(int code);
// The display name from the string table; also for code 1000; empty for any other code.
CString ModelDisplayName(int code);
// The tag table: "NONE" for 0, the model's tag for 1 to 105, null outside.
const char* ModelTag(int code);
// Codes 3, 1, 2, 6, 8, 9, 5, 7, 4, then 10 to 105.
std::span<const int> ModelSearchOrder();

// A run of model codes, both ends included, as the lists of models are written.
struct ModelCodeRange {
    int first, last;
};
bool InModelRanges(int code, std::initializer_list<ModelCodeRange> ranges);
