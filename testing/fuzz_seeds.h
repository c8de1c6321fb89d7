// The seed files of a fuzz target are files the program itself writes: a test builds them and
// compares them with the files kept in the tree (testdata/TARGET_seeds). Run the test with
// KAVLO_WRITE_FUZZ_SEEDS=1 to write them afresh after a format change.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "testing/archive_bytes.h"

using FuzzSeeds = std::vector<std::pair<std::string, std::vector<BYTE>>>;

inline void ExpectFuzzSeedsInTree(const std::string& folder, const FuzzSeeds& seeds) {
    const char* rewrite = std::getenv("KAVLO_WRITE_FUZZ_SEEDS");
    for (const auto& [name, bytes] : seeds) {
        const std::string path = folder + "/" + name;
        if (rewrite && *rewrite == '1')
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::ifstream in(path, std::ios::binary);
        const std::vector<BYTE> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes) << path << " is not the seed the program writes (KAVLO_WRITE_FUZZ_SEEDS=1 writes it)";
    }
}

// Each seed opens in a new document of the class and saves its own bytes again, and the folder
// keeps exactly these seeds.
template <class Doc>
void ExpectDocumentSeeds(const std::string& folder, const FuzzSeeds& seeds) {
    for (const auto& [name, bytes] : seeds) {
        auto doc = std::make_unique<Doc>();
        doc->m_bAutoDelete = FALSE;
        Load(*doc, bytes);
        EXPECT_EQ(Store(*doc), bytes) << name;
    }
    ExpectFuzzSeedsInTree(folder, seeds);
}
