// Shared by the tests of the satellite memory plans: image records written out byte by byte, an
// application with a fake instrument, scripted message boxes and the two "Modify Channel"
// dialogs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/channel_sat_memory.h"
#include "channels/broadcast/memory_image_test_support.h"
#include "plan/propriety.h"

constexpr size_t kSatAnalogImage = 1920;
constexpr size_t kSatDigitalImage = 2240;
constexpr size_t kSatAnalogRecord = 12;
constexpr size_t kSatDigitalRecord = 14;

// The first ten bytes of a satellite image record: plan, program, IF kHz and LO MHz (big-endian),
// LNB polarisation, byte 9; the record's own bytes after them.
inline ImageBytes SatRecord(size_t size, BYTE plan, BYTE program, DWORD ifKhz, WORD lo, BYTE lnbPol, BYTE byte9) {
    ImageBytes r(size, 0);
    r[0] = plan;
    r[1] = program;
    StoreBE32(&r[2], ifKhz);
    StoreBE16(&r[6], lo);
    r[8] = lnbPol;
    r[9] = byte9;
    return r;
}

// A 12-byte satellite analog image record.
inline ImageBytes SatAnalogRecord(BYTE plan, BYTE program, DWORD ifKhz, WORD lo = 9750, BYTE lnbPol = 1,
                                  BYTE sound = 0, BYTE video = 0, BYTE byte9 = 0) {
    ImageBytes r = SatRecord(kSatAnalogRecord, plan, program, ifKhz, lo, lnbPol, byte9);
    r[10] = video;
    r[11] = sound;
    return r;
}

// A 14-byte satellite digital image record.
inline ImageBytes SatDigitalRecord(BYTE plan, BYTE program, DWORD ifKhz, WORD lo = 9750, BYTE lnbPol = 0,
                                   WORD symbolRate = 27500, BYTE standard = 0, BYTE byte9 = 0, BYTE byte13 = 0) {
    ImageBytes r = SatRecord(kSatDigitalRecord, plan, program, ifKhz, lo, lnbPol, byte9);
    StoreBE16(&r[10], symbolRate);
    r[12] = standard;
    r[13] = byte13;
    return r;
}

struct SatKey {
    BYTE plan, program;
};

// An image of the plan's kind whose records hold the keys in the order given; each with its own
// IF (1000 MHz + 1 MHz per place) so that none is another's duplicate.
template <class Plan>
ImageBytes SatKeysImage(const std::vector<SatKey>& keys) {
    constexpr bool analog = std::is_same_v<Plan, CChannel_sat_analog>;
    std::vector<ImageBytes> records;
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto ifKhz = static_cast<DWORD>(1000000 + i * 1000);
        records.push_back(analog ? SatAnalogRecord(keys[i].plan, keys[i].program, ifKhz)
                                 : SatDigitalRecord(keys[i].plan, keys[i].program, ifKhz));
    }
    return ImageOf(analog ? kSatAnalogImage : kSatDigitalImage, records);
}

// "plan.program" of the image's first records; "free" for a free one.
template <class Plan>
std::vector<std::string> SatKeysOf(const Plan& plan, int records) {
    const size_t size = std::is_same_v<Plan, CChannel_sat_analog> ? kSatAnalogRecord : kSatDigitalRecord;
    std::vector<std::string> keys;
    for (int n = 0; n < records; ++n) {
        const ImageBytes r = RecordAt(plan, n, size);
        keys.push_back(r[0] == 0xFF ? "free" : std::to_string(r[0]) + "." + std::to_string(r[1]));
    }
    return keys;
}

class SatPlanTest : public ::testing::Test {
protected:
    SatPlanTest() { app.m_pInstrument = &instrument; }
    ~SatPlanTest() override {
        app.m_pInstrument = nullptr;
        RegisterModifyChannelSatAnalogDialog(nullptr);
        RegisterModifyChannelSatDigitalDialog(nullptr);
    }

    // A plan of the class with the image, its property record of the kind attached.
    template <class Plan>
    std::unique_ptr<Plan> MakePlan(const ImageBytes& image, WORD count) {
        auto plan = std::make_unique<Plan>();
        auto* propriety = new CPropriety;
        propriety->SetFileNumber(plan->GetKind());
        plan->SetPropriety(propriety);
        plan->SetName("SAT Plan");
        plan->SetCount(count);
        plan->SetImage(image.data());
        plan->DecodeImage();
        plan->SetSatMinFreq(950.0f);
        plan->SetSatMaxFreq(2150.0f);
        return plan;
    }
    template <class Plan>
    std::unique_ptr<Plan> KeysPlan(const std::vector<SatKey>& keys) {
        return MakePlan<Plan>(SatKeysImage<Plan>(keys), static_cast<WORD>(keys.size()));
    }

    // Answers the dialog of the class with the edit and keeps what the record handed over.
    template <class Values>
    void Script(int answer, std::function<void(Values&)> edit = nullptr) {
        auto run = [this, answer, edit](Values& values) {
            ++runs;
            Keep(values);
            if (edit) edit(values);
            return answer;
        };
        if constexpr (std::is_same_v<Values, CModifyChannelSatAnalogValues>) {
            RegisterModifyChannelSatAnalogDialog([run](CModifyChannelSatAnalogValues& v) mutable {
                return run(v);
            });
        } else {
            RegisterModifyChannelSatDigitalDialog([run](CModifyChannelSatDigitalValues& v) mutable {
                return run(v);
            });
        }
    }
    // The new plan and program for the class's dialog.
    template <class Plan>
    void ScriptKey(int answer, int plan, int program) {
        using Values = std::conditional_t<std::is_same_v<Plan, CChannel_sat_analog>, CModifyChannelSatAnalogValues,
                                          CModifyChannelSatDigitalValues>;
        Script<Values>(answer, [plan, program](Values& v) {
            v.planIndex = plan;
            v.programIndex = program;
        });
    }

    void Keep(const CModifyChannelSatAnalogValues& values) {
        seen = values;
        seenAnalog = values;
    }
    void Keep(const CModifyChannelSatDigitalValues& values) {
        seen = values;
        seenDigital = values;
    }

    CAppState app;
    CFakeInstrument instrument{10};
    CScriptedMessageBox boxes;
    int runs = 0;
    CModifyChannelSatValues seen;
    CModifyChannelSatAnalogValues seenAnalog;
    CModifyChannelSatDigitalValues seenDigital;
};
