// The CRC-16 of the transfers against its published check value and against Python's
// binascii.crc_hqx, the same CRC from another hand.
#include "firmware/crc16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "firmware/transfer_test_support.h"
#include "testing/command_output.h"

namespace {

TEST(Crc16, CheckValueOfTheDigitsOneToNine) {
    const char* digits = "123456789";
    EXPECT_EQ(Crc16(reinterpret_cast<const BYTE*>(digits), std::strlen(digits)), 0x31C3);
    // With a length of zero the loop never runs, so the null pointer is not read and the start
    // value comes back.
    EXPECT_EQ(Crc16(nullptr, 0), 0x0000);
}

// Entry 0x01 starts as 0x0100: seven shifts bring its bit to 0x8000, and the eighth shifts it out
// and leaves the polynomial, 0x1021.
TEST(Crc16, TableEntriesAreTheCrcOfOneByte) {
    EXPECT_EQ(kCrc16Table[0x00], 0x0000);
    EXPECT_EQ(kCrc16Table[0x01], 0x1021);
    EXPECT_EQ(kCrc16Table[0x02], 0x2042);
    EXPECT_EQ(kCrc16Table[0x80], 0x9188);
    EXPECT_EQ(kCrc16Table[0xFF], 0x1EF0);
}

TEST(Crc16, EqualsPythonsCrcHqxOverRandomBuffers) {
    CScratchFolder folder;
    // The fixed seed gives the same buffers on every run, so a failure can be repeated.
    std::mt19937 random(20261215);
    for (size_t length : {1u, 2u, 127u, 128u, 1024u, 4099u}) {
        std::vector<BYTE> buffer(length);
        for (BYTE& b : buffer) b = static_cast<BYTE>(random());
        const std::string path = folder.File("buffer" + std::to_string(length));
        WriteFileBytes(path, buffer);
        const std::string python = CommandOutput(
            "/usr/bin/python3 -c \"import binascii,sys; print(binascii.crc_hqx(open(sys.argv[1],'rb').read(), 0))\" " +
            path);
        // Stops the test here, because std::stoul throws on an empty string.
        ASSERT_FALSE(python.empty()) << "no python3";
        EXPECT_EQ(Crc16(buffer.data(), buffer.size()), std::stoul(python)) << length << " bytes";
    }
}

TEST(Crc16, ChainedUpdatesEqualOneCrcOverTheWhole) {
    const std::vector<BYTE> bytes = SampleBytes(1000, 3);
    const WORD whole = Crc16(bytes.data(), bytes.size());
    // Cuts at 0 and 1000 leave one part empty, which must not change the CRC.
    for (size_t cut : {0u, 1u, 500u, 999u, 1000u}) {
        const WORD first = Crc16(bytes.data(), cut);
        EXPECT_EQ(Crc16Update(first, bytes.data() + cut, bytes.size() - cut), whole) << "cut at " << cut;
    }
    // Starts from 0 as Crc16 does; another start would give a different result.
    WORD stepwise = 0;
    for (BYTE b : bytes) stepwise = Crc16Update(stepwise, &b, 1);
    EXPECT_EQ(stepwise, whole);
}

}  // namespace
