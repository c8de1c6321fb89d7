// The model table of the fixed-frame family, and the factory's registration of every model class
// under the class name of the program's model table.
#include "instruments/fixedframe/models.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "link/factory.h"
#include "link/model_table.h"

using enum FfLink;

namespace {

// Sets up the fixed-frame models: rows of constant data say how each model differs, and the code
// turns a model code into a row and a row into an object. While the program's static objects are
// initialized, the program's model table is matched against these rows, and each match hands the
// factory a creation function. Creating a model later runs its constructors, which call
// ApplyModelRow to point the object at its row. The limits and hardware texts are held by address
// in the rows, so they must live as long as the table. Everything here is constant after start-up,
// so objects of one model share a single row.
constexpr FfTerrestrialLimits kX7Limits{.maxMHz = 878.0f, .minMHz = 45.0f};
// Same upper limit as kX7Limits, but reaching down to 4 MHz. Only the rows of models 22 and 36 use
// it; the other descendants of CInstrument_K_7 (30, 39, 46 and 48) take kWideLimits.
constexpr FfTerrestrialLimits kK7Limits{.maxMHz = 878.0f, .minMHz = 4.0f};
// Also used by the first serial branch, except for the three models that take kDruskaLimits.
constexpr FfTerrestrialLimits kWideLimits{.maxMHz = 1010.0f, .minMHz = 4.0f};  // ZV32Y line, KELVO models
// Used by models 74, 76 and 77 alone. The class name does not decide it: CInstrument_VOK_DRUSKA
// (61) and CInstrument_HUV_DRUSKA (82) have kWideLimits.
constexpr FfTerrestrialLimits kDruskaLimits{.maxMHz = 880.0f, .minMHz = 44.0f};

// Three blanks before the quoted word in the first text of the XW-9.
constexpr FfHardwareText kXw9Text{.flag = CInstrument_X_7::HwRevision21, .attempts = 6, .pauseAfterMs = 1500,
                                  .firstHardware = "Model   'XW9'", .secondHardware = "Model 'XW9-2'"};
// Asked once without a pause, so a missing text settles the flag at 0 straight away. The XW-9 may
// be asked 6 times with 1500 ms after each attempt, which adds up to 9 s of pauses before it gives
// up.
constexpr FfHardwareText kZv32kText{.flag = CInstrument_X_7::HwRevision24, .attempts = 1, .pauseAfterMs = 0,
                                    .firstHardware = "Model 'ZV32K'", .secondHardware = "Model 'ZV32K-2'"};

// The flash command bases of the three lines.
constexpr WORD kX7Flash = 11;
// Goes with CInstrument_W_7, CInstrument_W_8, and CInstrument_K_7 with its descendants, the second
// serial branch included.
constexpr WORD kW7Flash = 12;
// Goes with CInstrument_XW_7 and its descendants, the first serial branch included. So model 56
// has 13 while model 36, whose name and reply it shares, has 12.
constexpr WORD kXw7Flash = 13;

// The USB product ids that the serial branches keep from their USB ancestors.
constexpr WORD kZv32yProduct = 0x40;
// Model 22 opens its USB link with this id. Models 39, 46 and 48 descend from its class and repeat
// the id in their rows, but their IsUsbCapable returns FALSE.
constexpr WORD kK7Product = 0x39;

// One instance per model class gives each row a plain function of the type that FfModelRow::create
// expects, since the address of a constructor cannot be taken.
template <class Model>
CInstrument* Create(CSerialPortEx* port) {
    // The port constructors in models.h first delegate to the default constructor, so the row is
    // applied before m_pPort is set; code reached from ApplyModelRow must not count on the port.
    // The object comes from new and is handed out as a raw pointer, which the caller has to
    // manage.
    return new Model(port);
}

// A row inherits nothing from the row of its base class: what it leaves out takes the default of
// FfModelRow. CInstrument_ZV32Y derives from CInstrument_XW_9, yet row 28 names no hardwareText
// and therefore has none. Codes must be unique, because a search stops at the first match, while
// product ids and replies may repeat: 0x39 stands in rows 22, 39, 46 and 48. The link must agree
// with the branch the class derives from. Designators must follow the order of the members in
// FfModelRow.
const FfModelRow kModels[] = {
    {.code = 18, .className = "CInstrument_X_7", .create = Create<CInstrument_X_7>, .nameId = 2807,
     .replies = {{{.replyId = 21948}, {.replyId = 2799}}}, .link = Usb, .productIds = {0x35, 0x3E},
     .productIdFlag = CInstrument_X_7::HwRevision18, .limits = &kX7Limits, .flashCommandBase = kX7Flash},
    {.code = 19, .className = "CInstrument_W_7", .create = Create<CInstrument_W_7>, .nameId = 21273,
     .replies = {{{.replyId = 21274}, {.replyId = 21272}}}, .link = Usb, .productIds = {0x36},
     .limits = &kX7Limits, .flashCommandBase = kW7Flash},
    {.code = 20, .className = "CInstrument_XW_7", .create = Create<CInstrument_XW_7>, .nameId = 21276,
     .replies = {{{.replyId = 21277}, {.replyId = 21275}}}, .link = Usb, .productIds = {0x37},
     .limits = &kX7Limits, .flashCommandBase = kXw7Flash},
    {.code = 21, .className = "CInstrument_XW_9", .create = Create<CInstrument_XW_9>, .nameId = 21279,
     .replies = {{{.replyId = 21278}}}, .link = Usb, .productIds = {0x38}, .hardwareText = &kXw9Text,
     .limits = &kX7Limits, .flashCommandBase = kXw7Flash},
    {.code = 22, .className = "CInstrument_K_7", .create = Create<CInstrument_K_7>, .nameId = 2797,
     .replies = {{{.replyId = 2808}}}, .link = Usb, .productIds = {kK7Product}, .limits = &kK7Limits,
     .flashCommandBase = kW7Flash},
    {.code = 23, .className = "CInstrument_W_8", .create = Create<CInstrument_W_8>, .nameId = 21281,
     .replies = {{{.replyId = 21282}}}, .link = Usb, .productIds = {0x3A}, .limits = &kX7Limits,
     .flashCommandBase = kW7Flash},
    {.code = 24, .className = "CInstrument_ZV32K", .create = Create<CInstrument_ZV32K>, .nameId = 2819,
     .replies = {{{.replyId = 2823}}}, .link = Usb, .productIds = {0x3B}, .hardwareText = &kZv32kText,
     .limits = &kX7Limits, .flashCommandBase = kXw7Flash, .identifyLeavesSerialReception = true},
    {.code = 26, .className = "CInstrument_X7_8PSK", .create = Create<CInstrument_X7_8PSK>, .nameId = 21922,
     .replies = {{{.replyId = 21921}}}, .link = Usb, .productIds = {0x3D}, .limits = &kX7Limits,
     .flashCommandBase = kX7Flash},
    {.code = 27, .className = "CInstrument_X_7R", .create = Create<CInstrument_X_7R>, .nameId = 21927,
     .replies = {{{.replyId = 21926}}}, .link = Usb, .productIds = {0x3F}, .limits = &kX7Limits,
     .flashCommandBase = kX7Flash},
    {.code = 28, .className = "CInstrument_ZV32Y", .create = Create<CInstrument_ZV32Y>, .nameId = 21929,
     .replies = {{{.replyId = 21928}}}, .link = Usb, .productIds = {kZv32yProduct}, .limits = &kWideLimits,
     .flashCommandBase = kXw7Flash},
    {.code = 30, .className = "CInstrument_KELVO7", .create = Create<CInstrument_KELVO7>, .nameId = 21942,
     .replies = {{{.replyId = 21941}}}, .link = Usb, .productIds = {0x41}, .limits = &kWideLimits,
     .flashCommandBase = kW7Flash},
    {.code = 31, .className = "CInstrument_ZV32Y_USA", .create = Create<CInstrument_ZV32Y_USA>, .nameId = 21953,
     .replies = {{{.replyId = 21952}}}, .link = Usb, .productIds = {0x42}, .limits = &kWideLimits,
     .flashCommandBase = kXw7Flash},
    {.code = 32, .className = "CInstrument_ZV32Y_HK", .create = Create<CInstrument_ZV32Y_HK>, .nameId = 21962,
     .replies = {{{.replyId = 21961}}}, .link = Usb, .productIds = {0x43}, .limits = &kWideLimits,
     .flashCommandBase = kXw7Flash},
    {.code = 33, .className = "CInstrument_TRUVALON", .create = Create<CInstrument_TRUVALON>, .nameId = 21985,
     .replies = {{{.replyId = 21984}}}, .link = Usb, .productIds = {0x44}, .limits = &kWideLimits,
     .flashCommandBase = kXw7Flash},
    {.code = 34, .className = "CInstrument_PLOVIS_JVR_JVR", .create = Create<CInstrument_PLOVIS_JVR_JVR>,
     .nameId = 21987, .replies = {{{.replyId = 21986, .nameId = 21987}, {.replyId = 22195, .nameId = 22196}}},
     .link = Usb, .productIds = {0x45, 0x4D}, .productIdFlag = CInstrument_X_7::HwRevision34,
     .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    {.code = 35, .className = "CInstrument_TRUVALON_HK", .create = Create<CInstrument_TRUVALON_HK>, .nameId = 22001,
     .replies = {{{.replyId = 22000}}}, .link = Usb, .productIds = {0x46}, .limits = &kWideLimits,
     .flashCommandBase = kXw7Flash},
    {.code = 36, .className = "CInstrument_PLOVIS_DURIX", .create = Create<CInstrument_PLOVIS_DURIX>,
     .nameId = 22003, .replies = {{{.replyId = 22002}}}, .link = Usb, .productIds = {0x47}, .limits = &kK7Limits,
     .flashCommandBase = kW7Flash},
    {.code = 38, .className = "CInstrument_ZV13", .create = Create<CInstrument_ZV13>, .nameId = 22047,
     .replies = {{{.replyId = 22046}}}, .link = Usb, .productIds = {0x49}, .limits = &kWideLimits,
     .flashCommandBase = kXw7Flash},
    {.code = 39, .className = "CInstrument_KELVO5", .create = Create<CInstrument_KELVO5>, .nameId = 22054,
     .replies = {{{.replyId = 22053}}}, .link = SecondSerialBranch, .productIds = {kK7Product},
     .limits = &kWideLimits, .flashCommandBase = kW7Flash},
    {.code = 40, .className = "CInstrument_ZV32Y_CHINA", .create = Create<CInstrument_ZV32Y_CHINA>,
     .nameId = 22103, .replies = {{{.replyId = 22102}}}, .link = Usb, .productIds = {0x4A},
     .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    {.code = 41, .className = "CInstrument_TRUVALON_CHINA", .create = Create<CInstrument_TRUVALON_CHINA>,
     .nameId = 22105, .replies = {{{.replyId = 22104}}}, .link = Usb, .productIds = {0x4B},
     .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    {.code = 45, .className = "CInstrument_XW7", .create = Create<CInstrument_XW7>, .nameId = 22178,
     .replies = {{{.replyId = 22177}}}, .link = Usb, .productIds = {0x4C}, .limits = &kX7Limits,
     .flashCommandBase = kXw7Flash},
    {.code = 46, .className = "CInstrument_KELVO1", .create = Create<CInstrument_KELVO1>, .nameId = 22194,
     .replies = {{{.replyId = 22193}}}, .link = SecondSerialBranch, .productIds = {kK7Product},
     .limits = &kWideLimits, .flashCommandBase = kW7Flash},
    {.code = 47, .className = "CInstrument_UXEL_VY", .create = Create<CInstrument_UXEL_VY>, .nameId = 22198,
     .replies = {{{.replyId = 22197}}}, .link = Usb, .productIds = {0x4E}, .limits = &kWideLimits,
     .flashCommandBase = kXw7Flash},
    {.code = 48, .className = "CInstrument_KELVO48", .create = Create<CInstrument_KELVO48>, .nameId = 22214,
     .replies = {{{.replyId = 22213}}}, .link = SecondSerialBranch, .productIds = {kK7Product},
     .limits = &kWideLimits, .flashCommandBase = kW7Flash, .screenCapture = TRUE},
    {.code = 50, .className = "CInstrument_KT_ZV32_5VY", .create = Create<CInstrument_KT_ZV32_5VY>,
     .nameId = 22231, .replies = {{{.replyId = 22230}}}, .link = Usb, .productIds = {0x4F},
     .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    {.code = 51, .className = "CInstrument_BOLK_JVReu", .create = Create<CInstrument_BOLK_JVReu>,
     .nameId = 22234, .replies = {{{.replyId = 22233}}}, .link = FirstSerialBranch,
     .productIds = {kZv32yProduct}, .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    {.code = 52, .className = "CInstrument_BOLK_JVRus", .create = Create<CInstrument_BOLK_JVRus>,
     .nameId = 22236, .replies = {{{.replyId = 22235}}}, .link = FirstSerialBranch,
     .productIds = {kZv32yProduct}, .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    {.code = 53, .className = "CInstrument_PLOVIS_JVReu", .create = Create<CInstrument_PLOVIS_JVReu>,
     .nameId = 22238, .replies = {{{.replyId = 22237}}}, .link = FirstSerialBranch,
     .productIds = {kZv32yProduct}, .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    {.code = 54, .className = "CInstrument_PLOVIS_JVRus", .create = Create<CInstrument_PLOVIS_JVRus>,
     .nameId = 22240, .replies = {{{.replyId = 22239}}}, .link = FirstSerialBranch,
     .productIds = {kZv32yProduct}, .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    // Model 56 shows the name of model 36 and expects its reply.
    {.code = 56, .className = "CInstrument_PLOVIS_DURIX_kaf", .create = Create<CInstrument_PLOVIS_DURIX_kaf>,
     .nameId = 22003, .replies = {{{.replyId = 22002}}}, .link = FirstSerialBranch,
     .productIds = {kZv32yProduct}, .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    {.code = 57, .className = "CInstrument_PLOVIS_VOK", .create = Create<CInstrument_PLOVIS_VOK>, .nameId = 22248,
     .replies = {{{.replyId = 22247}}}, .link = FirstSerialBranch, .productIds = {kZv32yProduct},
     .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    {.code = 60, .className = "CInstrument_VY_TAVeu", .create = Create<CInstrument_VY_TAVeu>, .nameId = 22273,
     .replies = {{{.replyId = 22272}}}, .link = FirstSerialBranch, .productIds = {kZv32yProduct},
     .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    {.code = 61, .className = "CInstrument_VOK_DRUSKA", .create = Create<CInstrument_VOK_DRUSKA>, .nameId = 22275,
     .replies = {{{.replyId = 22274}}}, .link = FirstSerialBranch, .productIds = {kZv32yProduct},
     .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    {.code = 66, .className = "CInstrument_VY_XU", .create = Create<CInstrument_VY_XU>, .nameId = 22289,
     .replies = {{{.replyId = 22288}}}, .link = FirstSerialBranch, .productIds = {kZv32yProduct},
     .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    // Models 74, 76 and 77 expect the same reply: the model selected decides the class.
    {.code = 74, .className = "CInstrument_W7_DRUSKA", .create = Create<CInstrument_W7_DRUSKA>, .nameId = 22307,
     .replies = {{{.replyId = 22303}}}, .link = FirstSerialBranch, .productIds = {kZv32yProduct},
     .limits = &kDruskaLimits, .flashCommandBase = kXw7Flash},
    {.code = 76, .className = "CInstrument_XU_DRUSKA", .create = Create<CInstrument_XU_DRUSKA>, .nameId = 22304,
     .replies = {{{.replyId = 22303}}}, .link = FirstSerialBranch, .productIds = {kZv32yProduct},
     .limits = &kDruskaLimits, .flashCommandBase = kXw7Flash},
    {.code = 77, .className = "CInstrument_XU_NIVKO", .create = Create<CInstrument_XU_NIVKO>, .nameId = 22308,
     .replies = {{{.replyId = 22303}}}, .link = FirstSerialBranch, .productIds = {kZv32yProduct},
     .limits = &kDruskaLimits, .flashCommandBase = kXw7Flash},
    {.code = 82, .className = "CInstrument_HUV_DRUSKA", .create = Create<CInstrument_HUV_DRUSKA>, .nameId = 22318,
     .replies = {{{.replyId = 22317}}}, .link = FirstSerialBranch, .productIds = {kZv32yProduct},
     .limits = &kWideLimits, .flashCommandBase = kXw7Flash},
    // Not in the program's model table: nothing creates it.
    {.code = 1000, .className = "CInstrument_ZEL_TAV", .create = Create<CInstrument_ZEL_TAV>, .nameId = 2832,
     .replies = {{{.replyId = 2829}}}, .link = Usb, .productIds = {0x3C}, .limits = &kX7Limits,
     .flashCommandBase = kX7Flash},
};

// Every code of the program's model table whose class is one of the family's is made by it.
const bool kRegistered = [] {
    // The program's table drives the loop, so a row whose code is absent there, such as 1000, is
    // never registered. kModels is defined above in the same source file and is therefore ready
    // when this initializer runs.
    for (const ModelRow& model : ModelTable()) {
        const FfModelRow* row = FindFixedFrameModel(model.code);
        // Both code and class name must agree; a code listed with some other class is left alone
        // here. The names are compared as text because equal literals from two source files need
        // not share an address. Only the function pointer is passed on, so no instrument is
        // constructed during start-up.
        if (row && std::strcmp(row->className, model.className) == 0) RegisterInstrumentClass(model.code, row->create);
    }
    // The value says nothing about success: it is true even if no model matched. It exists so that
    // initializing the constant runs the loop.
    return true;
}();

}  // namespace

// A view of the static array, not a copy: it stays valid for the whole run, and row addresses
// taken from it equal those from FindFixedFrameModel.
std::span<const FfModelRow> FixedFrameModels() { return kModels; }

// Searches from the front because the codes have gaps and cannot serve as an index: code 24 is at
// position 6, code 26 at position 7, and code 25 gives null.
const FfModelRow* FindFixedFrameModel(int code) {
    auto it = std::find_if(std::begin(kModels), std::end(kModels), [code](const FfModelRow& r) { return r.code == code; });
    // The address of the element in kModels itself, so callers may keep it but must not delete it.
    return it == std::end(kModels) ? nullptr : &*it;
}

// Runs once for each constructor along the class chain, base first, and the last call wins. For
// CInstrument_XU_DRUSKA the rows 19, 20, 21, 28, 51, 53 and finally 76 are applied. A base
// constructor therefore sees its own row, not that of the finished model.
void CInstrument_X_7::ApplyModelRow(int modelCode) {
    const FfModelRow* row = FindFixedFrameModel(modelCode);
    // An unknown code changes nothing, so the object keeps the row, code and name that a base
    // constructor gave it.
    if (!row) return;
    // The three members are replaced together; changing one alone would leave the object with the
    // code or name of an ancestor.
    m_pModel = row;
    m_nModelCode = row->code;
    // The name before any identify reply. A reply may carry its own: model 34 starts with 21987,
    // and its second reply, 22195, brings name 22196.
    m_strModelName = CString::FromId(row->nameId);
}
