// The model classes of the length-framed family and their table. Each class is the family
// class with its row applied: the constructors of a class run its base's first and then lay
// the class's row over what the base left, so a row without limits or banner keeps the base's.
#include "instruments/lengthframed/models.h"

#include <algorithm>
#include <iterator>

#include "instruments/lengthframed/instrument_zv38.h"
#include "link/factory.h"

// The classes, each under its base. The model factory uses the constructor with the port; the
// other one serves the subclasses.
#define LENGTHFRAMED_MODEL_CLASS(Class, Base, modelCode)                      \
    class Class : public Base {                                             \
    public:                                                                 \
        Class() { ApplyModelRow(modelCode); }                               \
        explicit Class(CSerialPortEx* port) : Class() { m_pPort = port; }  \
    }

// Codes 42, 44 and 1001 derive straight from the family class, and their rows set neither limits
// nor banner. They keep what CInstrument_ZV38 holds, which the tests expect to be 4 to 1010 MHz
// terrestrial and a 19-byte banner.
LENGTHFRAMED_MODEL_CLASS(CInstrument_UXELGruna_JVR, CInstrument_ZV38, 42);
LENGTHFRAMED_MODEL_CLASS(CInstrument_UXELSovra_JVR_JVR, CInstrument_ZV38, 44);
LENGTHFRAMED_MODEL_CLASS(CInstrument_JVR_2, CInstrument_ZV38, 1001);
// The KEDOTALP line sends its language files in its own way.
class CInstrument_KEDOTALP : public CInstrument_ZV38 {
public:
    // Written out because the macro has no room for an override. The port constructor delegates to
    // the default one, so the row is already applied when the port is stored.
    CInstrument_KEDOTALP() { ApplyModelRow(43); }
    explicit CInstrument_KEDOTALP(CSerialPortEx* port) : CInstrument_KEDOTALP() { m_pPort = port; }
    // The override reaches beyond the direct subclasses 49, 68 and 80: CInstrument_VY_PRELK
    // derives from this class, so the classes below it send their language files this way too.
    int SendLanguageFiles() override { return SendLanguageFilesAs(true); }
};
// Code 49 sets no banner and keeps the 19-byte one. Codes 68 and 80 do not pass through
// CInstrument_VY_PRELK, so their rows must name kVyBanner themselves to expect 26 bytes.
LENGTHFRAMED_MODEL_CLASS(CInstrument_PRELK_NIVKO, CInstrument_KEDOTALP, 49);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_PRELK_CHINA, CInstrument_KEDOTALP, 68);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_PRELK_ISDBT, CInstrument_KEDOTALP, 80);
// The head of the VY line has its own screen capture, which its subclasses inherit (68 and 80
// derive from CInstrument_KEDOTALP and keep the family's).
class CInstrument_VY_PRELK : public CInstrument_KEDOTALP {
public:
    CInstrument_VY_PRELK() { ApplyModelRow(55); }
    explicit CInstrument_VY_PRELK(CSerialPortEx* port) : CInstrument_VY_PRELK() { m_pPort = port; }
    int CaptureScreen() override { return CaptureVyScreen(); }
};
// These classes get the 26-byte banner from row 55, which the base constructor applies before
// their own row. For code 58 the rows run 43, 55, 58, and the last one decides code and name.
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_KIRNO, CInstrument_VY_PRELK, 58);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_MIV, CInstrument_VY_PRELK, 59);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_SOVRA, CInstrument_VY_PRELK, 62);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_PRELK_US, CInstrument_VY_PRELK, 65);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_MIV_US, CInstrument_VY_PRELK, 67);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_KIRNO_CHINA, CInstrument_VY_PRELK, 69);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_MIV_CHINA, CInstrument_VY_PRELK, 70);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_BELTRIS_US, CInstrument_VY_PRELK, 71);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_BELTRIS_CHINA, CInstrument_VY_PRELK, 75);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_MIV_ISDBT, CInstrument_VY_PRELK, 79);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_KIRNO_ISDBT, CInstrument_VY_PRELK, 81);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK2_ISDBT, CInstrument_VY_PRELK, 85);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_VOK_BELTRIS, CInstrument_VY_PRELK, 64);
// The declarations follow inheritance and not the code numbers, since a base must be complete
// before a class derives from it. That is why 105 stands here, right after its base 64.
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK2_BURK_VOK, CInstrument_VY_VOK_BELTRIS, 105);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK8, CInstrument_VY_PRELK, 83);
// Codes 86 to 88 have no limits in their rows and take those of row 83, terrestrial 4 to 1250 MHz
// and satellite 230 to 2710 MHz. Moving them under another base would change their ranges.
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK8_US, CInstrument_VY_NEK8, 86);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK8_CHINA, CInstrument_VY_NEK8, 87);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK8_ISDBT, CInstrument_VY_NEK8, 88);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_MIVNEK_KAF, CInstrument_VY_PRELK, 93);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_MIVNEK_KAF_US, CInstrument_VY_MIVNEK_KAF, 94);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_MIVNEK_KAF_CHINA, CInstrument_VY_MIVNEK_KAF, 95);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_MIVNEK_KAF_ISDBT, CInstrument_VY_MIVNEK_KAF, 96);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_BELTRIS, CInstrument_VY_PRELK, 63);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK2, CInstrument_VY_BELTRIS, 72);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK2_CHINA, CInstrument_VY_BELTRIS, 78);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK2_US, CInstrument_VY_BELTRIS, 84);
// Code 101 derives from the 63 class and not from the 73 class, so its row has to name
// kNek6Limits. Without that it would answer 4 to 1010 MHz terrestrial in place of 44 to 880.
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK6_US, CInstrument_VY_BELTRIS, 101);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK6, CInstrument_VY_BELTRIS, 73);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK6_VOK, CInstrument_VY_NEK6, 100);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK2_AXU_BURK, CInstrument_VY_BELTRIS, 89);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK2_US_AXU, CInstrument_VY_NEK2_AXU_BURK, 90);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK2_CHINA_AXU, CInstrument_VY_NEK2_AXU_BURK, 91);
LENGTHFRAMED_MODEL_CLASS(CInstrument_VY_NEK2_ISDBT_AXU, CInstrument_VY_NEK2_AXU_BURK, 92);
LENGTHFRAMED_MODEL_CLASS(CInstrument_NEK255_NEK3, CInstrument_VY_NEK2_AXU_BURK, 103);
// The longest chain of the family: rows 43, 55, 63, 89, 103 and 104 are applied in turn. The
// banner then comes from row 55 and the limits from row 89, as the later rows leave both null.
LENGTHFRAMED_MODEL_CLASS(CInstrument_NEK_855, CInstrument_NEK255_NEK3, 104);
LENGTHFRAMED_MODEL_CLASS(CInstrument_KELVO_5888, CInstrument_VY_BELTRIS, 97);
LENGTHFRAMED_MODEL_CLASS(CInstrument_KELVO_5888_US, CInstrument_KELVO_5888, 98);
LENGTHFRAMED_MODEL_CLASS(CInstrument_ZEL_PLOVIS8, CInstrument_VY_BELTRIS, 99);
LENGTHFRAMED_MODEL_CLASS(CInstrument_PLOVIS_VOK_AXU, CInstrument_ZEL_PLOVIS8, 102);

#undef LENGTHFRAMED_MODEL_CLASS

namespace {

// Gives each class a plain function with the signature that LfModelRow::create needs, as a
// constructor has no address to store. The caller receives a raw pointer to a new object and has
// to see to its deletion.
template <class Model>
CInstrument* Create(CSerialPortEx* port) {
    return new Model(port);
}

// Frequency limits in MHz: terrestrial max and min, satellite max and min.
constexpr LfFrequencyLimits kFamilyLimits{1010.0, 4.0, 2250.0, 930.0};
// The values are positional with the maximum before the minimum, so a swapped pair would still
// compile. These constants live as long as the program, which lets rows and models keep bare
// pointers to them.
constexpr LfFrequencyLimits kNek6Limits{880.0, 44.0, 2250.0, 930.0};
constexpr LfFrequencyLimits kPlovisVokAxuLimits{880.0, 44.0, 2350.0, 230.0};
constexpr LfFrequencyLimits kNek8Limits{1250.0, 4.0, 2710.0, 230.0};
// Set by row 89 and inherited by 90 to 92, and through 103 also by 104. A change here therefore
// moves the ranges of six models.
constexpr LfFrequencyLimits kAxuBurkLimits{1250.0, 4.0, 2610.0, 230.0};
constexpr LfFrequencyLimits kKelvoLimits{1250.0, 4.0, 2250.0, 930.0};
constexpr LfFrequencyLimits kBurkVokLimits{1010.0, 4.0, 2610.0, 230.0};

constexpr LfBanner kFamilyBanner{.length = 19, .removedWords = {"ZV38", "boot", "v", "."}};
// Differs from the family's banner in its length and its first word. The 7 extra bytes match the
// longer word: "KEDOTALP VY" has 11 characters, "ZV38" has 4.
constexpr LfBanner kVyBanner{.length = 26, .removedWords = {"KEDOTALP VY", "boot", "v", "."}};

// Rows stand in ascending code order, which the tests compare with the program's model table.
// Codes must be unique, because the lookup takes the first match. Reply ids need not be: 55, 65,
// 68 and 80 share 22242, so a reply alone does not tell the model. Designated initializers must
// keep the order of the struct's members.
const LfModelRow kModels[] = {
    {.code = 37, .create = Create<CInstrument_ZV38>, .nameId = 22044, .replyId = 22043,
     .limits = &kFamilyLimits, .banner = &kFamilyBanner},
    {.code = 42, .create = Create<CInstrument_UXELGruna_JVR>, .nameId = 22107, .replyId = 22106},
    {.code = 43, .create = Create<CInstrument_KEDOTALP>, .nameId = 22109, .replyId = 22108},
    {.code = 44, .create = Create<CInstrument_UXELSovra_JVR_JVR>, .nameId = 22175, .replyId = 22174,
     .otherReply = {.replyId = 22211, .nameId = 22212}},
    {.code = 49, .create = Create<CInstrument_PRELK_NIVKO>, .nameId = 22218, .replyId = 22217},
    {.code = 55, .create = Create<CInstrument_VY_PRELK>, .nameId = 22243, .replyId = 22242, .banner = &kVyBanner},
    {.code = 58, .create = Create<CInstrument_VY_KIRNO>, .nameId = 22259, .replyId = 22258},
    {.code = 59, .create = Create<CInstrument_VY_MIV>, .nameId = 22261, .replyId = 22260},
    {.code = 62, .create = Create<CInstrument_VY_SOVRA>, .nameId = 22281, .replyId = 22280},
    {.code = 63, .create = Create<CInstrument_VY_BELTRIS>, .nameId = 22283, .replyId = 22282},
    {.code = 64, .create = Create<CInstrument_VY_VOK_BELTRIS>, .nameId = 22285, .replyId = 22284},
    {.code = 65, .create = Create<CInstrument_VY_PRELK_US>, .nameId = 22270, .replyId = 22242, .banner = &kVyBanner},
    {.code = 67, .create = Create<CInstrument_VY_MIV_US>, .nameId = 22290, .replyId = 22260},
    {.code = 68, .create = Create<CInstrument_VY_PRELK_CHINA>, .nameId = 22291, .replyId = 22242,
     .banner = &kVyBanner},
    {.code = 69, .create = Create<CInstrument_VY_KIRNO_CHINA>, .nameId = 22292, .replyId = 22258},
    {.code = 70, .create = Create<CInstrument_VY_MIV_CHINA>, .nameId = 22293, .replyId = 22260},
    {.code = 71, .create = Create<CInstrument_VY_BELTRIS_US>, .nameId = 22294, .replyId = 22282},
    {.code = 72, .create = Create<CInstrument_VY_NEK2>, .nameId = 22300, .replyId = 22299},
    {.code = 73, .create = Create<CInstrument_VY_NEK6>, .nameId = 22302, .replyId = 22301, .limits = &kNek6Limits},
    {.code = 75, .create = Create<CInstrument_VY_BELTRIS_CHINA>, .nameId = 22305, .replyId = 22282},
    {.code = 78, .create = Create<CInstrument_VY_NEK2_CHINA>, .nameId = 22309, .replyId = 22299},
    {.code = 79, .create = Create<CInstrument_VY_MIV_ISDBT>, .nameId = 22311, .replyId = 22260},
    {.code = 80, .create = Create<CInstrument_VY_PRELK_ISDBT>, .nameId = 22313, .replyId = 22242,
     .banner = &kVyBanner},
    {.code = 81, .create = Create<CInstrument_VY_KIRNO_ISDBT>, .nameId = 22314, .replyId = 22258},
    {.code = 83, .create = Create<CInstrument_VY_NEK8>, .nameId = 22320, .replyId = 22319, .limits = &kNek8Limits},
    {.code = 84, .create = Create<CInstrument_VY_NEK2_US>, .nameId = 22322, .replyId = 22299},
    {.code = 85, .create = Create<CInstrument_VY_NEK2_ISDBT>, .nameId = 22324, .replyId = 22299},
    {.code = 86, .create = Create<CInstrument_VY_NEK8_US>, .nameId = 22330, .replyId = 22319},
    {.code = 87, .create = Create<CInstrument_VY_NEK8_CHINA>, .nameId = 22331, .replyId = 22319},
    {.code = 88, .create = Create<CInstrument_VY_NEK8_ISDBT>, .nameId = 22332, .replyId = 22319},
    {.code = 89, .create = Create<CInstrument_VY_NEK2_AXU_BURK>, .nameId = 22325, .replyId = 22299,
     .limits = &kAxuBurkLimits},
    {.code = 90, .create = Create<CInstrument_VY_NEK2_US_AXU>, .nameId = 22326, .replyId = 22299},
    {.code = 91, .create = Create<CInstrument_VY_NEK2_CHINA_AXU>, .nameId = 22328, .replyId = 22299},
    {.code = 92, .create = Create<CInstrument_VY_NEK2_ISDBT_AXU>, .nameId = 22329, .replyId = 22299},
    {.code = 93, .create = Create<CInstrument_VY_MIVNEK_KAF>, .nameId = 22335, .replyId = 22339,
     .limits = &kNek8Limits},
    {.code = 94, .create = Create<CInstrument_VY_MIVNEK_KAF_US>, .nameId = 22336, .replyId = 22339},
    {.code = 95, .create = Create<CInstrument_VY_MIVNEK_KAF_CHINA>, .nameId = 22337, .replyId = 22339},
    {.code = 96, .create = Create<CInstrument_VY_MIVNEK_KAF_ISDBT>, .nameId = 22338, .replyId = 22339},
    {.code = 97, .create = Create<CInstrument_KELVO_5888>, .nameId = 22341, .replyId = 22299,
     .limits = &kKelvoLimits},
    {.code = 98, .create = Create<CInstrument_KELVO_5888_US>, .nameId = 22343, .replyId = 22299,
     .limits = &kKelvoLimits},
    {.code = 99, .create = Create<CInstrument_ZEL_PLOVIS8>, .nameId = 22345, .replyId = 22344,
     .limits = &kNek6Limits},
    {.code = 100, .create = Create<CInstrument_VY_NEK6_VOK>, .nameId = 22349, .replyId = 22348,
     .limits = &kNek6Limits},
    {.code = 101, .create = Create<CInstrument_VY_NEK6_US>, .nameId = 22355, .replyId = 22301,
     .limits = &kNek6Limits},
    {.code = 102, .create = Create<CInstrument_PLOVIS_VOK_AXU>, .nameId = 22371, .replyId = 22370,
     .limits = &kPlovisVokAxuLimits},
    {.code = 103, .create = Create<CInstrument_NEK255_NEK3>, .nameId = 22373, .replyId = 22372},
    {.code = 104, .create = Create<CInstrument_NEK_855>, .nameId = 22375, .replyId = 22374},
    {.code = 105, .create = Create<CInstrument_VY_NEK2_BURK_VOK>, .nameId = 22377, .replyId = 22376,
     .limits = &kBurkVokLimits},
    {.code = 1001, .create = Create<CInstrument_JVR_2>, .nameId = 22158, .replyId = 22157},
};

// The flag exists for its initializer, which registers the classes during static initialization,
// before main. It must stay below kModels. The registry must also accept calls this early, since
// the order of initialization between source files is not fixed.
const bool kRegistered = [] {
    for (const LfModelRow& row : kModels) RegisterInstrumentClass(row.code, row.create);
    return true;
}();

}  // namespace

// A plain range test without a table lookup: 54 gives false and 55 true, and unused numbers such
// as 56 or 60 count as VY as well.
bool LfIsVyLine(int modelCode) { return modelCode >= 55 && modelCode <= 105; }

// Both ends belong to a range, so {49, 49} matches 49 alone. The ranges may stand in any order,
// and an empty list gives false.
bool LfInRanges(int modelCode, std::span<const LfCodeRange> ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [modelCode](const LfCodeRange& r) { return modelCode >= r.first && modelCode <= r.last; });
}

namespace {

constexpr LfCodeRange kFirstGenerationSecond[] = {{43, 44}, {49, 49}, {1001, 1001}};
// A range takes in every number between its ends, so {67, 70} means 67, 68, 69 and 70. Codes such
// as 62 to 64, 71 and 72 are left out and count as having no second processor.
constexpr LfCodeRange kSecondGenerationSecond[] = {{55, 55}, {58, 59}, {65, 65}, {67, 70},
                                                   {79, 81}, {83, 83}, {86, 88}, {93, 96}};
// Each code here also lies in kSecondGenerationSecond, but not the reverse: 65 has a second
// processor and no FPGA.
constexpr LfCodeRange kFpgaModels[] = {{59, 59}, {67, 67}, {70, 70}, {79, 79}, {83, 83}, {86, 88}, {93, 96}};

}  // namespace

bool LfIsFirstGenerationWithSecond(int modelCode) { return LfInRanges(modelCode, kFirstGenerationSecond); }
bool LfIsSecondGenerationWithSecond(int modelCode) { return LfInRanges(modelCode, kSecondGenerationSecond); }
bool LfHasFpga(int modelCode) { return LfInRanges(modelCode, kFpgaModels); }

LfMainFlash LfMainFlashOf(int modelCode) {
    // The two tests cannot both hold, as 43, 44, 49 and 1001 all lie outside 55 to 105. What is
    // left is 37, 42 and any code outside the family, which gets the last line's values without an
    // error.
    if (LfIsFirstGenerationWithSecond(modelCode)) return {.dataBytes = 1024, .eraseSize = 0x300000};
    // The erase size is 6 MiB here, twice that of the others, while the record is the smallest.
    // Filling it takes 0x600000 / 256 = 24576 records, against 3072 at 1024 bytes and 1536 at
    // 2048.
    if (LfIsVyLine(modelCode)) return {.dataBytes = 256, .eraseSize = 0x600000};
    return {.dataBytes = 2048, .eraseSize = 0x300000};
}

BYTE LfImageCheck(std::span<const BYTE> bytes, size_t closingBytes) {
    constexpr BYTE kCheckAddend = 3;
    // Counts the closing bytes without needing them in memory. Only the low 8 bits matter, so a
    // wrap of the product does no harm; each 0xFF lowers the sum by 1 modulo 256.
    BYTE sum = static_cast<BYTE>(closingBytes * 0xFF + kCheckAddend);
    for (BYTE b : bytes) sum = static_cast<BYTE>(sum + b);
    // Image bytes, closing bytes, the addend 3 and the check add up to 0 modulo 256. For {1, 2}
    // and one closing byte the sum starts at 258, which is 2, grows to 5, and the result is 251.
    // An empty image without closing bytes gives 253.
    return static_cast<BYTE>(-sum);
}

std::span<const LfModelRow> LengthFramedModels() { return kModels; }

const LfModelRow* FindLengthFramedModel(int code) {
    // A linear search that returns a pointer into the static table, so the result stays valid for
    // the whole run and must not be deleted.
    auto it = std::find_if(std::begin(kModels), std::end(kModels), [code](const LfModelRow& r) { return r.code == code; });
    return it == std::end(kModels) ? nullptr : &*it;
}

// Runs once per class level while an object is being built, from the family side down. Code, name
// and row pointer are overwritten each time, so the most derived class has the last word.
void CInstrument_ZV38::ApplyModelRow(int modelCode) {
    const LfModelRow* row = FindLengthFramedModel(modelCode);
    // An unknown code leaves the object as the base class made it, without any report. A class
    // whose row is missing from kModels would pass for its base.
    if (!row) return;
    m_pModelRow = row;
    m_nModelCode = row->code;
    m_strModelName = CString::FromId(row->nameId);
    // The null checks are what makes limits and banner inheritable. Building code 86 first stores
    // kNek8Limits from row 83, and row 86 with its null pointer then leaves them in place.
    if (row->limits) m_pLimits = row->limits;
    if (row->banner) m_pBanner = row->banner;
}

// The four getters read through m_pLimits without a check, so a limits set must be in place before
// they are called. A row without limits does not provide one.
double CInstrument_ZV38::GetTerrMaxFreqMHz() { return m_pLimits->terrMaxMHz; }
double CInstrument_ZV38::GetTerrMinFreqMHz() { return m_pLimits->terrMinMHz; }
double CInstrument_ZV38::GetSatMaxFreqMHz() { return m_pLimits->satMaxMHz; }
double CInstrument_ZV38::GetSatMinFreqMHz() { return m_pLimits->satMinMHz; }
