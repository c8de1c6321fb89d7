/*
 * Turns the codes of a spectrum record into frequencies, levels, page positions and texts.
 * SpectrumScaleOf gathers everything that depends on kind, model and band into one SpectrumScale,
 * and the scale's methods then compute from those fields without going back to the record. The
 * read-out works the other way: a mouse point becomes a logical point, FindReadoutSample matches
 * it against the positions where samples are drawn, and ReadoutTextsOf words the sample found.
 * Codes outside a table give 0, an empty text or a default instead of failing.
 */
#include "views/spectrum/spectrum_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "channels/broadcast/channel_spettro.h"
#include "plan/level_codes.h"
#include "platform/ui/dc.h"

namespace {

// Rows in the order of the record kinds' type codes.
const SpectrumKind kKinds[] = {
    {.typeCode = 16, .samples = 320, .zoomCombo = 1092, .levelUnitCombo = 0, .printY0 = -1000, .xTolerance = 3,
     .candidateZero = FALSE},
    {.typeCode = 20, .samples = 120, .zoomCombo = 1172, .levelUnitCombo = 1173, .printY0 = -600, .xTolerance = 4,
     .candidateZero = TRUE},
    {.typeCode = 38, .samples = 640, .zoomCombo = 1481, .levelUnitCombo = 0, .printY0 = -1000, .xTolerance = 3,
     .candidateZero = FALSE},
    {.typeCode = 39, .samples = 100, .zoomCombo = 1481, .levelUnitCombo = 0, .printY0 = -1000, .xTolerance = 3,
     .candidateZero = FALSE},
};

const double kZoomFactors[kZoomCount] = {1, 1.5, 2, 3, 4, 6};

// For kind 38 these models change two things: the trace bottom is code 38 instead of 0, and the
// terrestrial span table lacks the leading 0.1 step.
const int kZv38LineModels[] = {37, 42, 43, 44, 49, 1001};

// A frequency-step table: the step of span code firstCode + i is steps[i].
struct StepTable {
    int firstCode;
    std::span<const double> steps;
    double StepOf(int code) const {
        // A code below firstCode gives a negative index, so both ends need the check before the
        // cast to size_t.
        const int i = code - firstCode;
        return i >= 0 && i < static_cast<int>(steps.size()) ? steps[static_cast<size_t>(i)] : 0.0;
    }
};

const double kSpettroTerrestrial[] = {0.2, 0.5, 0.7, 1, 2, 5, 10, 20, 50, 83.1, 42.4, 40.7, 6.1};
const double kSpettroSatellite[] = {0.5, 1, 2, 5, 10, 20, 50, 132};
const double kZvTerrestrial[] = {0.2, 0.5, 0.7, 1, 2, 5, 10, 20, 50, 100.6, 46.7, 53.9, 6.2};
// The extra first step shifts the codes by one against kZvTerrestrial: code 4 means 0.7 here and 1
// there.
const double kZv38OtherTerrestrial[] = {0.1, 0.2, 0.5, 0.7, 1, 2, 5, 10, 20, 50, 100.6, 46.7, 53.9, 6.2};
// The last step stands twice so that span codes 8 and 9 both give 132.
const double kZv38Satellite[] = {5, 10, 20, 50, 132, 132};
const double kZv32ySatellite[] = {5, 10, 20, 50, 132};
const double kKelvoZoom[] = {0.2, 0.5, 0.7, 1, 2, 5, 10, 20, 50, 87.3};

struct LevelScaleRow {
    double step;
    double range;
};
// The range is in tenths of the step's unit and equals six steps: step 10 with range 600 spans 60,
// so level label 6 falls on the bottom of the trace scale.
const LevelScaleRow kLevelScales[4] = {{1, 60}, {2, 120}, {5, 300}, {10, 600}};
const LevelScaleRow kKelvoLevelScales[4] = {{1, 60}, {5, 300}, {10, 600}, {20, 1200}};

struct LevelUnitRow {
    double offset;
    const char* name;
};
const LevelUnitRow kLevelUnits[kLevelUnitCount] = {{0, "dBuV"}, {60, "dBmV"}, {107, "dBm"}};

// Bottom code and full-scale count of the traces by kind.
struct TraceScale {
    int bottom;
    int fullScale;
};
// Code bottom lies at the lower edge of the plot and bottom + fullScale at the upper one, for kind
// 16 codes 38 and 217. The default keeps fullScale at 1 because the level and position formulas
// divide by it.
TraceScale TraceScaleOf(BYTE typeCode, int modelCode) {
    switch (typeCode) {
        case 16: return {38, 179};
        case 20: return {0, 107};
        case 38: return {IsZv38LineModel(modelCode) ? 38 : 0, 420};
        case 39: return {38, 43};
        default: return {0, 1};
    }
}

CString Formatted(const char* format, double value) {
    CString text;
    text.Format(format, value);
    return text;
}

}  // namespace

const SpectrumKind* SpectrumKindOf(int typeCode) {
    for (const SpectrumKind& kind : kKinds)
        if (kind.typeCode == typeCode) return &kind;
    return nullptr;
}

double ZoomFactor(int zoomIndex) { return zoomIndex >= 0 && zoomIndex < kZoomCount ? kZoomFactors[zoomIndex] : 1.0; }

BOOL IsZv38LineModel(int modelCode) {
    return std::find(std::begin(kZv38LineModels), std::end(kZv38LineModels), modelCode) != std::end(kZv38LineModels);
}

BOOL IsTerrestrialBand(BYTE bandCode) { return bandCode < 25 || bandCode == 33; }

// Returns the frequency step between two labels, a tenth of the shown span, or 0 for an unknown
// kind or span code. The model matters only for kind 38 on a terrestrial band.
double FrequencyStep(BYTE typeCode, BOOL terrestrial, int modelCode, int spanCode) {
    StepTable table{0, {}};
    switch (typeCode) {
        case 16: table = terrestrial ? StepTable{0, kSpettroTerrestrial} : StepTable{0, kSpettroSatellite}; break;
        case 38:
            if (!terrestrial) table = {4, kZv38Satellite};
            else if (IsZv38LineModel(modelCode)) table = {1, kZvTerrestrial};
            else table = {1, kZv38OtherTerrestrial};
            break;
        case 39: table = terrestrial ? StepTable{1, kZvTerrestrial} : StepTable{4, kZv32ySatellite}; break;
        case 20: table = {0, kKelvoZoom}; break;
        default: break;
    }
    return table.StepOf(spanCode);
}

double KelvoZoomStep(int spanCode) { return FrequencyStep(20, TRUE, 0, spanCode); }

double LevelStep(BYTE typeCode, int scaleCode) {
    if (scaleCode < 0 || scaleCode > 3) return 0.0;
    return (typeCode == 20 ? kKelvoLevelScales : kLevelScales)[scaleCode].step;
}

double LevelRange(BYTE typeCode, int scaleCode) {
    if (scaleCode < 0 || scaleCode > 3) return 0.0;
    return (typeCode == 20 ? kKelvoLevelScales : kLevelScales)[scaleCode].range;
}

CString SweepTimeText(int code) { return code >= 0 && code < kSweepTimeCount ? g_strSweepTimes[code] : CString(); }

double LevelUnitOffset(int levelUnit) {
    return levelUnit >= 0 && levelUnit < kLevelUnitCount ? kLevelUnits[levelUnit].offset : 0.0;
}

// An unknown unit falls back to the first name, which agrees with the offset of 0 that
// LevelUnitOffset gives for it.
const char* LevelUnitName(int levelUnit) {
    return levelUnit >= 0 && levelUnit < kLevelUnitCount ? kLevelUnits[levelUnit].name : kLevelUnits[0].name;
}

// ---- The scale ----

int SpectrumScale::Sample(std::span<const WORD> trace, int k) const {
    // k counts from 1. Positions past the end of a short trace read as code 0, so callers can run
    // over all Samples() without checking the trace length.
    return k >= 1 && k <= static_cast<int>(trace.size()) ? trace[static_cast<size_t>(k - 1)] : 0;
}

double SpectrumScale::Frequency(int i) const {
    const int n = std::max(1, Samples());
    // i counts from 0, and i + 1 puts the last sample exactly on the right edge: centre 100, step
    // 10 and 320 samples give 150 for i = 319. The first sample lies one sample width right of the
    // left edge.
    return centre - 5 * step + (i + 1) * (10 * step) / n + offset;
}

double SpectrumScale::Level(int sample) const {
    // With reference 80 and range 600 in kind 16, code 38 gives 20 and code 217 gives 80. Codes
    // under bottom continue below the scale and are not clamped. A range of 0 makes every sample
    // read as the reference.
    return reference - levelRange / 10 + (sample - bottom) * levelRange / fullScale / 10;
}

CString SpectrumScale::FrequencyLabel(int k) const {
    const double value = k == 5 ? centre + offset : centre + offset + (k - 5) * step;
    return Formatted(satellite ? "%5.1f" : "%5.3f", value);
}

CString SpectrumScale::LevelLabel(int k) const { return Formatted("%3.1f", reference - k * levelStep); }

// k counts from 1, and the plot runs from 150 to 1150. The integer division makes spacing uneven:
// with 320 samples, k = 1, 2 and 3 land on 153, 156 and 159.
int SpectrumScale::TraceX(int k) const { return 150 + (k * 1000) / std::max(1, Samples()); }

int SpectrumScale::TraceY(int sample) const {
    return static_cast<int>(std::trunc((sample - bottom) * 600.0 / fullScale)) - 800;
}

// Without a record, or for a type code missing from kKinds, the scale comes back with no kind;
// FindReadoutSample tests for that before using it.
SpectrumScale SpectrumScaleOf(CSpectrumRecord* record, int modelCode) {
    SpectrumScale scale;
    if (!record) return scale;
    const BYTE type = record->GetTypeCode();
    scale.kind = SpectrumKindOf(type);
    if (!scale.kind) return scale;
    const CSpectrumRecord::Screen& screen = record->GetScreen();
    scale.name = record->GetSpectrumName();
    scale.centre = screen.centre;
    scale.reference = screen.reference;
    scale.levelStep = LevelStep(type, screen.dbCode);
    scale.levelRange = LevelRange(type, screen.dbCode);
    const TraceScale traces = TraceScaleOf(type, modelCode);
    scale.bottom = traces.bottom;
    scale.fullScale = traces.fullScale;
    scale.live = record->GetLiveTrace();
    scale.hold = record->GetHoldTrace();
    if (auto* kelvo = dynamic_cast<CChannel_Spettro_Kelvo*>(record)) {
        // Zoom takes its step from the span code; otherwise a tenth of the start to stop span is
        // used, so 5 to 65 gives 6.
        scale.step = kelvo->GetKind() == CChannel_Spettro_Kelvo::kZoom
                         ? KelvoZoomStep(screen.spanCode)
                         : (kelvo->GetStopFrequency() - kelvo->GetStartFrequency()) / 10;
        scale.holdDrawn = kelvo->GetKind() == CChannel_Spettro_Kelvo::kIngress;
        return scale;
    }
    const BOOL terrestrial = IsTerrestrialBand(screen.variant);
    scale.offset = screen.offset;
    scale.satellite = !terrestrial;
    scale.step = FrequencyStep(type, terrestrial, modelCode, screen.spanCode);
    // Kind 16 takes any non-zero flag as a hold trace, the other kinds here only the value 2.
    scale.holdDrawn = type == 16 ? screen.holdFlag != 0 : screen.holdFlag == 2;
    return scale;
}

void ApplyLevelUnit(CChannel_Spettro_Kelvo& record, int levelUnit) {
    // Starts from the level as read, not the one shown, so repeated unit changes don't add up: 80
    // becomes -27 in dBm and then 20 in dBmV.
    record.SetShownReferenceLevel(record.GetReadReferenceLevel() - LevelUnitOffset(levelUnit));
}

// ---- Read-out ----

POINT ReadoutMouseToLogical(POINT mouse, SIZE windowExt, SIZE viewportExt, POINT scroll) {
    // Mouse y grows downwards and logical y upwards, hence the minus sign. The extents may be
    // negative, so only their sizes count.
    return POINT{MulDiv(mouse.x, std::abs(windowExt.cx), std::abs(viewportExt.cx)) + scroll.x,
                 MulDiv(-mouse.y, std::abs(windowExt.cy), std::abs(viewportExt.cy)) + scroll.y};
}

// The frame is the plot of 150 to 1150 by -800 to -200, widened by 3 units sideways and 4
// vertically so that points on its edge can still be picked. Zoom scales the plot but not the page
// origin.
BOOL InsideReadoutFrame(double x, double y, double zoom) {
    return !(x < 147 * zoom + kPageLeft || x > 1153 * zoom + kPageLeft || y < -804 * zoom + kScreenY0 ||
             y > -196 * zoom + kScreenY0);
}

// The first sample within tolerance wins, not the nearest. In kind 16 at zoom 1, samples 1 and 2
// are drawn at 153 and 156, so a point at 155 picks sample 1 if both levels match.
ReadoutHit FindReadoutSample(const SpectrumScale& scale, double zoom, POINT logical) {
    ReadoutHit result;
    if (!scale.kind) return result;
    const int n = scale.Samples();
    const double tolerance = scale.kind->xTolerance * zoom;
    const auto search = [&](std::span<const WORD> trace, BOOL live) {
        for (int k = scale.kind->candidateZero ? 0 : 1; k <= n; ++k) {
            // Candidate k is tested where the page draws sample k (candidate 0 on sample 1).
            const int sample = scale.Sample(trace, std::max(k, 1));
            // Multiplying before the integer division keeps the precision, and the truncation
            // towards zero gives the same height as TraceY.
            const int plotY = ((sample - scale.bottom) * 600) / scale.fullScale - 800;
            const double a = std::trunc(scale.TraceX(k) * zoom + kPageLeft);
            const double c = std::trunc(plotY * zoom + kScreenY0);
            if (a - tolerance < logical.x && logical.x < a + tolerance && c - 4 * zoom < logical.y &&
                logical.y < c + 4 * zoom) {
                result = {.hit = TRUE, .cursorPoint = std::max(k - 1, 0), .live = live};
                return true;
            }
        }
        return false;
    };
    // Kind 20's read-out always shows its live trace, and marks it as the second one.
    const BOOL kelvo = scale.kind->typeCode == 20;
    // The hold trace is searched first, so it wins where both traces run together.
    if (scale.holdDrawn && !kelvo && search(scale.hold, FALSE)) return result;
    search(scale.live, !kelvo);
    return result;
}

ReadoutTexts ReadoutTextsOf(const SpectrumScale& scale, int cursorPoint, BOOL live, int levelUnit) {
    ReadoutTexts texts;
    texts.frequency.Format("Freq: %5.3f MHz", scale.Frequency(cursorPoint));
    const BOOL kelvo = scale.kind && scale.kind->typeCode == 20;
    const BOOL showsLive = live || kelvo;
    texts.title = showsLive ? "Spectrum 'Live Value'" : "Spectrum 'Hold Value'";
    // A hold value asked for while no hold trace is drawn leaves the level text unset; title and
    // frequency are still filled.
    if (!showsLive && !scale.holdDrawn) return texts;
    const int sample = scale.Sample(showsLive ? scale.live : scale.hold, cursorPoint + 1);
    texts.level.Format("Value %3.1f %s", scale.Level(sample), kelvo ? LevelUnitName(levelUnit) : "dBuV");
    return texts;
}

double LevelLabelX(double width) { return std::min(80.0, kPlotLeft - 10 - width); }

double SlopedLabelBottom(double y, double width, double height) { return y - (width + height) * std::sqrt(0.5); }

double FrequencyTitleY(double lowestLabel) { return std::min(-935.0, lowestLabel - 10); }

int LegendLeft(double textWidth) { return std::min(900, static_cast<int>(std::floor(kPlotRight - 20 - 120 - textWidth))); }

double PageFitScale(int cx, int cy, int dpiX, int dpiY) {
    // The page at 100 %: 1520 x 1220 units of 0.1 mm.
    constexpr double kWidth = 1520, kHeight = 1220;
    if (cx <= 0 || cy <= 0 || dpiX <= 0 || dpiY <= 0) return 1.0;
    // 254 tenths of a millimetre make an inch, so at 96 dpi the page is about 574.5 by 461.1
    // pixels. A window of 1148 by 1000 is limited by its width and gives 1.998.
    const double fit = std::min(cx / (kWidth * dpiX / 254.0), cy / (kHeight * dpiY / 254.0));
    // Rounded down to thousandths, so that the page never needs a scroll bar at 100 %.
    return std::max(1.0, std::floor(fit * 1000) / 1000);
}
