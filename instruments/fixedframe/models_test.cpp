// The model classes of the family as the factory makes them, read side by side with the family's
// model table: class, base, display name, link, product ids, limits and the flash base; each
// identified by a simulated instrument of its own, over its own link; and the opening of the USB
// link with its hardware generations.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "instruments/fixedframe/models.h"
#include "instruments/fixedframe/test_support.h"
#include "link/factory.h"
#include "link/model_table.h"
#include "platform/base/profile.h"
#include "testing/isolated_profile.h"

namespace {

using namespace fftest;

// The argument is a reference to a polymorphic object, so typeid looks at the class the object was
// created as. A class further down the tree does not match: for a CInstrument_W_7 object
// Exactly<X_7> is false while Derives<X_7> is true.
template <class Class>
bool Exactly(CInstrument& object) {
    return typeid(object) == typeid(Class);
}

// True for the class itself as well as for classes below it, so a row needs both checks: Exactly
// fixes the class made, Derives its place in the tree. The cast goes through a pointer because
// that form yields null on a mismatch instead of throwing.
template <class Class>
bool Derives(CInstrument& object) {
    // Every model is a CInstrument; only the classes below it are a question for the cast.
    if constexpr (std::is_same_v<Class, CInstrument>) {
        return true;
    } else {
        return dynamic_cast<Class*>(&object) != nullptr;
    }
}

// One expected row. The rows are filled by position, so a new field has to go into every row at
// the same place. The two function pointers carry the types: each is a template instance chosen in
// the row, which lets one test body check a different class for each row.
struct ModelCase {
    int code;
    const char* className;
    // Compared only for codes that the program's model table knows; for the others the isBase
    // check alone covers the base.
    const char* baseClassName;
    bool (*isClass)(CInstrument& object);
    bool (*isBase)(CInstrument& object);
    // Expected both from the constructor and after a successful identification. Names may repeat,
    // so they cannot serve as keys.
    const char* name;
    FfLink link;
    // One or two ids in the order of the model row. A missing second id is expected there as 0.
    std::vector<WORD> productIds;
    double terrMaxMHz;
    double terrMinMHz;
    WORD flashCommandBase;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModelCase. Without it a failing row would be printed as raw bytes instead of its class name.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.className; }

using enum FfLink;
using X_7 = CInstrument_X_7;

// The family's model table, written out by hand.
const ModelCase kModelCases[] = {
    {18, "CInstrument_X_7", "CInstrument", Exactly<X_7>, Derives<CInstrument>, "X-7", Usb, {0x35, 0x3E}, 878, 45, 11},
    {19, "CInstrument_W_7", "CInstrument_X_7", Exactly<CInstrument_W_7>, Derives<X_7>, "W-7", Usb, {0x36}, 878, 45, 12},
    {20, "CInstrument_XW_7", "CInstrument_W_7", Exactly<CInstrument_XW_7>, Derives<CInstrument_W_7>, "XW-7", Usb, {0x37}, 878, 45, 13},
    {21, "CInstrument_XW_9", "CInstrument_XW_7", Exactly<CInstrument_XW_9>, Derives<CInstrument_XW_7>, "XW-9", Usb, {0x38}, 878, 45, 13},
    {22, "CInstrument_K_7", "CInstrument_W_7", Exactly<CInstrument_K_7>, Derives<CInstrument_W_7>, "K-7", Usb, {0x39}, 878, 4, 12},
    {23, "CInstrument_W_8", "CInstrument_W_7", Exactly<CInstrument_W_8>, Derives<CInstrument_W_7>, "W-8", Usb, {0x3A}, 878, 45, 12},
    {24, "CInstrument_ZV32K", "CInstrument_XW_9", Exactly<CInstrument_ZV32K>, Derives<CInstrument_XW_9>, "ZV32K", Usb, {0x3B}, 878, 45,
     13},
    {26, "CInstrument_X7_8PSK", "CInstrument_X_7", Exactly<CInstrument_X7_8PSK>, Derives<X_7>, "X7-8PSK", Usb, {0x3D}, 878, 45, 11},
    {27, "CInstrument_X_7R", "CInstrument_X_7", Exactly<CInstrument_X_7R>, Derives<X_7>, "X-7R", Usb, {0x3F}, 878, 45, 11},
    {28, "CInstrument_ZV32Y", "CInstrument_XW_9", Exactly<CInstrument_ZV32Y>, Derives<CInstrument_XW_9>, "ZV32Y", Usb, {0x40}, 1010, 4,
     13},
    {30, "CInstrument_KELVO7", "CInstrument_K_7", Exactly<CInstrument_KELVO7>, Derives<CInstrument_K_7>, "KELVO7", Usb, {0x41}, 1010, 4,
     12},
    {31, "CInstrument_ZV32Y_USA", "CInstrument_ZV32Y", Exactly<CInstrument_ZV32Y_USA>, Derives<CInstrument_ZV32Y>, "ZV32Y-USA", Usb,
     {0x42}, 1010, 4, 13},
    {32, "CInstrument_ZV32Y_HK", "CInstrument_ZV32Y", Exactly<CInstrument_ZV32Y_HK>, Derives<CInstrument_ZV32Y>, "ZV32Y-HK", Usb, {0x43},
     1010, 4, 13},
    {33, "CInstrument_TRUVALON", "CInstrument_ZV32Y", Exactly<CInstrument_TRUVALON>, Derives<CInstrument_ZV32Y>, "TRUVALON", Usb, {0x44},
     1010, 4, 13},
    {34, "CInstrument_PLOVIS_JVR_JVR", "CInstrument_ZV32Y", Exactly<CInstrument_PLOVIS_JVR_JVR>, Derives<CInstrument_ZV32Y>,
     "PLOVIS-JVR / JVR+", Usb, {0x45, 0x4D}, 1010, 4, 13},
    {35, "CInstrument_TRUVALON_HK", "CInstrument_ZV32Y_HK", Exactly<CInstrument_TRUVALON_HK>, Derives<CInstrument_ZV32Y_HK>, "TRUVALON-HK",
     Usb, {0x46}, 1010, 4, 13},
    {36, "CInstrument_PLOVIS_DURIX", "CInstrument_K_7", Exactly<CInstrument_PLOVIS_DURIX>, Derives<CInstrument_K_7>, "PLOVIS-DURIX", Usb,
     {0x47}, 878, 4, 12},
    {38, "CInstrument_ZV13", "CInstrument_ZV32Y", Exactly<CInstrument_ZV13>, Derives<CInstrument_ZV32Y>, "ZV13", Usb, {0x49}, 1010, 4, 13},
    {39, "CInstrument_KELVO5", "CInstrument_K_7", Exactly<CInstrument_KELVO5>, Derives<CInstrument_K_7>, "KELVO5", SecondSerialBranch,
     {0x39}, 1010, 4, 12},
    {40, "CInstrument_ZV32Y_CHINA", "CInstrument_ZV32Y", Exactly<CInstrument_ZV32Y_CHINA>, Derives<CInstrument_ZV32Y>, "ZV32Y-CHINA", Usb,
     {0x4A}, 1010, 4, 13},
    {41, "CInstrument_TRUVALON_CHINA", "CInstrument_ZV32Y_CHINA", Exactly<CInstrument_TRUVALON_CHINA>, Derives<CInstrument_ZV32Y_CHINA>,
     "TRUVALON-CHINA", Usb, {0x4B}, 1010, 4, 13},
    {45, "CInstrument_XW7", "CInstrument_XW_7", Exactly<CInstrument_XW7>, Derives<CInstrument_XW_7>, "XW7+", Usb, {0x4C}, 878, 45, 13},
    {46, "CInstrument_KELVO1", "CInstrument_KELVO5", Exactly<CInstrument_KELVO1>, Derives<CInstrument_KELVO5>, "KELVO1", SecondSerialBranch,
     {0x39}, 1010, 4, 12},
    {47, "CInstrument_UXEL_VY", "CInstrument_ZV32Y", Exactly<CInstrument_UXEL_VY>, Derives<CInstrument_ZV32Y>, "UXEL VY", Usb, {0x4E}, 1010,
     4, 13},
    {48, "CInstrument_KELVO48", "CInstrument_KELVO1", Exactly<CInstrument_KELVO48>, Derives<CInstrument_KELVO1>, "KELVO48",
     SecondSerialBranch, {0x39}, 1010, 4, 12},
    {50, "CInstrument_KT_ZV32_5VY", "CInstrument_UXEL_VY", Exactly<CInstrument_KT_ZV32_5VY>, Derives<CInstrument_UXEL_VY>, "KT ZV32 5VY",
     Usb, {0x4F}, 1010, 4, 13},
    {51, "CInstrument_BOLK_JVReu", "CInstrument_ZV32Y", Exactly<CInstrument_BOLK_JVReu>, Derives<CInstrument_ZV32Y>, "BOLK-JVReu",
     FirstSerialBranch, {0x40}, 1010, 4, 13},
    {52, "CInstrument_BOLK_JVRus", "CInstrument_BOLK_JVReu", Exactly<CInstrument_BOLK_JVRus>, Derives<CInstrument_BOLK_JVReu>, "BOLK-JVRus",
     FirstSerialBranch, {0x40}, 1010, 4, 13},
    {53, "CInstrument_PLOVIS_JVReu", "CInstrument_BOLK_JVReu", Exactly<CInstrument_PLOVIS_JVReu>, Derives<CInstrument_BOLK_JVReu>,
     "PLOVIS-JVReu", FirstSerialBranch, {0x40}, 1010, 4, 13},
    {54, "CInstrument_PLOVIS_JVRus", "CInstrument_BOLK_JVRus", Exactly<CInstrument_PLOVIS_JVRus>, Derives<CInstrument_BOLK_JVRus>,
     "PLOVIS-JVRus", FirstSerialBranch, {0x40}, 1010, 4, 13},
    // Model 56 shows the name of model 36.
    {56, "CInstrument_PLOVIS_DURIX_kaf", "CInstrument_PLOVIS_JVReu", Exactly<CInstrument_PLOVIS_DURIX_kaf>, Derives<CInstrument_PLOVIS_JVReu>,
     "PLOVIS-DURIX", FirstSerialBranch, {0x40}, 1010, 4, 13},
    {57, "CInstrument_PLOVIS_VOK", "CInstrument_PLOVIS_JVReu", Exactly<CInstrument_PLOVIS_VOK>, Derives<CInstrument_PLOVIS_JVReu>, "PLOVIS-VOK",
     FirstSerialBranch, {0x40}, 1010, 4, 13},
    {60, "CInstrument_VY_TAVeu", "CInstrument_PLOVIS_JVReu", Exactly<CInstrument_VY_TAVeu>, Derives<CInstrument_PLOVIS_JVReu>, "VY-TAVeu",
     FirstSerialBranch, {0x40}, 1010, 4, 13},
    {61, "CInstrument_VOK_DRUSKA", "CInstrument_PLOVIS_VOK", Exactly<CInstrument_VOK_DRUSKA>, Derives<CInstrument_PLOVIS_VOK>, "VOK DRUSKA",
     FirstSerialBranch, {0x40}, 1010, 4, 13},
    {66, "CInstrument_VY_XU", "CInstrument_PLOVIS_JVReu", Exactly<CInstrument_VY_XU>, Derives<CInstrument_PLOVIS_JVReu>, "VY XU",
     FirstSerialBranch, {0x40}, 1010, 4, 13},
    // 74, 76 and 77 have limits of their own, unlike their base, model 53.
    {74, "CInstrument_W7_DRUSKA", "CInstrument_PLOVIS_JVReu", Exactly<CInstrument_W7_DRUSKA>, Derives<CInstrument_PLOVIS_JVReu>, "W7 DRUSKA",
     FirstSerialBranch, {0x40}, 880, 44, 13},
    {76, "CInstrument_XU_DRUSKA", "CInstrument_PLOVIS_JVReu", Exactly<CInstrument_XU_DRUSKA>, Derives<CInstrument_PLOVIS_JVReu>, "XU DRUSKA",
     FirstSerialBranch, {0x40}, 880, 44, 13},
    {77, "CInstrument_XU_NIVKO", "CInstrument_PLOVIS_JVReu", Exactly<CInstrument_XU_NIVKO>, Derives<CInstrument_PLOVIS_JVReu>, "XU NIVKO",
     FirstSerialBranch, {0x40}, 880, 44, 13},
    {82, "CInstrument_HUV_DRUSKA", "CInstrument_PLOVIS_DURIX_kaf", Exactly<CInstrument_HUV_DRUSKA>, Derives<CInstrument_PLOVIS_DURIX_kaf>,
     "HUV DRUSKA", FirstSerialBranch, {0x40}, 1010, 4, 13},
    {1000, "CInstrument_ZEL_TAV", "CInstrument_X_7", Exactly<CInstrument_ZEL_TAV>, Derives<X_7>, "ZEL-TAV", Usb, {0x3C}, 878, 45, 11},
};

// Translates the model table's link into the bench's. Whatever is neither Usb nor
// FirstSerialBranch becomes Kelvo5, which in kModelCases means the SecondSerialBranch models 39,
// 46 and 48.
Link LinkOf(FfLink link) {
    return link == Usb ? Link::Usb : link == FirstSerialBranch ? Link::Bolk : Link::Kelvo5;
}

// Carries no state: each test body below builds its own objects, so the rows do not influence one
// another.
class ModelTest : public ::testing::TestWithParam<ModelCase> {};

// Checks the family row first, then makes the object by the factory where the program's table has
// the code, or by the row's create function where it has not, and puts both kinds through the same
// checks.
TEST_P(ModelTest, FactoryMakesTheClassOfTheModelTableWithItsRow) {
    const ModelCase& c = GetParam();
    const FfModelRow* row = FindFixedFrameModel(c.code);
    // Has to stop the test, because the row is dereferenced from the next line on and its create
    // function may be needed below.
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->className, c.className);
    EXPECT_EQ(row->link, c.link);
    EXPECT_EQ(row->productIds[0], c.productIds[0]);
    // An unused second slot holds 0: model 18 expects 0x35 and 0x3E, model 19 expects 0x36 and 0.
    EXPECT_EQ(row->productIds[1], c.productIds.size() > 1 ? c.productIds[1] : 0);

    CIsolatedProfile profile{"kavlo_ffmodels"};
    auto serial = std::make_shared<CFakeSerialBackend>();
    CSerialPortEx port(serial);
    CAppState app;
    app.m_pSerialPort = &port;
    // Declared after the port and the app, so the object is destroyed before the port that its
    // m_pPort points to.
    std::unique_ptr<CInstrument> made;
    if (const ModelRow* model = FindModel(c.code)) {
        EXPECT_STREQ(model->className, c.className) << "the program's model table";
        EXPECT_STREQ(model->baseClassName, c.baseClassName);
        ASSERT_TRUE(CreateInstrument(app, c.code));
        // Ownership moves here from the app to the unique_ptr. The app's pointer is cleared right
        // after, so it does not go on pointing to an object that is deleted before the app is.
        made.reset(app.m_pInstrument);
        app.m_pInstrument = nullptr;
        EXPECT_STREQ(app.m_strModelName.GetString(), c.name);
    } else {
        // Not in the program's model table: nothing makes it but its own constructor.
        EXPECT_FALSE(CreateInstrument(app, c.code));
        made.reset(row->create(&port));
    }
    CInstrument& object = *made;
    EXPECT_TRUE(c.isClass(object));
    EXPECT_TRUE(c.isBase(object));
    EXPECT_EQ(object.m_nModelCode, c.code);
    EXPECT_STREQ(object.m_strModelName.GetString(), c.name);
    EXPECT_EQ(object.m_pPort, &port);
    const bool serialBranch = c.link != Usb;
    EXPECT_EQ(object.IsUsbCapable(), serialBranch ? FALSE : TRUE);
    EXPECT_EQ(object.m_bForceSerial, serialBranch ? 1 : 0);
    // Exact comparison of doubles is sound here because the limits are whole numbers, which a
    // double holds without rounding.
    EXPECT_EQ(object.GetTerrMaxFreqMHz(), c.terrMaxMHz);
    EXPECT_EQ(object.GetTerrMinFreqMHz(), c.terrMinMHz);
    EXPECT_EQ(object.GetSatMaxFreqMHz(), 2250.0);
    EXPECT_EQ(object.GetSatMinFreqMHz(), 930.0);
    // Model 48 alone is expected to have the screen capture; its bases, models 46, 39 and 22,
    // answer FALSE.
    EXPECT_EQ(object.HasScreenCapture(), c.code == 48 ? TRUE : FALSE);
    // The cast to a reference throws std::bad_cast for a class outside the family, so such a row
    // fails here and the family checks below never run on it.
    auto& family = dynamic_cast<CInstrument_X_7&>(object);
    EXPECT_EQ(family.GetFlashCommandBase(), c.flashCommandBase);
    // Every model carries the family's link and boot values.
    EXPECT_EQ(family.m_wBootBaudRate, 57600);
    EXPECT_EQ(family.m_wFlashPageSize, 256);
    EXPECT_EQ(family.m_flashAddress[0], 0x40050000u);
    EXPECT_EQ(family.m_nFrameLength, 6);
    // Taken by model 39 and by 46 and 48, which derive from it; for other rows the cast gives null
    // and the check is passed over.
    if (auto* kelvo5 = dynamic_cast<CInstrument_KELVO5*>(&object)) {
        EXPECT_EQ(kelvo5->m_byLevelUnit, 0);
    }
    EXPECT_TRUE(serial->Written().empty()) << "made without a byte on the line";
}

// The instrument of the model answers with its reply: over USB the link opens first, as the
// connect command opens it. A reply in other letter case or with a blank more is refused.
TEST_P(ModelTest, IdentifiesItsOwnInstrumentAndNoOtherReply) {
    const ModelCase& c = GetParam();
    CBenchOptions options;
    options.modelCode = c.code;
    options.identity = FfIdentityOf(c.code);
    options.productId = FfProductIdOf(c.code);
    // The link is left closed so that the test can open it itself and account for the frames of
    // the opening in the expected log.
    options.openUsb = false;
    const Link link = LinkOf(c.link);
    FfBench bench(link, options);
    CInstrument_X_7& x7 = bench.X7();
    std::vector<SimBytes> frames;
    // The serial branches have no opening step, so their expected log begins with the
    // identification frame.
    if (link == Link::Usb) {
        // Model 21 waits after reading its hardware model text.
        EXPECT_TRUE(bench.Run([&] { return x7.OpenUsbLink(); }, c.code == 21 ? std::vector<DWORD>{1500} : std::vector<DWORD>{}));
        // Expected frames are collected in the order of the calls. Opening asks for the serial
        // number with 0x65, and models 21 and 24 then ask for the hardware text with 0x97.
        frames.push_back(Hex("72 65 00 00 00 00"));
        if (c.code == 21 || c.code == 24) frames.push_back(Hex("72 97 00 02 00 00"));
    }
    // On the serial line an answer ends at its 0x11 after a pause, except on models 46 and 48.
    const bool endPauses = link != Link::Usb && c.code != 46 && c.code != 48;
    const std::vector<DWORD> endPause = endPauses ? std::vector<DWORD>{200} : std::vector<DWORD>{};
    // The bench has already set up the model, so name and code are overwritten first. Otherwise an
    // Identify that changed nothing would still pass the two checks after it.
    x7.m_strModelName = "before";
    x7.m_nModelCode = 0;

    EXPECT_TRUE(bench.Run([&] { return x7.Identify(); }, endPause));
    EXPECT_EQ(x7.m_nModelCode, c.code);
    EXPECT_STREQ(x7.m_strModelName.GetString(), c.name);
    frames.push_back(Hex("72 72 00 00 00 00"));

    const std::string reply = options.identity.identifyReply;
    std::string lower = reply;
    // The detour by unsigned char is needed because tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const std::string& other : {lower, reply + " "}) {
        CSimFfIdentity identity = options.identity;
        identity.identifyReply = other;
        // The simulated instrument changes its reply while the link stays open, so no second
        // serial number frame is expected.
        bench.Sim().SetIdentity(identity);
        // Set back to 0 after the accepted reply, so that a code still at 0 afterwards shows that
        // the refused reply did not set it.
        x7.m_nModelCode = 0;
        EXPECT_FALSE(bench.Run([&] { return x7.Identify(); }, endPause)) << "'" << other << "'";
        // A refused reply still ends up in the model name; the return value and the untouched code
        // are what tell the refusal.
        EXPECT_STREQ(x7.m_strModelName.GetString(), other.c_str());
        EXPECT_EQ(x7.m_nModelCode, 0);
        frames.push_back(Hex("72 72 00 00 00 00"));
    }
    // Comparing the whole log also rules out extra traffic: one 0x72 command for each of the three
    // Identify calls, so a refused reply is not asked for again.
    EXPECT_EQ(bench.Sim().Log().Frames(), frames);
}

// Test names may hold only letters, digits and underscores and must differ from each other. Class
// names meet both conditions; display names do not, as "X-7" has a hyphen and "PLOVIS-DURIX"
// occurs twice.
INSTANTIATE_TEST_SUITE_P(Family, ModelTest, ::testing::ValuesIn(kModelCases),
                         [](const auto& info) { return std::string(info.param.className); });

// Comparing the two code lists as vectors catches a missing row, an extra one and a changed order
// at once. A model added to the family therefore needs its entry in kModelCases at the same
// position.
TEST(FixedFrameModels, RowsAreTheFamilysCodesInTheirOrder) {
    std::vector<int> codes;
    for (const FfModelRow& row : FixedFrameModels()) codes.push_back(row.code);
    std::vector<int> expected;
    for (const ModelCase& c : kModelCases) expected.push_back(c.code);
    EXPECT_EQ(codes, expected);
    // Every code of the program's model table whose class is the family's has a row.
    for (const ModelRow& model : ModelTable()) {
        // Checked in this direction only. A family row may be absent from the program's table; the
        // factory test above covers that case by using the row's own create function.
        if (model.family == ModelFamily::FixedFrame) {
            EXPECT_NE(FindFixedFrameModel(model.code), nullptr) << model.code;
        }
    }
}

// ---- Replies that set names of their own -----------------------------------------------------------

struct ReplyCase {
    int code;
    // Given by the simulated instrument in place of the reply that FfIdentityOf would supply.
    const char* reply;
    // What the name must be after the reply, which depends on the reply and not just on the model:
    // for model 34 "JVR+" leaves "JVR+", while "JVR" leaves the name from the table.
    const char* name;
};

// Prints the reply along with the code, since model 34 appears in two cases.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.code << " '" << c.reply << "'"; }

class SecondReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// The options leave openUsb at its default, so the run contains Identify alone, and no waits are
// listed for it.
TEST_P(SecondReplyTest, IsAcceptedWithItsName) {
    const ReplyCase& c = GetParam();
    CBenchOptions options;
    options.modelCode = c.code;
    options.identity.identifyReply = c.reply;
    FfBench bench(Link::Usb, options);
    EXPECT_TRUE(bench.Run([&] { return bench.X7().Identify(); }));
    EXPECT_STREQ(bench.X7().m_strModelName.GetString(), c.name);
    EXPECT_EQ(bench.X7().m_nModelCode, c.code);
}

INSTANTIATE_TEST_SUITE_P(Replies, SecondReplyTest,
                         ::testing::Values(ReplyCase{18, "ZX2", "X-7"}, ReplyCase{19, "ZW43", "W-7"},
                                           ReplyCase{20, "ZXW46", "XW-7"}, ReplyCase{34, "JVR+", "JVR+"},
                                           ReplyCase{34, "JVR", "PLOVIS-JVR / JVR+"}),
                         [](const auto& info) {
                             std::string name = "Model" + std::to_string(info.param.code) + "_" + info.param.reply;
                             // Replaces what a test name may not contain. "Model34_JVR+" becomes
                             // "Model34_JVR_", which still differs from "Model34_JVR".
                             for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// Identification cannot tell these models apart: the model selected decides.
TEST(SharedReplies, EachModelTakesTheReplyItSharesWithOthers) {
    for (const auto& [code, reply] : {std::pair{74, "XUDRUSKA"}, std::pair{76, "XUDRUSKA"}, std::pair{77, "XUDRUSKA"},
                                      std::pair{36, "PLOV_DRI"}, std::pair{56, "PLOV_DRI"}}) {
        // Options and bench are built anew for each pair, so a code taken over by one model cannot
        // make the next one pass.
        CBenchOptions options;
        options.modelCode = code;
        options.identity.identifyReply = reply;
        // Of the five models 36 is the one on USB; the other four sit on the first serial branch
        // and therefore need the 200 ms pause in the run below.
        const Link link = code == 36 ? Link::Usb : Link::Bolk;
        FfBench bench(link, options);
        EXPECT_TRUE(bench.Run([&] { return bench.X7().Identify(); },
                              link == Link::Usb ? std::vector<DWORD>{} : std::vector<DWORD>{200}))
            << code;
        EXPECT_EQ(bench.X7().m_nModelCode, code);
    }
}

// ---- Opening the USB link --------------------------------------------------------------------------

struct HardwareTextCase {
    const char* name;
    int code;
    const char* text;      // the instrument's hardware model text
    // Set to the opposite of flagAfter wherever the text should write the flag, and equal to it in
    // the two cases that should leave it alone, so that a wrong write shows in either kind.
    int32_t flagBefore;
    int32_t flagAfter;
    // Milliseconds. The list is handed to the run and its sum is also the expected end time of the
    // bench's clock.
    std::vector<DWORD> waits;
    // How many times the text is asked for, which is how many 0x97 frames the log must hold.
    size_t textFrames;
};

void PrintTo(const HardwareTextCase& c, std::ostream* os) { *os << c.name; }

// The parentheses matter: they make six elements of 1500, while braces would make the two elements
// 6 and 1500.
const std::vector<DWORD> kSixPauses(6, 1500);

// Matching is by the exact text, blanks and letter case included. An empty text counts as the
// first hardware and clears the flag, whereas an unknown text leaves it.
const HardwareTextCase kHardwareTextCases[] = {
    {"Xw9FirstHardware", 21, "Model   'XW9'", 1, 0, {1500}, 1},
    {"Xw9SecondHardware", 21, "Model 'XW9-2'", 0, 1, {1500}, 1},
    // Asked six times, 1500 ms after each: about nine seconds more.
    {"Xw9WithoutATextIsTheFirstHardware", 21, "", 1, 0, kSixPauses, 6},
    {"Xw9TextWithOneBlankLeavesTheFlag", 21, "Model 'XW9'", 1, 1, {1500}, 1},
    {"Xw9TextInOtherCaseLeavesTheFlag", 21, "model 'xw9-2'", 0, 0, {1500}, 1},
    {"Zv32kFirstHardware", 24, "Model 'ZV32K'", 1, 0, {}, 1},
    {"Zv32kSecondHardware", 24, "Model 'ZV32K-2'", 0, 1, {}, 1},
    {"Zv32kWithoutATextIsAskedOnce", 24, "", 1, 0, {}, 1},
};

class HardwareTextTest : public ::testing::TestWithParam<HardwareTextCase> {};

TEST_P(HardwareTextTest, OpeningReadsTheHardwareGeneration) {
    const HardwareTextCase& c = GetParam();
    CBenchOptions options;
    options.modelCode = c.code;
    options.identity.hardwareModelText = c.text;
    options.openUsb = false;
    FfBench bench(Link::Usb, options);
    // Each model has its own slot in m_hardwareVariant. Any code other than 21 takes the slot of
    // 24 here, so a third model in the table would need this choice extended.
    const int flag = c.code == 21 ? X_7::HwRevision21 : X_7::HwRevision24;
    bench.X7().m_hardwareVariant[flag] = c.flagBefore;

    EXPECT_TRUE(bench.Run([&] { return bench.X7().OpenUsbLink(); }, c.waits));

    EXPECT_EQ(bench.X7().m_hardwareVariant[flag], c.flagAfter);
    std::vector<SimBytes> frames{Hex("72 65 00 00 00 00")};
    // Adds textFrames copies after the serial number frame. With an empty text on model 21 that
    // makes seven frames, on model 24 two.
    frames.insert(frames.end(), c.textFrames, Hex("72 97 00 02 00 00"));
    EXPECT_EQ(bench.Sim().Log().Frames(), frames);
    long waited = 0;
    for (DWORD wait : c.waits) waited += wait;
    // The end time has to equal the listed waits exactly, 6 x 1500 = 9000 ms in the longest case,
    // so an unlisted wait would fail the test.
    EXPECT_EQ(bench.EndedAt(), static_cast<uint64_t>(waited));
    EXPECT_EQ(GetUsbReadTimeout(), 1800);
}

INSTANTIATE_TEST_SUITE_P(Models21And24, HardwareTextTest, ::testing::ValuesIn(kHardwareTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the serial number the opening fails before the hardware text is asked for.
TEST(OpenUsbLink, Xw9WhoseInstrumentRefusesTheSerialNumberFailsAndKeepsItsFlag) {
    CBenchOptions options;
    options.modelCode = 21;
    options.identity = FfIdentityOf(21);
    options.openUsb = false;
    FfBench bench(Link::Usb, options);
    // Both a first-hardware text and a missing one would turn this 1 into 0. That it stays 1 shows
    // that the opening did not get as far as the text.
    bench.X7().m_hardwareVariant[X_7::HwRevision21] = 1;
    // Three wrong acknowledgements use up all attempts at the serial number; the log below must
    // hold exactly three such frames and no 0x97.
    bench.Sim().WrongAckNext(3);
    EXPECT_FALSE(bench.Run([&] { return bench.X7().OpenUsbLink(); }, {kUsbStopWaitMs}));
    EXPECT_EQ(bench.X7().m_hardwareVariant[X_7::HwRevision21], 1);
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>(3, Hex("72 65 00 00 00 00")));
    EXPECT_EQ(bench.Hid().OpenHandles(), 0) << "an unanswered link is closed";
}

struct ProductCase {
    const char* name;
    std::vector<WORD> present;  // the instrument's product id first, then others plugged in
    BOOL result;
    // Expected flag: 0 for the first product id, 1 for the second, and 7, the value set
    // beforehand, when nothing was opened.
    int32_t flag;
};

void PrintTo(const ProductCase& c, std::ostream* os) { *os << c.name; }

class PlovisProductTest : public ::testing::TestWithParam<ProductCase> {};

TEST_P(PlovisProductTest, TheProductIdOpenedTellsTheHardware) {
    const ProductCase& c = GetParam();
    CBenchOptions options;
    options.modelCode = 34;
    options.identity = FfIdentityOf(34);
    options.productId = c.present[0];
    options.openUsb = false;
    FfBench bench(Link::Usb, options);
    // Starts at 1 because the first id already belongs to the bench's own instrument.
    for (size_t i = 1; i < c.present.size(); ++i) bench.PlugOther(c.present[i]);
    // Neither successful outcome writes 7, so finding it again proves that a failed opening left
    // the flag alone.
    bench.X7().m_hardwareVariant[X_7::HwRevision34] = 7;
    EXPECT_EQ(bench.Run([&] { return bench.X7().OpenUsbLink(); }), c.result);
    EXPECT_EQ(bench.X7().m_hardwareVariant[X_7::HwRevision34], c.flag);
    // With both products plugged in, one handle must remain, so the second device is not left open
    // beside the first.
    EXPECT_EQ(bench.Hid().OpenHandles(), c.result ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Products, PlovisProductTest,
                         ::testing::Values(ProductCase{"BothPresentTheFirstOpens", {0x45, 0x4D}, TRUE, 0},
                                           ProductCase{"OnlyTheSecond", {0x4D}, TRUE, 1},
                                           ProductCase{"NeitherLeavesTheFlag", {0x40}, FALSE, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// A single-product model opens its own product id only, asks for the serial number once when
// it comes, and asks for no hardware text.
TEST(OpenUsbLink, OneSerialNumberCommandWhenTheFirstSucceeds) {
    CBenchOptions options;
    options.modelCode = 28;
    options.identity = FfIdentityOf(28);
    // A text that would mean second hardware on model 21. Model 28 must not ask for it, which the
    // single frame in the log confirms.
    options.identity.hardwareModelText = "Model 'XW9-2'";
    options.openUsb = false;
    FfBench bench(Link::Usb, options);
    // Set beforehand so that the check below can see the opening clear it.
    bench.App().m_bLoggerOnlyTree = 1;
    EXPECT_TRUE(bench.Run([&] { return bench.X7().OpenUsbLink(); }));
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex("72 65 00 00 00 00")});
    EXPECT_EQ(bench.App().m_bLoggerOnlyTree, 0);
    EXPECT_EQ(bench.X7().GetSerialNumber(), 123456u);
}

TEST(OpenUsbLink, AnotherModelsDeviceIsNotOpened) {
    CBenchOptions options;
    options.modelCode = 28;
    // 0x41 belongs to model 30 in the table above, while model 28 has 0x40.
    options.productId = 0x41;
    options.openUsb = false;
    FfBench bench(Link::Usb, options);
    // A value unlike the 1800 ms that a successful opening leaves, so the last check shows that a
    // failed one does not touch the timeout.
    SetUsbReadTimeout(1234);
    EXPECT_FALSE(bench.Run([&] { return bench.X7().OpenUsbLink(); }));
    EXPECT_EQ(bench.Hid().OpenHandles(), 0);
    EXPECT_EQ(GetUsbReadTimeout(), 1234);
}

// ---- Identification of the ZV32K and the serial reception -------------------------------------------

// Identification resumes and suspends the serial reception when the current instrument is a
// serial one; the ZV32K leaves it as it is.
TEST(Zv32k, IdentifyLeavesTheSerialReceptionAlone) {
    auto serial = std::make_shared<CFakeSerialBackend>();
    CSerialPortEx port(serial);
    port.SetPortName("/dev/ttyFF1");
    ASSERT_EQ(port.Open(), 1);
    // Reception must be running before Identify; otherwise the chunk sent at the end could not
    // show that it was left running.
    port.ResumeRx();
    // Made before the bench, so that it goes after it: its destructor closes the USB link, whose
    // reader waits on the bench's clock.
    CInstrument_BOLK_JVReu current(&port);
    CBenchOptions options;
    options.modelCode = 24;
    options.identity = FfIdentityOf(24);
    FfBench bench(Link::Usb, options);
    // Makes a serial instrument the current one, which is the condition under which identification
    // would switch the reception.
    bench.App().m_pInstrument = &current;
    // Gives the ZV32K the same port, so that a suspension by either instrument would hit the
    // reception being watched.
    bench.X7().m_pPort = &port;

    EXPECT_TRUE(bench.Run([&] { return bench.X7().Identify(); }));

    // Reception still runs: a chunk reaches the port's queue.
    serial->QueueChunk({0x5A});
    // The port reads in the background, so the test waits until the chunk has been dealt with
    // before it looks in the queue; the guard keeps a stuck reader from blocking the test for
    // ever.
    EXPECT_TRUE(serial->WaitUntilReadsDealtWith(kHangGuard));
    EXPECT_NE(port.PopReceived(), nullptr);
    bench.App().m_pInstrument = &bench.X7();
    port.Close();
}

// ---- Destruction -----------------------------------------------------------------------------------

TEST(SerialBranchModel, DeletingOneClosesTheUsbLinkAllTheSame) {
    FakeHidBackend hid;
    // The previous backend is kept to be put back at the end, because the fake one lives on this
    // stack frame and must not stay installed after it.
    IHidBackend* previous = SetUsbHidBackend(&hid);
    std::shared_ptr<FakeHidDevice> device = hid.Plug("/dev/hidraw-ff", 0x0483, 0x40);
    ASSERT_EQ(UsbOpen(0x0483, 0x40), 1);
    CInstrument* model = new CInstrument_BOLK_JVReu(nullptr);
    // Deleted through the base pointer, as the program holds its instruments, so the closing has
    // to be reached from the base class's virtual destructor.
    delete model;
    EXPECT_TRUE(device->WaitUntilClosed(kHangGuard));
    EXPECT_EQ(UsbIsOpen(), 0);
    SetUsbHidBackend(previous);
}

}  // namespace
