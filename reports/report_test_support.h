// Small logger groups for the report tests: loggers (generic measurement tables) whose records
// are written byte by byte, cell k at byte 14k, under an application state of a chosen model.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "channels/measure/channel_bin.h"
#include "plan/app_state.h"
#include "plan/program.h"
#include "plan/plan_memory.h"
#include "plan/propriety.h"

// The cells of one record that the reports read; the others stay zero.
struct RecordCells {
    const char* type = "";
    const char* channel = "";
    const char* frequency = "";
    const char* offset = "";
    const char* name = "";
    const char* carrier = "";
    const char* level = "";
    const char* cnMer = "";
    const char* va = "";
    const char* berA = "";
    const char* berB = "";
};

using RecordBytes = std::array<BYTE, 300>;

// At most 14 bytes of text into cell k; a text of 14 characters fills the cell without a NUL.
inline void PutCell(RecordBytes& bytes, int k, const char* text) {
    const size_t n = std::min<size_t>(std::strlen(text), 14);
    std::memcpy(bytes.data() + 14 * k, text, n);
}

inline RecordBytes MakeRecord(const RecordCells& c) {
    RecordBytes bytes{};
    PutCell(bytes, 1, c.type);
    PutCell(bytes, 2, c.channel);
    PutCell(bytes, 3, c.frequency);
    PutCell(bytes, 4, c.offset);
    PutCell(bytes, 5, c.name);
    PutCell(bytes, 8, c.carrier);
    PutCell(bytes, 11, c.level);
    PutCell(bytes, 12, c.cnMer);
    PutCell(bytes, 13, c.va);
    PutCell(bytes, 14, c.berA);
    PutCell(bytes, 15, c.berB);
    bytes[296] = 0xFF;  // the column mask: every quantity shown
    bytes[297] = 0xFF;
    bytes[298] = 0x0F;
    return bytes;
}

// One logger of every kind the instruments record, terrestrial and satellite.
inline std::vector<RecordBytes> MixedRecords() {
    return {
        MakeRecord({.type = "AN.TV", .channel = "C21", .frequency = "471.25", .offset = "0.00", .carrier = "5.50 MHz",
                    .level = "72.4", .va = "12.0"}),
        MakeRecord({.type = "AN.SAT", .frequency = "11778", .offset = "9750", .name = "RAI 1", .level = "61.0"}),
        MakeRecord({.type = " COFDM ", .channel = "C48", .frequency = "690.00", .offset = "0.17", .level = "55.3",
                    .cnMer = "31.2", .berA = "1.0E-8", .berB = "2.0E-4"}),
        MakeRecord({.type = "RADIO", .channel = "FM", .frequency = "98.50", .level = "60.0"}),
        MakeRecord({.type = "QAM", .channel = "S12", .frequency = "306.00", .level = "SIGNAL TOO LOW", .cnMer = "36.5",
                    .berA = "3.0E-6", .berB = "<1E-8"}),
        MakeRecord({.type = "QPSKS2", .frequency = "12110", .offset = "10600", .name = "ASTRA HD", .level = "58.8",
                    .berA = "2.1x10-5"}),
        MakeRecord({.type = "SECAM", .channel = "C30", .frequency = "543.25", .level = "70.0"}),
        MakeRecord({.type = "QPSK", .frequency = "11953", .offset = "9750", .name = "TVE", .level = "63.1", .berA = "----"}),
        MakeRecord({.type = "8PSKS2", .frequency = "12188", .offset = "10600", .name = "SKY", .level = "57.0",
                    .berA = "1.0E-7"}),
        MakeRecord({.type = "QPSKS1", .frequency = "11362", .offset = "10600", .name = "CANAL+", .level = "66.6",
                    .berA = "5.0E-6"}),
        MakeRecord({.type = "DAB", .channel = "12C", .frequency = "227.36", .level = "50.0"}),
        MakeRecord({.type = "8VSB", .channel = "C50", .frequency = "705.00", .level = "50.0"}),
    };
}

// A logger's property record that tells the plan the logger was recorded on (value 8).
class CPlanNumberPropriety : public CPropriety {
public:
    explicit CPlanNumberPropriety(BYTE plan) : m_plan(plan) {}
    int GetValue(BYTE type, void* value) override {
        if (type != 8 || !value) return 0;
        *static_cast<BYTE*>(value) = m_plan;
        return 1;
    }

private:
    BYTE m_plan;
};

// A logger group under an application state whose current model is given.
class LoggerGroupFixture {
public:
    explicit LoggerGroupFixture(int model = 44) {
        m_app.m_nModelCode = model;
        m_group.MakeDirectory("Logger");
    }

    // Appends a logger holding the records; answers its index.
    BYTE AddLogger(const char* name, const std::vector<RecordBytes>& records) {
        auto* logger = new CChannel_Bin(static_cast<WORD>(records.size() + 10));
        logger->SetCount(static_cast<WORD>(records.size()));
        for (size_t j = 0; j < records.size(); ++j)
            EXPECT_EQ(logger->SetRecord(static_cast<WORD>(j), records[j].data()), 1) << name << " " << j;
        return Add(name, logger);
    }
    // The same, recorded on a plan.
    BYTE AddLoggerOnPlan(const char* name, const std::vector<RecordBytes>& records, BYTE plan) {
        const BYTE index = AddLogger(name, records);
        dynamic_cast<CProgram*>(m_group.GetAt(index))->SetPropriety(new CPlanNumberPropriety(plan));
        return index;
    }
    // Appends any node; names with a backslash are set after it joined (a path otherwise).
    BYTE Add(const char* name, CPlan_Memory* node) {
        EXPECT_TRUE(m_group.InsertChild("x", node));
        node->SetName(name);
        return static_cast<BYTE>(m_group.GetCount() - 1);
    }
    int Count() const { return static_cast<int>(m_group.GetCount()); }

    CAppState m_app;
    CPlan_Memory m_group;
};
