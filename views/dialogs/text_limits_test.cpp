// Every edit field that names or labels a stored record stops at the characters its record keeps:
// a longer text typed into it shows only those, OK stores them, and the record read back from
// its archive holds them whole.
#include <bit>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "channels/broadcast/channel_oem.h"
#include "channels/broadcast/channel_plan_kelvo.h"
#include "channels/broadcast/channel_rpl_zk8j.h"
#include "channels/broadcast/channel_user_data.h"
#include "channels/broadcast/memory_image_test_support.h"
#include "channels/custom/channel_custom_k7.h"
#include "channels/custom/channel_custom_zv32y.h"
#include "channels/custom/channel_custom_zv38.h"
#include "channels/custom/channel_custom_zw.h"
#include "channels/custom/channel_custom_zx.h"
#include "channels/custom/channel_custom_zxw.h"
#include "channels/custom/custom_plan_test_support.h"
#include "platform/base/byte_order.h"
#include "platform/ui/typed_text.h"
#include "testing/master_folder.h"
#include "views/dialogs/oem_dialogs_test_support.h"

namespace {

constexpr int kModifyButton = 1004;  // OK of the Modify Program, OEM and property dialogs
constexpr int kChannelOk = 3;        // the Modify Channel dialog closes by this button only
// 14 characters typed, of which the first 8 are kept. É and € take two and three bytes in UTF-8
// but count as one character each, so the kept name is 8 characters in 11 UTF-8 bytes.
constexpr const char* kLongName = "É€&<ABCDEFGHIJ";  // UTF-8, as typed
constexpr const char* kStoredName = "É€&<ABCD";

// The record a row edits, read back from its archive.
template <class Record>
std::unique_ptr<Record> ReloadedFromArchive(Record& record) {
    const std::vector<BYTE> bytes = Archived(record);
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    // Loading into a fresh object means that the edited name can reach the copy through the
    // archive alone, not through what the edited object still holds in memory.
    auto copy = std::make_unique<Record>();
    copy->Serialize(ar);
    return copy;
}

// strnlen stops at the first zero or at the width, so a field that is filled to its last byte and
// has no terminator is read without running into the bytes behind it.
CString TextIn(const BYTE* field, size_t width) {
    const auto* text = reinterpret_cast<const char*>(field);
    return CString(text, static_cast<int>(strnlen(text, width)));
}

// Declared ahead because the function type below names the class, the rows hold such functions,
// and the class itself takes the row as its parameter.
class TextLimitTest;
// Opens the row's dialog on its record with the user given; returns what the reloaded record holds.
using EditAndReadBack = CString (*)(TextLimitTest&, const std::function<void(CDialog&)>&);

// One edit field under test: where it is, what is typed, what must remain, which button closes the
// dialog, and the function that builds the record, opens its dialog and reads the result back.
struct LimitRow {
    const char* name;
    int dialog;  // its resource id, for the reader
    int field;
    const char* typed;  // UTF-8
    const char* held;   // UTF-8: what the field shows and the record keeps
    int ok;
    EditAndReadBack edit;
};
// GoogleTest finds this by argument lookup and prints the row as text in its messages; without it
// the row would appear as raw bytes.
void PrintTo(const LimitRow& row, std::ostream* os) {
    *os << row.name << " (dialog " << row.dialog << ", field " << row.field << ": \"" << row.typed << "\" keeps \""
        << row.held << "\")";
}

class TextLimitTest : public testing::TestWithParam<LimitRow>, public DialogDriver {
public:
    // The application state and the instrument get the same model code. The custom lists set their
    // own code on the plan afterwards, so a row's model can differ from the 39 here.
    TextLimitTest() {
        app.m_pInstrument = &instrument;
        app.m_nModelCode = 39;
        instrument.m_nModelCode = 39;
    }

    // A custom programme list of the family and model holding one programme, linked to the
    // standard plans; limits 45-862 and 950-2150 MHz.
    template <class Plan, class Program = CustomProgram>
    Plan& CustomList(const ProgramSpec& spec, int model) {
        // The list goes into the tree; callers work through the returned reference and delete
        // nothing.
        auto* plan = tree.Adopt(new Plan(MakeCustomPropriety("PLAN", 4, 0, 10)), "PLAN");
        plan->m_nModelCode = model;
        plan->SetReferencePath(CMasterFolder::MasterPath());
        plan->RefreshFileNumber();
        plan->SetTerrMinFreq(45.0f);
        plan->SetTerrMaxFreq(862.0f);
        plan->SetSatMinFreq(950.0f);
        plan->SetSatMaxFreq(2150.0f);
        // The count is raised first, so that index 0 lies within the list when SetRecord fills it.
        plan->SetCount(1);
        Program p;
        FillProgram(p, spec);
        EXPECT_EQ(plan->SetRecord(0, p.Bytes()), 1);
        return *plan;
    }
    // Program has to be the type that CustomList filled the record with, because GetRecord writes
    // the record straight into its bytes.
    template <class Plan, class Program = CustomProgram>
    static CString ProgrammeName(Plan& plan) {
        Program p;
        // The reloaded copy lasts until the end of this statement, by which time the record is in
        // p.
        EXPECT_EQ(ReloadedFromArchive(plan)->GetRecord(0, p.Bytes()), 1);
        return p.Name();
    }

    CAppState app;
    COemFakeInstrument instrument;
    // Collects the message boxes; the test expects that none came up.
    CScriptedMessageBox boxes;
    // The channels that the programmes below name, E3 and E4, have to be in this table.
    CMasterFolder tree{{{.name = "CCIR", .channels = {"E2", "E3", "E4"}}}};
};

// ---- The rows' records ----

constexpr ProgramSpec kSatellite = {.standard = 31, .channel = "E4", .frequency = 12500000, .oscillator = 9750,
                                    .parameter = 27500, .option = 1 << 5 | 2, .name = "SAT"};
// The specs are handed to EditCustomList as template arguments by reference, so they must be
// objects with static storage, not locals or temporaries.
constexpr ProgramSpec kCable = {.standard = 7, .channel = "E3", .frequency = 1080000, .parameter = 6900, .name = "CAB"};
constexpr ProgramSpec kAnalogue = {.standard = 3, .channel = "E3", .frequency = 1080000, .parameter = 1, .name = "ANA"};
constexpr ProgramSpec kDab = {.standard = 33, .channel = "E3", .frequency = 1080000, .parameter = 5057, .name = "DAB"};

// The list class, model and programme are template arguments, so each instantiation has the plain
// signature of EditAndReadBack and fits in the table. The steps are the same for each family:
// build a list of one programme, let the user edit it, and return the name from the reloaded
// archive.
template <class Plan, int kModel, const ProgramSpec& kSpec, class Program = CustomProgram>
CString EditCustomList(TextLimitTest& t, const std::function<void(CDialog&)>& user) {
    Plan& plan = t.CustomList<Plan, Program>(kSpec, kModel);
    // An answer of 1 means the dialog was closed by an accepted OK, so a refused entry fails here
    // and not just in the comparison of names.
    EXPECT_EQ(t.Drive([&] { return plan.EditRecord(0); }, user), 1);
    return TextLimitTest::ProgrammeName<Plan, Program>(plan);
}

// A KELVO2 plan: its programme's name is three characters and a zero in the entry's bytes 0-3.
CString EditKelvoPlan(TextLimitTest& t, const std::function<void(CDialog&)>& user) {
    auto* propriety = new CPropriety_Custom;
    propriety->SetName("PLAN A");
    propriety->SetCapacity(200);
    CChannel_PlanKELVO plan(propriety);
    plan.SetTerrMinFreq(47.0f);
    plan.SetTerrMaxFreq(862.0f);
    // The rest of the entry is zero, so the name starts as "A" with its terminator in place.
    BYTE entry[CChannel_PlanKELVO::kEntrySize] = {'A'};
    // The frequency is a double stored low byte first from byte 8; 474.0 lies between the limits
    // set above.
    StoreLE64(entry + 8, std::bit_cast<uint64_t>(474.0));
    plan.SetCount(1);
    EXPECT_EQ(plan.SetRecord(0, entry), 1);
    EXPECT_EQ(t.Drive([&] { return plan.EditRecord(0); }, user), 1);
    // entry is used again: the reloaded record overwrites what was put in before the edit.
    EXPECT_EQ(ReloadedFromArchive(plan)->GetRecord(0, entry), 1);
    // The width takes in the terminator. Had a fourth character replaced the zero, it would be
    // returned too and the comparison with "ROO" would fail.
    return TextIn(entry, 4);
}

// A standard channel plan's channel: three characters and a zero.
CString EditStandardPlan(TextLimitTest& t, const std::function<void(CDialog&)>& user) {
    // The table is created with new, and this pointer deletes it when the function ends.
    std::unique_ptr<CChannel_ter_std> plan(NewChannelTable("CCIR", 0, {{"E21", 471.25}}));
    plan->m_nModelCode = 39;
    plan->SetTerrMinFreq(45.0f);
    plan->SetTerrMaxFreq(862.0f);
    EXPECT_EQ(t.Drive([&] { return plan->EditRecord(0); }, user), 1);
    CString name;
    ReloadedFromArchive(*plan)->GetEntryNameAt(0, name);
    return name;
}

// A spectrum preset: ten name bytes, no terminator.
CString EditRplPreset(TextLimitTest& t, const std::function<void(CDialog&)>& user) {
    CChannel_rpl_zk8j presets;
    presets.SetCapacity(4);
    BYTE entry[CChannel_rpl_zk8j::kEntrySize] = {'P', '1'};
    // A complete preset, with start 100 below stop 200, so that the name is the only thing the
    // user has to touch.
    StoreLE64(entry + CChannel_rpl_zk8j::kStartOffset, std::bit_cast<uint64_t>(100.0));
    StoreLE64(entry + CChannel_rpl_zk8j::kStopOffset, std::bit_cast<uint64_t>(200.0));
    StoreLE64(entry + CChannel_rpl_zk8j::kLevelOffset, std::bit_cast<uint64_t>(70.0));
    StoreLE64(entry + CChannel_rpl_zk8j::kLineOffset, std::bit_cast<uint64_t>(60.0));
    entry[CChannel_rpl_zk8j::kDbCodeOffset] = 2;
    presets.SetCount(1);
    EXPECT_EQ(presets.SetRecord(0, entry), 1);
    EXPECT_EQ(t.Drive([&] { return presets.EditRecord(0); }, user), 1);
    EXPECT_EQ(ReloadedFromArchive(presets)->GetRecord(0, entry), 1);
    // A full name uses all ten bytes, so the width alone ends the text: "ABCDEFGHIJ" has no zero
    // after it.
    return TextIn(entry, CChannel_rpl_zk8j::kNameBytes);
}

// An installer line of the user data: 38 characters.
CString EditUserDataLine(TextLimitTest& t, const std::function<void(CDialog&)>& user) {
    CChannel_UserData data;
    // The object is used as constructed; the edit goes to row 2, and the same row is read back
    // from the copy.
    EXPECT_EQ(t.Drive([&] { return data.EditRecord(2); }, user), 1);
    CString line;
    // The line is "Owner & Co <installers> " with 24 characters and 14 more, 38 in all; the last
    // four of the 42 typed are dropped.
    ReloadedFromArchive(data)->GetCellText(2, 0, line);
    return line;
}

// The OEM block's texts, each a field of its width that ends in a zero.
template <int kOffset, int kWidth>
CString EditOemText(TextLimitTest& t, const std::function<void(CDialog&)>& user) {
    CChannel_Oem oem;
    oem.SetDefaults();
    t.Drive([&] { return oem.InitOemData(); }, user);
    // The copy is held in a variable because block refers to data inside it.
    const std::unique_ptr<CChannel_Oem> reloaded = ReloadedFromArchive(oem);
    const auto& block = reloaded->GetBlock();
    // Checked apart from the text, since TextIn would also accept a field filled to its last byte.
    // The 15 characters kept of the user name, for example, are followed by this zero.
    EXPECT_EQ(block[kOffset + kWidth - 1], 0) << "the field's last byte ends the text";
    return TextIn(block.data() + kOffset, kWidth);
}
using Oem = CChannel_Oem;

// The property records' names.
template <class Record>
CString EditPropertyName(TextLimitTest& t, const std::function<void(CDialog&)>& user) {
    // Works for the property classes that can be constructed empty and have SetName, SetCapacity,
    // Edit and GetName. The starting name "NAME" differs from the expected ones, so an edit that
    // stored nothing is noticed.
    Record record;
    record.SetName("NAME");
    record.SetCapacity(160);
    EXPECT_EQ(t.Drive([&] { return record.Edit(); }, user), 1);
    return ReloadedFromArchive(record)->GetName();
}

// In each row the typed text is longer than the held one, so a field without a limit would show
// too much. Held lengths follow the record: 8 characters for the custom programmes, 10 for the
// broadcast plan's name, 3 for a channel, 39 for the OEM destination and remote path, 11 for the
// setup name. Some dialogs appear twice, with a programme of another kind. A new row needs the
// button that closes its dialog, as three different ones are in use.
const LimitRow kLimitRows[] = {
    {"GenericList", 183, 1040, kLongName, kStoredName, kModifyButton, EditCustomList<CChannel_Custom, 40, kAnalogue>},
    {"ZxSatellite", 226, 1040, kLongName, kStoredName, kModifyButton, EditCustomList<CChannel_Custom_ZX, 18, kSatellite>},
    {"ZwTerrestrial", 232, 1040, kLongName, kStoredName, kModifyButton, EditCustomList<CChannel_Custom_ZW, 19, kAnalogue>},
    {"ZxwSatellite", 233, 1040, kLongName, kStoredName, kModifyButton, EditCustomList<CChannel_Custom_ZXW, 21, kSatellite>},
    {"ZxwAnalogue", 233, 1040, kLongName, kStoredName, kModifyButton, EditCustomList<CChannel_Custom_ZXW, 21, kAnalogue>},
    {"K7Dab", 235, 1040, kLongName, kStoredName, kModifyButton, EditCustomList<CChannel_Custom_K7, 39, kDab>},
    {"Zv32ySatellite", 238, 1040, kLongName, kStoredName, kModifyButton,
     EditCustomList<CChannel_Custom_ZV32Y, 38, kSatellite>},
    {"Zv32yCable", 238, 1040, kLongName, kStoredName, kModifyButton, EditCustomList<CChannel_Custom_ZV32Y, 38, kCable>},
    {"Zv38Satellite", 256, 1040, kLongName, kStoredName, kModifyButton,
     EditCustomList<CChannel_Custom_ZV38, 37, kSatellite, CustomProgramEx>},
    {"Zv38Cable", 256, 1040, kLongName, kStoredName, kModifyButton,
     EditCustomList<CChannel_Custom_ZV38, 37, kCable, CustomProgramEx>},
    {"Kelvo2Plan", 220, 1148, "ROOF", "ROO", IDOK, EditKelvoPlan},
    {"StandardPlanChannel", 158, 1034, "E21X", "E21", kChannelOk, EditStandardPlan},
    {"RplPreset", 222, 1153, "ABCDEFGHIJKL", "ABCDEFGHIJ", IDOK, EditRplPreset},
    {"UserDataLine", 208, 1125, "Owner & Co <installers> 0123456789ABCDEFGH", "Owner & Co <installers> 0123456789ABCD",
     IDOK, EditUserDataLine},
    {"OemDestination", 260, 1093, "ftp.example.com/a-very-long-destination-name", "ftp.example.com/a-very-long-destination",
     kModifyButton, EditOemText<Oem::kText1, Oem::kTextWidths[0]>},
    {"OemUsername", 260, 1299, "technician-é€-user", "technician-é€-u", kModifyButton,
     EditOemText<Oem::kText2, Oem::kTextWidths[1]>},
    {"OemPassword", 260, 1102, "0123456789abcdefgh", "0123456789abcde", kModifyButton,
     EditOemText<Oem::kText3, Oem::kTextWidths[2]>},
    {"OemRemotePath", 260, 1300, "/meters/uploads/a-very-long-remote-path-name", "/meters/uploads/a-very-long-remote-path",
     kModifyButton, EditOemText<Oem::kText4, Oem::kTextWidths[3]>},
    {"OemSetupName", 260, 1345, "SETUP & <ONE>", "SETUP & <ON", kModifyButton,
     EditOemText<Oem::kSetupName, Oem::kSetupNameWidth>},
    {"CustomPlanProperties", 182, 1040, kLongName, kStoredName, kModifyButton, EditPropertyName<CPropriety_Custom>},
    {"BroadcastPlanProperties", 160, 1040, "É€&<ABCDEFGHIJ", "É€&<ABCDEF", kModifyButton,
     EditPropertyName<CPropriety_Broad>},
    {"LoggerProperties", 184, 1040, kLongName, kStoredName, kModifyButton, EditPropertyName<CPropriety_Bin>},
};

// Looks at the text twice: in the field while the dialog is open, and in the record after the
// archive has been read back. The first check catches a field that takes too much although the
// record cuts it, the second a record that keeps less than the user saw.
TEST_P(TextLimitTest, TheFieldStopsAtWhatTheRecordKeepsAndTheRecordKeepsItWhole) {
    const LimitRow& row = GetParam();
    CString shown;
    const CString stored = row.edit(*this, [&](CDialog& d) {
        AfxTypeUtf8Text(&d, row.field, row.typed);
        // Read before OK, because the field is gone once the dialog closes.
        d.GetDlgItemText(row.field, shown);
        // The click on OK takes the focus from the field first.
        AfxSetFocusTo(&d, row.ok);
        // The click is sent as a command with the row's own id, so the same line serves buttons
        // 1004, 3 and IDOK.
        d.OnCommand(static_cast<UINT>(row.ok), BN_CLICKED);
    });
    // held is converted from UTF-8 first, so that both sides are in the same encoding.
    EXPECT_EQ(shown, CString::FromUtf8(row.held)) << "the field stops while typing";
    EXPECT_EQ(stored, CString::FromUtf8(row.held)) << "the record keeps what the field showed";
    // The surplus characters are dropped without a message, and OK raises none either.
    EXPECT_EQ(boxes.Texts(), std::vector<CString>{});
}

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EditFields, TextLimitTest, testing::ValuesIn(kLimitRows),
                         [](const testing::TestParamInfo<LimitRow>& info) { return std::string(info.param.name); });

}  // namespace
