// Whether a package's model tag may be programmed into an instrument of a given model, before
// anything is sent. The caller turns the verdict into its question or refusal.
#pragma once

#include <cstdint>

enum class TagVerdict {
    Accept,           // one of the instrument's own tags, or a package without header
    AskUser,          // a tag of another of the older serial models: the user may go on
    VariantMismatch,  // the tag of the hardware variant the instrument does not have
    Refuse,           // any other foreign tag
};

// Hardware-variant flags, one per model that has two variants: 18, 21, 24, 34 and 44.
constexpr int kHardwareVariantModels[] = {18, 21, 24, 34, 44};
constexpr int kHardwareVariantCount = 5;

TagVerdict CheckTagForModel(int instrumentModel, const int32_t (&hardwareVariant)[kHardwareVariantCount],
                            const char* tag);

// The model a tag names: the firmware tag table first, then the tags only the check knows
// ("KELVO4" 13, "ZEL4" 1000, "JVR2" 1001); 0 for none.
int TagOwnerModel(const char* tag);

// Whether the refusal names the file by the tag's model's display name (FALSE: by the tag).
bool NamesFileByModel(int tagModel);

// The upgrade command's model check: a file of its header's model fits an instrument of that
// model, and the file of the first model of a shared tag also fits the second's instrument
// (8 into 9, 11 into 12), never the other way round.
bool FirmwareFitsInstrument(int fileModel, int instrumentModel);
