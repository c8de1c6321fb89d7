// The link view tests' fixture: a link document with its view in a frame, the fake instrument
// as the current one, and BMP file images as meters send them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "plan/app_state.h"
#include "plan/orvane_doc.h"
#include "platform/base/byte_order.h"
#include "platform/ui/dib.h"
#include "platform/ui/frame.h"
#include "testing/fake_instrument.h"
#include "testing/gui_test_support.h"
#include "views/link/orvane_view.h"

inline uint32_t Le32(const BYTE* p) { return LoadLE32(p); }
inline uint16_t Le16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A BMP file image: file header, info header, colour table and rows, as a meter sends one.
inline std::vector<BYTE> BmpFile(int width, int height, int bits, uint32_t coloursUsed = 0, uint32_t colourEntries = 0,
                          BYTE fill = 0) {
    const uint32_t row = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
    const uint32_t table = colourEntries * 4;
    const uint32_t offset = 14 + 40 + table;
    std::vector<BYTE> file(offset + row * static_cast<uint32_t>(height), fill);
    file[0] = 'B';
    file[1] = 'M';
    StoreLE32(&file[2], static_cast<uint32_t>(file.size()));
    StoreLE32(&file[6], 0);
    StoreLE32(&file[10], offset);
    StoreLE32(&file[14], 40);
    StoreLE32(&file[18], static_cast<uint32_t>(width));
    StoreLE32(&file[22], static_cast<uint32_t>(height));
    file[26] = 1;
    file[27] = 0;
    file[28] = static_cast<BYTE>(bits);
    file[29] = 0;
    StoreLE32(&file[30], 0);
    StoreLE32(&file[34], row * static_cast<uint32_t>(height));
    StoreLE32(&file[38], 0);
    StoreLE32(&file[42], 0);
    StoreLE32(&file[46], coloursUsed);
    StoreLE32(&file[50], 0);
    for (uint32_t i = 0; i < colourEntries; ++i) {
        file[54 + 4 * i] = static_cast<BYTE>(i);            // blue
        file[54 + 4 * i + 1] = static_cast<BYTE>(255 - i);  // green
        file[54 + 4 * i + 2] = static_cast<BYTE>(i / 2);    // red
        file[54 + 4 * i + 3] = 0;
    }
    return file;
}

// The dump of the evidence: all 0xFF with D[0] = 0x7F.
class LinkViewTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        m_state.m_strDocumentsFolder = m_folder.string().c_str();
    }
    void TearDown() override {
        if (m_frame) m_frame->DestroyWindow();
        AfxProcessEvents();
        delete m_doc;
        m_state.m_pInstrument = nullptr;
        GuiTest::TearDown();
    }

    // The current instrument: the fake with the model code.
    CFakeInstrument& UseModel(int modelCode) {
        m_instrument = std::make_unique<CFakeInstrument>(modelCode);
        m_state.m_pInstrument = m_instrument.get();
        m_state.m_nModelCode = modelCode;
        return *m_instrument;
    }

    COrvaneView* Open() {
        m_doc = new COrvaneDoc;
        m_doc->m_bAutoDelete = FALSE;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(COrvaneView);
        context.m_pCurrentDoc = m_doc;
        m_frame = new CFrameWnd;
        if (!m_frame->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, &context)) {
            m_frame = nullptr;
            return nullptr;
        }
        m_frame->MoveWindow(0, 0, 640, 400);
        m_frame->ShowWindow(SW_SHOW);
        m_view = dynamic_cast<COrvaneView*>(m_doc->Views().empty() ? nullptr : m_doc->Views().front());
        if (m_view) m_view->OnInitialUpdate();
        return m_view;
    }

    CDibBitmap* Picture(WORD page) { return dynamic_cast<CDibBitmap*>(m_doc->GetPicturePage(page)); }

    CAppState m_state;
    std::unique_ptr<CFakeInstrument> m_instrument;
    COrvaneDoc* m_doc = nullptr;
    CFrameWnd* m_frame = nullptr;
    COrvaneView* m_view = nullptr;
};

