// The XZV7's firmware upgrade through the classic road: its installed kernel, the 1120-byte
// flash kernel's passes and what the simulated meter in boot mode holds afterwards.
#include <gtest/gtest.h>

#include "instruments/earlier/earlier_boot_test_support.h"
#include "instruments/xzv7/xzv7_instrument.h"

namespace {

const EarlierBootCase kXzv7 = {
    .name = "XZV7", .modelCode = 4, .make = [](CSerialPortEx* port) -> CInstrument* { return new CInstrument_XZV7(port); },
    .kernelFile = "kelvo4.kernel", .kernelLength = 1120, .verifyOpening = 'P', .verifyTries = 5,
    .verifyOpensUnanswered = true, .firstPageVerifiedLast = true, .switchesSpeed = false};

TEST(Xzv7Boot, UpgradeSendsTheInstalledKernelAndLeavesThePackageInTheFlash) {
    ExpectFullUpgrade(kXzv7, SimSerialFace::Backend);
}

TEST(Xzv7Boot, UpgradeOverAPseudoTerminalLeavesThePackageInTheFlash) { ExpectFullUpgrade(kXzv7, SimSerialFace::Pty); }

TEST(Xzv7Boot, PageRefusedInTheVerifyPassFailsTheUpgradeWithItsMessage) { ExpectVerifyFailureAt10000(kXzv7); }

TEST(Xzv7Boot, MapHoldingOnlyItsEndSucceeds) { ExpectMapOfItsEndOnly(kXzv7); }

TEST(Xzv7Boot, MissingProgramMapIsNamedAndNoPageIsSent) { ExpectMissingProgramMap(kXzv7); }

TEST(Xzv7Boot, MissingKernelStopsTheUpgradeBeforeAnythingIsSent) { ExpectKernelRefused(kXzv7, 0); }

TEST(Xzv7Boot, KernelOfAnotherLengthStopsTheUpgradeBeforeAnythingIsSent) { ExpectKernelRefused(kXzv7, 1119); }

TEST(Xzv7Boot, PassCommandsToASilentKernel) { ExpectPassCommandsUnanswered(kXzv7); }

class Xzv7PassEnds : public ::testing::TestWithParam<EarlierPassEndCase> {};

// The write end, the verify end and page 0, verified last, each failed every way.
TEST_P(Xzv7PassEnds, FailTheUpgradeWithExactlyOneMessage) { ExpectPassEndFault(kXzv7, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Xzv7Boot, Xzv7PassEnds, ::testing::ValuesIn(EarlierPassEndCases(true)),
                         [](const auto& info) { return info.param.name; });

}  // namespace
