/*
 * Turns the measured tables of an installation into the XML text of one report step, and carries
 * that text through a work file back to the caller. A builder appends to one growing string from
 * the root down: a part adds its start tag, its signals with their branches, an observation and
 * its end tag. The terrestrial parts are left out when they have no entries. Tables are paired by
 * position, so IctLoggersMatch belongs before a builder. After it IctWorkFilePath,
 * WriteIctWorkFile and TakeIctXml run in that order, sharing the one path kept by WorkFolder,
 * which TakeIctXml clears.
 */
#include "reports/ict_xml.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/private_folder.h"

namespace {

// The bytes of the texts go to the file unconverted, so this name has to stay the encoding they
// are held in; a parser would otherwise misread or refuse an accent such as 0xE9.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>";

// Control characters other than the tab are not allowed in an XML file, not even in CDATA.
CString DropControls(const CString& text) {
    // CR and LF go as well: "a", LF, "b" comes out as "ab". The line feeds of the finished text
    // therefore come from XmlLines alone, and TakeIctXml can put a CR before each of them.
    CString kept;
    for (int i = 0; i < text.GetLength(); ++i) {
        // Where plain char is signed, 0xE9 is a negative number; without the cast it would compare
        // below 0x20 and the accent would be lost.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 || c == '\t') kept += static_cast<char>(c);
    }
    return kept;
}

CString Format(const char* format, double value) {
    CString text;
    text.Format(format, value);
    return text;
}

// The reading is parsed and written again with one decimal, so a text without a number, such as
// "SIGNAL TOO LOW", comes out as "0.0".
CString Level(const CString& stored) { return Format("%3.1f", ReadDecimal(stored)); }

// The lines of one file: tabs, then a start tag alone, a leaf, or an end tag; LF after each.
class XmlLines {
public:
    XmlLines() { m_text = CString(kDeclaration) + "\n"; }

    // Nothing keeps track of open elements: the caller pairs each Open with a Close of the same
    // tag, and the tag goes in unescaped.
    void Open(int tabs, const char* tag) { Line(tabs, CString("<") + tag + ">"); }
    void Close(int tabs, const char* tag) { Line(tabs, CString("</") + tag + ">"); }
    // A value written bare (escaped).
    void Leaf(int tabs, const char* tag, const CString& value) {
        Line(tabs, CString("<") + tag + ">" + XmlEscape(value) + "</" + tag + ">");
    }
    void Cdata(int tabs, const char* tag, const CString& value) {
        Line(tabs, CString("<") + tag + ">" + WrapCdata(value) + "</" + tag + ">");
    }
    void Observation(int tabs, const CString& text) {
        Open(tabs, "OBSERVACIONES");
        // The cut comes before the wrapping, so the limit counts characters as typed and cannot
        // fall inside a split "]]>" or drop the closing mark. The line ends and tabs around the
        // section become part of the element's text.
        Line(2, WrapCdata(text.Left(kIctObservationChars)));
        Close(tabs, "OBSERVACIONES");
    }
    void Blank() { m_text += "\n"; }
    const CString& Text() const { return m_text; }

private:
    void Line(int tabs, const CString& body) {
        for (int i = 0; i < tabs; ++i) m_text += "\t";
        m_text += body;
        m_text += "\n";
    }
    CString m_text;
};

// One RAMAL per branch: the levels (and the V/A of analog TV) at the best and worst points.
template <class Get>
void Branches(XmlLines& xml, const CIctReportData& data, int branches, bool any, Get get) {
    // The depths 4 and 5 are the same for each caller, and get writes its own elements at 6. With
    // no branch, or with any false, an empty RAMALES is still written.
    xml.Open(4, "RAMALES");
    for (int b = 0; any && b < branches; ++b) {
        xml.Open(5, "RAMAL");
        get(data.BranchBest(b), data.BranchWorst(b));
        xml.Close(5, "RAMAL");
    }
    xml.Close(4, "RAMALES");
}

void TerrestrialHeadend(XmlLines& xml, const CIctReportData& d, const IctObservations& obs) {
    const IctMeasureTables& in = d.HeadendInput();
    const IctMeasureTables& out = d.HeadendOutput();
    if (IctCount(in.tvAnalog) == 0 && IctCount(in.tvDigital) == 0) return;
    xml.Open(1, "SENALESRF");
    if (IctCount(in.tvAnalog) > 0) {
        xml.Open(2, "TELEVISION_ANALOGICA_RF");
        for (int i = 0; i < IctCount(in.tvAnalog); ++i) {
            const IctTvAnalogEntry& e = IctAt(in.tvAnalog, i);
            // The output entry is found by position, not by channel, so both tables must list the
            // same channels in the same order. IctLoggersMatch compares only how many there are.
            const IctTvAnalogEntry& o = IctAt(out.tvAnalog, i);
            const double frequency = ReadDecimal(e.frequency.Text());
            CString carriers;
            // The audio carrier is stored as a distance from the video one: 471.25 with "5.50 MHz"
            // gives "476.75 - 471.25", the sum first.
            carriers.Format("%3.2f - %3.2f", frequency + ReadDecimal(e.audioCarrier.Text()), frequency);
            xml.Open(3, "SENALRFA");
            xml.Leaf(4, "CANAL", e.channel.Text());
            xml.Leaf(4, "FRECUENCIA_PORTADORA_EMISOR", carriers);
            xml.Leaf(4, "NOMBRE_EMISION", "   ");
            xml.Cdata(4, "PV_ENTRADA", Level(e.level.Text()));
            xml.Cdata(4, "PV_SALIDA", Level(o.level.Text()));
            xml.Cdata(4, "PV-PS_ENTRADA", Level(e.va.Text()));
            xml.Cdata(4, "PV-PS_SALIDA", Level(o.va.Text()));
            xml.Close(3, "SENALRFA");
        }
        xml.Close(2, "TELEVISION_ANALOGICA_RF");
    }
    if (IctCount(in.tvDigital) > 0) {
        xml.Open(2, "TELEVISION_DIGITAL_RF");
        for (int i = 0; i < IctCount(in.tvDigital); ++i) {
            const IctTvDigitalEntry& e = IctAt(in.tvDigital, i);
            xml.Open(3, "SENALRFD");
            xml.Leaf(4, "CANAL", e.channel.Text());
            xml.Leaf(4, "FRECUENCIA_PORTADORA_EMISOR", e.frequency.Text());
            xml.Leaf(4, "NOMBRE_EMISION", "   ");
            xml.Cdata(4, "FC_ENTRADA", Level(e.level.Text()));
            xml.Cdata(4, "FC_SALIDA", Level(IctAt(out.tvDigital, i).level.Text()));
            xml.Close(3, "SENALRFD");
        }
        xml.Close(2, "TELEVISION_DIGITAL_RF");
    }
    // The terrestrial observations go by part: 0 for the headend, 1 for the users, 2 for the error
    // rates.
    xml.Observation(1, obs[0]);
    xml.Close(1, "SENALESRF");
}

void TerrestrialUsers(XmlLines& xml, const CIctReportData& d, int branches, const IctObservations& obs) {
    // Row 0 is read even when branches is 0, and alone decides whether the part is written. Its
    // best table also gives the list of signals, so entry i has to be the same signal in the
    // tables of the other branches.
    const IctMeasureTables& best0 = d.BranchBest(0);
    if (IctCount(best0.tvAnalog) == 0 && IctCount(best0.tvDigital) == 0) return;
    xml.Open(1, "SENALESUSUARIOA");
    if (IctCount(best0.tvAnalog) > 0) {
        xml.Open(2, "TELEVISION_ANALOGICA_A");
        for (int i = 0; i < IctCount(best0.tvAnalog); ++i) {
            const IctTvAnalogEntry& e = IctAt(best0.tvAnalog, i);
            const double frequency = ReadDecimal(e.frequency.Text());
            xml.Open(3, "SENALAA");
            xml.Leaf(4, "CANAL", e.channel.Text());
            xml.Leaf(4, "PV", Format("%3.2f", frequency));
            xml.Leaf(4, "PV-PS", Format("%3.2f", frequency + ReadDecimal(e.audioCarrier.Text())));
            Branches(xml, d, branches, true, [&](const IctMeasureTables& best, const IctMeasureTables& worst) {
                xml.Cdata(6, "VALOR_MEJOR1", Level(IctAt(best.tvAnalog, i).level.Text()));
                xml.Cdata(6, "VALOR_PEOR1", Level(IctAt(worst.tvAnalog, i).level.Text()));
                xml.Cdata(6, "VALOR_MEJOR2", Level(IctAt(best.tvAnalog, i).va.Text()));
                xml.Cdata(6, "VALOR_PEOR2", Level(IctAt(worst.tvAnalog, i).va.Text()));
                xml.Leaf(6, "NOMBRE_MEJOR", best.tvAnalog.branchNumber.Text());
                xml.Leaf(6, "NOMBRE_PEOR", worst.tvAnalog.branchNumber.Text());
            });
            xml.Close(3, "SENALAA");
        }
        xml.Close(2, "TELEVISION_ANALOGICA_A");
    }
    if (IctCount(best0.tvDigital) > 0) {
        xml.Open(2, "TELEVISION_DIGITAL_A");
        for (int i = 0; i < IctCount(best0.tvDigital); ++i) {
            const IctTvDigitalEntry& e = IctAt(best0.tvDigital, i);
            xml.Open(3, "SENALAD");
            xml.Leaf(4, "CANAL", e.channel.Text());
            xml.Leaf(4, "FC", Format("%3.2f", ReadDecimal(e.frequency.Text())));
            Branches(xml, d, branches, true, [&](const IctMeasureTables& best, const IctMeasureTables& worst) {
                xml.Cdata(6, "VALOR_MEJOR1", Level(IctAt(best.tvDigital, i).level.Text()));
                xml.Cdata(6, "VALOR_PEOR1", Level(IctAt(worst.tvDigital, i).level.Text()));
                xml.Leaf(6, "NOMBRE_MEJOR", best.tvDigital.branchNumber.Text());
                xml.Leaf(6, "NOMBRE_PEOR", worst.tvDigital.branchNumber.Text());
            });
            xml.Close(3, "SENALAD");
        }
        xml.Close(2, "TELEVISION_DIGITAL_A");
    }
    xml.Observation(1, obs[1]);
    xml.Close(1, "SENALESUSUARIOA");
}

void TerrestrialBer(XmlLines& xml, const CIctReportData& d, int branches, const IctObservations& obs) {
    const IctMeasureTables& best0 = d.BranchBest(0);
    if (IctCount(best0.tvDigital) == 0) return;
    xml.Open(1, "BER_TERRENAL");
    for (int i = 0; i < IctCount(best0.tvDigital); ++i) {
        xml.Open(2, "SENALBER");
        xml.Leaf(3, "FRECUENCIA", Format("%3.2f", ReadDecimal(IctAt(best0.tvDigital, i).frequency.Text())));
        // Only the worst point is reported here, with two values per branch. The second name has a
        // tag of its own, and the prefixes tell them apart: branch 3 gives "BER3" and "MER3".
        Branches(xml, d, branches, true, [&](const IctMeasureTables&, const IctMeasureTables& worst) {
            const IctTvDigitalEntry& w = IctAt(worst.tvDigital, i);
            xml.Cdata(6, "VALOR_PEOR1", RewriteXmlBer(w.ber.Text()));
            xml.Leaf(6, "NOMBRE_PEOR", "BER" + worst.tvDigital.branchNumber.Text());
            xml.Blank();
            xml.Cdata(6, "VALOR_PEOR2", RewriteXmlMer(w.cnMer.Text()));
            xml.Leaf(6, "NOMBRE_PEOR2", "MER" + worst.tvDigital.branchNumber.Text());
        });
        xml.Close(2, "SENALBER");
    }
    xml.Observation(1, obs[2]);
    xml.Close(1, "BER_TERRENAL");
}

// The satellite groups of one kind: SENALAM from a dish, SENALAB from the IF simulator.
template <class Entry>
void SatelliteGroups(XmlLines& xml, const CIctReportData& d, int branches, bool ifSimulator,
                     IctTable<Entry> IctMeasureTables::*kind) {
    const IctTable<Entry>& in = d.HeadendInput().*kind;
    const IctTable<Entry>& out = d.HeadendOutput().*kind;
    const IctTable<Entry>& best0 = d.BranchBest(0).*kind;
    const IctTable<Entry>& source = ifSimulator ? out : in;
    // With no entry at the headend the groups come from branch 0, so measurements taken only at
    // the user points are still written. The frequency is then read from the worst table and the
    // number of groups from the best, whose lengths KindMatches compares.
    const IctTable<Entry>& src = IctCount(source) != 0 ? source : d.BranchWorst(0).*kind;
    const int n = IctCount(source) != 0 ? IctCount(source) : IctCount(best0);
    const char* group = ifSimulator ? "SENALAB" : "SENALAM";
    const int groupTabs = ifSimulator ? 2 : 3;
    for (int i = 0; i < n; ++i) {
        xml.Open(groupTabs, group);
        xml.Leaf(3, "FRECUENCIA", Format("%5.2f", ReadDecimal(IctAt(src, i).frequency.Text())));
        // With the simulator there is no input level to write; IctLoggersMatch only lends the
        // input tables the output's counts.
        if (!ifSimulator && IctCount(in) != 0) xml.Cdata(4, "NIVEL_ENTRADA", Level(IctAt(in, i).level.Text()));
        if (IctCount(source) != 0) xml.Cdata(4, "NIVEL_SALIDA", Level(IctAt(out, i).level.Text()));
        // When the headend has entries and branch 0 has none, RAMALES stays empty instead of
        // reading entries that were not measured.
        Branches(xml, d, branches, IctCount(best0) != 0, [&](const IctMeasureTables& best, const IctMeasureTables& worst) {
            xml.Cdata(6, "VALOR_MEJOR1", Level(IctAt(best.*kind, i).level.Text()));
            xml.Cdata(6, "VALOR_PEOR1", Level(IctAt(worst.*kind, i).level.Text()));
            xml.Leaf(6, "NOMBRE_MEJOR", (best.*kind).branchNumber.Text());
            xml.Leaf(6, "NOMBRE_PEOR", (worst.*kind).branchNumber.Text());
        });
        xml.Close(groupTabs, group);
    }
}

void SatelliteBer(XmlLines& xml, const CIctReportData& d, int branches, const IctObservations& obs) {
    const IctMeasureTables& best0 = d.BranchBest(0);
    if (IctCount(best0.satDigital) == 0) return;
    xml.Open(1, "BER_SATELITE");
    for (int i = 0; i < IctCount(best0.satDigital); ++i) {
        xml.Open(2, "SENALBER_S");
        xml.Leaf(3, "FRECUENCIA", Format("%5.2f", ReadDecimal(IctAt(d.BranchWorst(0).satDigital, i).frequency.Text())));
        Branches(xml, d, branches, true, [&](const IctMeasureTables&, const IctMeasureTables& worst) {
            xml.Cdata(6, "VALOR_PEOR1", RewriteXmlBer(IctAt(worst.satDigital, i).ber.Text()));
            xml.Leaf(6, "NOMBRE_PEOR", worst.satDigital.branchNumber.Text());
        });
        xml.Close(2, "SENALBER_S");
    }
    xml.Observation(1, obs[1]);
    xml.Close(1, "BER_SATELITE");
}

template <class Entry>
bool KindMatches(const IctTable<Entry> IctMeasureTables::*kind, const CIctReportData& d, int branches) {
    // Headend and branches are compared apart from each other: 2 and 2 at the headend go together
    // with 3 at each branch point.
    if ((d.HeadendInput().*kind).count != (d.HeadendOutput().*kind).count) return false;
    const int first = (d.BranchBest(0).*kind).count;
    for (int b = 0; b < std::min(branches, CIctReportData::kBranchRows); ++b)
        if ((d.BranchBest(b).*kind).count != first || (d.BranchWorst(b).*kind).count != first) return false;
    return true;
}

// The folder the work files lie in while a step is saved: private to this run (made by mkdtemp,
// 0700), so that no work file shows among the user's documents; it goes with the work files.
CString& WorkFolder() {
    // One path for the whole process: empty until MakeWorkFolder fills it, and again after
    // RemoveIctWorkFiles. Both change it through the reference.
    static CString folder;
    return folder;
}

const CString& MakeWorkFolder() {
    CString& folder = WorkFolder();
    // A remembered folder that has since been deleted is not used again; a new one is made.
    if (!folder.IsEmpty() && AfxPathExists(folder)) return folder;
    const std::string made = MakePrivateFolder("ict");
    folder = made.empty() ? CString() : AfxPathFromOs(made);
    return folder;
}

BOOL ReadWholeFile(const CString& path, CString& text) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary)) return FALSE;
    try {
        // The bytes gather here and text is set only after the last read, so a failed read leaves
        // the caller's text as it was.
        std::string bytes;
        char buffer[4096];
        while (const UINT n = file.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
        text = CString(bytes.data(), static_cast<int>(bytes.size()));
    } catch (const CFileException&) {
        file.Abort();
        return FALSE;
    }
    // Abort closes without throwing, and after reading there is nothing a failed close could lose.
    file.Abort();
    return TRUE;
}

void RemoveIfThere(const CString& path) {
    try {
        CFile::Remove(path);
    } catch (const CFileException&) {
        // Not made in this run, or already gone.
    }
}

}  // namespace

bool IctLoggersMatch(CIctReportData& d, int step, int branches) {
    if (step == CIctReportData::kStepSatellite) {
        if (d.m_signalSource == CIctReportData::kSourceIfSimulator) {
            // The simulator gives no input measurement, so an input count of 0 against an output
            // count of 1 would fail in KindMatches. Only the counts are copied, and they stay
            // changed after the call.
            d.HeadendInput().satAnalog.count = d.HeadendOutput().satAnalog.count;
            d.HeadendInput().satDigital.count = d.HeadendOutput().satDigital.count;
        }
        bool ok = KindMatches(&IctMeasureTables::satAnalog, d, branches) &&
                  KindMatches(&IctMeasureTables::satDigital, d, branches);
        // Zero equals zero, so KindMatches accepts empty tables and this check has to refuse them.
        // The output need not be looked at: after a match it holds as many entries as the input.
        if (d.BranchBest(0).satDigital.count == 0 && d.BranchBest(0).satAnalog.count == 0 &&
            d.HeadendInput().satDigital.count == 0 && d.HeadendInput().satAnalog.count == 0)
            ok = false;
        return ok;
    }
    bool ok = KindMatches(&IctMeasureTables::tvAnalog, d, branches) &&
              KindMatches(&IctMeasureTables::tvDigital, d, branches);
    if (d.BranchBest(0).tvDigital.count == 0 && d.BranchBest(0).tvAnalog.count == 0 &&
        d.HeadendInput().tvAnalog.count == 0 && d.HeadendInput().tvDigital.count == 0)
        ok = false;
    return ok;
}

CString WrapCdata(const CString& text) {
    // Control characters go first, because dropping one can join "]]" and ">" into a closing mark
    // that Replace must still find.
    CString body = DropControls(text);
    // The two brackets end up in one section and the ">" in the next, so neither holds the whole
    // mark, and a parser joins them back into "]]>".
    body.Replace("]]>", "]]]]><![CDATA[>");
    return "<![CDATA[" + body + "]]>";
}

CString XmlEscape(const CString& text) {
    CString escaped;
    const CString kept = DropControls(text);
    // Going character by character means the "&" of an entity just written is not escaped a second
    // time.
    for (int i = 0; i < kept.GetLength(); ++i) {
        switch (kept[i]) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            default: escaped += kept[i];
        }
    }
    return escaped;
}

CString RewriteXmlBer(const CString& text) {
    if (text == "----") return ">1E-3";
    const int lt = text.Find('<'), x = text.Find('x');
    // The earlier mark, or the only one, or -1 with neither. A plain min would let the -1 of a
    // missing mark win.
    const int p = lt < 0 ? x : (x < 0 ? lt : std::min(lt, x));
    if (p < 0) return text;
    CString rewritten = text.Left(p + 1) + "E-";
    // In "2.1x10-5" the mark is at 3, so "10-" is passed over and the "5" at 7 is taken. A shorter
    // text such as "<1" ends after "E-".
    if (p + 4 < text.GetLength()) rewritten += text[p + 4];
    return rewritten;
}

CString RewriteXmlMer(const CString& text) {
    CString mer = text;
    while (mer.GetLength() > 1 && mer[mer.GetLength() - 1] == ' ') mer = mer.Left(mer.GetLength() - 1);
    // Only with the blanks gone is "----  " recognised. The loop above stops at one character, so
    // a lone blank stays.
    if (mer == "----") return "0";
    const int unit = mer.Find("dB");
    return unit < 0 ? mer : mer.Left(unit);
}

CString BuildTerrestrialXml(const CIctReportData& data, int branches, const IctObservations& observations) {
    // Keeps the row index of BranchBest and BranchWorst in range; a negative number counts as no
    // branches.
    branches = std::clamp(branches, 0, CIctReportData::kBranchRows);
    XmlLines xml;
    xml.Open(0, "CAPTACION_Y_DISTRIBUCION_TERRENAL");
    TerrestrialHeadend(xml, data, observations);
    TerrestrialUsers(xml, data, branches, observations);
    TerrestrialBer(xml, data, branches, observations);
    xml.Close(0, "CAPTACION_Y_DISTRIBUCION_TERRENAL");
    return xml.Text();
}

CString BuildSatelliteXml(const CIctReportData& data, int branches, const IctObservations& observations) {
    branches = std::clamp(branches, 0, CIctReportData::kBranchRows);
    XmlLines xml;
    if (data.m_signalSource == CIctReportData::kSourceIfSimulator) {
        // The IF band is measured in the terrestrial part of the protocol.
        xml.Open(0, "CAPTACION_Y_DISTRIBUCION_TERRENAL");
        xml.Open(1, "SENALESUSUARIOB");
        // Either side is enough, since SatelliteGroups falls back on branch 0 when the output is
        // empty. With neither, SENALESUSUARIOB is written with nothing in it.
        if (IctCount(data.BranchBest(0).satAnalog) > 0 || IctCount(data.HeadendOutput().satAnalog) > 0) {
            SatelliteGroups(xml, data, branches, true, &IctMeasureTables::satAnalog);
            xml.Observation(1, observations[0]);
        }
        xml.Close(1, "SENALESUSUARIOB");
        xml.Close(0, "CAPTACION_Y_DISTRIBUCION_TERRENAL");
        return xml.Text();
    }
    const IctMeasureTables& best0 = data.BranchBest(0);
    const IctMeasureTables& in = data.HeadendInput();
    xml.Open(0, "CAPTACION_Y_DISTRIBUCION_SATELITE");
    if (IctCount(best0.satAnalog) > 0 || IctCount(best0.satDigital) > 0 || IctCount(in.satAnalog) > 0 ||
        IctCount(in.satDigital) > 0) {
        xml.Open(2, "NIVELESAMPLI");
        SatelliteGroups(xml, data, branches, false, &IctMeasureTables::satAnalog);
        SatelliteGroups(xml, data, branches, false, &IctMeasureTables::satDigital);
        xml.Observation(1, observations[0]);
        xml.Close(2, "NIVELESAMPLI");
        xml.Blank();
    }
    SatelliteBer(xml, data, branches, observations);
    xml.Blank();
    xml.Close(0, "CAPTACION_Y_DISTRIBUCION_SATELITE");
    return xml.Text();
}

CString IctWorkFilePath(int step) {
    const CString& folder = MakeWorkFolder();
    // Without this the path would become a file name directly under the root folder.
    if (folder.IsEmpty()) return CString();
    return folder + "/" + (step == CIctReportData::kStepSatellite ? kIctSatelliteXml : kIctTerrestrialXml);
}

BOOL WriteIctWorkFile(const CString& path, const CString& text) {
    CFile file;
    // Binary mode leaves the LF line ends alone; TakeIctXml changes them later.
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return FALSE;
    try {
        file.Write(text.GetString(), static_cast<UINT>(text.GetLength()));
        // Close stays inside the try because it too can throw, and the caller must then get FALSE.
        file.Close();
    } catch (const CFileException&) {
        file.Abort();
        return FALSE;
    }
    return TRUE;
}

void RemoveIctWorkFiles() {
    CString& folder = WorkFolder();
    if (folder.IsEmpty()) return;
    // Both files go before the folder, which is removed only when empty, and the path is cleared
    // last because both steps need it.
    for (const char* name : {kIctTerrestrialXml, kIctSatelliteXml}) RemoveIfThere(folder + "/" + name);
    (void)AfxRemoveEmptyFolder(folder);  // what is left in it stays, with its folder
    folder.Empty();
}

BOOL TakeIctXml(int step, CString& text, CFileException* error) {
    // Without the test, IctWorkFilePath would make a folder only to find no file in it. The path
    // is kept as a copy, so it can still go into error once RemoveIctWorkFiles has cleared the
    // folder's name.
    const CString work = WorkFolder().IsEmpty() ? CString() : IctWorkFilePath(step);
    const BOOL read = !work.IsEmpty() && ReadWholeFile(work, text);
    RemoveIctWorkFiles();
    if (!read) {
        if (error) *error = CFileException(CFileException::fileNotFound, 0, work);
        return FALSE;
    }
    text.Replace("\n", "\r\n");
    return TRUE;
}
