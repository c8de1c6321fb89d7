// The 48 model codes of the family as the factory makes them: class and base (the program's
// model table names them), display name, identify reply, frequency limits and boot-loader
// banner, against the simulated instrument; and what a fresh object answers without traffic.
#include "instruments/lengthframed/models.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <typeinfo>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "link/factory.h"
#include "link/model_table.h"
#include "platform/io/serial_port.h"
#include "testing/fake_serial_backend.h"
#include "testing/scripted_messagebox.h"

namespace {

using Face = SimSerialFace;

// Turns a mangled type name into the spelling that the model table uses. If demangling fails, the
// pointer is null and the raw name is returned, which shows up as a plain mismatch in the test.
std::string Demangled(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string text = name ? name : type.name();
    // The buffer comes from malloc and belongs to the caller. It is freed after the text has been
    // copied, and freeing null does nothing.
    std::free(name);
    return text;
}

// The direct base of a class with one public base.
std::string BaseOf(const std::type_info& type) {
    // The Itanium C++ ABI describes a class with a single public, non-virtual base by this type. A
    // class without a base or with several fails the cast and gives an empty string. This ties the
    // test to compilers that follow that ABI.
    const auto* single = dynamic_cast<const abi::__si_class_type_info*>(&type);
    return single ? Demangled(*single->__base_type) : std::string();
}

struct Limits {
    double terrMax, terrMin, satMax, satMin;
};

// The figures are repeated here as literals and not taken from models.cpp, so a slip in the table
// cannot agree with itself. A deliberate change there needs the same change here.
constexpr Limits kFamily{1010.0, 4.0, 2250.0, 930.0};
constexpr Limits kNek6{880.0, 44.0, 2250.0, 930.0};
constexpr Limits kPlovisVokAxu{880.0, 44.0, 2350.0, 230.0};
constexpr Limits kNek8{1250.0, 4.0, 2710.0, 230.0};
constexpr Limits kAxuBurk{1250.0, 4.0, 2610.0, 230.0};
constexpr Limits kKelvo{1250.0, 4.0, 2250.0, 930.0};
constexpr Limits kBurkVok{1010.0, 4.0, 2610.0, 230.0};

struct ModelCase {
    int code;
    const char* reply;
    Limits limits;
    size_t banner;
};

// GoogleTest finds this by argument-dependent lookup and prints the code in failure messages in
// place of the raw bytes of the struct.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << "model " << c.code; }

// The values are those in effect after inheritance, not those of the row itself. Code 86 lists
// kNek8 though its row has no limits, and 104 lists kAxuBurk, which comes down from 89 through
// 103.
const ModelCase kModelCases[] = {
    {37, "ZV38", kFamily, 19},        {42, "JVR8", kFamily, 19},         {43, "KEDOTALP", kFamily, 19},
    {44, "UXELSOVRA", kFamily, 19},   {49, "PRELKNIVKO", kFamily, 19},   {55, "TALPVY", kFamily, 26},
    {58, "VYKIRNO", kFamily, 26},     {59, "VYMIV", kFamily, 26},        {62, "VYSOVRA", kFamily, 26},
    {63, "VYBELTIS", kFamily, 26},    {64, "VYVBLTIS", kFamily, 26},     {65, "TALPVY", kFamily, 26},
    {67, "VYMIV", kFamily, 26},       {68, "TALPVY", kFamily, 26},       {69, "VYKIRNO", kFamily, 26},
    {70, "VYMIV", kFamily, 26},       {71, "VYBELTIS", kFamily, 26},     {72, "VYNEK2", kFamily, 26},
    {73, "WUNTNVO", kNek6, 26},       {75, "VYBELTIS", kFamily, 26},     {78, "VYNEK2", kFamily, 26},
    {79, "VYMIV", kFamily, 26},       {80, "TALPVY", kFamily, 26},       {81, "VYKIRNO", kFamily, 26},
    {83, "VYNEK8", kNek8, 26},        {84, "VYNEK2", kFamily, 26},       {85, "VYNEK2", kFamily, 26},
    {86, "VYNEK8", kNek8, 26},        {87, "VYNEK8", kNek8, 26},         {88, "VYNEK8", kNek8, 26},
    {89, "VYNEK2", kAxuBurk, 26},     {90, "VYNEK2", kAxuBurk, 26},      {91, "VYNEK2", kAxuBurk, 26},
    {92, "VYNEK2", kAxuBurk, 26},     {93, "VYMN_KAF", kNek8, 26},       {94, "VYMN_KAF", kNek8, 26},
    {95, "VYMN_KAF", kNek8, 26},      {96, "VYMN_KAF", kNek8, 26},       {97, "VYNEK2", kKelvo, 26},
    {98, "VYNEK2", kKelvo, 26},       {99, "ZELPOVS8", kNek6, 26},       {100, "VYVOK", kNek6, 26},
    {101, "WUNTNVO", kNek6, 26},      {102, "PVOKAXU", kPlovisVokAxu, 26}, {103, "NEK255", kAxuBurk, 26},
    {104, "NEK855", kAxuBurk, 26},    {105, "VYN2BVOK", kBurkVok, 26},   {1001, "JVR2", kFamily, 19},
};

class LfModelTest : public ::testing::TestWithParam<ModelCase> {
protected:
    // The instrument answers `reply` to the identify command.
    BOOL IdentifyAnswering(CLfBench& bench, const std::string& reply) {
        // The identity is first built for the model under test and then gets the wanted reply, so
        // the reply is what varies between calls. The call goes to the application's instrument,
        // which must have been made before.
        CSimLfIdentity identity(static_cast<WORD>(GetParam().code));
        identity.identifyReply = reply;
        bench.sim.SetIdentity(identity);
        return bench.app.m_pInstrument->Identify();
    }
};

TEST_P(LfModelTest, FactoryMakesTheClassThatAcceptsItsReplyWithItsLimitsAndBanner) {
    const ModelCase& c = GetParam();
    CLfBench bench(Face::Backend, 37, static_cast<WORD>(c.code));
    // Drops the bench's own instrument and clears the model code, so that what is examined below
    // is the object made by CreateInstrument. The port has to be in the application before that
    // call, as the new object is expected to hold it.
    bench.instrument.reset();
    bench.app.m_nModelCode = 0;
    bench.app.m_pSerialPort = &bench.link.Port();
    ASSERT_TRUE(CreateInstrument(bench.app, c.code));
    CInstrument* instrument = bench.app.m_pInstrument;
    const ModelRow* row = FindModel(c.code);
    ASSERT_NE(row, nullptr);

    // The dereferenced pointer makes typeid report the dynamic type. A row whose create function
    // names the wrong class is caught here, even if code and name happen to be right.
    EXPECT_EQ(Demangled(typeid(*instrument)), row->className);
    EXPECT_EQ(BaseOf(typeid(*instrument)), row->baseClassName);
    EXPECT_EQ(instrument->m_nModelCode, c.code);
    EXPECT_EQ(instrument->m_strModelName, ModelDisplayName(c.code));
    EXPECT_EQ(instrument->m_pPort, &bench.link.Port());
    EXPECT_TRUE(bench.sim.Log().Entries(CSimFrameLog::Kind::Received).empty()) << "nothing sent when made";

    std::string lower = c.reply;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The reply has to match in letter case. After the refusal the model shows the text it
    // received as its name, so a failed identify does change m_strModelName.
    EXPECT_FALSE(IdentifyAnswering(bench, lower));
    EXPECT_EQ(instrument->m_strModelName, CString(lower));
    // One trailing space is enough for a refusal, so the comparison is neither a prefix match nor
    // trimmed.
    EXPECT_FALSE(IdentifyAnswering(bench, std::string(c.reply) + " "));
    // The right reply comes last on purpose of the checks below: it must bring the display name
    // back after two refusals have overwritten it.
    EXPECT_TRUE(IdentifyAnswering(bench, c.reply));
    EXPECT_EQ(instrument->m_nModelCode, c.code);
    EXPECT_EQ(instrument->m_strModelName, ModelDisplayName(c.code));

    EXPECT_EQ(instrument->GetTerrMaxFreqMHz(), c.limits.terrMax);
    EXPECT_EQ(instrument->GetTerrMinFreqMHz(), c.limits.terrMin);
    EXPECT_EQ(instrument->GetSatMaxFreqMHz(), c.limits.satMax);
    EXPECT_EQ(instrument->GetSatMinFreqMHz(), c.limits.satMin);

    // The boot loader answers with a banner of its own length; the model reads it only when it
    // expects that length.
    bench.sim.SetBootMode(true);
    // Checks the simulator's own length first. Otherwise a wrong length on both sides could let
    // the next expectation pass.
    EXPECT_EQ(SimLfBannerLength(static_cast<WORD>(c.code)), c.banner);
    EXPECT_TRUE(instrument->DetectBootMode());
    // Sends the length of the other banner, 26 to a model that expects 19 and 19 to one that
    // expects 26. Detection must then fail.
    bench.sim.WrongBannerNext(1, c.banner == 19 ? 26 : 19);
    EXPECT_FALSE(instrument->DetectBootMode());

    CreateInstrument(bench.app, 0);
}

// The code makes each test name unique, as GoogleTest requires, and lets one model be run alone,
// for example Model86.
INSTANTIATE_TEST_SUITE_P(AllCodes, LfModelTest, ::testing::ValuesIn(kModelCases),
                         [](const auto& info) { return "Model" + std::to_string(info.param.code); });

// Comparing the vectors checks the order along with the codes, so a new model must go to the same
// place in both tables. Code 38 stands for a number outside the family and must give null.
TEST(LfModels, TheTableHasEveryCodeOfTheProgramsModelTableForThisFamilyAndNoOther) {
    std::vector<int> family;
    for (const ModelRow& row : ModelTable())
        if (row.family == ModelFamily::LengthFramed) family.push_back(row.code);
    std::vector<int> rows;
    for (const LfModelRow& row : LengthFramedModels()) rows.push_back(row.code);
    EXPECT_EQ(rows, family);
    EXPECT_EQ(rows.size(), 48u);
    EXPECT_EQ(FindLengthFramedModel(38), nullptr);
}

// Codes 44 (two replies) and 97 (another model's reply, its own name).
struct ReplyCase {
    const char* name;
    int code;
    const char* reply;
    const char* shown;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class LfReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(LfReplyTest, ReplyDecidesTheNameShown) {
    const ReplyCase& c = GetParam();
    // Unlike the test above, this one uses the instrument that the bench itself holds, and bench
    // and simulator get the same code.
    CLfBench bench(Face::Backend, c.code, static_cast<WORD>(c.code));
    CSimLfIdentity identity(static_cast<WORD>(c.code));
    identity.identifyReply = c.reply;
    bench.sim.SetIdentity(identity);

    EXPECT_TRUE(bench.instrument->Identify());

    EXPECT_EQ(bench.instrument->m_strModelName, CString(c.shown));
    EXPECT_EQ(bench.instrument->m_nModelCode, c.code);
}

// Code 44 accepts two replies and shows a different name for each, which comes from otherReply in
// its row. Codes 97 and 98 accept the reply of 72, and 68 that of 55, yet each shows its own name:
// there the name follows the chosen model, not the reply.
INSTANTIATE_TEST_SUITE_P(Cases, LfReplyTest,
                         ::testing::Values(ReplyCase{"UxelSovra", 44, "UXELSOVRA", "UXELSovra JVR / JVR+"},
                                           ReplyCase{"UxelSovraPlus", 44, "UXELSOVRA+", "UXELSOVRA+"},
                                           ReplyCase{"Kelvo5888", 97, "VYNEK2", "KELVO 5888"},
                                           ReplyCase{"Kelvo5888Us", 98, "VYNEK2", "KELVO 5888 US"},
                                           ReplyCase{"VyPrelkChina", 68, "TALPVY", "VY PRELK CHINA"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A fresh object -------------------------------------------------------------------------------

TEST(LfFreshObject, EveryModelAnswersTheFamilysConstantsAndMovesNothingOnTheLine) {
    CScriptedMessageBox boxes;
    auto backend = std::make_shared<CFakeSerialBackend>();
    CSerialPortEx port(backend);
    port.SetPortName("/dev/ttySIM0");
    ASSERT_EQ(port.Open(), 1);
    // Counted after the port is opened, so that whatever opening does to lines and settings is not
    // held against the models.
    const size_t linesBefore = backend->LineChanges().size();
    const size_t settingsBefore = backend->AppliedSettings().size();

    for (const LfModelRow& row : LengthFramedModels()) {
        SCOPED_TRACE(row.code);
        // The object is destroyed at the end of each round while the port is still open, so the
        // checks after the loop cover construction, the calls and destruction alike.
        std::unique_ptr<CInstrument_ZV38> model = LfCreate(row.code, &port);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetMaxMemories(), 100);
        EXPECT_EQ(model->ReadParameter(0), 0xFFFF);
        EXPECT_EQ(model->HasScreenCapture(), TRUE);
        EXPECT_EQ(model->CanWriteMemory(), TRUE);
        CByteArray record;
        EXPECT_EQ(model->CheckExternalFlash(record), TRUE);
        EXPECT_EQ(model->VerifyExternalFlash(record, 0), TRUE);
        EXPECT_EQ(model->LoadKernel(), TRUE);
        EXPECT_EQ(model->SendProgramMap(), TRUE);
        EXPECT_EQ(model->SyncMicroBoot(), TRUE);
        EXPECT_EQ(model->SyncInstrumentBoot(), TRUE);
        EXPECT_EQ(model->PromptEnterBootMode(), FALSE);
        EXPECT_EQ(model->PromptExitBootMode(), FALSE);
        EXPECT_EQ(model->GetFlashCommandBase(), 13);
        EXPECT_EQ(model->Transact(new CByteArray, 0, 0, 0, 0), nullptr);
        EXPECT_EQ(model->IsUsbCapable(), FALSE);
        // Called for its lack of effect: the count of line changes after the loop must still be
        // the one taken before it.
        model->ResetViaModemLines();

        EXPECT_EQ(model->m_pKernel, nullptr);
        EXPECT_EQ(model->m_wKernelLength, 0);
        EXPECT_EQ(model->m_wFlashPageSize, 256);
        EXPECT_EQ(model->m_wBootBaudRate, 57600);
        EXPECT_EQ(model->m_byBootBaudCode, 12);
        // The first three addresses start out equal and the fourth is zero. The rows carry no
        // addresses, so the same values are expected of every model.
        EXPECT_EQ(model->m_flashAddress[0], 0x40050000u);
        EXPECT_EQ(model->m_flashAddress[1], 0x40050000u);
        EXPECT_EQ(model->m_flashAddress[2], 0x40050000u);
        EXPECT_EQ(model->m_flashAddress[3], 0u);

        for (const CByteArray& list : model->m_lists) EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(model->m_pPackageFile, nullptr);
        EXPECT_EQ(model->m_pPackageWorkFile, nullptr);
        for (std::FILE* file : model->m_workFiles) EXPECT_EQ(file, nullptr);
        EXPECT_EQ(model->m_pPlansFile, nullptr);
        EXPECT_EQ(model->m_byReadOnly, 0);
        EXPECT_EQ(model->m_dwLongParameter, 0u);
        EXPECT_FALSE(model->m_block1.IsHeld());
        EXPECT_FALSE(model->m_block2.IsHeld());
        EXPECT_EQ(model->m_block1.GetLength(), 0u);
        EXPECT_EQ(model->m_block2.GetLength(), 0u);
        EXPECT_EQ(model->m_byModuleAnswer, 0);
        EXPECT_EQ(model->m_byLanguageFileCount, 0);
        EXPECT_TRUE(model->m_strLoggerName.IsEmpty());
    }

    // These checks cover the whole loop at once and lie outside SCOPED_TRACE, so a failure here
    // does not name the model that caused the traffic.
    EXPECT_TRUE(backend->Written().empty());
    EXPECT_EQ(backend->LineChanges().size(), linesBefore);
    EXPECT_EQ(backend->AppliedSettings().size(), settingsBefore);
    EXPECT_TRUE(boxes.Texts().empty());
    port.Close();
}

TEST(LfFreshObject, WithoutAPortCommandsFailQuietly) {
    // The virtual clock must be in use before the calls. It still reads 0 at the end, which proves
    // that no call waits for an answer when there is no port.
    CVirtualClock clock;
    CScopedClock use(&clock);
    CInstrument_ZV38 model;
    EXPECT_EQ(model.m_pPort, nullptr);
    EXPECT_FALSE(model.Identify());
    EXPECT_FALSE(model.DetectBootMode());
    // Without a port the baud calls still report success, while Identify and DetectBootMode report
    // failure. Callers cannot take a TRUE from these two as a sign of a connection.
    EXPECT_TRUE(model.SetFastBaud());
    EXPECT_TRUE(model.RestoreBaud());
    EXPECT_EQ(clock.NowMs(), 0u);
}

TEST(LfBlockBuffer, DataBufferReplacesTheHeldBlockAndTheObjectFreesIt) {
    CInstrument_ZV38 model;
    const BYTE first[] = {1, 2, 3};
    const BYTE second[] = {9, 8};
    model.SetDataBuffer(first, 3);
    // The second block is shorter than the first, so a leftover third byte would show in the
    // comparison below, which expects exactly {9, 8}.
    model.SetDataBuffer(second, 2);
    ASSERT_TRUE(model.m_block1.IsHeld());
    EXPECT_EQ(model.m_block1.GetOrigin(), CLfBlockBuffer::Origin::kHandedIn);
    EXPECT_EQ(std::vector<BYTE>(model.m_block1.Bytes().begin(), model.m_block1.Bytes().end()),
              (std::vector<BYTE>{9, 8}));
}

TEST(LfDirectory, ResetRxBufferEmptiesTheSnapshotOnly) {
    CInstrument_ZV38 model;
    // Two lists are filled so that the test can tell a reset of the snapshot from a reset of
    // everything: the kListKind1 entry has to survive.
    model.m_lists[CInstrument_ZV38::kListSnapshot].Add(1);
    model.m_lists[CInstrument_ZV38::kListKind1].Add(7);
    model.ResetRxBuffer();
    EXPECT_TRUE(model.m_lists[CInstrument_ZV38::kListSnapshot].IsEmpty());
    EXPECT_EQ(model.m_lists[CInstrument_ZV38::kListKind1].GetSize(), 1);
}

}  // namespace
