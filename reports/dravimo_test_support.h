// Fixtures for the DRAVIMO report's tests: loggers of numbered records under a meter, their
// recording conditions, JPEG logos of any size, and readers of the PDF the report writes.
#pragma once

#include <QColor>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "plan/propriety.h"
#include "reports/report_test_support.h"
#include "testing/fake_instrument.h"
#include "testing/gui_test_support.h"
#include "testing/pdf_probe.h"
#include "testing/scripted_messagebox.h"

// The recording conditions of a logger as its property record gives them.
struct LoggerConditions {
    BYTE day = 14, month = 12, year = 26, hour = 9, minute = 41;
    BYTE temperature = 21;
    const char* source = "LNB 13V";
    const char* text = "HOUSE-A";
};

class CConditionsPropriety : public CPropriety {
public:
    explicit CConditionsPropriety(const LoggerConditions& c) : m_c(c) { SetText(c.text); }
    int GetValue(BYTE type, void* value) override {
        auto* out = static_cast<BYTE*>(value);
        switch (type) {
            case 10: out[0] = m_c.temperature; return 1;
            case 11: out[0] = m_c.day, out[1] = m_c.month, out[2] = m_c.year; return 1;
            case 17: out[0] = m_c.hour, out[1] = m_c.minute; return 1;
            case 18:
            case 37: std::strncpy(reinterpret_cast<char*>(out), m_c.source, 11); return 1;
            default: return 0;
        }
    }

private:
    LoggerConditions m_c;
};

// n terrestrial records on channel 21 named P000, P001, ... with levels in dBuV. Channel and
// name together fit the joined column, so a reader of the page finds them as one word ("21P000").
inline std::vector<RecordBytes> NumberedRecords(int n, const char* level = "72.4 dBuV") {
    std::vector<RecordBytes> records;
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d", i);
        records.push_back(MakeRecord({.type = "COFDM", .channel = "21", .frequency = "690.00", .name = name,
                                      .level = level, .cnMer = "31.2 dB", .berA = "1.0E-8"}));
    }
    return records;
}

class DravimoFixture : public GuiTest {
protected:
    static constexpr int kModel = 44;  // keeps its loggers in groups

    DravimoFixture() : m_loggers(kModel), m_meter(kModel) {}
    void SetUp() override {
        GuiTest::SetUp();
        m_meter.m_strModelName = "KAVLO 7";
        m_meter.m_byVersionMajor = 3;
        m_meter.m_byVersionMinor = 7;
        m_meter.m_dwSerialNumber = 0xFFFFFFFE;  // a signed number: -2
        m_loggers.m_app.m_pInstrument = &m_meter;
    }
    void TearDown() override {
        m_loggers.m_app.m_pInstrument = nullptr;
        GuiTest::TearDown();
    }

    BYTE AddLogger(const char* name, const std::vector<RecordBytes>& records, const LoggerConditions& c = {}) {
        const BYTE index = m_loggers.AddLogger(name, records);
        dynamic_cast<CProgram*>(m_loggers.m_group.GetAt(index))->SetPropriety(new CConditionsPropriety(c));
        return index;
    }

    // A JPEG picture of the size, written into the test's folder.
    std::string MakeJpeg(const std::string& name, int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(QColor(30, 90, 160));
        const std::string path = File(name);
        EXPECT_TRUE(picture.save(QString::fromStdString(path), "JPEG")) << path;
        return path;
    }

    LoggerGroupFixture m_loggers;
    CFakeInstrument m_meter;
    CScriptedMessageBox m_boxes;
};

// The placement of a picture in the page's content: "w 0 0 h x y cm" before it is drawn.
inline std::string ImagePlacement(const std::string& pdf) {
    const std::string qdf = ShellOutput("qpdf --qdf --object-streams=disable '" + pdf + "' -");
    std::smatch m;
    static const std::regex placement("([0-9.]+ 0 0 [0-9.]+ [0-9.]+ [0-9.]+) cm\\s*/\\w+ Do");
    return std::regex_search(qdf, m, placement) ? std::string(m[1]) : std::string();
}

// The rows pdfimages lists: "width height enc x-ppi y-ppi" of each picture.
inline std::vector<std::string> PdfImages(const std::string& pdf) {
    std::vector<std::string> rows;
    const std::string list = ShellOutput("pdfimages -list '" + pdf + "'");
    static const std::regex row("\\n\\s*\\d+\\s+\\d+\\s+image\\s+(\\d+)\\s+(\\d+)\\s+\\w+\\s+\\d+\\s+\\d+\\s+(\\w+)\\s+\\w+"
                                "\\s+\\d+\\s+\\d+\\s+(\\d+)\\s+(\\d+)");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it)
        rows.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str() + " " +
                       (*it)[5].str());
    return rows;
}

inline int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

// The number "- n -" at the foot of a page's text (the reader closes up its narrow blanks), or -1.
inline int PageNumberOf(const std::string& pageText) {
    std::smatch m;
    static const std::regex number("\\n\\s*- ?(\\d+) ?-\\s*$");
    return std::regex_search(pageText, m, number) ? std::stoi(m[1]) : -1;
}

// The text with every run of blanks made one blank, as the lines were written before the reader
// laid them out.
inline std::string Squeezed(const std::string& text) {
    return std::regex_replace(text, std::regex(" +"), " ");
}

// The text of every page, laid out as printed.
inline std::string PdfText(const std::string& pdf) { return ShellOutput("pdftotext -layout '" + pdf + "' -"); }
