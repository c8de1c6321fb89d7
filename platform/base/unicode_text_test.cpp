/*
 * Runs CharactersOutside1252 over a table of texts, from ones that fit Windows-1252 to broken
 * UTF-8.
 */
#include "platform/base/unicode_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct OutsideRow {
    const char* name;
    std::string utf8;
    const char* named;
};
// GoogleTest finds this by argument type and prints a failing row by its name instead of its raw
// bytes.
void PrintTo(const OutsideRow& row, std::ostream* out) { *out << row.name; }

// In NoUtf8 the "b" is added separately, since a hex escape would take it in as another digit.
const OutsideRow kOutsideRows[] = {
    {"Empty", "", ""},
    {"Ascii", "Channel 21 & <x> \"y\" 'z'\t", ""},
    {"Windows1252Letters", "é € £ ñ µ ° « » Œ ™", ""},
    {"Cyrillic", "Jörg & <Co> Ж", "U+0416"},
    {"EachCharacterOnceInOrder", "Ж ω Ж Ω ω", "U+0416, U+03C9, U+03A9"},
    {"BeyondSixteenBits", "ok 😀", "U+1F600"},
    {"NoUtf8", std::string("a\xFF") + "b", "U+FFFD"},
    {"CutShort", std::string("a\xD0"), "U+FFFD"},
};

class CharactersOutside1252Test : public ::testing::TestWithParam<OutsideRow> {};

TEST_P(CharactersOutside1252Test, NamesWhatAWindows1252FileCannotHold) {
    EXPECT_EQ(CharactersOutside1252(GetParam().utf8), GetParam().named);
}

INSTANTIATE_TEST_SUITE_P(Texts, CharactersOutside1252Test, ::testing::ValuesIn(kOutsideRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
