/*
 * Turns logger descriptions into the byte images a simulated meter serves as files. A record
 * becomes 63 bytes, a shared header builder supplies the first 16 bytes of an image, and the file
 * builder puts the records behind a 48-byte header. The last function feeds fixed records through
 * these steps and stores five files in the meter, so tests that call it start from the same known
 * building.
 */
#include "testing/sim_lengthframed_loggers.h"

#include <algorithm>
#include <cstring>
#include <vector>

SimBytes SimLfImage(BYTE kind, BYTE index, size_t size, const char* name) {
    SimBytes image(size, 0);
    image[0] = kind;
    image[1] = index;
    // The stored length leaves out the 16-byte header: a file with two records has 48 + 126 = 174
    // bytes and says 158, bytes 9E 00. The size must be at least 16 for the end mark to fit.
    image[2] = static_cast<BYTE>((size - kLfImageUncounted) & 0xFF);
    image[3] = static_cast<BYTE>((size - kLfImageUncounted) >> 8);
    std::memcpy(image.data() + 4, name, std::min<size_t>(std::strlen(name), 8));
    image[15] = 0x37;
    return image;
}

SimBytes SimLfRecordBytes(const SimLfRecord& r) {
    SimBytes bytes(63, 0);
    const auto put16 = [&bytes](size_t at, uint16_t value) {
        bytes[at] = static_cast<BYTE>(value & 0xFF);
        bytes[at + 1] = static_cast<BYTE>(value >> 8);
    };
    bytes[0] = r.code;
    std::memcpy(bytes.data() + 1, r.channel, std::min<size_t>(std::strlen(r.channel), 3));
    // 6260000 is 0x5F8520 and lands as 20 85 5F 00.
    for (size_t i = 0; i < 4; ++i) bytes[5 + i] = static_cast<BYTE>(r.frequency >> (8 * i));
    put16(9, r.rateOrBand);
    bytes[11] = r.lnb;
    put16(13, r.oscillator);
    std::memcpy(bytes.data() + 15, r.name, std::min<size_t>(std::strlen(r.name), 8));
    put16(27, static_cast<uint16_t>(r.level));
    put16(29, static_cast<uint16_t>(r.ratio));
    put16(31, r.aBer);
    put16(33, r.bBer);
    bytes[35] = r.mode;
    bytes[54] = r.verdict;
    return bytes;
}

SimBytes SimLfLogger(BYTE kind, BYTE index, const char* name, const char* group,
                     const std::vector<SimLfRecord>& records) {
    SimBytes image = SimLfImage(kind, index, 48 + 63 * records.size(), name);
    // One byte holds the count, so a file can state at most 255 records.
    image[37] = static_cast<BYTE>(records.size());
    // Ten bytes fill 38 to 47, right up to the first record; longer text is cut without a
    // terminator.
    std::memcpy(image.data() + 38, group, std::min<size_t>(std::strlen(group), 10));
    for (size_t k = 0; k < records.size(); ++k) {
        const SimBytes record = SimLfRecordBytes(records[k]);
        std::copy(record.begin(), record.end(), image.begin() + static_cast<long>(48 + 63 * k));
    }
    return image;
}

void SimLfPutBuildingLoggers(CSimLengthFramed& meter) {
    constexpr BYTE kLoggers = 3, kAttached = 4;
    const auto records = [](int16_t level) {
        return std::vector<SimLfRecord>{
            {.code = 20, .channel = "E40", .frequency = 6260000, .rateOrBand = 2, .lnb = 0, .oscillator = 0,
             .name = "MUX 1", .level = level, .ratio = 300, .aBer = 0x0306, .bBer = 0x0205, .mode = 0, .verdict = 2},
            {.code = 31, .channel = "", .frequency = 11000000, .rateOrBand = 27500, .lnb = 0xC3, .oscillator = 9750,
             .name = "SAT 1", .level = static_cast<int16_t>(level - 50), .ratio = 120, .aBer = 0x0306,
             .bBer = 0x0205, .mode = 7, .verdict = 2}};
    };
    meter.Files().Put({kLoggers, 0}, SimLfLogger(kLoggers, 0, "ROOF", "Zone 1/A", records(724)));
    const struct {
        BYTE index;
        const char* name;
        int16_t level;
    } attached[] = {{1, "HEADOUT", 950}, {2, "FLAT1A", 660}, {3, "FLAT9C", 585}};
    for (const auto& a : attached)
        meter.Files().Put({kAttached, a.index}, SimLfLogger(kAttached, a.index, a.name, "Zone 1/A", records(a.level)),
                          SimBytes{a.index, 0});
    meter.Files().Put({kLoggers, 1}, SimLfLogger(kLoggers, 1, "SPARE", "SPARE", records(700)));
}
