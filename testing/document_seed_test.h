// Fixture of the tests that build the document fuzz targets' seed files: the state of a test
// program whose memory plans, when they load, get a fake instrument of their model, and a check
// that each seed opens, saves its own bytes again and is the file kept in the tree, without a
// message box on the way.
#pragma once

#include <string>

#include "plan/app_state.h"
#include "plan/memory_doc.h"
#include "testing/fake_instrument.h"
#include "testing/fuzz_seeds.h"
#include "testing/gui_test_support.h"
#include "testing/scripted_messagebox.h"

class DocumentSeedTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        m_previousCreator = SetMemoryDocInstrumentCreator([](CAppState& app, int modelCode) -> BOOL {
            delete app.m_pInstrument;
            app.m_pInstrument = new CFakeInstrument(modelCode);
            app.m_nModelCode = modelCode;
            return TRUE;
        });
    }
    void TearDown() override {
        SetMemoryDocInstrumentCreator(m_previousCreator);
        delete m_app.m_pInstrument;
        m_app.m_pInstrument = nullptr;
        GuiTest::TearDown();
    }

    // The stamp a read from the meter leaves on a memory plan.
    static void StampAsRead(CMemoryDoc& plan, int modelCode, const char* modelName, DWORD serialNumber) {
        plan.m_bAutoDelete = FALSE;
        plan.m_nModelCode = plan.m_nExportModelCode = modelCode;
        plan.m_strModelName = modelName;
        plan.m_dwSerialNumber = serialNumber;
        plan.m_bFilled = 1;
    }

    // folder: the testdata folder that holds the target's seeds (…/testdata/TARGET_seeds).
    template <class Doc>
    void ExpectSeeds(const std::string& folder, const FuzzSeeds& seeds) {
        ExpectDocumentSeeds<Doc>(folder, seeds);
        EXPECT_TRUE(m_boxes.Texts().empty());
    }

    CAppState m_app;
    CScriptedMessageBox m_boxes;
    MemoryDocInstrumentCreator m_previousCreator = nullptr;
};
