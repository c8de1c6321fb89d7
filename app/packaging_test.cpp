// The files installed beside the program: the udev rule names the instruments' own USB ids, and
// the desktop entry has the project's icon.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "link/connection.h"

namespace {

// A file that cannot be opened gives an empty string and no error, so callers have to check for
// content themselves.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// (vendor, product) pairs that the rule lines of one subsystem name, e.g. ("0483", "0035").
std::set<std::pair<std::string, std::string>> RuleIds(const std::string& rules, const std::string& subsystem) {
    std::set<std::pair<std::string, std::string>> ids;
    std::istringstream lines(rules);
    // The vendor must be four lower-case hex digits directly followed by the product match. The
    // product part may hold several ids joined by '|'.
    const std::regex rule("ATTRS\\{idVendor\\}==\"([0-9a-f]{4})\", ATTRS\\{idProduct\\}==\"([0-9a-f|]+)\"");
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#' || line.find("SUBSYSTEM==\"" + subsystem + "\"") == std::string::npos) continue;
        std::smatch m;
        EXPECT_TRUE(std::regex_search(line, m, rule)) << line;
        // EXPECT_TRUE reports a line of another shape but does not stop, so such a line is skipped
        // before its groups are read.
        if (m.empty()) continue;
        // With vendor 0483, products "0035|0036" become two pairs, ("0483", "0035") and ("0483",
        // "0036").
        std::istringstream products(m[2].str());
        for (std::string product; std::getline(products, product, '|');) ids.emplace(m[1].str(), product);
        EXPECT_EQ(line.find("idVendor}==\"0483\", MODE"), std::string::npos) << "a whole vendor: " << line;
    }
    return ids;
}

TEST(Packaging, TheUdevRuleNamesTheSerialInstrumentsOfTheUsbSerialTable) {
    const std::string rules = ReadText(KAVLO_PACKAGING_DIR "/60-kavlo-instruments.rules");
    ASSERT_FALSE(rules.empty());
    std::set<std::pair<std::string, std::string>> table;
    // The walk ends at the first row number for which the table answers null.
    for (int row = 0; const UsbSerialIdRow* entry = FindUsbSerialIdRow(row); ++row) {
        char vendor[8], product[8];
        // The table holds the ids as decimal numbers whose digits read like the hex id: 483
        // printed with %04u gives "0483". Printing with %x would give "01e3" and match no rule.
        std::snprintf(vendor, sizeof vendor, "%04u", static_cast<unsigned>(entry->firstNumber));
        std::snprintf(product, sizeof product, "%04u", static_cast<unsigned>(entry->secondNumber));
        table.emplace(vendor, product);
    }
    // Guards the comparison below, which two empty sets would pass. Repeated pairs count once in
    // the set.
    ASSERT_GE(table.size(), 60u);
    EXPECT_EQ(RuleIds(rules, "tty"), table);
}

TEST(Packaging, TheUdevRuleNamesTheHidInstrumentsProductIds) {
    // Vendor 0483 with one product id per USB model of the fixed-frame family (0x48 is no model's).
    std::set<std::pair<std::string, std::string>> models;
    // From 0x35 to 0x4F there are 27 values, and leaving out 0x48 gives 26 pairs. These ids are
    // real hex numbers, so 0x35 is printed with %04x as "0035".
    for (int id = 0x35; id <= 0x4F; ++id) {
        if (id == 0x48) continue;
        char product[8];
        std::snprintf(product, sizeof product, "%04x", static_cast<unsigned>(id));
        models.emplace("0483", product);
    }
    const std::string rules = ReadText(KAVLO_PACKAGING_DIR "/60-kavlo-instruments.rules");
    EXPECT_EQ(RuleIds(rules, "hidraw"), models);
}

TEST(Packaging, TheDesktopEntryShowsTheProjectsIcon) {
    const std::string entry = ReadText(KAVLO_PACKAGING_DIR "/kavlo.desktop");
    // The line breaks on both sides make this a whole line, so "Icon=kavlo.svg" would not pass.
    EXPECT_NE(entry.find("\nIcon=kavlo\n"), std::string::npos);
    const std::string icon = ReadText(KAVLO_PACKAGING_DIR "/kavlo.svg");
    EXPECT_NE(icon.find("<svg"), std::string::npos);
}

}  // namespace
