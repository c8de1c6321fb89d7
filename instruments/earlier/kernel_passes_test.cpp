// The firmware upgrade of the GZE2_3, GZE5, GXE2 and KELVO4 classes through the classic road:
// their installed kernels, the flash kernel's passes and what the simulated meter in boot mode
// holds afterwards.
#include <gtest/gtest.h>

#include "instruments/earlier/earlier_boot_test_support.h"
#include "instruments/earlier/gxe2_instrument.h"
#include "instruments/earlier/gze_instrument.h"
#include "instruments/earlier/kelvo2_instrument.h"
#include "instruments/earlier/kelvo4_instrument.h"
#include "link/map_walk.h"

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

// ---- the line repeats or glues answers ------------------------------------------------------------

// What the line does to the meter's answers (a relay between program and meter): the answer to a
// page's verify frame comes a second time some milliseconds later, or an acknowledgement that
// answers nothing comes glued before a page's own answer in one read. The line may also have
// flipped a bit of a page on its way in the write pass, so that the flash holds another page than
// the package. Whatever the line does, the upgrade never ends in success while a page differs.
struct RelayCase {
    const char* name;
    bool pageSpoiled;            // the write pass's frame of the third page arrives with a bit flipped
    CSimBoot::UnitFault fault;   // on a verify frame
    uint32_t faultPage;          // the page whose verify frame it meets
    size_t at;                   // Doubled: the repeat's delay after the answer, ms
    bool succeeds;               // with the flash right: the pass put in doubt by the line runs again, clean
};

struct RelayModelCase {
    EarlierBootCase model;
    RelayCase relay;
};
void PrintTo(const RelayModelCase& c, std::ostream* os) { *os << c.model.name << " " << c.relay.name; }

// Pages of 32 bytes at 0x000 and 0x040 and one at 0x2000, so that the verify pass runs 257 page
// frames (74 bytes, 12.8 ms each at 57600 baud) and a repeat a second late meets it. The
// duplicated answer is the one to page 0x000's verify frame; the next frame is that of the erased
// page 0x020, whose own answer comes 12 ms after it went.
constexpr uint32_t kSpoiledPage = 0x040;
const RelayCase kRelayCases[] = {
    // A repeat that comes before the next frame can have reached the meter is no answer to it: it
    // is dropped, the meter's own answer taken, and the pass, in doubt, runs again from its start,
    // where the meter refuses the spoiled page again.
    {"Spoiled_RepeatOneMsLate", true, CSimBoot::UnitFault::Doubled, 0x000, 1, false},
    {"Spoiled_RepeatFiveMsLate", true, CSimBoot::UnitFault::Doubled, 0x000, 5, false},
    {"Spoiled_RepeatSixteenMsLate", true, CSimBoot::UnitFault::Doubled, 0x000, 16, false},
    {"Spoiled_RepeatASecondLate", true, CSimBoot::UnitFault::Doubled, 0x000, 1000, false},
    {"Spoiled_AckGluedBeforeTheRefusal", true, CSimBoot::UnitFault::AckGlued, kSpoiledPage, 0, false},
    {"Right_RepeatOneMsLate", false, CSimBoot::UnitFault::Doubled, 0x000, 1, true},
    {"Right_RepeatFiveMsLate", false, CSimBoot::UnitFault::Doubled, 0x000, 5, true},
    // After the next frame's own answer, while the frame after it is on the wire: dropped too.
    // Only the pass's second run, without a fault, decides.
    {"Right_RepeatSixteenMsLate", false, CSimBoot::UnitFault::Doubled, 0x000, 16, true},
    // It comes while a later frame is on the wire: dropped as stale.
    {"Right_RepeatASecondLate", false, CSimBoot::UnitFault::Doubled, 0x000, 1000, true},
    // Two bytes in one read: the first is taken, the second waits where no answer is due.
    {"Right_AckGluedBeforeTheAnswer", false, CSimBoot::UnitFault::AckGlued, kSpoiledPage, 0, true},
};

std::vector<RelayModelCase> RelayModelCases() {
    std::vector<RelayModelCase> cases;
    for (const EarlierBootCase& model : kPassEndModels)
        for (const RelayCase& relay : kRelayCases) cases.push_back({model, relay});
    return cases;
}

class EarlierRelay : public ::testing::TestWithParam<RelayModelCase> {};

TEST_P(EarlierRelay, NeverSucceedsWhileAPageDiffersFromThePackage) {
    const EarlierBootCase& model = GetParam().model;
    const RelayCase& c = GetParam().relay;
    CEarlierBootBench bench(model.modelCode, model.make);
    bench.sim.DeliverOnTheClock();
    bench.InstallKernel(model.kernelFile, model.kernelLength);
    const size_t page = bench.Page();
    ASSERT_EQ(page, 32u);
    std::map<uint32_t, SimBytes> pages = EarlierPages(page);
    SimBytes last;
    for (size_t i = 0; i < page; ++i) last.push_back(static_cast<BYTE>(0x5A + i));
    pages[0x2000] = last;
    ASSERT_EQ(bench.Extract(pages), 1);
    const size_t frameLength = 2 * page + 10;
    const auto prefix = [](uint32_t address) {
        return SimBytes{'P', static_cast<BYTE>(address >> 24), static_cast<BYTE>(address >> 16),
                        static_cast<BYTE>(address >> 8), static_cast<BYTE>(address)};
    };
    if (c.pageSpoiled)
        bench.sim.ScriptUnitFault(prefix(kSpoiledPage), frameLength, 1, CSimBoot::UnitFault::FlipBit, kMapPageDataAt + 5);
    // The first frame of the page went in the write pass; the second is its verify frame.
    bench.sim.ScriptUnitFault(prefix(c.faultPage), frameLength, 2, c.fault, c.at);

    const int result = bench.model->RunUpgradeSequence();

    // What the meter holds, read back: the package, but for the page the line spoiled.
    SimBytes spoiled = pages.at(kSpoiledPage);
    if (c.pageSpoiled) spoiled[5] ^= 0x01;
    EXPECT_EQ(bench.sim.Flash(kSpoiledPage, page), spoiled);
    EXPECT_EQ(bench.sim.Flash(0, page), pages.at(0));
    EXPECT_EQ(bench.sim.Flash(0x2000, page), last);
    const bool flashDiffers = bench.sim.Flash(kSpoiledPage, page) != pages.at(kSpoiledPage);
    EXPECT_EQ(flashDiffers, c.pageSpoiled);
    if (flashDiffers) {
        EXPECT_EQ(result, 0) << "success with the meter holding another page than the package";
    }
    EXPECT_EQ(result, c.succeeds ? 1 : 0) << bench.sim.Log().Dump();
    const std::vector<CString> expected =
        c.succeeds ? std::vector<CString>{kEnterBootMode}
                   : std::vector<CString>{kEnterBootMode, "Micro Flash Verify Failure!\nProgramming Flash is aborted"};
    EXPECT_EQ(bench.boxes.Texts(), expected) << "exactly one closing message";
    // The verify pass never reached its end when it failed.
    const std::vector<SimBytes> units = bench.AfterKernel();
    EXPECT_EQ(std::count(units.begin(), units.end(), SimBytes{'X'}), c.succeeds ? 2 : 1);
    if (c.succeeds) {
        // The verify pass ran twice, each run from its first page; the first ended where the line
        // put it in doubt, the second reached the last page.
        const auto verify = std::find(units.begin(), units.end(), SimBytes{'X'});
        EXPECT_EQ(std::count(verify, units.end(), SimBytes{'V'}), 2) << bench.sim.Log().Dump();
        const auto framesOf = [&](uint32_t address) {
            const SimBytes begins = prefix(address);
            return std::count_if(verify, units.end(), [&](const SimBytes& u) {
                return u.size() == frameLength && std::equal(begins.begin(), begins.end(), u.begin());
            });
        };
        EXPECT_EQ(framesOf(0x000), 2);
        EXPECT_EQ(framesOf(0x2000), 1);
    }
    EXPECT_TRUE(bench.sim.Log().TakeErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Models, EarlierRelay, ::testing::ValuesIn(RelayModelCases()),
                         [](const auto& info) { return std::string(info.param.model.name) + "_" + info.param.relay.name; });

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
