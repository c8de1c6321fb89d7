// The bench of the boot-mode upgrade tests of the GZE2_3, GZE5, GXE2, KELVO4 and XZV7 classes:
// the automatic virtual clock, a scratch documents folder with scratch kernel folders, the
// simulated meter in boot mode (sim_earlier_boot.h) on a fake line of its own or on a
// pseudo-terminal, the program's port on it at 38400 baud, and the class's object on that port.
// What the meter was sent and holds is read back from the simulator.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "firmware/boot_kernel.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "platform/io/serial_port.h"
#include "platform/io/serial_backend.h"
#include "testing/kernel_folders.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_boot.h"
#include "testing/sim_earlier_boot.h"
#include "testing/sim_serial_link.h"
#include "testing/srecord_lines.h"
#include "testing/virtual_clock.h"

// The placeholder kernel of a length: its bytes are only counted and compared.
inline SimBytes PlaceholderKernel(size_t length) {
    SimBytes kernel;
    for (size_t i = 0; i < length; ++i) kernel.push_back(static_cast<BYTE>(i * 11 + 7));
    return kernel;
}

// A Motorola package of 32-byte S1 records of the pages and its end record.
inline std::string EarlierPackage(const std::map<uint32_t, SimBytes>& pages) {
    std::string text;
    for (const auto& [address, page] : pages) {
        for (size_t at = 0; at < page.size(); at += 32) {
            const SimBytes record(page.begin() + static_cast<std::ptrdiff_t>(at),
                                  page.begin() + static_cast<std::ptrdiff_t>(at + 32));
            text += SimSRecordLine('1', static_cast<uint32_t>(address + at), record);
        }
    }
    return text + kSimSRecordEnd;
}

// The page frame the kernel takes: 'P', the address high byte first, the page, page + 5 zeros.
inline SimBytes EarlierPageFrame(uint32_t address, const SimBytes& page) {
    SimBytes frame = {'P', static_cast<BYTE>(address >> 24), static_cast<BYTE>(address >> 16),
                      static_cast<BYTE>(address >> 8), static_cast<BYTE>(address)};
    frame.insert(frame.end(), page.begin(), page.end());
    frame.resize(frame.size() + page.size() + 5, 0x00);
    return frame;
}

// A map line "P" + 8 address digits + the page's bytes in hex.
inline std::string EarlierMapLine(uint32_t address, const SimBytes& page) {
    char part[16];
    std::snprintf(part, sizeof part, "P%08X", static_cast<unsigned>(address));
    std::string line = part;
    for (BYTE b : page) {
        std::snprintf(part, sizeof part, "%02X", b);
        line += part;
    }
    return line;
}

using EarlierMaker = std::function<CInstrument*(CSerialPortEx* port)>;

class CEarlierBootBench {
public:
    CEarlierBootBench(int modelCode, const EarlierMaker& make, SimSerialFace face = SimSerialFace::Backend)
        : m_row(*SimEarlierBootModel(modelCode)) {
        app.m_strDocumentsFolder = scratch.Root().c_str();
        EXPECT_TRUE(StartEarlierBoot(sim, modelCode));
        // A page's answer comes once the page is through the wire, at its time.
        sim.DeliverOnTheClock();
        CString name = "/dev/ttySIM0";
        if (face == SimSerialFace::Pty) {
            name = sim.AttachPty().PortName();
            port = std::make_unique<CSerialPortEx>(std::make_shared<CTermiosSerialBackend>());
        } else {
            port = std::make_unique<CSerialPortEx>(sim.AttachLine());
        }
        app.m_pSerialPort = port.get();
        port->SetPortName(name);
        port->SetBaudSetting(38400);
        port->SetDataBits(8);
        port->SetParity(0);
        port->SetStopBits(1);
        EXPECT_EQ(port->Open(), 1);
        port->SuspendRx();
        model.reset(make(port.get()));
    }
    ~CEarlierBootBench() {
        model.reset();
        port->ResumeRx();
        port->Close();
    }

    const CSimEarlierBootModel& Row() const { return m_row; }
    size_t Page() const { return m_row.pageSize; }

    SimBytes InstallKernel(const char* fileName, size_t length) {
        const SimBytes kernel = PlaceholderKernel(length);
        std::ofstream file(scratch.Installed() / fileName, std::ios::binary);
        file.write(reinterpret_cast<const char*>(kernel.data()), static_cast<std::streamsize>(kernel.size()));
        return kernel;
    }
    int Extract(const std::map<uint32_t, SimBytes>& pages) {
        const std::filesystem::path path = scratch.Root() / "firmware.mot";
        std::ofstream(path, std::ios::binary) << EarlierPackage(pages);
        return model->ExtractFirmwarePackage(path.c_str(), 0);
    }
    // Replaces the package's processor map with these lines.
    void WriteProgramMap(const std::vector<std::string>& lines) {
        std::filesystem::remove(scratch.Work("Program.map"));
        std::ofstream map(scratch.Work("Program.map"), std::ios::binary);
        for (const std::string& line : lines) map << line << "\r\n";
    }
    // The units the meter took, in order.
    std::vector<SimBytes> Frames() { return sim.Log().Frames(); }
    // The units after the kernel's last byte (the kernel's length announced at units 2 and 3).
    std::vector<SimBytes> AfterKernel() {
        const std::vector<SimBytes> frames = Frames();
        const size_t kernelEnd = 4 + m_row.kernelLength;
        if (frames.size() < kernelEnd) return {};
        return std::vector<SimBytes>(frames.begin() + static_cast<std::ptrdiff_t>(kernelEnd), frames.end());
    }

    CAutoClock clock;
    CScopedClock use{&clock};
    CKernelFolders scratch;
    CAppState app;
    CScriptedMessageBox boxes;
    CSimBoot sim;
    std::unique_ptr<CSerialPortEx> port;
    std::unique_ptr<CInstrument> model;

private:
    const CSimEarlierBootModel& m_row;
};

// ---- what every one of the five models must show ------------------------------------------------

// A model as the tests meet it, with what its flash kernel is sent, written out by hand.
struct EarlierBootCase {
    const char* name;
    int modelCode;
    EarlierMaker make;
    const char* kernelFile;
    size_t kernelLength;
    BYTE verifyOpening;          // the byte that opens the verify pass
    int verifyTries;             // how often it goes out while unanswered
    bool verifyOpensUnanswered;  // the verify pass opens though the kernel never answered
    bool firstPageVerifiedLast;
    bool switchesSpeed;          // 'N', code 10, then 57600 baud
};
inline void PrintTo(const EarlierBootCase& c, std::ostream* os) { *os << c.name; }

inline const CString kEnterBootMode = "Verify if you are in boot mode";

// Three pages from 0: data, erased (left out of the package), data.
inline std::map<uint32_t, SimBytes> EarlierPages(size_t page) {
    SimBytes first, third;
    for (size_t i = 0; i < page; ++i) {
        first.push_back(static_cast<BYTE>(i * 3 + 1));
        third.push_back(static_cast<BYTE>(0xA0 ^ i));
    }
    return {{0, first}, {static_cast<uint32_t>(2 * page), third}};
}

// The units after the kernel up to the processor sync: 'S', '1', the sync 00, and where the
// speed changes 'N', its code 10, '1' and 06.
inline std::vector<SimBytes> EarlierSyncUnits(const EarlierBootCase& c) {
    std::vector<SimBytes> units = {{'S'}, {'1'}, {0x00}};
    if (c.switchesSpeed) units.insert(units.end(), {{'N'}, {0x0A}, {'1'}, {0x06}});
    return units;
}

// The whole upgrade of a package of three pages: the kernel file's bytes go to the meter, the
// write pass leaves the erased page out, the verify pass sends all three (the 1120-byte kernel's
// first page last), and the meter's flash holds the package.
inline void ExpectFullUpgrade(const EarlierBootCase& c, SimSerialFace face) {
    CEarlierBootBench bench(c.modelCode, c.make, face);
    const SimBytes kernel = bench.InstallKernel(c.kernelFile, c.kernelLength);
    const size_t page = bench.Page();
    const std::map<uint32_t, SimBytes> pages = EarlierPages(page);
    ASSERT_EQ(bench.Extract(pages), 1);
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 1);
    EXPECT_EQ(bench.boxes.Texts(), std::vector<CString>{kEnterBootMode});

    const std::vector<SimBytes> frames = bench.Frames();
    ASSERT_GE(frames.size(), 4u);
    const SimBytes announced = {static_cast<BYTE>(c.kernelLength >> 8), static_cast<BYTE>(c.kernelLength)};
    EXPECT_EQ(SimJoin({frames[0], frames[1], frames[2], frames[3]}), SimJoin({{0x00, 0x55}, announced}));
    EXPECT_EQ(bench.sim.Kernel(), kernel);

    const SimBytes& first = pages.at(0);
    const SimBytes erased(page, 0xFF);
    const SimBytes& third = pages.at(static_cast<uint32_t>(2 * page));
    const SimBytes frameFirst = EarlierPageFrame(0, first);
    const SimBytes frameErased = EarlierPageFrame(static_cast<uint32_t>(page), erased);
    const SimBytes frameThird = EarlierPageFrame(static_cast<uint32_t>(2 * page), third);
    std::vector<SimBytes> expected = EarlierSyncUnits(c);
    expected.insert(expected.end(), {{'P'}, frameFirst, frameThird, {'X'}, {c.verifyOpening}});
    if (c.firstPageVerifiedLast)
        expected.insert(expected.end(), {frameErased, frameThird, frameFirst});
    else
        expected.insert(expected.end(), {frameFirst, frameErased, frameThird});
    expected.push_back({'X'});
    EXPECT_EQ(bench.AfterKernel(), expected);

    EXPECT_EQ(bench.sim.Flash(0, 3 * page), SimJoin({first, erased, third}));
    EXPECT_EQ(bench.sim.Flash(static_cast<uint32_t>(3 * page), page), erased);
    EXPECT_TRUE(bench.sim.VerifyMismatches().empty());
    EXPECT_EQ(bench.sim.Speed(), c.switchesSpeed ? 57600u : 9600u);
    EXPECT_TRUE(bench.sim.Log().TakeErrors().empty());
    EXPECT_FALSE(bench.scratch.WorkFolderLeft()) << "work files removed";
}

// A page at 0x10000 that the kernel refuses five times in the verify pass: the pass stops there
// with its message and the upgrade fails, the page before it written.
inline void ExpectVerifyFailureAt10000(const EarlierBootCase& c) {
    CEarlierBootBench bench(c.modelCode, c.make);
    bench.InstallKernel(c.kernelFile, c.kernelLength);
    const size_t page = bench.Page();
    const std::map<uint32_t, SimBytes> pages = EarlierPages(page);
    ASSERT_EQ(bench.Extract(pages), 1);
    // Erased, it is not sent in the write pass: the refusals meet the verify pass.
    bench.WriteProgramMap({EarlierMapLine(0, pages.at(0)), EarlierMapLine(0x10000, SimBytes(page, 0xFF)), "X"});
    bench.sim.ScriptPageAnswer(0x10000, kSimBootNak, 5);
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 0);
    EXPECT_EQ(bench.boxes.Texts(), (std::vector<CString>{
                                       kEnterBootMode, "Micro Flash Verify Failure!\nProgramming Flash is aborted"}));
    const std::vector<SimBytes> units = bench.AfterKernel();
    int refused = 0;
    for (const SimBytes& f : units) refused += f == EarlierPageFrame(0x10000, SimBytes(page, 0xFF));
    EXPECT_EQ(refused, 5);
    ASSERT_FALSE(units.empty());
    EXPECT_NE(units.back(), SimBytes{'X'}) << "the pass stops without its end";
    EXPECT_EQ(bench.sim.Flash(0, page), pages.at(0));
    EXPECT_TRUE(bench.sim.Log().TakeErrors().empty());
}

// A processor map whose first line ends it: both passes open and end at once, and succeed.
inline void ExpectMapOfItsEndOnly(const EarlierBootCase& c) {
    CEarlierBootBench bench(c.modelCode, c.make);
    bench.InstallKernel(c.kernelFile, c.kernelLength);
    ASSERT_EQ(bench.Extract(EarlierPages(bench.Page())), 1);
    bench.WriteProgramMap({"XoraTlend"});
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 1);
    EXPECT_EQ(bench.boxes.Texts(), std::vector<CString>{kEnterBootMode});
    std::vector<SimBytes> expected = EarlierSyncUnits(c);
    expected.insert(expected.end(), {{'P'}, {'X'}, {c.verifyOpening}, {'X'}});
    EXPECT_EQ(bench.AfterKernel(), expected);
    EXPECT_EQ(bench.sim.Flash(0, bench.Page()), SimBytes(bench.Page(), 0xFF));
}

// Without its processor map the write pass says so and no page goes out.
inline void ExpectMissingProgramMap(const EarlierBootCase& c) {
    CEarlierBootBench bench(c.modelCode, c.make);
    bench.InstallKernel(c.kernelFile, c.kernelLength);
    ASSERT_EQ(bench.Extract(EarlierPages(bench.Page())), 1);
    std::filesystem::remove(bench.scratch.Work("Program.map"));
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 0);
    EXPECT_EQ(bench.boxes.Texts(), (std::vector<CString>{kEnterBootMode, "Internal Error (File Program.map )"}));
    std::vector<SimBytes> expected = EarlierSyncUnits(c);
    expected.push_back({'P'});
    EXPECT_EQ(bench.AfterKernel(), expected);
}

// A kernel file that is missing (length 0) or of another length stops the upgrade before
// anything is sent, with one message that names the file.
inline void ExpectKernelRefused(const EarlierBootCase& c, size_t installedLength) {
    CEarlierBootBench bench(c.modelCode, c.make);
    if (installedLength != 0) bench.InstallKernel(c.kernelFile, installedLength);
    ASSERT_EQ(bench.Extract(EarlierPages(bench.Page())), 1);
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 0);
    ASSERT_EQ(bench.boxes.Texts().size(), 1u);
    const CString text = bench.boxes.Texts()[0];
    EXPECT_NE(text.Find(c.kernelFile), -1) << text.str();
    if (installedLength != 0) {
        EXPECT_NE(text.Find(std::to_string(c.kernelLength).c_str()), -1) << text.str();
    }
    EXPECT_TRUE(bench.sim.Log().Entries(CSimFrameLog::Kind::Received).empty());
    EXPECT_FALSE(bench.scratch.WorkFolderLeft()) << "work files removed";
}

// The pass commands to a kernel that answers nothing: how often each goes out and what it
// answers; an end asked to skip sends nothing.
inline void ExpectPassCommandsUnanswered(const EarlierBootCase& c) {
    CEarlierBootBench bench(c.modelCode, c.make);
    bench.sim.StartIn(CSimBoot::Mode::Gone);
    CInstrument& model = *bench.model;
    const auto sent = [&bench] {
        SimBytes all;
        for (const CSimFrameLog::Entry& e : bench.sim.Log().Entries(CSimFrameLog::Kind::Received))
            all.insert(all.end(), e.bytes.begin(), e.bytes.end());
        return all;
    };
    EXPECT_EQ(model.BootEndWrite(1), 0);
    EXPECT_EQ(model.BootEndVerify(1), 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(model.BootBeginWrite(1), 0);
    EXPECT_EQ(sent(), SimBytes(5, 'P'));
    EXPECT_EQ(model.BootBeginVerify(1), c.verifyOpensUnanswered ? 1 : 0);
    SimBytes expected = SimJoin({SimBytes(5, 'P'), SimBytes(static_cast<size_t>(c.verifyTries), c.verifyOpening)});
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(model.BootEndWrite(0), 0);
    EXPECT_EQ(model.BootEndVerify(0), 0);
    expected.insert(expected.end(), {'X', 'X'});
    EXPECT_EQ(sent(), expected);
    bench.sim.Log().TakeErrors();
}

// ---- a pass's closing exchange that goes wrong ---------------------------------------------------

// Where the kernel fails the upgrade's closing exchanges: the write pass's end 'X', the verify
// pass's end 'X', and on the models that verify their first page last that page.
enum class EarlierPassEnd { WriteEnd, VerifyEnd, SetAsidePage };

struct EarlierPassEndCase {
    std::string name;
    EarlierPassEnd where;
    CSimBoot::UnitFault fault;
};
inline void PrintTo(const EarlierPassEndCase& c, std::ostream* os) { *os << c.name; }

// Every closing exchange by every way it can fail.
inline std::vector<EarlierPassEndCase> EarlierPassEndCases(bool firstPageVerifiedLast) {
    using Fault = CSimBoot::UnitFault;
    const std::pair<const char*, EarlierPassEnd> ends[] = {{"WriteEnd", EarlierPassEnd::WriteEnd},
                                                           {"VerifyEnd", EarlierPassEnd::VerifyEnd},
                                                           {"SetAsidePage", EarlierPassEnd::SetAsidePage}};
    const std::pair<const char*, Fault> faults[] = {
        {"Nak", Fault::Nak}, {"Silence", Fault::Silence}, {"LineDropped", Fault::LineDropped}};
    std::vector<EarlierPassEndCase> cases;
    for (const auto& [endName, end] : ends) {
        if (end == EarlierPassEnd::SetAsidePage && !firstPageVerifiedLast) continue;
        for (const auto& [faultName, fault] : faults) {
            cases.push_back({std::string(endName) + faultName, end, fault});
        }
    }
    return cases;
}

// The whole upgrade of the three-page package with its closing exchange failed: the upgrade
// fails with exactly one message after the boot-mode question, the pass's own failure text, or
// the lost line's when the line went. The pages written before it are in the flash.
inline void ExpectPassEndFault(const EarlierBootCase& c, const EarlierPassEndCase& end) {
    CEarlierBootBench bench(c.modelCode, c.make);
    bench.InstallKernel(c.kernelFile, c.kernelLength);
    const size_t page = bench.Page();
    const std::map<uint32_t, SimBytes> pages = EarlierPages(page);
    ASSERT_EQ(bench.Extract(pages), 1);
    const size_t frameLength = 2 * page + 10;
    switch (end.where) {
    case EarlierPassEnd::WriteEnd: bench.sim.ScriptUnitFault({'X'}, 1, 1, end.fault); break;
    case EarlierPassEnd::VerifyEnd: bench.sim.ScriptUnitFault({'X'}, 1, 2, end.fault); break;
    // Page 0 goes once in the write pass and last in the verify pass.
    case EarlierPassEnd::SetAsidePage: bench.sim.ScriptUnitFault({'P', 0, 0, 0, 0}, frameLength, 2, end.fault); break;
    }
    EXPECT_EQ(bench.model->RunUpgradeSequence(), 0);
    CString failure = end.where == EarlierPassEnd::WriteEnd ? "Micro Flash Upgrading Failure!\nProgramming Flash is aborted"
                                                            : "Micro Flash Verify Failure!\nProgramming Flash is aborted";
    if (end.fault == CSimBoot::UnitFault::LineDropped)
        failure = "Connection lost: the serial device /dev/ttySIM0 is no longer available. The port has been closed.";
    EXPECT_EQ(bench.boxes.Texts(), (std::vector<CString>{kEnterBootMode, failure}));
    EXPECT_EQ(bench.sim.Flash(0, page), pages.at(0));
    EXPECT_EQ(bench.sim.Flash(static_cast<uint32_t>(2 * page), page), pages.at(static_cast<uint32_t>(2 * page)));
    // Nothing follows the failed exchange: a failed write pass opens no verify pass.
    const std::vector<SimBytes> units = bench.AfterKernel();
    const auto ends = std::count(units.begin(), units.end(), SimBytes{'X'});
    EXPECT_EQ(ends, end.where == EarlierPassEnd::WriteEnd ? 1 : end.where == EarlierPassEnd::VerifyEnd ? 2 : 1);
    ASSERT_FALSE(units.empty());
    if (end.where == EarlierPassEnd::SetAsidePage) {
        EXPECT_EQ(units.back(), EarlierPageFrame(0, pages.at(0)));
    }
    bench.sim.Log().TakeErrors();
}
