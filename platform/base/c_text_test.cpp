// Numbers in the "C" locale whatever locale is in force, texts of any length, and the printable
// set of Windows-1252.
#include "platform/base/c_text.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdio>
#include <string>

namespace {

// The probes before and after the call show that the comma locale really was in force, without
// which the expected decimal points would prove nothing.
TEST(CText, NumbersKeepTheirDecimalPointUnderADecimalCommaLocale) {
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string text = FormatInCLocale("%3.2f|%.1E", 522.8, 0.00002);
    // Written to the upper half of the buffer, so the first probe's "1,5" and its zero stay intact
    // for the checks below.
    std::snprintf(probe + 8, 8, "%.1f", 1.5);
    setlocale(LC_NUMERIC, "C");
    EXPECT_STREQ(probe, "1,5");  // the locale was in force
    EXPECT_EQ(text, "522.80|2.0E-05");
    EXPECT_STREQ(probe + 8, "1,5") << "the thread's locale is back after the call";
}

// 300 characters between brackets make 302, all of which must come back; the empty result takes
// the path where the measured length is 0.
TEST(CText, TheWholeTextHoweverLong) {
    const std::string name(300, 'x');
    EXPECT_EQ(FormatInCLocale("<%s>", name.c_str()), "<" + name + ">");
    EXPECT_EQ(FormatInCLocale("%s", ""), "");
}

// The cases stand on both sides of each bound, 0x1F and 0x20, 0x7E and 0x7F, and include the five
// unassigned codes.
TEST(CText, PrintableWindows1252) {
    const struct {
        BYTE c;
        bool printable;
    } cases[] = {{0x00, false}, {0x1F, false}, {0x20, true}, {0x7E, true}, {0x7F, false}, {0x80, true},
                 {0x81, false}, {0x8D, false}, {0x8F, false}, {0x90, false}, {0x9D, false}, {0xB5, true},
                 {0xE9, true},  {0xFF, true}};
    for (const auto& c : cases) EXPECT_EQ(IsPrintable1252(c.c), c.printable) << int(c.c);
}

}  // namespace
