// The cable meters for tests: a model on its serial line whose OEM record's read (an operation
// of its own) answers as the test tells it, and logger entries whose 50 bytes are written field
// by field from the entry layout (little-endian), so that the decoder and the formatter never
// write their own input.
#pragma once

#include <cstring>
#include <string>

#include "instruments/fixedframe/models.h"
#include "instruments/fixedframe/test_support.h"
#include "testing/sim_fixedframe.h"

namespace fftest {

struct CableEntry {
    BYTE type = 0;
    const char* channel = "";
    DWORD freqFraction = 0;
    WORD symbolRate = 0;  // byte 8 alone: bandwidth or audio-carrier index
    WORD freqMHz = 0;
    const char* name = "";
    int level = 0;
    int mer = 0;
    WORD aBerCode = 0;
    WORD bBerCode = 0;
    int cn = 0;
    BYTE aBerMissing = 0;
    BYTE bBerMissing = 0;
    BYTE marginMissing = 0;
};

inline SimBytes EntryBytes(const CableEntry& e) {
    SimBytes b(50, 0);
    const auto word = [&](size_t at, int v) {
        b[at] = static_cast<BYTE>(v);
        b[at + 1] = static_cast<BYTE>(v >> 8);
    };
    b[0] = e.type;
    std::memcpy(b.data() + 1, e.channel, std::min<size_t>(std::strlen(e.channel), 3));
    for (size_t i = 0; i < 4; ++i) b[4 + i] = static_cast<BYTE>(e.freqFraction >> (8 * i));
    word(8, e.symbolRate);
    word(12, e.freqMHz);
    std::memcpy(b.data() + 14, e.name, std::min<size_t>(std::strlen(e.name), 8));
    word(22, e.level);
    word(24, e.mer);
    word(26, e.aBerCode);
    word(28, e.bBerCode);
    word(30, e.cn);
    b[43] = e.aBerMissing;
    b[45] = e.bBerMissing;
    b[49] = e.marginMissing;
    return b;
}

// The OEM record's read as the test tells it to answer.
struct COemScript {
    int answer = 1;
    int calls = 0;
};
inline COemScript g_oem;

template <class Model>
class COemStub : public Model {
public:
    using Model::Model;
    int ReadOemRecord(BYTE* block) override {
        ++g_oem.calls;
        if (block) block[0] = 0xA5;
        return g_oem.answer;
    }
};

template <class Model>
inline CInstrument* MakeStub(CSerialPortEx* port) {
    return new COemStub<Model>(port);
}

inline CBenchOptions CableModel(int code, int oemAnswer = 1) {
    g_oem = {.answer = oemAnswer};
    CBenchOptions options = AutomaticModel(code);
    options.create = code == 39 ? MakeStub<CInstrument_KELVO5> : code == 46 ? MakeStub<CInstrument_KELVO1>
                                                                             : MakeStub<CInstrument_KELVO48>;
    return options;
}

}  // namespace fftest
