/*
 * Sets up a CSimBoot as one of seven older meters waiting in boot mode, from a fixed table
 * searched by model code. StartEarlierBoot passes on the row's baud codes, flash size and page
 * size; kernelLength is only kept in the row.
 */
#include "testing/sim_earlier_boot.h"

#include <vector>

namespace {

constexpr size_t kFlashSize = 0x20000;

const std::vector<CSimEarlierBootModel>& Models() {
    // Built on the first call and kept until the program ends, so the row pointers handed out stay
    // valid.
    static const std::vector<CSimEarlierBootModel> models = {
        {.modelCode = 1, .kernelLength = 2124, .pageSize = 32, .flashSize = kFlashSize, .baudCodes = {{10, 57600}}},
        {.modelCode = 2, .kernelLength = 2124, .pageSize = 32, .flashSize = kFlashSize, .baudCodes = {{10, 57600}}},
        {.modelCode = 3, .kernelLength = 2124, .pageSize = 32, .flashSize = kFlashSize, .baudCodes = {{10, 57600}}},
        {.modelCode = 11, .kernelLength = 2124, .pageSize = 32, .flashSize = kFlashSize, .baudCodes = {{10, 57600}}},
        {.modelCode = 12, .kernelLength = 2124, .pageSize = 32, .flashSize = kFlashSize, .baudCodes = {{10, 57600}}},
        {.modelCode = 4, .kernelLength = 1120, .pageSize = 128, .flashSize = kFlashSize, .baudCodes = {}},
        {.modelCode = 13, .kernelLength = 1120, .pageSize = 128, .flashSize = kFlashSize, .baudCodes = {}},
    };
    return models;
}

}  // namespace

const CSimEarlierBootModel* SimEarlierBootModel(int modelCode) {
    for (const CSimEarlierBootModel& model : Models())
        if (model.modelCode == modelCode) return &model;
    return nullptr;
}

bool StartEarlierBoot(CSimBoot& sim, int modelCode) {
    const CSimEarlierBootModel* model = SimEarlierBootModel(modelCode);
    // An unknown code leaves `sim` untouched.
    if (!model) return false;
    sim.StartIn(CSimBoot::Mode::Sync);
    // An empty map, as for codes 4 and 13, offers no change of speed.
    sim.SetBaudCodes(model->baudCodes);
    sim.SetFlash(model->flashSize, 0, 0, model->pageSize);
    return true;
}
