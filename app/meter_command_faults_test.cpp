// Meter commands in the running application ending in a fault. Connect on its own, against a
// simulated meter of each family the command reaches: model 34 behind the fake HID device and model 59 through its USB-serial bridge,
// which the search finds, and the KELVO2 (model 11) and the ZK9K (model 10) on a pseudo-terminal,
// reached through the model and port questions. The meter is lost or falls silent as the first
// frame of the identification arrives, or garbles every answer (a wrong acknowledgement, a NAK
// for every acknowledgement, a wrong start byte; on the KELVO2's and the ZK9K's control-byte line
// also a wrong end byte, or an answer short of its last byte and silence after it). Then
// "PC -> Instrument" of a ZV38-line OEM file (model 59 through its bridge), the line lost, the
// meter silent or refusing the write at each file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/app_test_support.h"
#include "app/resources/commands.h"
#include "app/status_panes.h"
#include "channels/broadcast/channel_oem_zv38.h"
#include "instruments/earlier/zk9k_test_support.h"
#include "instruments/lengthframed/lengthframed_test_support.h"
#include "link/connection.h"
#include "link/instrument_type_dialog.h"
#include "link/model_table.h"
#include "link/port_settings_dialog.h"
#include "link/usb_link.h"
#include "plan/propriety_plans.h"
#include "platform/io/serial_port.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_hid_device.h"
#include "testing/sim_fixedframe.h"
#include "testing/sim_instruments.h"
#include "testing/sim_kelvo2.h"
#include "testing/sim_lengthframed.h"
#include "testing/sim_serial_link.h"
#include "testing/sim_zk9.h"
#include "testing/virtual_clock.h"

namespace {

constexpr char kNoAnswer[] = "Instrument doesn't respond. Test instrument connection";
constexpr char kUsbUnanswered[] =
    "Cannot connect\nUSB meter: opened, but the instrument does not answer. Test instrument connection";
constexpr BYTE kLfNak = 0x15;  // in place of the answer's start byte

enum class Family { kUsb34, kBridge59, kKelvo2, kZk9k };
// kWrongEnd: every answer ends with a wrong end byte; kShort: the first answer comes short of its
// last byte, and nothing after it (the control-byte line only).
enum class Fault { kLineCut, kSilent, kGarbage, kWrongEnd, kShort };

void PrintTo(const std::tuple<Family, Fault>& c, std::ostream* os) {
    *os << static_cast<int>(std::get<0>(c)) << "/" << static_cast<int>(std::get<1>(c));
}

// What a simulated meter holds, as bytes in text.
std::string Contents(const CSimItemStore& items) {
    std::string held;
    for (const CSimItemKey& key : items.List())
        held += std::to_string(key.category) + "." + std::to_string(key.number) + "=" + SimHex(*items.Get(key)) + ";";
    return held;
}

class ConnectFaultTest : public RunningShellTest, public testing::WithParamInterface<std::tuple<Family, Fault>> {
protected:
    void SetUp() override {
        m_previousBackend = SetUsbHidBackend(&m_hid);
        RunningShellTest::SetUp();
        const std::string sysfs = m_folders.Folder().File("sys");
        const std::string devices = m_folders.Folder().File("dev");
        // The port question lists the serial ports there, none but the meter's.
        std::filesystem::create_directories(sysfs + "/class/tty");
        SetDefaultLinkRoots(sysfs.c_str(), devices.c_str());
        switch (std::get<0>(GetParam())) {
            case Family::kUsb34: {
                auto sim = std::make_unique<CSimFixedFrame>(FfIdentityOf(34));
                sim->Items().Put({2, 0}, FfPlanImage(2, 0, "MEM0", 0, {SimBytes{1}}));
                CSimHidFace& face = sim->AttachHid(m_hid, "/dev/hidraw-ff", 0x0483, FfProductIdOf(34));
                m_pull = [&face] { face.Device().Vanish(); };
                m_garble = [sim = sim.get()] { sim->WrongAckFor([](const SimBytes&) { return true; }, 1000000); };
                m_contents = [sim = sim.get()] { return Contents(sim->Items()); };
                m_model = 34;
                m_sim = std::move(sim);
                break;
            }
            case Family::kBridge59: {
                auto sim = std::make_unique<CSimLengthFramed>(CSimLfIdentity(59));
                sim->Files().Put({2, 0}, LfFileImage(2, 0, 40 + 32, "MEM0"));
                CSimPtyFace& face = sim->AttachPty();
                ASSERT_TRUE(SimPlugUsbSerialBridge(sysfs, devices, 1221, 2020, face.PortName().str()));
                m_pull = [&face] { face.Peer().Hangup(); };
                m_garble = [sim = sim.get()] { sim->WrongStartNext(1000000, kLfNak); };
                m_contents = [sim = sim.get()] { return Contents(sim->Files()); };
                m_model = 59;
                m_sim = std::move(sim);
                break;
            }
            case Family::kKelvo2: {
                auto sim = std::make_unique<CSimKelvo2>(Kelvo2IdentityOf(11));
                sim->SetDirectoryDelay(0);
                sim->Items().Put({1, 2}, Kelvo2PlanImage(2, "PLAN A", {0, 0, 0}));
                AskedFor(*sim, 11, 38400);
                m_garble = [sim = sim.get()] {
                    sim->RelayFaultFrom([](const SimBytes&) { return true; }, 1, CSimDevice::Relay::Nak);
                };
                m_contents = [sim = sim.get()] { return Contents(sim->Items()); };
                m_sim = std::move(sim);
                break;
            }
            case Family::kZk9k: {
                auto sim = std::make_unique<CSimZk9>(Zk9kIdentity());
                sim->SetTableMemory(0x0010, SimBytes{0x12, 0x34});
                sim->SetPlanMemory(0x0100, Zk9PlanHeader("SECOND", 1));
                AskedFor(*sim, 10, 9600);
                m_garble = [sim = sim.get()] {
                    sim->RelayFaultFrom([](const SimBytes&) { return true; }, 1, CSimDevice::Relay::Nak);
                };
                m_contents = [sim = sim.get()] {
                    return SimHex(sim->TableMemory(0x0010, 2)) + "/" + SimHex(sim->PlanMemory(0x0100, 16));
                };
                m_sim = std::move(sim);
                break;
            }
        }
    }
    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        if (m_app->m_pSerialPort) m_app->m_pSerialPort->Close();
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        if (m_sim) m_sim->Detach();
        SetDefaultLinkRoots(CString(), CString());
        UsbClose();
        SetUsbHidBackend(m_previousBackend);
    }

    // A meter the search does not find: the model question names it, the port question its
    // pseudo-terminal.
    void AskedFor(CSimDevice& sim, int model, int baudRate) {
        CSimPtyFace& face = sim.AttachPty();
        m_pull = [&face] { face.Peer().Hangup(); };
        m_port = face.PortName();
        m_model = model;
        m_portQuestion = true;
        m_baudRate = baudRate;
    }
    // The questions answered: the fixture's model, its port.
    void AnswerQuestions() {
        AfxSetModalDialogHook([this](CDialog& dialog) {
            if (auto* type = dynamic_cast<CInstrumentTypeDlg*>(&dialog)) {
                ++m_questions;
                type->m_nModelCode = m_model;
                dialog.EndDialog(IDOK);
            } else if (auto* settings = dynamic_cast<CDialog_PortSettings*>(&dialog)) {
                ++m_questions;
                settings->m_strPortName = m_port;
                settings->m_nBaudRate = m_baudRate;
                settings->m_nDataBits = 8;
                settings->m_byParity = 0;
                settings->m_byStopBits = 0;
                dialog.EndDialog(IDOK);
            }
        });
    }

    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    FakeHidBackend m_hid;
    IHidBackend* m_previousBackend = nullptr;
    std::unique_ptr<CSimDevice> m_sim;
    std::function<void()> m_pull;
    std::function<void()> m_garble;  // every answer from now on refused or garbled
    std::function<std::string()> m_contents;
    int m_model = 0;
    bool m_portQuestion = false;
    CString m_port;
    int m_baudRate = 0;
    int m_questions = 0;
    std::atomic<bool> m_cut{false};
};

// One box: the loss first where the line went, then the command's failure text, or else the
// step's own reason alone; no question after the meter was lost; the meter as it was, the link closed.
TEST_P(ConnectFaultTest, EndsInOneBoxAndNoQuestionAfterALoss) {
    const auto [family, fault] = GetParam();
    const std::string held = m_contents();
    const auto anyFrame = [](const SimBytes&) { return true; };
    if (fault == Fault::kLineCut) {
        m_sim->DropLineAt(anyFrame, 1, [this] {
            m_cut = true;
            m_pull();
        });
    } else {
        m_sim->OnFrame(anyFrame, 1, [this] { m_cut = true; });
        if (fault == Fault::kSilent)
            m_sim->RelayFaultFrom(anyFrame, 1, CSimDevice::Relay::Silence);
        else if (fault == Fault::kWrongEnd)
            m_sim->RelayFaultFrom(anyFrame, 1, CSimDevice::Relay::WrongEnd);
        else if (fault == Fault::kShort)
            m_sim->RelayFaultFrom(anyFrame, 1, CSimDevice::Relay::Short);
        else
            m_garble();
    }
    AnswerQuestions();

    Command(ID_CONNECT_INSTRUMENT);
    AfxProcessEvents();

    ASSERT_TRUE(m_cut) << "the meter was never asked";
    const std::vector<CString> texts = m_boxes.Texts();
    ASSERT_EQ(texts.size(), 1u) << testing::PrintToString(texts);
    if (fault == Fault::kLineCut) {
        const CString lost = family == Family::kUsb34
                                 ? CString("Connection lost: the USB instrument /dev/hidraw-ff is no longer available. "
                                           "The link has been closed.")
                                 : CString("Connection lost: the serial device ");
        EXPECT_EQ(texts[0].Left(lost.GetLength()), lost) << texts[0];
        const CString closing = CString("\n\n") + kNoAnswer;
        EXPECT_EQ(texts[0].Right(closing.GetLength()), closing) << texts[0];
    } else {
        // The meter is still there: the step that could not reach it says why, and that is all.
        // A USB meter's device opened, but the meter did not answer the link's test.
        EXPECT_EQ(texts[0], family == Family::kUsb34 ? CString(kUsbUnanswered) : CString(kNoAnswer));
    }
    // The questions of the meters the search does not find come first; the model question of
    // the others comes when their search found nothing, but never after a loss.
    const int asked = m_portQuestion ? 2 : fault == Fault::kLineCut ? 0 : 1;
    EXPECT_EQ(m_questions, asked);
    EXPECT_EQ(m_app->m_bConnected.load(), 0);
    EXPECT_EQ(UsbIsOpen(), 0) << "no device stays open that the meter did not answer on";
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), CString("DISCONNECT"));
    EXPECT_EQ(m_contents(), held) << "what the meter holds";
    m_sim->Log().TakeErrors();
}

std::string ConnectCaseName(const testing::TestParamInfo<std::tuple<Family, Fault>>& info) {
    const char* families[] = {"Usb34", "Bridge59", "Kelvo2", "Zk9k"};
    const char* faults[] = {"LineCut", "Silent", "Garbage", "WrongEnd", "Short"};
    return std::string(families[static_cast<int>(std::get<0>(info.param))]) + "_" +
           faults[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Families, ConnectFaultTest,
    testing::Values(std::tuple(Family::kUsb34, Fault::kLineCut), std::tuple(Family::kUsb34, Fault::kSilent),
                    std::tuple(Family::kUsb34, Fault::kGarbage), std::tuple(Family::kBridge59, Fault::kLineCut),
                    std::tuple(Family::kBridge59, Fault::kSilent), std::tuple(Family::kBridge59, Fault::kGarbage),
                    std::tuple(Family::kKelvo2, Fault::kLineCut), std::tuple(Family::kKelvo2, Fault::kSilent),
                    std::tuple(Family::kKelvo2, Fault::kGarbage), std::tuple(Family::kZk9k, Fault::kLineCut),
                    std::tuple(Family::kZk9k, Fault::kSilent), std::tuple(Family::kZk9k, Fault::kGarbage)),
    ConnectCaseName);

INSTANTIATE_TEST_SUITE_P(Garbled, ConnectFaultTest,
                         testing::Values(std::tuple(Family::kKelvo2, Fault::kWrongEnd),
                                         std::tuple(Family::kKelvo2, Fault::kShort),
                                         std::tuple(Family::kZk9k, Fault::kWrongEnd),
                                         std::tuple(Family::kZk9k, Fault::kShort)),
                         ConnectCaseName);

// ---- Write OEM file: the ZV38 line's OEM dialog sends its two files ----

// The OEM file (kind 18) goes first, its reference file (kind 16) after it was read back equal.
// The fault comes as the image frame of the case's file arrives. The confirmation, then one box:
// the loss first where the line went, then the write's failure text and what the meter may hold.
struct OemFileCase {
    const char* name;
    BYTE kind;       // the file whose image brings the fault: 18 the OEM file, 16 its reference
    Fault fault;
    bool oemFileWritten;  // the meter holds the OEM file afterwards
};

void PrintTo(const OemFileCase& c, std::ostream* os) { *os << c.name; }

class OemFileFaultTest : public RunningShellTest, public testing::WithParamInterface<OemFileCase> {
protected:
    void SetUp() override {
        RunningShellTest::SetUp();
        SetDefaultLinkRoots(m_folders.Folder().File("sys").c_str(), m_folders.Folder().File("dev").c_str());
    }
    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        if (m_app->m_pSerialPort) m_app->m_pSerialPort->Close();
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        m_sim.Detach();
        SetDefaultLinkRoots(CString(), CString());
    }

    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    CSimLengthFramed m_sim{CSimLfIdentity(59)};
};

TEST_P(OemFileFaultTest, EndsInOneBoxThatSaysWhatTheMeterMayHold) {
    const OemFileCase& c = GetParam();
    CSimPtyFace& face = m_sim.AttachPty();
    ConnectThroughBridge(*m_app, m_folders, 59, 1221, 2020, face.PortName().str());
    ASSERT_EQ(m_app->m_bConnected.load(), 1);
    const CString port = m_app->m_pSerialPort->GetPortName();
    auto* propriety = new CPropriety_Oem_ZV38;
    propriety->SetName("Custom");
    propriety->SetFileNumber(0);
    CChannel_Oem_ZV38 record(propriety);
    record.SetDefaults();

    std::atomic<bool> cut{false};
    // Each file's image begins with its own 0xA4 frame, the OEM file's first.
    const auto image = [](const SimBytes& frame) { return frame.size() > 3 && frame[3] == 0xA4; };
    const int occurrence = c.kind == 18 ? 1 : 2;
    if (c.fault == Fault::kLineCut) {
        m_sim.DropLineAt(image, occurrence, [&] {
            cut = true;
            face.Peer().Hangup();
        });
    } else if (c.fault == Fault::kSilent) {
        m_sim.OnFrame(image, occurrence, [&] { cut = true; });
        m_sim.RelayFaultFrom(image, occurrence, CSimDevice::Relay::Silence);
    } else {
        // The case's file's page and every page after it refused (answered 15), the OEM file's
        // one page taken before the reference file's.
        m_sim.OnFrame(image, occurrence, [&] { cut = true; });
        m_sim.RefusePagesNext(1000000, occurrence - 1);
    }
    // The dialog's "PC -> Instrument", then OK to its question.
    AfxSetModalDialogHook([](CDialog& dialog) { AfxClickDlgButton(&dialog, 1174); });
    m_boxes.Clear();
    m_boxes.Answer(IDOK);
    CStringArray names;
    EXPECT_EQ(record.ApplyOemData(0, names), 1);
    AfxProcessEvents();

    ASSERT_TRUE(cut) << "the fault never came";
    const std::vector<CString> texts = m_boxes.Texts();
    ASSERT_EQ(texts.size(), 2u) << testing::PrintToString(texts);
    EXPECT_EQ(texts[0], CString("Do you really want to download this file on Instrument"));
    const CString closing = " download  is aborted The meter may now hold its OEM settings only in part, or not at all.";
    if (c.fault == Fault::kLineCut) {
        EXPECT_EQ(texts[1], "Connection lost: the serial device " + port +
                                " is no longer available. The port has been closed.\n\n" + closing);
    } else {
        EXPECT_EQ(texts[1].Right(closing.GetLength()), closing) << texts[1];
        EXPECT_EQ(texts[1].Find("succesfully"), -1) << texts[1];
    }
    EXPECT_EQ(m_sim.Files().Get({18, 0}).has_value(), c.oemFileWritten) << "the OEM file on the meter";
    m_sim.Log().TakeErrors();
}

INSTANTIATE_TEST_SUITE_P(
    Files, OemFileFaultTest,
    testing::Values(OemFileCase{"LineCutAtTheOemFile", 18, Fault::kLineCut, false},
                    OemFileCase{"LineCutAtTheReferenceFile", 16, Fault::kLineCut, true},
                    OemFileCase{"SilentAtTheOemFile", 18, Fault::kSilent, false},
                    OemFileCase{"SilentAtTheReferenceFile", 16, Fault::kSilent, true},
                    OemFileCase{"RefusedAtTheOemFile", 18, Fault::kGarbage, false},
                    OemFileCase{"RefusedAtTheReferenceFile", 16, Fault::kGarbage, true}),
    [](const testing::TestParamInfo<OemFileCase>& info) { return std::string(info.param.name); });

}  // namespace
