/*
 * Decides from a package's model tag whether its firmware may go into an instrument.
 * CheckTagForModel trims the tag, lets AcceptedBy look for it among the instrument's own tags,
 * then tries the weaker verdicts in order: both models in the older serial group, an unselected
 * hardware variant, refusal. The constant tables here add to the firmware tag table, and nothing
 * is kept between calls.
 */
#include "firmware/firmware_tag_check.h"

#include <algorithm>
#include <iterator>

#include "firmware/firmware_header.h"

namespace {

// The two variants' tags of a model with hardware-variant flag slot (flag 0, flag 1).
struct VariantTags {
    int model;
    const char* tags[2][3];
};
// Row n must belong to kHardwareVariantModels[n], since VariantSlot's result indexes this table as
// well as the caller's flags. A list holds at most two tags: the third element stays null and ends
// InList's loop.
constexpr VariantTags kVariantTags[kHardwareVariantCount] = {
    {18, {{"ZX52"}, {"ZX2_L"}}},
    {21, {{"XW9"}, {"XW9-2"}}},
    {24, {{"OZ87"}, {"OZ87-2"}}},
    {34, {{"JVR"}, {"JVR+"}}},
    {44, {{"UXELSVRA", "USVA_HW2"}, {"UXELSVA+", "USVA+HW2"}}},
};

struct ExtraTag {
    int model;
    const char* tag;
};
constexpr ExtraTag kExtraTags[] = {{13, "KELVO4"}, {1000, "ZEL4"}, {1001, "JVR2"}};

// Models whose refusal names the tag itself.
constexpr int kNamedByTag[] = {1, 2, 8, 9, 10, 14, 15, 16, 17, 29};

bool InOlderSerialGroup(int model) { return (model >= 1 && model <= 17) || model == 25 || model == 29; }

int VariantSlot(int model) {
    const auto* at = std::find(std::begin(kHardwareVariantModels), std::end(kHardwareVariantModels), model);
    return at == std::end(kHardwareVariantModels) ? -1 : static_cast<int>(at - std::begin(kHardwareVariantModels));
}

bool InList(const char* const* tags, const char* tag) {
    for (; *tags; ++tags) {
        if (TagEquals(tag, *tags)) return true;
    }
    return false;
}

bool AcceptedBy(int model, const int32_t (&variant)[kHardwareVariantCount], const char* tag) {
    const int slot = VariantSlot(model);
    // A two-variant model is settled here without the tables below. Any non-zero flag selects the
    // second list: model 21 with flag 7 takes "XW9-2" only.
    if (slot >= 0) return InList(kVariantTags[slot].tags[variant[slot] != 0 ? 1 : 0], tag);
    for (const ExtraTag& extra : kExtraTags) {
        if (extra.model == model && TagEquals(tag, extra.tag)) return true;
    }
    for (const FirmwareTagRow& row : FirmwareTagTable()) {
        if (row.code == model) return InList(row.tags, tag);
    }
    return false;
}

// A tag of the variant that the instrument's flag does not select, of any two-variant model.
bool IsUnselectedVariant(int32_t flag, const char* tag) {
    for (const VariantTags& row : kVariantTags) {
        if (InList(row.tags[flag != 0 ? 0 : 1], tag)) return true;
    }
    return false;
}

}  // namespace

int TagOwnerModel(const char* tag) {
    const int model = FirmwareTagModel(tag);
    if (model != 0) return model;
    const CString trimmed = TrimmedTag(tag);
    for (const ExtraTag& extra : kExtraTags) {
        if (TagEquals(trimmed, extra.tag)) return extra.model;
    }
    return 0;
}

// 0 stands for a tag without known owner, so there is no model to name.
bool NamesFileByModel(int tagModel) {
    return tagModel != 0 && std::find(std::begin(kNamedByTag), std::end(kNamedByTag), tagModel) == std::end(kNamedByTag);
}

bool FirmwareFitsInstrument(int fileModel, int instrumentModel) {
    return fileModel == instrumentModel || (instrumentModel == 9 && fileModel == 8) ||
           (instrumentModel == 12 && fileModel == 11);
}

TagVerdict CheckTagForModel(int instrumentModel, const int32_t (&hardwareVariant)[kHardwareVariantCount],
                            const char* tag) {
    const CString trimmed = TrimmedTag(tag);
    if (AcceptedBy(instrumentModel, hardwareVariant, trimmed)) return TagVerdict::Accept;
    // An unknown tag has owner 0, which is outside the group, so it ends in a refusal and not in a
    // question. "KELVO4" belongs to 13, so instrument 29 asks.
    if (InOlderSerialGroup(instrumentModel) && InOlderSerialGroup(TagOwnerModel(trimmed))) return TagVerdict::AskUser;
    const int slot = VariantSlot(instrumentModel);
    if (slot >= 0 && IsUnselectedVariant(hardwareVariant[slot], trimmed)) return TagVerdict::VariantMismatch;
    return TagVerdict::Refuse;
}
