// The scale of a stored spectrum as the spectrum view draws it, reads it out and exports it:
// what each of the four record kinds differs in (kind description), and the pure functions
// that turn codes and samples into frequencies, levels, page positions and label texts.
#pragma once

#include <span>

#include "platform/base/cstring.h"
#include "platform/base/types.h"
#include "platform/ui/gdi_types.h"

class CSpectrumRecord;
class CChannel_Spettro_Kelvo;

// What the four record kinds differ in, besides the scale.
struct SpectrumKind {
    BYTE typeCode;
    int samples;         // N, per trace
    int zoomCombo;       // the properties bar's zoom combo box
    int levelUnitCombo;  // 0: the bar has none
    int printY0;         // the page's vertical origin on a printer (screen: kScreenY0)
    int xTolerance;      // plot units either side of a candidate sample (read-out)
    BOOL candidateZero;  // the read-out also tests candidate 0 (on sample 1)
};
// The kind of a type code; null for a code that is no spectrum.
const SpectrumKind* SpectrumKindOf(int typeCode);

// The page's layout that the labels, the legend and the clipping of the traces keep to, in plot
// units: the plot's frame (the axes at the left and bottom, the top grid line, the last
// vertical grid line) and the frequency labels' line.
inline constexpr int kPlotLeft = 150;
inline constexpr int kPlotRight = 1150;
inline constexpr int kPlotTop = -200;
inline constexpr int kPlotBottom = -800;
inline constexpr int kFrequencyLabelY = -885;
// A level label's x: 80 where it fits, else far enough left to end 10 units before the axis.
double LevelLabelX(double width);
// The lowest point of a frequency label drawn from y sloping down to the right at 45 degrees.
double SlopedLabelBottom(double y, double width, double height);
// The frequency-axis title's y: -935, or 10 units below the lowest label when they reach lower.
double FrequencyTitleY(double lowestLabel);
// The legend box's left edge: 900, or further left so that its widest text ends 20 units
// before its right edge at 1150 (the texts stand 120 units right of the edge).
int LegendLeft(double textWidth);
// The enlargement that makes the page at 100 % fill a window of cx x cy pixels (never below 1).
double PageFitScale(int cx, int cy, int dpiX, int dpiY);

inline constexpr int kScreenY0 = -100;
inline constexpr int kPageLeft = 100;  // the page's horizontal origin
// The zoom factors by zoom index; an index outside 0..5 takes factor 1.
double ZoomFactor(int zoomIndex);
inline constexpr int kZoomCount = 6;

// Kind 38's models whose bottom code is 38 and whose terrestrial step table starts at 0.2.
BOOL IsZv38LineModel(int modelCode);
// Band codes below 25, and 33, are terrestrial.
BOOL IsTerrestrialBand(BYTE bandCode);

// MHz per frequency division for a span code; 0 for a code outside the kind's table.
double FrequencyStep(BYTE typeCode, BOOL terrestrial, int modelCode, int spanCode);
// Kind 20's zoom spectrum by span code (its ingress spectrum takes (stop - start) / 10).
double KelvoZoomStep(int spanCode);
// dB per level division and the level range R (tenths of a dB over six divisions) by scale
// code; 0 for a code above 3.
double LevelStep(BYTE typeCode, int scaleCode);
double LevelRange(BYTE typeCode, int scaleCode);
// The sweep-time text of kind 20's ingress spectrum; empty for a code above 9.
CString SweepTimeText(int code);

// Kind 20's level units: the displayed reference level is the stored one minus the offset.
inline constexpr int kLevelUnitCount = 3;
double LevelUnitOffset(int levelUnit);
const char* LevelUnitName(int levelUnit);  // "dBuV", "dBmV", "dBm"; dBuV outside 0..2

// Everything the drawing, the read-out and the exports read of one record.
struct SpectrumScale {
    const SpectrumKind* kind = nullptr;
    CString name;
    double centre = 0.0;     // MHz
    double offset = 0.0;     // MHz, added to every frequency shown
    double reference = 0.0;  // level of the top grid line (kind 20: in the displayed unit)
    double step = 0.0;       // MHz per division
    double levelStep = 0.0;  // dB per division
    double levelRange = 0.0; // R
    int bottom = 0;          // b: the sample code on the frequency axis
    int fullScale = 1;       // d: codes from the axis to the top grid line
    BOOL satellite = FALSE;  // frequencies with one decimal
    BOOL holdDrawn = FALSE;  // the page shows a hold trace (and the read-out searches it)
    std::span<const WORD> live;
    std::span<const WORD> hold;

    int Samples() const { return kind ? kind->samples : 0; }
    // Sample s(k), k from 1; 0 outside the trace.
    int Sample(std::span<const WORD> trace, int k) const;
    // f(i): the frequency of cursor index i (row i of an export).
    double Frequency(int i) const;
    // L(s): the level of a sample code.
    double Level(int sample) const;
    // The frequency label k (0..10) and the level label k (0..6), as drawn.
    CString FrequencyLabel(int k) const;
    CString LevelLabel(int k) const;
    // Plot position of trace sample k (1..N): x = 150 + k * 1000 / N, y from the sample.
    int TraceX(int k) const;
    int TraceY(int sample) const;
};

// The scale of a spectrum record (null: an empty scale) under the current model code.
SpectrumScale SpectrumScaleOf(CSpectrumRecord* record, int modelCode);
// Kind 20: the displayed reference level follows the level unit (the trace stays).
void ApplyLevelUnit(CChannel_Spettro_Kelvo& record, int levelUnit);

// ---- Read-out ----

// The resting mouse in the page's logical units, from the last paint's extents and the scroll
// position: x = MulDiv(mx, |window cx|, |viewport cx|) + scroll x; y likewise from -my.
POINT ReadoutMouseToLogical(POINT mouse, SIZE windowExt, SIZE viewportExt, POINT scroll);
// The position lies inside the plot frame (3 plot units beyond the traces in x, 4 in y).
BOOL InsideReadoutFrame(double x, double y, double zoom);

struct ReadoutHit {
    BOOL hit = FALSE;
    int cursorPoint = 0;    // the stored index: the box shows s(cursorPoint + 1)
    BOOL live = FALSE;      // the hit is on the live trace
};
// The first candidate sample within the tolerances of the logical point: the hold trace first
// when it is drawn, then the live one.
ReadoutHit FindReadoutSample(const SpectrumScale& scale, double zoom, POINT logical);

// The read-out box's three texts for a cursor index.
struct ReadoutTexts {
    CString frequency;  // "Freq: %5.3f MHz"
    CString title;      // "Spectrum 'Live Value'" or "Spectrum 'Hold Value'"
    CString level;      // "Value %3.1f <unit>"; empty for a hold trace that is not there
};
ReadoutTexts ReadoutTextsOf(const SpectrumScale& scale, int cursorPoint, BOOL live, int levelUnit);
