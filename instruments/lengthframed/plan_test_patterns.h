// The plan records' entry patterns of testdata/make_plan_images.py, from which the golden plan
// images were made, and the golden files themselves: shared by the download and export tests.
#pragma once

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "platform/base/byte_order.h"

// A golden file that cannot be opened reaches LfHex as empty text; no error is raised here.
inline SimBytes Golden(const std::string& name) {
    std::ifstream in(std::string(KAVLO_LENGTHFRAMED_TESTDATA) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return LfHex(text.str().c_str());
}

// ---- The entry patterns of make_plan_images.py --------------------------------------------------

inline void PutLabel(BYTE* at, size_t i) {
    // The three cycles share no period below 910, so labels stay distinct across a plan: slot 27
    // gives "B7g".
    at[0] = static_cast<BYTE>(0x41 + i % 26);
    at[1] = static_cast<BYTE>(0x30 + i % 10);
    at[2] = static_cast<BYTE>(0x61 + i % 7);
}

inline std::vector<BYTE> OldEntries(size_t n = 200) {
    // The 0xEE filling stays in bytes 6 to 15, which ChannelBody never sends, so a wrong offset
    // shows up in the comparison.
    std::vector<BYTE> entries(16 * n, 0xEE);
    for (size_t i = 0; i < n; ++i) {
        BYTE* e = &entries[16 * i];
        PutLabel(e, i);
        e[3] = 0;
        e[4] = static_cast<BYTE>((i * 3) & 0x7F);
        e[5] = static_cast<BYTE>(i * 7);
    }
    return entries;
}

inline std::vector<BYTE> NewEntries(size_t n = 200) {
    std::vector<BYTE> entries(20 * n, 0xEE);
    for (size_t i = 0; i < n; ++i) {
        BYTE* e = &entries[20 * i];
        e[0] = static_cast<BYTE>(0x80 | (i % 5));
        PutLabel(e + 1, i);
        // Both frequencies are held low byte first, and ChannelBody reverses them. Slot 199 gives
        // 2066000000, still within 32 bits.
        StoreLE32(e + 8, static_cast<DWORD>(474000000 + 8000000 * i));
        StoreLE32(e + 12, static_cast<DWORD>(1000 + i));
        e[16] = 8;
        e[17] = static_cast<BYTE>(i % 4);
    }
    return entries;
}

inline std::vector<BYTE> ProgrammeEntries(size_t n) {
    std::vector<BYTE> entries(40 * n, 0xEE);
    for (size_t k = 0; k < n; ++k) {
        BYTE* e = &entries[40 * k];
        e[0] = static_cast<BYTE>(k % 30);
        e[4] = 'P';
        e[5] = static_cast<BYTE>(0x30 + k % 10);
        e[6] = static_cast<BYTE>(0x61 + k % 26);
        StoreLE32(e + 12, static_cast<DWORD>(10714000 + k));
        StoreLE16(e + 16, static_cast<WORD>(0x1234 + k));
        // Multiplying by 37 varies the top three bits that InstrumentLnb tests: k = 5 gives 0xB9,
        // which goes out as 0x39.
        e[20] = static_cast<BYTE>(k * 37);
        e[21] = static_cast<BYTE>(k & 0x0F);
        StoreLE16(e + 22, static_cast<WORD>(9750 + k));
        char name[24] = {};  // room for any size_t
        std::snprintf(name, sizeof name, "N%02zu", k);
        const size_t length = std::strlen(name);
        std::memcpy(e + 24, name, length);
        // Bytes after the name's zero tell the writers apart: packets carry "xyz" along, images
        // blank it with zeros. The name has at least three characters, so at most five of these
        // six bytes are copied; k must stay below 10000000 or 8 - length wraps.
        const char leftover[] = "\0xyz\0";
        std::memcpy(e + 24 + length, leftover, 8 - length);
        StoreLE32(e + 36, static_cast<DWORD>(0xA0B0C0D0 + k));
    }
    return entries;
}

inline std::array<BYTE, 22> ChannelBlock(const char* name, BYTE count) {
    std::array<BYTE, 22> block{};
    std::memcpy(block.data(), name, std::strlen(name));
    // The count lands at 11 + 6 = 17, where the length field and the header's tail take it. A name
    // beyond 11 bytes would be overwritten here.
    const BYTE rest[] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, count, 0x21, 0x22, 0x23, 0x24};
    std::memcpy(block.data() + 11, rest, sizeof rest);
    return block;
}

inline std::array<BYTE, 23> ListBlock(const char* name, BYTE count) {
    std::array<BYTE, 23> block{};
    std::memcpy(block.data(), name, std::strlen(name));
    // The count sits at 18, one further than in a channel block; byte 17 is not copied into the
    // header.
    const BYTE rest[] = {count, 0x31, 0x32, 0x33, 0x34};
    std::memcpy(block.data() + 18, rest, sizeof rest);
    return block;
}

