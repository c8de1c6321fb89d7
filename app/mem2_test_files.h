// Memory files of many TV channel plans for the import's tests and benchmark, written by the
// program's own writer as an export of a whole memory plan writes them: the plans, then the OEM
// file and its reference (an import without them reports a possible loss of data).
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "instruments/lengthframed/plan_test_patterns.h"
#include "link/instrument.h"
#include "plan/mem2_writer.h"

// Plans 0 .. plans-1, each "TV" of the old layout, in the current instrument's family; false when
// the file could not be written whole.
inline bool WriteTvPlansMemoryFile(CInstrument& meter, const std::string& path, int plans) {
    std::vector<BYTE> channels = OldEntries();
    // The header block as a record hands it over: its name field holds the name, zeros after it.
    std::array<BYTE, 22> block = ChannelBlock("TV", 5);
    std::fill(block.begin() + 2, block.begin() + 17, BYTE{0});
    std::array<BYTE, 40> oem{};
    BYTE oemName[] = "OEMSETUP";
    CMem2Writer* writer = GetMem2Writer();
    if (!writer->Open(path.c_str())) return false;
    writer->WriteHeader();
    bool written = true;
    for (int f = 0; f < plans; ++f)
        written = meter.SaveTerStdPlanDat(static_cast<BYTE>(f), channels.data(), "TV", block.data()) && written;
    written = meter.SaveOemDatEx(0, oem.data(), oemName) && meter.SaveOemRefDat(0, 7) && written;
    writer->WriteFooter();
    writer->Close();
    return written;
}
