// Spectrum records for the spectrum view's tests, read from a fake instrument as the meters'
// blocks (built here byte by byte), and a frame holding the view over a document with one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channels/broadcast/channel_spettro.h"
#include "channels/broadcast/spectrum_test_support.h"
#include "plan/app_state.h"
#include "plan/program_doc.h"
#include "platform/base/byte_order.h"
#include "platform/ui/frame.h"
#include "testing/fake_instrument.h"
#include "testing/gui_test_support.h"
#include "views/spectrum/program_view_spettro.h"

// The screen of a block: frequencies in MHz, reference in dB, samples as codes.
struct SpectrumBlock {
    double centre = 100;     // zoom spectra and kinds 16, 38, 39
    double start = 0;        // kind 20 ingress
    double stop = 0;
    double reference = 80;
    // Below 25, so terrestrial by default; tests of satellite records set 40.
    BYTE band = 5;
    BYTE span = 6;           // kind 20 ingress: the sweep-time code
    BYTE scale = 3;
    BYTE hold = 0;           // kinds 16: flag; 38, 39: 2 for a hold trace
    WORD offset = 0;         // whole MHz
    std::vector<WORD> live;  // missing samples are 0
    std::vector<WORD> holdTrace;
};

// Builds the block in the layout of the type code, with multi-byte values big-endian. Two traces
// follow the header and fill the block exactly, for example 38 + 2 x 320 = 678 bytes for kind 16
// and 44 + 2 x 640 x 2 = 2604 for kind 38. Size, sample count, offset and width must therefore
// change together.
inline std::vector<BYTE> BlockBytes(BYTE type, const SpectrumBlock& s) {
    const bool kelvo = type == 20;
    const size_t size = type == 16 ? 678 : type == 20 ? 272 : type == 38 ? 2604 : 444;
    const size_t samples = type == 16 ? 320 : type == 20 ? 120 : type == 38 ? 640 : 100;
    const size_t traceOffset = type == 16 ? 38 : type == 20 ? 32 : 44;
    const size_t width = type == 38 || type == 39 ? 2 : 1;
    std::vector<BYTE> block(size, 0);
    // A positive stop selects the ingress layout, whatever kind the caller reads later, so an
    // ingress test must set it. Start and stop are stored in kHz (65 MHz becomes 65000), the
    // centre in units of 100 Hz (100 MHz becomes 1000000).
    if (kelvo && s.stop > 0) {
        StoreBE32(&block[16], static_cast<uint32_t>(s.start * 1000 + 0.5));
        StoreBE32(&block[20], static_cast<uint32_t>(s.stop * 1000 + 0.5));
    } else {
        StoreBE32(&block[16], static_cast<uint32_t>(s.centre * 10000 + 0.5));
    }
    // Tenths of a dB, so 80 is stored as 800. Adding 0.5 rounds correctly only for values that are
    // not negative.
    StoreBE16(&block[24], static_cast<uint16_t>(s.reference * 10 + 0.5));
    block[26] = s.band;
    block[27] = s.span;
    block[28] = s.scale;
    // Kind 20 must skip these fields: its samples start at byte 32, and the offset at bytes 33 and
    // 34 would overwrite two of them.
    if (!kelvo) {
        block[30] = 2;  // every point
        block[31] = s.hold;
        StoreBE16(&block[33], s.offset);
    }
    for (int t = 0; t < 2; ++t) {
        const std::vector<WORD>& trace = t == 0 ? s.live : s.holdTrace;
        // Stops at the shorter of the two lengths: missing samples keep the 0 the block was filled
        // with, and surplus ones are dropped.
        for (size_t i = 0; i < samples && i < trace.size(); ++i) {
            BYTE* at = &block[traceOffset + (t * samples + i) * width];
            if (width == 2) StoreBE16(at, trace[i]);
            else *at = static_cast<BYTE>(trace[i]);
        }
    }
    return block;
}

// The record of the type code read from the block (kind 20: zoom 4 or ingress 3).
inline std::unique_ptr<CSpectrumRecord> ReadSpectrumRecord(CAppState& app, BYTE type, const SpectrumBlock& s,
                                                           BYTE kelvoKind = 4) {
    CFakeInstrument instrument;
    instrument.m_strSpectrumName = "SPEC 3";
    // The fake instrument lives only as long as this call, so the previous pointer is kept and put
    // back before returning.
    CInstrument* held = app.m_pInstrument;
    app.m_pInstrument = &instrument;
    // The slot number 1 and the kind given here must match those passed to ReadFromInstrument
    // below.
    instrument.SetSpectrum(1, BlockBytes(type, s), type == 20 ? kelvoKind : -1);
    std::unique_ptr<CSpectrumRecord> record;
    int read = 0;
    // Each case keeps the concrete type until the read is done, because kind 20 takes an extra
    // argument, and then hands the record over as the base class. Type 39 goes through the default
    // case.
    switch (type) {
        case 16: {
            auto r = std::make_unique<CChannel_Spettro>(SpectrumPropriety(1));
            read = r->ReadFromInstrument(1);
            record = std::move(r);
            break;
        }
        case 20: {
            auto r = std::make_unique<CChannel_Spettro_Kelvo>(SpectrumPropriety(1));
            read = r->ReadFromInstrument(kelvoKind, 1);
            record = std::move(r);
            break;
        }
        case 38: {
            auto r = std::make_unique<CChannel_Spettro_ZV38>(SpectrumPropriety(1));
            read = r->ReadFromInstrument(1);
            record = std::move(r);
            break;
        }
        default: {
            auto r = std::make_unique<CChannel_Spettro_ZV32Y>(SpectrumPropriety(1));
            read = r->ReadFromInstrument(1);
            record = std::move(r);
            break;
        }
    }
    app.m_pInstrument = held;
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value;
    // the record is returned even after a failed read.
    EXPECT_TRUE(read) << "type " << int(type);
    return record;
}

class CTestSpectrumDoc : public CProgramSpettroDoc {
public:
    void Show(std::unique_ptr<CProgram> record) {
        // The type code has to be taken first, because the move on the next line empties the
        // pointer.
        m_byPlanType = record->GetTypeCode();
        m_pWorkingCopy = std::move(record);
    }
};

class SpectrumViewTest : public GuiTest {
protected:
    // The order matters: the window goes first and pending events are processed while the document
    // still exists, since the view is attached to it. The drawing log is detached in case a test
    // ended early, leaving it pointing at a vector that is gone.
    void TearDown() override {
        if (m_frame) m_frame->DestroyWindow();
        AfxProcessEvents();
        delete m_doc;
        AfxSetDrawingLog(nullptr);
        GuiTest::TearDown();
    }
    CProgramViewSpettro* Open(BYTE type, const SpectrumBlock& s, BYTE kelvoKind = 4) {
        m_doc = new CTestSpectrumDoc;
        // Keeps the document from deleting itself when its last view closes; the fixture owns it
        // and deletes it in TearDown.
        m_doc->m_bAutoDelete = FALSE;
        m_doc->Show(ReadSpectrumRecord(m_state, type, s, kelvoKind));
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CProgramViewSpettro);
        context.m_pCurrentDoc = m_doc;
        m_frame = new CFrameWnd;
        if (!m_frame->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, &context)) {
            // Cleared so that TearDown does not destroy a frame that failed to load.
            m_frame = nullptr;
            return nullptr;
        }
        m_frame->MoveWindow(0, 0, 900, 700);
        m_frame->ShowWindow(SW_SHOW);
        m_view = dynamic_cast<CProgramViewSpettro*>(m_doc->Views().empty() ? nullptr : m_doc->Views().front());
        if (m_view) m_view->OnInitialUpdate();
        return m_view;
    }
    // Paints the view into a picture (screen, or a printer's page when printing) and answers
    // what it drew.
    std::vector<DrawingLogEntry> Paint(BOOL printing = FALSE) {
        std::vector<DrawingLogEntry> log;
        CImageDC dc(1600, 1400);
        // Set before OnPrepareDC and OnDraw, because the page's vertical origin differs on a
        // printer.
        dc.SetPrinting(printing);
        m_view->OnPrepareDC(&dc, nullptr);
        // Attached around OnDraw alone, so the log holds nothing from the preparation, and
        // detached before the vector is returned.
        AfxSetDrawingLog(&log);
        m_view->OnDraw(&dc);
        AfxSetDrawingLog(nullptr);
        return log;
    }

    CAppState m_state;
    CTestSpectrumDoc* m_doc = nullptr;
    CFrameWnd* m_frame = nullptr;
    CProgramViewSpettro* m_view = nullptr;
};
