// The spectrum page: one layout for the four record kinds, drawn in metric logical units on
// the screen, an image or a printer page.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "channels/broadcast/channel_spettro.h"
#include "plan/program_doc.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_bar.h"
#include "views/spectrum/program_view_spettro.h"

namespace {

constexpr BYTE kPitchAndFamily = FF_ROMAN;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kReadoutFill = RGB(255, 255, 220);
constexpr int kReadoutWidth = 320;
constexpr int kReadoutLines = 104;

// Plot units to logical units: (trunc(x z + 100), trunc(y z + y0)); the units given as
// "after" are added after zooming, so the three-unit axes keep their width at every zoom.
struct PageMap {
    double z;
    int y0;
    int X(double x, int after = 0) const { return static_cast<int>(std::trunc(x * z + kPageLeft)) + after; }
    int Y(double y, int after = 0) const { return static_cast<int>(std::trunc(y * z + y0)) + after; }
};

BOOL MakeFont(CFont& font, int height, int weight, int escapement, const char* face = nullptr) {
    return font.CreateFont(height, 0, escapement, 0, weight, 0, 0, 0, 0, 0, 0, 0, kPitchAndFamily, face);
}

CString HeaderOf(const CSpectrumRecord& record, const SpectrumScale& scale) {
    CString header;
    const char* format = "Spectrum File Name: %s";
    if (auto* kelvo = dynamic_cast<const CChannel_Spettro_Kelvo*>(&record)) {
        switch (kelvo->GetKind()) {
            case CChannel_Spettro_Kelvo::kZoom: format = "Zoom File Name: %s"; break;
            case CChannel_Spettro_Kelvo::kIngress: format = "Ingress File Name: %s"; break;
            default: return header;
        }
    }
    header.Format(format, scale.name.GetString());
    return header;
}

}  // namespace

void CProgramViewSpettro::OnDraw(CDC* dc) {
    CPlanRecordDoc* doc = GetDocument();
    if (!doc || !dc) return;
    switch (doc->m_byPlanType) {
        case 16: DrawSpettro(dc); break;
        case 20: DrawSpettroKelvo(dc); break;
        case 38: DrawSpettroZV38(dc); break;
        case 39: DrawSpettroZV32Y(dc); break;
        default: break;
    }
}

void CProgramViewSpettro::DrawSpettro(CDC* dc) { DrawPage(dc, 16); }
void CProgramViewSpettro::DrawSpettroKelvo(CDC* dc) { DrawPage(dc, 20); }
void CProgramViewSpettro::DrawSpettroZV38(CDC* dc) { DrawPage(dc, 38); }
void CProgramViewSpettro::DrawSpettroZV32Y(CDC* dc) { DrawPage(dc, 39); }

void CProgramViewSpettro::DrawPage(CDC* dc, BYTE typeCode) {
    CSpectrumRecord* record = GetRecord();
    const SpectrumKind* kind = SpectrumKindOf(typeCode);
    // A document whose record is not of its type code draws nothing.
    if (!record || !kind || record->GetTypeCode() != typeCode) return;
    auto* kelvo = dynamic_cast<CChannel_Spettro_Kelvo*>(record);

    // 1. The bar follows the view (a bar without the combo box is skipped).
    if (dialogBar) {
        if (auto* zoom = dynamic_cast<CComboBox*>(dialogBar->GetDlgItem(kind->zoomCombo))) zoom->SetCurSel(zoomIndex);
        if (kind->levelUnitCombo)
            if (auto* unit = dynamic_cast<CComboBox*>(dialogBar->GetDlgItem(kind->levelUnitCombo))) unit->SetCurSel(levelUnit);
    }
    if (kelvo) ApplyLevelUnit(*kelvo, levelUnit);
    const SpectrumScale scale = GetScale();
    // 2-3. What the read-out needs of this paint; the scroll size that fits the zoomed page.
    windowExt = dc->GetWindowExt();
    viewportExt = dc->GetViewportExt();
    const double z = ZoomFactor(zoomIndex);
    const PageMap m{z, dc->IsPrinting() ? kind->printY0 : kScreenY0};
    SetScrollSizes(MM_LOMETRIC, CSize(static_cast<int>(std::trunc(1500 * z)) + 20, static_cast<int>(std::trunc(1200 * z)) + 20));

    // 4. Fonts and pens of this paint.
    const int labelHeight = zoomIndex == 0 ? 32 : static_cast<int>(std::trunc(30 * z));
    CFont titleFont, axisFont, levelAxisFont, legendFont, frequencyFont, labelFont, readoutFont;
    MakeFont(titleFont, static_cast<int>(std::trunc(45 * z)), FW_BOLD, 0);
    MakeFont(axisFont, static_cast<int>(std::trunc(38 * z)), FW_NORMAL, 0);
    MakeFont(levelAxisFont, static_cast<int>(std::trunc(38 * z)), FW_NORMAL, 2700);
    MakeFont(legendFont, static_cast<int>(std::trunc(30 * z)), FW_NORMAL, 0);
    MakeFont(frequencyFont, labelHeight, FW_NORMAL, 3150);
    MakeFont(labelFont, labelHeight, FW_NORMAL, 0);
    MakeFont(readoutFont, 34, FW_NORMAL, 0, "MS Sans Serif");
    CPen framePen(PS_SOLID, 1, kBlack);
    CPen widePen(PS_SOLID, 6, RGB(0, 0, 255));
    CPen thinPen(PS_SOLID, 2, RGB(0, 0, 150));
    CPen fillPen(PS_SOLID, 1, kReadoutFill);
    CFont* oldFont = dc->SelectObject(&titleFont);
    CPen* oldPen = dc->SelectObject(&framePen);

    // 5. Header lines.
    dc->SetTextColor(kBlack);
    dc->TextOut(m.X(150), m.Y(-30), HeaderOf(*record, scale));
    if (kelvo && kelvo->GetKind() == CChannel_Spettro_Kelvo::kIngress)
        dc->TextOut(m.X(150), m.Y(-80), CString("Sweep time: ") + SweepTimeText(kelvo->GetSweepTimeCode()));

    // 6. Level axis, three units thick.
    dc->MoveTo(m.X(150), m.Y(-150));
    dc->LineTo(m.X(150), m.Y(-810));
    dc->MoveTo(m.X(150, -1), m.Y(-150));
    dc->LineTo(m.X(150, -1), m.Y(-800));
    dc->MoveTo(m.X(150, -2), m.Y(-150));
    dc->LineTo(m.X(150, -2), m.Y(-800));

    // 7-8. Level-axis title and level labels.
    CString levelTitle;
    levelTitle.Format("Level [%s]", kelvo ? LevelUnitName(levelUnit) : "dBuV");
    dc->SelectObject(&levelAxisFont);
    dc->SetTextColor(kBlack);
    dc->TextOut(m.X(20), m.Y(-500), levelTitle);
    dc->SelectObject(&labelFont);
    dc->SetTextColor(kBlack);
    for (int k = 0; k <= 6; ++k) {
        const CString label = scale.LevelLabel(k);
        dc->TextOut(m.X(LevelLabelX(dc->GetTextExtent(label).cx / z)), m.Y(-180 - 100 * k), label);
    }

    // 9. Frequency axis, from the end of the level axis.
    dc->LineTo(m.X(1200), m.Y(-800));
    dc->MoveTo(m.X(150, -1), m.Y(-150));
    dc->LineTo(m.X(150, -1), m.Y(-800, -1));
    dc->LineTo(m.X(1200), m.Y(-800, -1));
    dc->LineTo(m.X(140, -2), m.Y(-800, -2));
    dc->LineTo(m.X(1200), m.Y(-800, -2));

    // 10-11. Frequency labels, and the axis title below the lowest of them.
    dc->SelectObject(&frequencyFont);
    dc->SetTextColor(kBlack);
    double lowest = kFrequencyLabelY;
    for (int k = 0; k <= 10; ++k) {
        const CString label = scale.FrequencyLabel(k);
        dc->TextOut(m.X(70 + 100 * k), m.Y(kFrequencyLabelY), label);
        const CSize extent = dc->GetTextExtent(label);
        lowest = std::min(lowest, SlopedLabelBottom(kFrequencyLabelY, extent.cx / z, extent.cy / z));
    }
    dc->SelectObject(&axisFont);
    dc->SetTextColor(kBlack);
    dc->TextOut(m.X(550), m.Y(FrequencyTitleY(lowest)), "Frequency [MHz]");

    // 12. Grid, its lines crossing the axes by ten units as ticks.
    for (int y = -200; y >= -700; y -= 100) {
        dc->MoveTo(m.X(140), m.Y(y));
        dc->LineTo(m.X(1150), m.Y(y));
    }
    for (int x = 250; x <= 1150; x += 100) {
        dc->MoveTo(m.X(x), m.Y(-810));
        dc->LineTo(m.X(x), m.Y(-200));
    }

    // 13. Arrowheads.
    const POINT arrows[2][3] = {{{138, -150}, {159, -150}, {149, -130}}, {{1200, -790}, {1200, -810}, {1217, -800}}};
    for (const auto& arrow : arrows) {
        dc->MoveTo(m.X(arrow[0].x), m.Y(arrow[0].y));
        for (int i : {1, 2, 0}) dc->LineTo(m.X(arrow[i].x), m.Y(arrow[i].y));
    }

    // 14. Traces: the live one, then the hold one on top.
    const auto drawTrace = [&](std::span<const WORD> trace, CPen* pen) {
        dc->SelectObject(pen);
        dc->MoveTo(m.X(150), m.Y(scale.TraceY(scale.Sample(trace, 1))));
        for (int k = 1; k <= scale.Samples(); ++k) dc->LineTo(m.X(scale.TraceX(k)), m.Y(scale.TraceY(scale.Sample(trace, k))));
    };
    // Samples beyond the level range stop at the plot's frame instead of crossing the labels,
    // the legend and the header.
    dc->IntersectClipRect(m.X(kPlotLeft), m.Y(kPlotTop), m.X(kPlotRight) + 1, m.Y(kPlotBottom) - 1);
    drawTrace(scale.live, scale.holdDrawn ? &thinPen : &widePen);
    if (scale.holdDrawn) drawTrace(scale.hold, &widePen);
    dc->SelectClipRgn(nullptr);

    // 15. Legend, its box wide enough for its texts (it grows to the left).
    const int legendBottom = scale.holdDrawn ? -180 : -150;
    dc->SelectObject(&legendFont);
    double textWidth = 0;
    for (const char* text : {"Legend:", "Live Value", "Hold Value"})
        textWidth = std::max(textWidth, dc->GetTextExtent(text).cx / z);
    const int left = LegendLeft(textWidth);
    dc->SelectObject(&framePen);
    dc->MoveTo(m.X(left), m.Y(legendBottom));
    dc->LineTo(m.X(1150), m.Y(legendBottom));
    dc->LineTo(m.X(1150), m.Y(-70));
    dc->LineTo(m.X(left), m.Y(-70));
    dc->LineTo(m.X(left), m.Y(legendBottom));
    dc->SelectObject(&legendFont);
    dc->SetTextColor(kBlack);
    dc->TextOut(m.X(left + 20), m.Y(-80), "Legend:");
    dc->SelectObject(scale.holdDrawn ? &thinPen : &widePen);
    dc->MoveTo(m.X(left + 20), m.Y(-130));
    dc->LineTo(m.X(left + 100), m.Y(-130));
    dc->TextOut(m.X(left + 120), m.Y(-113), "Live Value");
    if (scale.holdDrawn) {
        dc->SelectObject(&widePen);
        dc->MoveTo(m.X(left + 20), m.Y(-160));
        dc->LineTo(m.X(left + 100), m.Y(-160));
        dc->TextOut(m.X(left + 120), m.Y(-143), "Hold Value");
    }

    // 16. Read-out box.
    if (showReadout) DrawReadoutBox(dc, scale, &readoutFont, &fillPen);

    // 17. Back to what the context held.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldFont);
}

void CProgramViewSpettro::DrawReadoutBox(CDC* dc, const SpectrumScale& scale, CFont* font, CPen* fill) {
    const ReadoutTexts texts = ReadoutTextsOf(scale, cursorPoint, readoutLive, levelUnit);
    const int x = readoutAnchor.x, y = readoutAnchor.y;
    dc->SelectObject(fill);
    for (int i = 0; i < kReadoutLines; ++i) {
        dc->MoveTo(x, y - 50 - i);
        dc->LineTo(x + kReadoutWidth, y - 50 - i);
    }
    dc->SelectObject(font);
    const COLORREF oldBk = dc->SetBkColor(kReadoutFill);
    dc->SetTextColor(kBlack);
    dc->TextOut(x, y - 85, texts.frequency);
    dc->TextOut(x, y - 50, texts.title);
    dc->TextOut(x, y - 120, texts.level);
    dc->SetBkColor(oldBk);
}
