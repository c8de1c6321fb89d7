// The form model of the "Modify Program" family without a window: what the member descriptions
// change in the shared behaviour.
#include "views/dialogs/modify_program_form.h"

#include <functional>
#include <map>

#include "channels/broadcast/memory_image_test_support.h"
#include "views/dialogs/modify_program_test_support.h"

namespace {

using namespace modify_program;

// Controls as plain data; the values are the form's own, and a read takes what was typed.
class CFakeSurface : public CProgramFormSurface {
public:
    bool Exchange(bool read) override {
        if (read && typed) typed();
        typed = nullptr;
        return true;
    }
    void Show(int id, bool shown) override { visible[id] = shown; }
    void Enable(int, bool) override {}
    void ResetList(int id) override { entries[id].clear(); }
    void AddEntry(int id, const CString& text, int) override { entries[id].push_back(text); }
    int EntryCount(int id) const override {
        const auto it = entries.find(id);
        return it == entries.end() ? 0 : static_cast<int>(it->second.size());
    }
    void SelectEntry(int, int) override {}
    int SelectedValue(int) const override { return -1; }
    void SetTitle(const CString&) override {}
    void ReportError(const CString& text) override { errors.push_back(text); }
    void Close() override { closed = true; }

    std::map<int, bool> visible;
    std::map<int, std::vector<CString>> entries;
    std::vector<CString> errors;
    bool closed = false;
    std::function<void()> typed;  // the user's typing, taken by the next read
};

class ModifyProgramFormTest : public MemoryImageTest {
protected:
    void SetUp() override {
        CDirectory* folder = AddTableFolder();
        // Sound 3: SECAM.
        oirt = AddTable(*folder, NewChannelTable("OIRT", 0, {{"R21", 471.25}, {"R22", 479.25}}, 3, 1, 1));
    }
    void Open(CModifyProgramForm& form, int mode, int type, double mhz, double lo) {
        LendContext(form.context, {oirt});
        ProgramValues& v = form.values;
        v.mode = mode;
        v.type = type;
        v.frequencyMHz = mhz;
        v.localOscMHz = lo;
        v.country = 0;
        v.parameter = 27.5;
        v.programNumber = 1;
        v.maxPrograms = 99;
        form.OnInitDialog();
    }

    CChannel_ter_std* oirt = nullptr;
};

struct MemberCase {
    const char* name;
    const ProgramMember& (*member)();
    std::vector<CString> modes;
    double cBandFirst, cBandLast;  // 0 / 0: none
};

const MemberCase kMembers[] = {
    {"183", ReferenceMember, {"AN.TV.", "QAM", "COFDM", "AN.SAT", "QPSK", "FM RADIO", "DAB", "VSB"}, 0, 0},
    {"226", FecMember, {"AN.SAT", "QPSK"}, 2000, 6000},
    {"232", TerrestrialMember, {"AN.TV.", "COFDM", "FM RADIO"}, 0, 0},
    {"233", TerSatMember, {"AN.TV.", "QAM", "COFDM", "AN.SAT", "QPSK", "FM RADIO"}, 5000, 6000},
    {"235", TiltMember, {"AN.TV.", "QAM", "COFDM", "RADIO"}, 0, 0},
    {"238", IsiMember, {"AN.TV.", "QAM", "AN.SAT", "QPSK", "RADIO"}, 5000, 6000},
    {"256", TiltSatMember, {"AN.TV.", "QAM", "AN.SAT", "QPSK", "RADIO", "DAB"}, 5000, 6000},
};

TEST_F(ModifyProgramFormTest, EachMemberOffersItsModesAndItsCBand) {
    for (const MemberCase& c : kMembers) {
        CFakeSurface surface;
        CModifyProgramForm form(c.member(), surface);
        Open(form, kQpsk, 0, 11000, 9750);
        EXPECT_EQ(surface.entries[kIdcMode], c.modes) << c.name;
        for (double lo : {1999.0, 2000.0, 4999.0, 5000.0, 6000.0, 6001.0}) {
            form.SetLnbOscillator(lo);
            const bool inside = c.cBandLast != 0 && lo >= c.cBandFirst && lo <= c.cBandLast;
            EXPECT_EQ(form.cBand, inside ? 1 : 0) << c.name << " LO " << lo;
        }
    }
}

// The members of the inverted LNB from 5000 MHz check QPSK below the LO inside the band and the
// terrestrial modes without the LO.
TEST_F(ModifyProgramFormTest, CBandMembersCheckBelowTheLoAndTerrestrialModesWithoutIt) {
    struct Case {
        int mode;
        double frequency, lo;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {kQpsk, 3000, 5150, nullptr},
        {kQpsk, 4200, 5150, nullptr},
        {kQpsk, 4200.5, 5150, "The frequency value must be between   3000 and    4200"},
        {kQpsk, 11900, 9750, nullptr},
        {kQpsk, 12000, 9750, "The frequency value must be between  10700 and   11900"},
        {kAnTv, 875, 9750, nullptr},
        {kAnTv, 875.1, 9750, "The frequency value must be between     45 and     875"},
    };
    for (const ProgramMember& (*member)() : {TerSatMember, IsiMember, TiltSatMember}) {
        for (const Case& c : cases) {
            CFakeSurface surface;
            CModifyProgramForm form(member(), surface);
            Open(form, c.mode, 0, c.frequency, c.lo);
            form.values.frequencyMHz = c.frequency;
            form.OnOkButton();
            EXPECT_EQ(surface.closed, c.message == nullptr) << member().idd << " " << c.frequency;
            EXPECT_EQ(surface.errors, c.message ? std::vector<CString>{c.message} : std::vector<CString>{})
                << member().idd << " " << c.frequency;
        }
    }
}

TEST_F(ModifyProgramFormTest, CBandMemberKeepsTheIntermediateFrequencyAcrossTheBand) {
    CFakeSurface surface;
    CModifyProgramForm form(TiltSatMember(), surface);
    Open(form, kQpsk, 0, 11000, 9750);
    surface.typed = [&] { form.values.localOscMHz = 5150; };  // over 9750
    form.OnLocalOscChange();
    EXPECT_EQ(form.values.frequencyMHz, 3900);
    EXPECT_EQ(form.cBand, 1);
    surface.typed = [&] { form.values.localOscMHz = 9750; };
    form.OnLocalOscChange();
    EXPECT_EQ(form.values.frequencyMHz, 11000);
    EXPECT_EQ(form.cBand, 0);
}

// The tilt member keeps the colour standards and four carriers and checks
// the frequency as such.
TEST_F(ModifyProgramFormTest, TiltMemberIsTerrestrialWithColourStandards) {
    CFakeSurface surface;
    CModifyProgramForm form(TiltMember(), surface);
    Open(form, kAnTv, 2, 875, 9750);  // SCRAMB: the country's SECAM
    EXPECT_EQ(surface.entries[kIdcType], (std::vector<CString>{"NTSC", "PAL", "SECAM"}));
    EXPECT_EQ(form.values.type, 2);
    EXPECT_EQ(surface.entries[kIdcParameterList], (std::vector<CString>{"4.500 ", "5.500 ", "6.000 ", "6.500 "}));
    EXPECT_EQ(form.values.frequencyMHz, 875);
    form.OnOkButton();
    EXPECT_TRUE(surface.closed) << "no LO in the check";
}

// A programme past the plan's capacity (a file whose count exceeds it) cannot be stored there:
// OK refuses its number with the range message, on every member, and the dialog stays open.
TEST_F(ModifyProgramFormTest, OkRefusesANumberPastTheCapacity) {
    for (const MemberCase& c : kMembers) {
        for (const auto& [number, message] :
             {std::pair<int, const char*>{3, nullptr}, {1, nullptr}, {4, "4 program out of range (1-3)"},
              {0, "0 program out of range (1-3)"}}) {
            CFakeSurface surface;
            CModifyProgramForm form(c.member(), surface);
            Open(form, kAnTv, 3, 471.25, 0);
            form.values.maxPrograms = 3;
            form.values.programNumber = number;
            form.OnOkButton();
            if (message) {
                EXPECT_FALSE(surface.closed) << c.name << " " << number;
                EXPECT_EQ(surface.errors, std::vector<CString>{message}) << c.name << " " << number;
            } else {
                // The frequency check that follows is the member's own.
                for (const CString& error : surface.errors)
                    EXPECT_EQ(error.Find("program out of range"), -1) << c.name << " " << number;
            }
        }
    }
}

// A COFDM programme at 626 MHz on a plan that holds only R21 and R22: OK untouched leaves the
// channel as shown (the opener keeps the programme's own label); a channel or country chosen,
// or a new frequency, does not.
TEST_F(ModifyProgramFormTest, OkUntouchedKeepsTheChannelAsShown) {
    struct Case {
        const char* name;
        std::function<void(CModifyProgramForm&, CFakeSurface&)> touch;
        bool kept;
    };
    const Case cases[] = {
        {"Untouched", [](CModifyProgramForm&, CFakeSurface&) {}, true},
        {"NameTyped", [](CModifyProgramForm& f, CFakeSurface& s) { s.typed = [&f] { f.values.name = "NEW"; }; }, true},
        {"ChannelChosen",
         [](CModifyProgramForm& f, CFakeSurface& s) {
             s.typed = [&f] { f.values.channel = 0; };
             f.OnChannelChange();
         },
         false},
        {"FrequencyTyped",
         [](CModifyProgramForm& f, CFakeSurface& s) { s.typed = [&f] { f.values.frequencyMHz = 634.0; }; }, false},
    };
    for (const Case& c : cases) {
        CFakeSurface surface;
        CModifyProgramForm form(ReferenceMember(), surface);
        Open(form, kCofdm, 0, 626.0, 0);
        c.touch(form, surface);
        form.OnOkButton();
        EXPECT_TRUE(surface.closed) << c.name;
        EXPECT_EQ(form.ChannelKept(), c.kept) << c.name;
    }
}

}  // namespace
