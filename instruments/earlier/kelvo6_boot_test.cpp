// The KELVO6's firmware upgrade through its console, against the simulated KELVO6: the boot
// loader found by speed, erased, programmed and verified, the firmware restarted, the cable
// modem's image sent by XMODEM. What the meter holds afterwards is read back from the simulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "instruments/earlier/kelvo2_models.h"
#include "plan/app_state.h"
#include "platform/io/serial_port.h"
#include "testing/boot_scratch.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_frame_bytes.h"
#include "testing/sim_kelvo2.h"
#include "testing/sim_serial_link.h"
#include "testing/virtual_clock.h"

namespace {

constexpr size_t kKelvo6BootPage = CSimKelvo6::kPageSize;
constexpr BYTE kKelvo6BootNak = 0x15;
// Not a multiple of 128, so the XMODEM transfer must pad: seven blocks hold 896 bytes and the
// eighth only 104.
constexpr size_t kModemImageSize = 1000;

// Page 0 (the boot loader's, never written), pages 0x2000 and 0x2100; 0x2080 stays erased.
std::map<uint32_t, std::vector<BYTE>> Kelvo6BootPages() {
    std::map<uint32_t, std::vector<BYTE>> pages;
    for (uint32_t address : {0x0000u, 0x2000u, 0x2100u}) {
        std::vector<BYTE>& page = pages[address];
        // The address term sets the pages apart: they begin with 0x00, 0x40 and 0x5A. The step of
        // 5 keeps the bytes within a page distinct, so ProgramMap cannot skip one as blank.
        for (size_t i = 0; i < kKelvo6BootPage; ++i) page.push_back(static_cast<BYTE>((address >> 7) * 13 + i * 5));
    }
    return pages;
}

// 'P', the address high byte first in four bytes, the page, then zeros up to 2 x 128 + 10 bytes.
SimBytes Kelvo6BootPageFrame(uint32_t address) {
    const std::vector<BYTE> page = Kelvo6BootPages().at(address);
    SimBytes frame = {'P', static_cast<BYTE>(address >> 24), static_cast<BYTE>(address >> 16),
                      static_cast<BYTE>(address >> 8), static_cast<BYTE>(address)};
    frame.insert(frame.end(), page.begin(), page.end());
    // Command, address and page make 5 + 128 = 133 bytes; the zeros bring the frame to 266, the
    // length PageFrame fills to.
    frame.resize(2 * kKelvo6BootPage + 10, 0);
    return frame;
}

std::vector<BYTE> ModemImage() {
    std::vector<BYTE> image(kModemImageSize);
    // Without i / 256 the pattern would repeat every 256 bytes, and a block sent in place of the
    // one two further on would go unnoticed.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<BYTE>(i * 7 + i / 256);
    return image;
}

SimBytes Console(const char* text) { return SimBytes(text, text + std::char_traits<char>::length(text)); }

struct Kelvo6BootBench {
    Kelvo6BootBench() {
        app.m_strDocumentsFolder = scratch.Documents().c_str();
        app.m_pSerialPort = &link.Port();
        app.m_nModelCode = 25;
        sim.WatchLines(link.FakeBackend());
        // Reception starts suspended, so the tests also depend on TransactConsole resuming it
        // before it writes.
        link.Port().SuspendRx();
    }
    ~Kelvo6BootBench() { link.Port().ResumeRx(); }

    int Extract() { return model.ExtractFirmwarePackage(scratch.WritePackage(Kelvo6BootPages()).c_str(), 0); }
    // The modem's image where the package extraction leaves it, and what it records of it.
    void ModemFile(const std::vector<BYTE>& image) {
        const std::filesystem::path path = scratch.Work("cm.bin");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                    static_cast<std::streamsize>(image.size()));
        model.m_strCableModemFile = path.c_str();
        // The recorded size is 1000 whatever image is passed; UpgradeCableModem refuses a file of
        // another length before it sends a key.
        model.m_nCableModemSize = static_cast<int32_t>(kModemImageSize);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const CString& text : boxes.Texts()) texts.push_back(text.str());
        return texts;
    }
    // The frames of the firmware (beginning 'r'), each cut to its command and first parameter.
    std::vector<SimBytes> FirmwareFrames() {
        std::vector<SimBytes> frames;
        for (const SimBytes& frame : sim.Log().Frames())
            if (frame.size() == 6 && frame[0] == 'r') frames.push_back({frame[1], frame[2]});
        return frames;
    }

    // Members are built in this order and destroyed in reverse: the clock is in use before the
    // rest is set up, sim exists before the link that refers to it, and link before the model that
    // takes its port.
    CAutoClock clock;
    CScopedClock use{&clock};
    CBootScratch scratch;
    CAppState app;
    CSimKelvo6 sim;
    CSimSerialLink link{SimSerialFace::Backend, sim};
    // After the link, whose own answerer it replaces while the test runs.
    CScriptedMessageBox boxes;
    CInstrument_KELVO6 model{&link.Port()};
};

TEST(Kelvo6Boot, TheConsoleFindsTheBootLoaderByItsSpeedAndTheUpgradeReachesTheCableModem) {
    Kelvo6BootBench bench;
    // LoadKernel's first question at 115200 therefore fails, and its second, after the change to
    // 57600, gets the 'B'.
    bench.sim.SetLoaderBaud(57600);
    bench.sim.SetModemNotReadyPolls(2);
    ASSERT_EQ(bench.Extract(), 1);
    bench.ModemFile(ModemImage());
    EXPECT_EQ(bench.model.RunUpgradeSequence(), 1);
    // front() on the empty list is not evaluated when the check holds: gtest builds the message
    // only for a failure.
    EXPECT_TRUE(bench.Texts().empty()) << bench.Texts().front();

    // The consoles' transcript: 'U' at 115200 baud, 'B' at 57600, then programming mode, erase,
    // the pages in the loader's window, verify, restart; the modem's prompt and its download.
    EXPECT_EQ(bench.sim.ConsoleUnits(),
              (std::vector<SimBytes>{Console("SDIbooti"), Console("SDIbooti"), Console("SDIbootu"), Console("c"),
                                     Kelvo6BootPageFrame(0x2000), Kelvo6BootPageFrame(0x2100), Console("z"), Console("SDIbootr"),
                                     Console("\r\n"), Console("xdownload cm.bin\r\n")}));
    // 'n' with 2 and 33 are the keys UpgradeCableModem sends to open the modem's console; the
    // three 'l' are its polls, two not ready and one ready.
    EXPECT_EQ(bench.FirmwareFrames(), (std::vector<SimBytes>{{'k', 13}, {'w', 0}, {'n', 2}, {'n', 33}, {'l', 0},
                                                             {'l', 0}, {'l', 0}}));
    EXPECT_TRUE(bench.sim.Restarted());
    EXPECT_TRUE(bench.sim.Erased());

    // The flash: the two pages, nothing below 0x2000 and nothing for the erased page.
    EXPECT_EQ(bench.sim.PagesWritten(), (std::vector<uint32_t>{0x2000, 0x2100}));
    EXPECT_EQ(bench.sim.Flash(0x2000, kKelvo6BootPage), Kelvo6BootPages().at(0x2000));
    EXPECT_EQ(bench.sim.Flash(0x2100, kKelvo6BootPage), Kelvo6BootPages().at(0x2100));
    EXPECT_EQ(bench.sim.Flash(0x0000, kKelvo6BootPage), SimBytes(kKelvo6BootPage, 0xFF));
    EXPECT_EQ(bench.sim.Flash(0x2080, kKelvo6BootPage), SimBytes(kKelvo6BootPage, 0xFF));

    // The modem got the image in eight 128-byte blocks: the bytes, one 0x1A, zeros.
    SimBytes padded = ModemImage();
    padded.push_back(0x1A);
    // The 1000 bytes and the 0x1A leave 23 zeros. UpgradeCableModem computes the same 1024 as
    // (1000 + 127) / 128 x 128 and succeeds only if XmodemTransmit returns that count.
    padded.resize(1024, 0x00);
    EXPECT_EQ(bench.sim.ModemImage(), padded);
    EXPECT_TRUE(bench.sim.ModemTransferEnded());
    EXPECT_EQ(bench.sim.ModemFileName(), "cm.bin");
    EXPECT_EQ(bench.sim.ModemPolls(), 3);
    EXPECT_TRUE(bench.sim.Log().Errors().empty()) << bench.sim.Log().Dump();
}

TEST(Kelvo6Boot, AModemWhoseConsoleNeverComesFailsTheUpgradeAfterTenPolls) {
    Kelvo6BootBench bench;
    bench.sim.SetModemNotReadyPolls(-1);
    ASSERT_EQ(bench.Extract(), 1);
    bench.ModemFile(ModemImage());
    EXPECT_EQ(bench.model.RunUpgradeSequence(), 0);
    // UpgradeCableModem shows only the first text, as the step table below checks;
    // RunUpgradeSequence adds the second once the step has answered 0.
    EXPECT_EQ(bench.Texts(), (std::vector<std::string>{"Cable Modem Comunication Error",
                                                       "Cable Modem Flash Upgrading Failure!\nProgramming Flash is aborted"}));
    EXPECT_EQ(bench.sim.ModemPolls(), 10);
    EXPECT_TRUE(bench.sim.ModemImage().empty()) << "nothing sent to a modem that never answered";
    EXPECT_EQ(bench.sim.Flash(0x2000, kKelvo6BootPage), Kelvo6BootPages().at(0x2000)) << "the meter's own flash was programmed";
}

TEST(Kelvo6Boot, TheEraseIsGivenItsThreeSecondsBeforeItsAnswerIsRead) {
    Kelvo6BootBench bench;
    ASSERT_EQ(bench.model.LoadKernel(), TRUE);
    const uint64_t before = GetClock().NowMs();
    EXPECT_EQ(bench.model.UpgradeMpegDecoder(), TRUE);
    // TransactConsole waits kErase's 3000 ms before it reads, and its 1500 ms limit starts only
    // afterwards. Time spent on the answer may add to the wait, hence at least 3000.
    EXPECT_GE(GetClock().NowMs() - before, 3000u);
    EXPECT_TRUE(bench.sim.Erased());
}

TEST(Kelvo6Boot, ABootLoaderThatListensAtNeitherSpeedStopsTheUpgradeWithItsMessage) {
    Kelvo6BootBench bench;
    bench.sim.SetLoaderBaud(9600);
    ASSERT_EQ(bench.Extract(), 1);
    EXPECT_EQ(bench.model.RunUpgradeSequence(), 0);
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{"Programming Flash is aborted !\nVerify Instrument Connection"});
    // Nothing follows the two questions: LoadKernel sends SDIbootu only after a 'B', and its FALSE
    // ends the sequence before the erase.
    EXPECT_EQ(bench.sim.ConsoleUnits(), (std::vector<SimBytes>{Console("SDIbooti"), Console("SDIbooti")}));
    EXPECT_FALSE(bench.sim.Erased());
}

// The boot loader entered: each later step alone.
struct LoaderBench : Kelvo6BootBench {
    // ASSERT_EQ cannot be used in a constructor, so a failed LoadKernel is recorded and the test
    // runs on. No package is extracted here: a test that needs Program.map must provide it.
    LoaderBench() { EXPECT_EQ(model.LoadKernel(), TRUE); }
};

TEST(Kelvo6BootSteps, EachStepsFailureGivesItsOwnMessageOnce) {
    const struct {
        const char* name;
        // Applied after LoadKernel has succeeded, so that a scripted silence or refusal meets the
        // step under test and not the entry into the boot loader.
        std::function<void(LoaderBench&)> arrange;
        std::function<int(CInstrument_KELVO6&)> step;
        const char* message;
    } cases[] = {
        {"the erase unanswered", [](LoaderBench& b) { b.sim.SilenceNext(1); },
         [](CInstrument_KELVO6& m) { return static_cast<int>(m.UpgradeMpegDecoder()); }, "Micro flash erase failure"},
        {"a page refused five times",
         [](LoaderBench& b) {
             ASSERT_EQ(b.Extract(), 1);
             // Five refusals use up kPageTries for this page; with four, the fifth sending could
             // still be acknowledged.
             b.sim.ScriptPageAnswer(0x2100, kKelvo6BootNak, 5);
         },
         [](CInstrument_KELVO6& m) { return m.ProgramFlashImages(); },
         "Micro Flash Upgrading Failure!\nProgramming Flash is aborted"},
        {"no map", [](LoaderBench&) {}, [](CInstrument_KELVO6& m) { return m.ProgramFlashImages(); },
         "Internal Error (File Program.map )"},
        {"the verify refused", [](LoaderBench& b) { b.sim.FailVerify(); },
         [](CInstrument_KELVO6& m) { return m.SendProgramMap(); },
         "Micro Flash Verify Failure!\nProgramming Flash is aborted"},
        {"no modem image", [](LoaderBench& b) { b.model.m_nCableModemSize = 1000; },
         [](CInstrument_KELVO6& m) {
             // No file can be opened there, so the step fails at its image check, before a key or
             // poll is sent.
             m.m_strCableModemFile = "/nonexistent/cm.bin";
             return m.UpgradeCableModem();
         },
         "Internal Error (File like 2.0.4VN1.5.bin)"},
        {"the modem's console never comes",
         [](LoaderBench& b) {
             // The firmware restarted, as after the verify.
             ASSERT_EQ(b.model.SendProgramMap(), 1);
             b.sim.SetModemNotReadyPolls(-1);
             b.ModemFile(ModemImage());
         },
         [](CInstrument_KELVO6& m) { return m.UpgradeCableModem(); }, "Cable Modem Comunication Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderBench bench;
        c.arrange(bench);
        EXPECT_EQ(c.step(bench.model), 0);
        EXPECT_EQ(bench.Texts(), std::vector<std::string>{c.message});
    }
}

TEST(Kelvo6BootSteps, APageRefusedIsAnnouncedAgainAndSentAgain) {
    LoaderBench bench;
    ASSERT_EQ(bench.Extract(), 1);
    bench.sim.ScriptPageAnswer(0x2000, kKelvo6BootNak, 2);
    EXPECT_EQ(bench.model.ProgramFlashImages(), 1);
    EXPECT_TRUE(bench.Texts().empty());
    const std::vector<SimBytes> units = bench.sim.ConsoleUnits();
    // Page 0x2000 goes out three times with two announcements between, then 0x2100 once: six
    // units. What LoadKernel sent before them is cut off.
    const std::vector<SimBytes> tail(units.end() - 6, units.end());
    EXPECT_EQ(tail, (std::vector<SimBytes>{Kelvo6BootPageFrame(0x2000), {'P'}, Kelvo6BootPageFrame(0x2000), {'P'}, Kelvo6BootPageFrame(0x2000),
                                           Kelvo6BootPageFrame(0x2100)}));
    EXPECT_EQ(bench.sim.Flash(0x2000, kKelvo6BootPage), Kelvo6BootPages().at(0x2000));
}

TEST(Kelvo6BootSteps, AMapOfOnlyTheLoadersPagesOrAnEndLineFirstSendsNothingAndSucceeds) {
    const struct {
        const char* name;
        // 0x1F80 is the last page below 0x2000 and its bytes are 0xAA, so the address check holds
        // it back, not the blank-page check. In the other map the page could be written, but 'X'
        // ends the walk before it.
        std::string map;
    } cases[] = {
        {"a page below 0x2000", "P00001F80" + std::string(2 * kKelvo6BootPage, 'A') + "\r\nX\r\n"},
        {"the end line first", "X\r\nP00002000" + std::string(2 * kKelvo6BootPage, 'A') + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderBench bench;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // ProgramFlashImages opens it.
        std::ofstream(bench.scratch.Work("Program.map")) << c.map;
        const size_t before = bench.sim.ConsoleUnits().size();
        EXPECT_EQ(bench.model.ProgramFlashImages(), 1);
        EXPECT_EQ(bench.sim.ConsoleUnits().size(), before);
        EXPECT_TRUE(bench.Texts().empty());
    }
}

TEST(Kelvo6BootSteps, AMapWithoutItsEndLineFails) {
    LoaderBench bench;
    std::ofstream(bench.scratch.Work("Program.map")) << "P00002000" + std::string(2 * kKelvo6BootPage, '5') + "\r\n";
    // The page is sent as soon as its line is read; only at the end of the file does ProgramMap
    // find that no 'X' came. A result of 0 therefore does not mean an untouched flash.
    EXPECT_EQ(bench.model.ProgramFlashImages(), 0);
    EXPECT_EQ(bench.Texts(), std::vector<std::string>{"Micro Flash Upgrading Failure!\nProgramming Flash is aborted"});
    EXPECT_EQ(bench.sim.Flash(0x2000, kKelvo6BootPage), SimBytes(kKelvo6BootPage, 0x55)) << "the page itself went";
}

TEST(Kelvo6BootSteps, TheConsoleAnswerMustBeExactlyTheBytesAsked) {
    Kelvo6BootBench bench;
    bench.link.Port().ChangeBaudRate(115200);
    CByteArray answer;
    // TransactConsole also requires the array to have the expected size. With 2 that condition
    // holds, so the 0 below comes from the single byte received.
    answer.SetSize(2);
    const BYTE boot[] = {'S', 'D', 'I', 'b', 'o', 'o', 't', 'i'};
    EXPECT_EQ(bench.model.TransactConsole(boot, answer, 2, 0), 0) << "one byte came of two";
    // With 0 expected it gathers what comes until its 1500 ms are over and ignores the array's
    // size; the array shrinks from two bytes to the one received.
    EXPECT_EQ(bench.model.TransactConsole(boot, answer, 0, 0), 1);
    EXPECT_EQ(answer.vec(), (std::vector<BYTE>{'B'}));
}

TEST(Kelvo6BootSteps, ItsPromptsSayNothingAndTheSyncStepsSendNothing) {
    Kelvo6BootBench bench;
    EXPECT_EQ(bench.model.PromptEnterBootMode(), 0);
    EXPECT_EQ(bench.model.PromptExitBootMode(), 0);
    EXPECT_EQ(bench.model.SyncInstrumentBoot(), 1);
    EXPECT_EQ(bench.model.SyncMicroBoot(), 1);
    EXPECT_TRUE(bench.Texts().empty());
    EXPECT_TRUE(bench.sim.Log().Entries(CSimFrameLog::Kind::Received).empty());
    // Set without LoadKernel having run, which passes the length to the progress dialog and loads
    // nothing.
    EXPECT_EQ(bench.model.m_wKernelLength, 1606) << "only the length of its kernel";
    EXPECT_EQ(bench.model.m_pKernel, nullptr);
}

}  // namespace
