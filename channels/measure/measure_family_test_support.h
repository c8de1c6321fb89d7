// Shared by the tests of the KELVO5 and ZV32Y tables: the parts of a printed line, and the
// property record a table chooses when it loads a file.
#pragma once

#include <string>
#include <vector>

#include "channels/measure/measure_test_support.h"

// The parts of a line between its marks (its first character: "!" or "+").
inline std::vector<std::string> Parts(const CString& line) {
    std::vector<std::string> parts;
    for (int start = 1; start < line.GetLength();) {
        const int end = line.Find(line[0], start);
        parts.push_back(line.Mid(start, end - start).str());
        start = end + 1;
    }
    return parts;
}

// Stores `source` (which holds the record the file should carry) under the stored model name,
// loads it into a new Table while the application's model code is appModel, and answers the
// class of the record the loaded table chose. The loaded table stores the same bytes again.
template <class Table>
std::string ChosenRecord(CAppState& app, CMeasureTableRecord& source, const char* storedName, int appModel) {
    source.SetCaption(1, storedName, CStringArray(), "", "", "");
    const Bytes bytes = Store(source);
    app.m_nModelCode = appModel;
    Table loaded;
    Load(loaded, bytes);
    EXPECT_EQ(Store(loaded), bytes);
    EXPECT_EQ(loaded.GetFileNumber(), source.GetFileNumber());
    return loaded.GetPropriety() ? loaded.GetPropriety()->GetRuntimeClass()->m_lpszClassName : "";
}
