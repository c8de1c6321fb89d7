// Seed files of the document fuzz targets with this folder's spectra and preset lists: a spectrum
// document per spectrum class, a channel-plan document of a preset list and a memory plan that
// holds them all, as the program writes them. Each opens and saves its own bytes again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/channel_rpl_zk8j.h"
#include "channels/broadcast/channel_spettro.h"
#include "channels/broadcast/spectrum_test_support.h"
#include "plan/directory.h"
#include "plan/directory_special.h"
#include "plan/memory_doc.h"
#include "plan/program_doc.h"
#include "plan/propriety.h"
#include "plan/propriety_directory.h"
#include "plan/propriety_plans.h"
#include "testing/archive_bytes.h"
#include "testing/document_seed_test.h"
#include "testing/fake_instrument.h"

namespace {

using Bytes = std::vector<BYTE>;
constexpr int kSpectrumFuzzSeedsModel = 46;

// Computes seed + 3 * i and keeps the low byte: seed 1 gives 1, 4, 7 and wraps to 0 at index 85.
// As 3 shares no factor with 256, the values repeat only after 256 bytes.
Bytes SpectrumFuzzSeedsPattern(size_t n, BYTE seed) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(seed + 3 * i);
    return bytes;
}

class SpectrumFuzzSeeds : public DocumentSeedTest {
protected:
    void SetUp() override {
        DocumentSeedTest::SetUp();
        // The name and serial set here reach the ZV records, since those classes take the
        // connected instrument's identity when they read.
        m_app.m_pInstrument = new CFakeInstrument(kSpectrumFuzzSeedsModel);
        m_app.m_nModelCode = kSpectrumFuzzSeedsModel;
        m_app.m_strModelName = "ZV38";
        m_app.m_nSerialNumber = 305;
    }
    void TearDown() override {
        // The handler is registered outside the fixture, so without this it would outlive the test
        // and answer a later one's dialog.
        RegisterModifyRplDialog(nullptr);
        DocumentSeedTest::TearDown();
    }

    // A folder of the instrument files with the records read from the fake instrument.
    void FillFolder(CPlan_Memory& root) {
        auto& instrument = dynamic_cast<CFakeInstrument&>(*m_app.m_pInstrument);
        root.MakeDirectory("Instrument Files");
        auto* folder = new CDirectory;
        folder->MakeDirectory("Spectrum");
        auto* properties = new CPropriety_Directory;
        properties->SetName("Instrument Files\\Spectrum");
        properties->SetPositions(99);
        properties->SetCapacity(200);
        folder->SetProperties(properties);
        root.AddChild("Spectrum", folder);

        // Name and block are set before the read because ReadFromInstrument takes both from the
        // fake. The 678 bytes are a header of 38 and two traces of 320. Byte 30, the points code,
        // is 1 + 3 * 30 = 91, so each trace expands from its first 80 samples.
        instrument.m_strSpectrumName = "SPECTRUM 1";
        instrument.SetSpectrum(0, SpectrumFuzzSeedsPattern(678, 1));
        auto* spettro = new CChannel_Spettro(SpectrumPropriety(0, "Spectrum 1"));
        EXPECT_EQ(spettro->ReadFromInstrument(0), 1);
        CStringArray lines;
        lines.Add("ACME");
        lines.Add("Via Roma 1");
        // A read leaves this class's caption alone, so it is given here, with a serial and model
        // other than the connected instrument's.
        spettro->SetCaption(1234, "KZ 8", lines, "Customer", "Notes", "ID");
        folder->InsertChild("SPECTRUM 1", spettro);

        instrument.m_strSpectrumName = "ZV 1";
        instrument.SetSpectrum(1, SpectrumFuzzSeedsPattern(2604, 2));
        auto* zv38 = new CChannel_Spettro_ZV38(SpectrumPropriety(1, "Spectrum 2"));
        EXPECT_EQ(zv38->ReadFromInstrument(1), 1);
        // ZV records refuse SetCaption, so only the customer is set. The literal is split because
        // a hex escape runs on over hex digits and would take in the a; byte F1 puts a non-ASCII
        // character into the seed.
        zv38->SetCustomer("Se\xF1" "al");
        folder->InsertChild("ZV 1", zv38);

        instrument.m_strSpectrumName = "ZV 2";
        instrument.SetSpectrum(2, SpectrumFuzzSeedsPattern(444, 3));
        auto* zv32y = new CChannel_Spettro_ZV32Y(SpectrumPropriety(2, "Spectrum 3"));
        EXPECT_EQ(zv32y->ReadFromInstrument(2), 1);
        folder->InsertChild("ZV 2", zv32y);

        instrument.m_strSpectrumName = "INGRESS 1";
        // The kind stored in the fake has to match the one asked for in the read; this class reads
        // only zoom and ingress spectra.
        instrument.SetSpectrum(3, SpectrumFuzzSeedsPattern(272, 4), CChannel_Spettro_Kelvo::kIngress);
        auto* kelvo = new CChannel_Spettro_Kelvo(SpectrumPropriety(3, "Ingress 4"));
        EXPECT_EQ(kelvo->ReadFromInstrument(CChannel_Spettro_Kelvo::kIngress, 3), 1);
        kelvo->SetCaption(77, "IDENT", lines, "C", "N", "KELVO");
        kelvo->m_nModelCode = kSpectrumFuzzSeedsModel;
        folder->InsertChild("INGRESS 1", kelvo);

        auto* propriety = new CPropriety_Broad;
        propriety->SetName("Rpl");
        propriety->SetText("Rpl");
        propriety->SetCapacity(200);
        propriety->SetPositions(1);
        auto* rpl = new CChannel_rpl_zk8j(propriety);
        // Answers the preset dialog without a window, so it must be in place before AppendRecord.
        // It keeps no state: both appends get the same values.
        RegisterModifyRplDialog([](CModifyRplValues& values) {
            values.name = "RPL 30";
            values.start = 4.0;
            values.stop = 31.0;
            values.refLevel = 70.0;
            values.refLine = 60.0;
            values.dbPerDiv = 2;
            return IDOK;
        });
        EXPECT_EQ(rpl->AppendRecord(), 1);
        EXPECT_EQ(rpl->AppendRecord(), 1);
        rpl->m_nModelCode = 9;
        folder->InsertChild("Rpl", rpl);
    }

    // Gives null when the path is missing or the node is no CProgram; Document reports that as a
    // failed expectation.
    static CProgram* At(CPlan_Memory& root, const char* name) {
        CPlan_Memory* found = nullptr;
        const CString path = CString("Instrument Files\\Spectrum\\") + name;
        return root.FindByPath(path, found) ? dynamic_cast<CProgram*>(found) : nullptr;
    }

    template <class Doc>
    static Bytes Document(CProgram* node) {
        Doc doc;
        doc.m_nModelCode = kSpectrumFuzzSeedsModel;
        doc.m_strInstrumentName = "ZV38";
        doc.m_dwSerialNumber = 305;
        EXPECT_NE(node, nullptr);
        doc.AttachNode(node);
        return Store(doc);
    }

    // Hides the base function of the same name, so the qualified call is needed, or this one would
    // call itself. The target is a folder below the test data.
    template <class Doc>
    void ExpectSeeds(const char* target, const FuzzSeeds& seeds) {
        DocumentSeedTest::ExpectSeeds<Doc>(std::string(KAVLO_BROADCAST_TESTDATA) + "/" + target, seeds);
    }
};

TEST_F(SpectrumFuzzSeeds, SpectrumDocuments) {
    CPlan_Memory root;
    FillFolder(root);
    ExpectSeeds<CProgramSpettroDoc>("spectrum_doc_fuzz_seeds",
                                    {{"spettro.spt", Document<CProgramSpettroDoc>(At(root, "SPECTRUM 1"))},
                                     {"spettro_zv38.spt", Document<CProgramSpettroDoc>(At(root, "ZV 1"))},
                                     {"spettro_zv32y.spt", Document<CProgramSpettroDoc>(At(root, "ZV 2"))},
                                     {"spettro_kelvo.spt", Document<CProgramSpettroDoc>(At(root, "INGRESS 1"))}});
}

TEST_F(SpectrumFuzzSeeds, PresetListDocument) {
    CPlan_Memory root;
    FillFolder(root);
    ExpectSeeds<CProgramDoc>("program_doc_fuzz_seeds", {{"rpl.chn", Document<CProgramDoc>(At(root, "Rpl"))}});
}

TEST_F(SpectrumFuzzSeeds, MemoryPlan) {
    CMemoryDoc plan;
    // The plan carries the same identity as the single documents and then holds the whole folder,
    // the preset list included.
    StampAsRead(plan, kSpectrumFuzzSeedsModel, "ZV38", 305);
    FillFolder(plan.m_Root);
    ExpectSeeds<CMemoryDoc>("memory_doc_fuzz_seeds", {{"spectra.mem", Store(plan)}});
}

}  // namespace
