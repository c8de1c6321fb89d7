// Seed file of the memory-plan fuzz target with the settings records: the OEM block, the ZV38
// OEM pair and a ZV38 threshold table in one memory plan, as the program writes it. It opens and
// saves its own bytes again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "channels/broadcast/channel_oem.h"
#include "channels/broadcast/channel_oem_zv38.h"
#include "channels/broadcast/channel_threshold_zv38.h"
#include "plan/directory.h"
#include "plan/propriety.h"
#include "plan/propriety_directory.h"
#include "plan/propriety_plans.h"
#include "testing/archive_bytes.h"
#include "testing/document_seed_test.h"
#include "testing/fake_instrument.h"

namespace {

// Goes into the application state and the fake instrument in SetUp and into the plan's stamp in
// the test, so the three agree on the model.
constexpr int kModel = 46;

class OemFuzzSeeds : public DocumentSeedTest {
protected:
    void SetUp() override {
        DocumentSeedTest::SetUp();
        m_app.m_pInstrument = new CFakeInstrument(kModel);
        m_app.m_nModelCode = kModel;
    }

    // Builds the tree from the top down: the folder hangs in the root before its records go in,
    // and stays reachable through the local pointer.
    static void FillFolder(CPlan_Memory& root) {
        root.MakeDirectory("Instrument Files");
        auto* folder = new CDirectory;
        folder->MakeDirectory("Settings");
        auto* properties = new CPropriety_Directory;
        properties->SetName("Instrument Files\\Settings");
        properties->SetPositions(3);
        properties->SetCapacity(10);
        folder->SetProperties(properties);
        root.AddChild("Settings", folder);

        auto* oem = new CChannel_Oem(new CPropriety);
        oem->SetName("OEM");
        // The record carries a model code of its own, 39, next to the plan's 46. The two are
        // independent.
        oem->m_nModelCode = 39;
        oem->SetDefaults();
        // Comes after SetDefaults, which would overwrite it. Six bytes are copied without a
        // terminator; the zeros that the defaults leave in the text end it.
        std::memcpy(oem->GetBlock().data(), "server", 6);
        oem->GetBlock()[CChannel_Oem::kSetupNumber] = 7;
        folder->InsertChild("OEM", oem);

        auto* oemProperties = new CPropriety_Oem_ZV38;
        oemProperties->SetName("Custom");
        oemProperties->SetFileNumber(2);
        auto* oemZv38 = new CChannel_Oem_ZV38(oemProperties);
        oemZv38->SetDefaults();
        oemZv38->SetReferenceName("LIMITS");
        oemZv38->SetReferencePath("Instrument Files\\Settings\\LIMITS");
        // The name, the path and the number all lead to the threshold record inserted last: it is
        // called LIMITS and has file number 1. Changing one of them means changing the others, or
        // the link in the seed points nowhere.
        oemZv38->SetReference(1);
        folder->InsertChild("Custom", oemZv38);

        auto* thresholdProperties = new CPropriety_Threshold_ZV38;
        thresholdProperties->SetName("LIMITS");
        thresholdProperties->SetFileNumber(1);
        auto* threshold = new CChannel_Threshold_ZV38(thresholdProperties);
        threshold->SetDefaults();
        threshold->SetReferenceName("LIMITS");
        folder->InsertChild("LIMITS", threshold);
    }

};

TEST_F(OemFuzzSeeds, MemoryPlan) {
    CMemoryDoc plan;
    StampAsRead(plan, kModel, "ZV38", 305);
    FillFolder(plan.m_Root);
    ExpectSeeds<CMemoryDoc>(std::string(KAVLO_BROADCAST_TESTDATA) + "/memory_doc_fuzz_seeds",
                            {{"settings.mem", Store(plan)}});
}

}  // namespace
