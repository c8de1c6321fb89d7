// Shared by the tests of the measurement tables: an application state with a fake instrument
// and scripted message boxes, rows built from cell texts, property records built from the
// logger header's values, and tables filled the way the instrument readers fill them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channels/measure/channel_bin.h"
#include "channels/measure/channel_bin_koj.h"
#include "plan/app_state.h"
#include "plan/propriety_plans.h"
#include "testing/archive_bytes.h"
#include "testing/fake_instrument.h"
#include "testing/scripted_messagebox.h"

using Bytes = std::vector<BYTE>;

// Hex digits of `bytes` zero bytes.
inline std::string Zeros(int bytes) { return std::string(2 * static_cast<size_t>(bytes), '0'); }

// A row: (quantity, text) cells and the row's mask.
inline MeasureRow MakeRow(const std::vector<std::pair<int, const char*>>& cells, DWORD mask = 0xFFFFF) {
    MeasureRow row;
    for (const auto& [k, text] : cells) row.SetCell(k, text);
    row.SetMask(mask);
    return row;
}

// A row of the KOJ edition (328 bytes): (kind, text) cells and the row's mask.
inline Bytes KojRow(const std::vector<std::pair<int, const char*>>& cells, DWORD mask) {
    Bytes row(kCellRow23Layout.size, 0);
    for (const auto& [k, text] : cells) SetMeasureCellText(row.data(), kCellRow23Layout, k, text);
    StoreLE32(row.data() + kCellRow23Layout.maskOffset, mask);
    return row;
}

// The logger header values that a CPropriety_Bin hands out (its 22-byte block).
struct LoggerHeader {
    BYTE plan = 0;  // item 8, 0-based
    BYTE cnType = 0;
    BYTE temperature = 0;
    BYTE day = 0, month = 0, year = 0;
    BYTE hour = 0, minute = 0;
    const char* source = "";  // at most 10 characters: byte 21 is the count

    Bytes Block(BYTE count = 0) const {
        Bytes block(22, 0);
        block[1] = plan;
        block[3] = day;
        block[4] = month;
        block[5] = year;
        block[6] = hour;
        block[7] = minute;
        block[8] = temperature;
        block[9] = cnType;
        for (size_t i = 0; source[i] && i < 10; ++i) block[11 + i] = static_cast<BYTE>(source[i]);
        block[21] = count;
        return block;
    }
};

// A property record of the class with its name, file number, count, capacity and header values
// (the first 22 bytes of its block), loaded from its own stored form.
template <class Propriety = CPropriety_Bin>
Propriety* MakeLoggerPropriety(const LoggerHeader& header, BYTE file = 2, WORD count = 0, WORD capacity = 50,
                               const char* name = "Logger3") {
    CPropriety base;
    base.SetName(name);
    base.SetFileNumber(file);
    base.SetCount(count);
    base.SetCapacity(capacity);
    const Bytes head = Store(base);
    // The class's own bytes follow the base part; the header block comes first among them.
    Propriety blank;
    CPropriety blankBase;
    const Bytes own = Store(blank);
    Bytes stored = head;
    stored.insert(stored.end(), own.begin() + static_cast<ptrdiff_t>(Store(blankBase).size()), own.end());
    const Bytes block = header.Block();
    std::copy(block.begin(), block.end(), stored.begin() + static_cast<ptrdiff_t>(head.size()));
    auto* made = new Propriety;
    Load(*made, stored);
    return made;
}

// A table of the class named "TABLE", holding the rows, with a property record of the header
// values (file number 2) unless told otherwise.
template <class Table = CChannel_Bin>
std::unique_ptr<Table> Filled(const std::vector<MeasureRow>& rows, const LoggerHeader& header = {},
                              bool propriety = true) {
    auto table = propriety ? std::make_unique<Table>(MakeLoggerPropriety(header)) : std::make_unique<Table>(WORD{50});
    table->SetName("TABLE");
    table->SetCount(static_cast<WORD>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(table->SetRecord(static_cast<WORD>(i), rows[i].Bytes()), 1) << i;
    return table;
}

// A table of the family ("K7", "ZX", "ZXW", "ZW"; anything else: the generic one) taking the
// property record.
inline std::unique_ptr<CMeasureTableRecord> FamilyTable(const std::string& family, CPropriety* propriety) {
    if (family == "K7") return std::make_unique<CChannel_Bin_K7>(propriety);
    if (family == "ZX") return std::make_unique<CChannel_Bin_ZX>(propriety);
    if (family == "ZXW") return std::make_unique<CChannel_Bin_ZXW>(propriety);
    if (family == "ZW") return std::make_unique<CChannel_Bin_ZW>(propriety);
    return std::make_unique<CChannel_Bin>(propriety);
}

// The same, named "TABLE" and holding the rows.
inline std::unique_ptr<CMeasureTableRecord> FilledFamily(const std::string& family, const std::vector<MeasureRow>& rows,
                                                         const LoggerHeader& header = {}) {
    auto table = FamilyTable(family, MakeLoggerPropriety(header));
    table->SetName("TABLE");
    table->SetCount(static_cast<WORD>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(table->SetRecord(static_cast<WORD>(i), rows[i].Bytes()), 1) << i;
    return table;
}

class MeasureTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.m_pInstrument = &instrument;
        instrument.m_strModelName = "INSTRUMENT";
    }
    void TearDown() override { app.m_pInstrument = nullptr; }

    // A table read from the fake instrument as its readers do: header from ReadBinProperty
    // (file number 2), rows from ReadLogger; mask and order rebuilt from the rows.
    template <class Table = CChannel_Bin>
    std::unique_ptr<Table> Uploaded(const std::vector<MeasureRow>& rows, const LoggerHeader& header = {}) {
        ScriptInstrument(rows, header);
        auto table = std::make_unique<Table>(MakeLoggerPropriety(header));
        table->SetName("TABLE");
        EXPECT_EQ(table->UploadFromInstrument(), 1);
        return table;
    }

    void ScriptInstrument(const std::vector<MeasureRow>& rows, const LoggerHeader& header = {}) {
        instrument.SetReadData("ReadBinProperty", 2, header.Block(static_cast<BYTE>(rows.size())));
        Bytes data;
        for (const MeasureRow& row : rows) data.insert(data.end(), row.bytes.begin(), row.bytes.end());
        instrument.SetReadData("ReadLogger", 2, data);
    }

    // Every info line of one pass, the last one (that answers 0) included.
    static std::vector<std::string> InfoRun(CProgram& table) {
        std::vector<std::string> lines;
        CString line;
        for (int more = 1; more && lines.size() < 40;) {
            more = table.GetInfoLine(line);
            lines.push_back(line.str());
        }
        return lines;
    }

    CAppState app;
    CFakeInstrument instrument{22};
    CScriptedMessageBox boxes;
};
