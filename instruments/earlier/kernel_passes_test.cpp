// The firmware upgrade of the GZE2_3, GZE5, GXE2 and KELVO4 classes through the classic road:
// their installed kernels, the flash kernel's passes and what the simulated meter in boot mode
// holds afterwards.
#include <gtest/gtest.h>

#include "instruments/earlier/earlier_boot_test_support.h"
#include "instruments/earlier/gxe2_instrument.h"
#include "instruments/earlier/gze_instrument.h"
#include "instruments/earlier/kelvo2_instrument.h"
#include "instruments/earlier/kelvo4_instrument.h"

namespace {

template <class Model>
CInstrument* KernelPassesMake(CSerialPortEx* port) {
    return new Model(port);
}

const EarlierBootCase kModels[] = {
    {.name = "GZE2_3", .modelCode = 1, .make = KernelPassesMake<CInstrument_GZE2_3>, .kernelFile = "gze2.kernel",
     .kernelLength = 2124, .verifyOpening = 'V', .verifyTries = 5, .verifyOpensUnanswered = false,
     .firstPageVerifiedLast = false, .switchesSpeed = true},
    {.name = "GZE5", .modelCode = 2, .make = KernelPassesMake<CInstrument_GZE5>, .kernelFile = "gze2.kernel",
     .kernelLength = 2124, .verifyOpening = 'V', .verifyTries = 5, .verifyOpensUnanswered = false,
     .firstPageVerifiedLast = false, .switchesSpeed = true},
    {.name = "GXE2", .modelCode = 3, .make = KernelPassesMake<CInstrument_GXE2>, .kernelFile = "gze2.kernel",
     .kernelLength = 2124, .verifyOpening = 'V', .verifyTries = 5, .verifyOpensUnanswered = false,
     .firstPageVerifiedLast = false, .switchesSpeed = true},
    {.name = "KELVO4", .modelCode = 13, .make = KernelPassesMake<CInstrument_KELVO4>, .kernelFile = "kelvo4.kernel",
     .kernelLength = 1120, .verifyOpening = 'P', .verifyTries = 1, .verifyOpensUnanswered = true,
     .firstPageVerifiedLast = true, .switchesSpeed = false},
};

class EarlierBoot : public ::testing::TestWithParam<EarlierBootCase> {};

TEST_P(EarlierBoot, UpgradeSendsTheInstalledKernelAndLeavesThePackageInTheFlash) {
    ExpectFullUpgrade(GetParam(), SimSerialFace::Backend);
}

TEST_P(EarlierBoot, UpgradeOverAPseudoTerminalLeavesThePackageInTheFlash) {
    ExpectFullUpgrade(GetParam(), SimSerialFace::Pty);
}

TEST_P(EarlierBoot, PageRefusedInTheVerifyPassFailsTheUpgradeWithItsMessage) { ExpectVerifyFailureAt10000(GetParam()); }

TEST_P(EarlierBoot, MapHoldingOnlyItsEndSucceeds) { ExpectMapOfItsEndOnly(GetParam()); }

TEST_P(EarlierBoot, MissingProgramMapIsNamedAndNoPageIsSent) { ExpectMissingProgramMap(GetParam()); }

TEST_P(EarlierBoot, MissingKernelStopsTheUpgradeBeforeAnythingIsSent) { ExpectKernelRefused(GetParam(), 0); }

TEST_P(EarlierBoot, KernelOfAnotherLengthStopsTheUpgradeBeforeAnythingIsSent) {
    ExpectKernelRefused(GetParam(), GetParam().kernelLength - 1);
}

TEST_P(EarlierBoot, PassCommandsToASilentKernel) { ExpectPassCommandsUnanswered(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Models, EarlierBoot, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.name); });

// The GXE2 and the KELVO2: each closing exchange of the passes failed every way.
const EarlierBootCase kPassEndModels[] = {
    kModels[2],
    {.name = "KELVO2", .modelCode = 11, .make = KernelPassesMake<CInstrument_KELVO2>, .kernelFile = "gze2.kernel",
     .kernelLength = 2124, .verifyOpening = 'V', .verifyTries = 5, .verifyOpensUnanswered = false,
     .firstPageVerifiedLast = false, .switchesSpeed = true},
};

struct KernelPassEndCase {
    EarlierBootCase model;
    EarlierPassEndCase end;
};
void PrintTo(const KernelPassEndCase& c, std::ostream* os) { *os << c.model.name << " " << c.end.name; }

std::vector<KernelPassEndCase> KernelPassEndCases() {
    std::vector<KernelPassEndCase> cases;
    for (const EarlierBootCase& model : kPassEndModels)
        for (const EarlierPassEndCase& end : EarlierPassEndCases(model.firstPageVerifiedLast)) cases.push_back({model, end});
    return cases;
}

class EarlierPassEnds : public ::testing::TestWithParam<KernelPassEndCase> {};

TEST_P(EarlierPassEnds, FailTheUpgradeWithExactlyOneMessage) { ExpectPassEndFault(GetParam().model, GetParam().end); }

INSTANTIATE_TEST_SUITE_P(Models, EarlierPassEnds, ::testing::ValuesIn(KernelPassEndCases()),
                         [](const auto& info) { return std::string(info.param.model.name) + info.param.end.name; });

// After the upgrade the caller reminds the user to leave boot mode: the GZE2_3 family asks for a
// reset as well; the others keep the interface's reminder.
TEST(EarlierBootExit, TheGzeFamilyAsksForAResetOnLeavingBootMode) {
    CScriptedMessageBox boxes;
    CInstrument_GZE2_3 gze;
    CInstrument_GZE5 gze5;
    CInstrument_GXE2 gxe2;
    CInstrument_KELVO4 kelvo4;
    for (CInstrument* model : std::initializer_list<CInstrument*>{&gze, &gze5, &gxe2, &kelvo4}) model->PromptExitBootMode();
    const CString reset = "Remember to exit from boot mode and reset the meter";
    const CString exit = "Remember to exit from boot mode";
    EXPECT_EQ(boxes.Texts(), (std::vector<CString>{reset, reset, exit, exit}));
    for (const CScriptedMessageBox::Shown& shown : boxes.Boxes()) EXPECT_EQ(shown.type, UINT{MB_OK | MB_ICONINFORMATION});
}

}  // namespace
