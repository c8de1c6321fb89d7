// Shared by the tests of the memory-image plans: an application with a fake instrument, scripted
// message boxes and dialogs, a plan tree with a folder of channel tables, and image records
// written out byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/channel_autoscan.h"
#include "channels/broadcast/channel_ter_memory.h"
#include "channels/broadcast/channel_ter_std.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/propriety_directory.h"
#include "plan/propriety_plans.h"
#include "platform/base/byte_order.h"
#include "testing/fake_instrument.h"
#include "testing/scripted_messagebox.h"

using ImageBytes = std::vector<BYTE>;

// The first 8 bytes of a terrestrial image record: table, plan, programme, channel, kHz (high first).
inline ImageBytes RecordHead(BYTE table, BYTE plan, BYTE program, BYTE channel, DWORD khz) {
    ImageBytes head = {table, plan, program, channel, 0, 0, 0, 0};
    StoreBE32(head.data() + 4, khz);
    return head;
}

// A 14-byte terrestrial analog image record.
inline ImageBytes AnalogRecord(BYTE table, BYTE plan, BYTE program, BYTE channel, DWORD khz, BYTE sounds = 0x00,
                               BYTE colour = 1, BYTE carried = 0x00) {
    ImageBytes record = RecordHead(table, plan, program, channel, khz);
    record.insert(record.end(), {carried, carried, carried, sounds, colour, carried});
    return record;
}

// A 12-byte terrestrial digital image record.
inline ImageBytes DigitalRecord(BYTE table, BYTE plan, BYTE program, BYTE channel, DWORD khz, BYTE modulation,
                                BYTE byte10, BYTE byte11, BYTE byte9 = 0x00) {
    ImageBytes record = RecordHead(table, plan, program, channel, khz);
    record.insert(record.end(), {modulation, byte9, byte10, byte11});
    return record;
}

// An image of the kind's size: the records from record 0, free (0xFF) after them.
inline ImageBytes ImageOf(size_t size, const std::vector<ImageBytes>& records) {
    ImageBytes image(size, 0xFF);
    size_t at = 0;
    for (const ImageBytes& record : records) {
        std::copy(record.begin(), record.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
        at += record.size();
    }
    return image;
}

// Image record n of a plan.
inline ImageBytes RecordAt(const CMemoryImagePlan& plan, int n, size_t size) {
    auto image = plan.GetImage();
    return ImageBytes(image.begin() + static_cast<std::ptrdiff_t>(n * size),
                      image.begin() + static_cast<std::ptrdiff_t>((n + 1) * size));
}

// A standard plan of 16-byte entries (name, MHz) with its plan-wide sound-1, sound-2 and colour
// codes in its property record.
inline CChannel_ter_std* NewChannelTable(const char* name, BYTE file,
                                         const std::vector<std::pair<const char*, double>>& channels, BYTE sound1 = 1,
                                         BYTE sound2 = 1, BYTE colour = 1) {
    auto* propriety = new CPropriety_Broad;
    propriety->SetName(name);
    propriety->SetFileNumber(file);
    propriety->SetValue(PVT_SOUND1, &sound1);
    propriety->SetValue(PVT_SOUND2, &sound2);
    propriety->SetValue(PVT_DEV_NOISE, &colour);
    propriety->SetCapacity(150);
    auto* table = new CChannel_ter_std(propriety);
    table->SetName(name);
    // Each entry is stored alone and copied to its place: SetRecord sorts within the count.
    for (size_t i = channels.size(); i-- > 0;) {
        ImageBytes entry(16, 0);
        std::copy_n(channels[i].first, std::min<size_t>(3, strlen(channels[i].first)), entry.begin());
        table->SetFrequency(entry.data(), channels[i].second);
        table->SetCount(1);
        table->SetRecord(0, entry.data());
        table->CopyRecord(0, static_cast<WORD>(i));
    }
    table->SetCount(static_cast<WORD>(channels.size()));
    return table;
}

// A band folder under the root with its property record: positions, capacity and the unknown
// table address (-1), as the document tree makes it.
template <class Band, class Properties>
Band* AddBandFolder(CPlan_Memory& root, const char* name, int positions, int capacity) {
    auto* band = new Band;
    root.AddChild(name, band);
    auto* properties = new Properties;
    properties->SetPositions(static_cast<BYTE>(positions));
    properties->SetCapacity(static_cast<WORD>(capacity));
    properties->SetDefaultValue(-1);
    band->SetProperties(properties);
    return band;
}

class MemoryImageTest : public ::testing::Test {
protected:
    MemoryImageTest() {
        app.m_pInstrument = &instrument;
        root.MakeDirectory("Instrument Files");
    }
    ~MemoryImageTest() override {
        app.m_pInstrument = nullptr;
        RegisterModifyAnalogDialog(nullptr);
        RegisterModifyDigitalDialog(nullptr);
    }

    static constexpr const char* kTablePath = "Instrument Files\\Standard";

    // The folder "Standard" of channel tables, with positions for them.
    CDirectory* AddTableFolder(int positions = 4) {
        auto* folder = new CDirectory("Standard");
        auto* properties = new CPropriety_Directory;
        properties->SetPositions(static_cast<BYTE>(positions));
        folder->SetProperties(properties);
        root.AddChild("Standard", folder);
        return folder;
    }
    CChannel_ter_std* AddTable(CDirectory& folder, CChannel_ter_std* table) {
        folder.InsertChild(table->GetName(), table);
        folder.RebuildPositions();
        return table;
    }

    // A plan of the class in the folder "Memory", its property record of the class's kind
    // attached, linked to the tables (RefreshFileNumber).
    template <class Plan>
    Plan* AddPlan(const char* name, BYTE kind, const ImageBytes& image, WORD count) {
        auto* plan = new Plan(160);
        auto* propriety = new CPropriety;
        propriety->SetFileNumber(kind);
        plan->SetPropriety(propriety);
        plan->SetName(name);
        plan->SetCount(count);
        plan->SetImage(image.data());
        plan->DecodeImage();
        plan->SetReferencePath(kTablePath);
        plan->SetReferenceName("Standard");
        if (!memory) {
            memory = new CDirectory("Memory");
            root.AddChild("Memory", memory);
        }
        memory->InsertChild(name, plan);
        plan->RefreshFileNumber();
        return plan;
    }

    // Answers the dialog with the edit and keeps what the record handed over.
    void ScriptAnalog(int answer, std::function<void(CModifyAnalogValues&)> edit = nullptr) {
        RegisterModifyAnalogDialog(Answering(answer, std::move(edit), seenAnalog));
    }
    void ScriptDigital(int answer, std::function<void(CModifyDigitalValues&)> edit = nullptr) {
        RegisterModifyDigitalDialog(Answering(answer, std::move(edit), seenDigital));
    }
    template <class Values>
    std::function<int(Values&)> Answering(int answer, std::function<void(Values&)> edit, Values& seen) {
        return [this, answer, edit = std::move(edit), &seen](Values& values) {
            ++runs;
            seen = values;
            if (edit) edit(values);
            return answer;
        };
    }

    CAppState app;
    CFakeInstrument instrument{10};
    CScriptedMessageBox boxes;
    CPlan_Memory root;
    CDirectory* memory = nullptr;
    int runs = 0;
    CModifyAnalogValues seenAnalog;
    CModifyDigitalValues seenDigital;
};
