/*
 * Answers what a model code stands for: its class and base class, its display name, its tag and
 * its link. One constant table of rows holds the data, and the tag array is filled from it by
 * code, so a tag is written in one place only. FindModel searches the rows, ModelDisplayName
 * builds on that search, and ModelTag indexes the derived array directly. The search order is a
 * separate list of codes that does not consult the rows, so a new model has to be entered there as
 * well.
 */
#include "link/model_table.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

using enum ModelFamily;
using enum ModelLink;

// The code is the key of a row. The name id and the tag do not identify a model: 36 and 56 share
// 22003 and PLOVIS_DURIX but differ in class, base class and link. A base class may stand in a
// later row, as for 8, whose base is the class of 9, so the rows cannot be taken as bases first.
// Nor does the link follow from the base: 39 is Serial although its base, the class of 22, is
// UsbHid. Each row therefore states its own link.
const ModelRow kModels[] = {
    {1, 21468, "GZE2_3", "CInstrument_GZE2_3", "CInstrument", Earlier, Serial},
    {2, 21469, "GZE5", "CInstrument_GZE5", "CInstrument_GZE2_3", Earlier, Serial},
    {3, 21470, "GXE2", "CInstrument_GXE2", "CInstrument", Earlier, Serial},
    {4, 21471, "XZV7", "CInstrument_XZV7", "CInstrument", Earlier, Serial},
    {5, 21486, "ZK9", "CInstrument_ZK9", "CInstrument", Earlier, Serial},
    {6, 21487, "ZK4J", "CInstrument_ZK4J", "CInstrument", Earlier, Serial},
    {7, 21488, "ZK3", "CInstrument_ZK3", "CInstrument_ZK9", Earlier, Serial},
    {8, 21665, "ZK7J", "CInstrument_ZK7J", "CInstrument_ZK8J", Earlier, Serial},
    {9, 21667, "ZK8J", "CInstrument_ZK8J", "CInstrument_ZK4J", Earlier, Serial},
    {10, 21679, "ZK9K", "CInstrument_ZK9K", "CInstrument_ZK9", Earlier, Serial},
    {11, 21857, "KELVO2", "CInstrument_KELVO2", "CInstrument", Earlier, Serial},
    {12, 21859, "KELVO3", "CInstrument_KELVO3", "CInstrument_KELVO2", Earlier, Serial},
    {13, 21506, "KELVO4", "CInstrument_KELVO4", "CInstrument", Earlier, Serial},
    {14, 21507, "ZV35J", "CInstrument_ZV35J", "CInstrument_ZK8J", Earlier, Serial},
    {15, 21508, "ZV35K", "CInstrument_ZV35K", "CInstrument_ZV35J", Earlier, Serial},
    {16, 21509, "ZK8R", "CInstrument_ZK8R", "CInstrument_ZK8J", Earlier, Serial},
    {17, 2795, "ZV31", "CInstrument_ZV31", "CInstrument_ZK8J", Earlier, Serial},
    {18, 2807, "ZX2", "CInstrument_X_7", "CInstrument", FixedFrame, UsbHid},
    {19, 21273, "ZW43", "CInstrument_W_7", "CInstrument_X_7", FixedFrame, UsbHid},
    {20, 21276, "ZXW46", "CInstrument_XW_7", "CInstrument_W_7", FixedFrame, UsbHid},
    {21, 21279, "XW9", "CInstrument_XW_9", "CInstrument_XW_7", FixedFrame, UsbHid},
    {22, 2797, "K7", "CInstrument_K_7", "CInstrument_W_7", FixedFrame, UsbHid},
    {23, 21281, "W8", "CInstrument_W_8", "CInstrument_W_7", FixedFrame, UsbHid},
    {24, 2819, "OZ87", "CInstrument_ZV32K", "CInstrument_XW_9", FixedFrame, UsbHid},
    {25, 21916, "KELVO6", "CInstrument_KELVO6", "CInstrument_KELVO3", Earlier, Serial},
    {26, 21922, "ZX2_8PSK", "CInstrument_X7_8PSK", "CInstrument_X_7", FixedFrame, UsbHid},
    {27, 21927, "ZX2_R", "CInstrument_X_7R", "CInstrument_X_7", FixedFrame, UsbHid},
    {28, 21929, "ZV32Y", "CInstrument_ZV32Y", "CInstrument_XW_9", FixedFrame, UsbHid},
    {29, 21931, "ZV31J", "CInstrument_ZV31J", "CInstrument_ZV31", Earlier, Serial},
    {30, 21942, "KELVO7", "CInstrument_KELVO7", "CInstrument_K_7", FixedFrame, UsbHid},
    {31, 21953, "ZV32Y_USA", "CInstrument_ZV32Y_USA", "CInstrument_ZV32Y", FixedFrame, UsbHid},
    {32, 21962, "ZV32Y_HK", "CInstrument_ZV32Y_HK", "CInstrument_ZV32Y", FixedFrame, UsbHid},
    {33, 21985, "TRUVALON", "CInstrument_TRUVALON", "CInstrument_ZV32Y", FixedFrame, UsbHid},
    {34, 21987, "PLOVIS_JVR", "CInstrument_PLOVIS_JVR_JVR", "CInstrument_ZV32Y", FixedFrame, UsbHid},
    {35, 22001, "TRUVALON_HK", "CInstrument_TRUVALON_HK", "CInstrument_ZV32Y_HK", FixedFrame, UsbHid},
    {36, 22003, "PLOVIS_DURIX", "CInstrument_PLOVIS_DURIX", "CInstrument_K_7", FixedFrame, UsbHid},
    {37, 22044, "ZV38", "CInstrument_ZV38", "CInstrument", LengthFramed, Serial},
    {38, 22047, "ZV13", "CInstrument_ZV13", "CInstrument_ZV32Y", FixedFrame, UsbHid},
    {39, 22054, "KELVO5", "CInstrument_KELVO5", "CInstrument_K_7", FixedFrame, Serial},
    {40, 22103, "ZV32Y_CHINA", "CInstrument_ZV32Y_CHINA", "CInstrument_ZV32Y", FixedFrame, UsbHid},
    {41, 22105, "TRUVALON_CHINA", "CInstrument_TRUVALON_CHINA", "CInstrument_ZV32Y_CHINA", FixedFrame, UsbHid},
    {42, 22107, "JVR8", "CInstrument_UXELGruna_JVR", "CInstrument_ZV38", LengthFramed, Serial},
    {43, 22109, "KEDOTALP", "CInstrument_KEDOTALP", "CInstrument_ZV38", LengthFramed, Serial},
    {44, 22175, "UXELSOVRA", "CInstrument_UXELSovra_JVR_JVR", "CInstrument_ZV38", LengthFramed, Serial},
    {45, 22178, "XW7_RIXA", "CInstrument_XW7", "CInstrument_XW_7", FixedFrame, UsbHid},
    {46, 22194, "KELVO1", "CInstrument_KELVO1", "CInstrument_KELVO5", FixedFrame, Serial},
    {47, 22198, "UXELVY", "CInstrument_UXEL_VY", "CInstrument_ZV32Y", FixedFrame, UsbHid},
    {48, 22214, "KELVO48", "CInstrument_KELVO48", "CInstrument_KELVO1", FixedFrame, Serial},
    {49, 22218, "PRELKNIVKO", "CInstrument_PRELK_NIVKO", "CInstrument_KEDOTALP", LengthFramed, Serial},
    {50, 22231, "KT ZV32 5VY", "CInstrument_KT_ZV32_5VY", "CInstrument_UXEL_VY", FixedFrame, UsbHid},
    {51, 22234, "BOLK-JVReu", "CInstrument_BOLK_JVReu", "CInstrument_ZV32Y", FixedFrame, Serial},
    {52, 22236, "BOLK-JVRus", "CInstrument_BOLK_JVRus", "CInstrument_BOLK_JVReu", FixedFrame, Serial},
    {53, 22238, "PLOVIS-JVReu", "CInstrument_PLOVIS_JVReu", "CInstrument_BOLK_JVReu", FixedFrame, Serial},
    {54, 22240, "PLOVIS-JVRus", "CInstrument_PLOVIS_JVRus", "CInstrument_BOLK_JVRus", FixedFrame, Serial},
    {55, 22243, "VY PRELK", "CInstrument_VY_PRELK", "CInstrument_KEDOTALP", LengthFramed, Serial},
    {56, 22003, "PLOVIS_DURIX", "CInstrument_PLOVIS_DURIX_kaf", "CInstrument_PLOVIS_JVReu", FixedFrame, Serial},
    {57, 22248, "PLOVIS_VOK", "CInstrument_PLOVIS_VOK", "CInstrument_PLOVIS_JVReu", FixedFrame, Serial},
    {58, 22259, "VY KIRNO", "CInstrument_VY_KIRNO", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {59, 22261, "VY MIV", "CInstrument_VY_MIV", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {60, 22273, "VY-TAVeu", "CInstrument_VY_TAVeu", "CInstrument_PLOVIS_JVReu", FixedFrame, Serial},
    {61, 22275, "VOK DRUSKA", "CInstrument_VOK_DRUSKA", "CInstrument_PLOVIS_VOK", FixedFrame, Serial},
    {62, 22281, "VY SOVRA", "CInstrument_VY_SOVRA", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {63, 22283, "VY BELTRIS", "CInstrument_VY_BELTRIS", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {64, 22285, "VY VOK BELTRIS", "CInstrument_VY_VOK_BELTRIS", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {65, 22270, "VY PRELK US", "CInstrument_VY_PRELK_US", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {66, 22289, "VY XU", "CInstrument_VY_XU", "CInstrument_PLOVIS_JVReu", FixedFrame, Serial},
    {67, 22290, "VY MIV US", "CInstrument_VY_MIV_US", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {68, 22291, "VY PRELK CHINA", "CInstrument_VY_PRELK_CHINA", "CInstrument_KEDOTALP", LengthFramed, Serial},
    {69, 22292, "VY KIRNO CHINA", "CInstrument_VY_KIRNO_CHINA", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {70, 22293, "VY MIV CHINA", "CInstrument_VY_MIV_CHINA", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {71, 22294, "VY BELTRIS US", "CInstrument_VY_BELTRIS_US", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {72, 22300, "VY NEK2", "CInstrument_VY_NEK2", "CInstrument_VY_BELTRIS", LengthFramed, Serial},
    {73, 22302, "VY NEK6", "CInstrument_VY_NEK6", "CInstrument_VY_BELTRIS", LengthFramed, Serial},
    {74, 22307, "W7 DRUSKA", "CInstrument_W7_DRUSKA", "CInstrument_PLOVIS_JVReu", FixedFrame, Serial},
    {75, 22305, "VY BELTRIS CHINA", "CInstrument_VY_BELTRIS_CHINA", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {76, 22304, "XU DRUSKA", "CInstrument_XU_DRUSKA", "CInstrument_PLOVIS_JVReu", FixedFrame, Serial},
    {77, 22308, "XU NIVKO", "CInstrument_XU_NIVKO", "CInstrument_PLOVIS_JVReu", FixedFrame, Serial},
    {78, 22309, "VY NEK2 CHINA", "CInstrument_VY_NEK2_CHINA", "CInstrument_VY_BELTRIS", LengthFramed, Serial},
    {79, 22311, "VY MIV ISDBT", "CInstrument_VY_MIV_ISDBT", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {80, 22313, "VY PRELK ISDBT", "CInstrument_VY_PRELK_ISDBT", "CInstrument_KEDOTALP", LengthFramed, Serial},
    {81, 22314, "VY KIRNO ISDBT", "CInstrument_VY_KIRNO_ISDBT", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {82, 22318, "HUV DRUSKA", "CInstrument_HUV_DRUSKA", "CInstrument_PLOVIS_DURIX_kaf", FixedFrame, Serial},
    {83, 22320, "VY NEK8", "CInstrument_VY_NEK8", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {84, 22322, "VY NEK2 US", "CInstrument_VY_NEK2_US", "CInstrument_VY_BELTRIS", LengthFramed, Serial},
    {85, 22324, "VY NEK2 ISDBT", "CInstrument_VY_NEK2_ISDBT", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {86, 22330, "VY NEK8 US", "CInstrument_VY_NEK8_US", "CInstrument_VY_NEK8", LengthFramed, Serial},
    {87, 22331, "VY NEK8 CHINA", "CInstrument_VY_NEK8_CHINA", "CInstrument_VY_NEK8", LengthFramed, Serial},
    {88, 22332, "VY NEK8 ISDBT", "CInstrument_VY_NEK8_ISDBT", "CInstrument_VY_NEK8", LengthFramed, Serial},
    {89, 22325, "VY NEK2 AXU&BURK", "CInstrument_VY_NEK2_AXU_BURK", "CInstrument_VY_BELTRIS", LengthFramed, Serial},
    {90, 22326, "VY NEK2 US AXU", "CInstrument_VY_NEK2_US_AXU", "CInstrument_VY_NEK2_AXU_BURK", LengthFramed, Serial},
    {91, 22328, "VY NEK2 CHINA AXU", "CInstrument_VY_NEK2_CHINA_AXU", "CInstrument_VY_NEK2_AXU_BURK", LengthFramed, Serial},
    {92, 22329, "VY NEK2 ISDBT AXU", "CInstrument_VY_NEK2_ISDBT_AXU", "CInstrument_VY_NEK2_AXU_BURK", LengthFramed, Serial},
    {93, 22335, "VY MIVNEK KAF", "CInstrument_VY_MIVNEK_KAF", "CInstrument_VY_PRELK", LengthFramed, Serial},
    {94, 22336, "VY MIVNEK KAF US", "CInstrument_VY_MIVNEK_KAF_US", "CInstrument_VY_MIVNEK_KAF", LengthFramed, Serial},
    {95, 22337, "VY MIVNEK KAF CHINA", "CInstrument_VY_MIVNEK_KAF_CHINA", "CInstrument_VY_MIVNEK_KAF", LengthFramed, Serial},
    {96, 22338, "VY MIVNEK KAF ISDBT", "CInstrument_VY_MIVNEK_KAF_ISDBT", "CInstrument_VY_MIVNEK_KAF", LengthFramed, Serial},
    {97, 22341, "KELVO 5888", "CInstrument_KELVO_5888", "CInstrument_VY_BELTRIS", LengthFramed, Serial},
    {98, 22343, "KELVO 5888 US", "CInstrument_KELVO_5888_US", "CInstrument_KELVO_5888", LengthFramed, Serial},
    {99, 22345, "ZEL PLOVIS 8", "CInstrument_ZEL_PLOVIS8", "CInstrument_VY_BELTRIS", LengthFramed, Serial},
    {100, 22349, "VY NEK6 VOK", "CInstrument_VY_NEK6_VOK", "CInstrument_VY_NEK6", LengthFramed, Serial},
    {101, 22355, "VY NEK6 US", "CInstrument_VY_NEK6_US", "CInstrument_VY_BELTRIS", LengthFramed, Serial},
    {102, 22371, "PLOVIS VOK AXU", "CInstrument_PLOVIS_VOK_AXU", "CInstrument_ZEL_PLOVIS8", LengthFramed, Serial},
    {103, 22373, "NEK 255", "CInstrument_NEK255_NEK3", "CInstrument_VY_NEK2_AXU_BURK", LengthFramed, Serial},
    {104, 22375, "NEK 855", "CInstrument_NEK_855", "CInstrument_NEK255_NEK3", LengthFramed, Serial},
    {105, 22377, "VY NEK2 BURK VOK", "CInstrument_VY_NEK2_BURK_VOK", "CInstrument_VY_VOK_BELTRIS", LengthFramed, Serial},
    {1001, 22158, nullptr, "CInstrument_JVR_2", "CInstrument_ZV38", LengthFramed, Serial},
};

// The tag table: entry 0 names no model; 1 to 105 are the tags of the rows above.
const std::array<const char*, kTagCount> kTags = [] {
    // The empty braces set all entries to null, so a code that no row supplies answers null
    // instead of an indeterminate pointer.
    std::array<const char*, kTagCount> tags{};
    // No row has code 0, so the loop below does not overwrite this entry.
    tags[0] = "NONE";
    // Reads kModels while this array is being initialized, which relies on kModels being defined
    // earlier in the same source file.
    for (const ModelRow& row : kModels) {
        // Row 1001 would index far past the 106 entries, so the test leaves it out. A row added
        // with code 106 would also be left out, and so have no tag, until kTagCount is raised.
        if (row.code < kTagCount) tags[row.code] = row.tag;
    }
    return tags;
}();

// Holds each code from 1 to 105 exactly once: the nine listed values are a permutation of 1 to 9,
// and the loop adds the rest in ascending order.
const std::array<int, 105> kSearchOrder = [] {
    // The listed values fill positions 0 to 8; the other 96 positions start at zero, which is no
    // model, until the loop has filled them.
    std::array<int, 105> order{3, 1, 2, 6, 8, 9, 5, 7, 4};
    // Position is code - 1 here: code 10 goes to order[9] and code 105 to order[104], the last
    // element. The array size and this bound must change together, since a bound of 106 alone
    // would write past the end.
    for (int code = 10; code <= 105; ++code) order[code - 1] = code;
    return order;
}();

}  // namespace

// The span cannot be indexed by code: codes 1 to 105 lie at index code - 1, and 1001 follows
// directly at index 105. To get from a code to its row, use FindModel.
std::span<const ModelRow> ModelTable() { return kModels; }

// Compares the codes row by row, so the gap between 105 and 1001 needs no special case. The result
// points into the constant table: a caller may keep it but must not delete it.
const ModelRow* FindModel(int code) {
    auto it = std::find_if(std::begin(kModels), std::end(kModels), [code](const ModelRow& r) { return r.code == code; });
    // The end position is not a row, so it must be turned into null before anything is
    // dereferenced.
    return it == std::end(kModels) ? nullptr : &*it;
}

CString ModelDisplayName(int code) {
    // Tested before the search because 1000 has no row: without this line it would get the empty
    // string, just like an unknown code.
    if (code == kUncreatedModelCode) return CString::FromId(kUncreatedModelNameId);
    const ModelRow* row = FindModel(code);
    // A name does not depend on a tag: 1001 has the name of string 22158 although ModelTag(1001)
    // is null. Codes 36 and 56 both give string 22003, so a displayed name cannot be mapped back
    // to one code.
    return row ? CString::FromId(row->nameId) : CString();
}

// Both bounds are tested before the array is touched, so -1, 106 and 1001 all give null. Code 0
// gives the text "NONE", which is not null, so a null test alone does not tell a caller that no
// model is set.
const char* ModelTag(int code) { return code >= 0 && code < kTagCount ? kTags[code] : nullptr; }

// The index is the rank in the search, not a code: element 0 is 3 and element 8 is 4. Codes 1000
// and 1001 are not in the list, so a walk over it does not meet them.
std::span<const int> ModelSearchOrder() { return kSearchOrder; }

// The first range that holds the code decides, so ranges may overlap and stand in any order. With
// {{51, 54}, {60, 60}}, code 60 fails the first range because it is above 54 and matches the
// second, where equal ends name a single model.
bool InModelRanges(int code, std::initializer_list<ModelCodeRange> ranges) {
    for (const ModelCodeRange& range : ranges)
        if (code >= range.first && code <= range.last) return true;
    // Also the answer for an empty list, and for a range whose first is above its last, since no
    // code can satisfy both comparisons.
    return false;
}
