// The first serial branch's firmware upgrade end to end: the upgrade sequence against the
// simulated meter's application and boot loader, on the fake line and over a pseudo-terminal;
// what the meter's flash and streams hold is read back from the simulator.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instruments/fixedframe/firmware_test_support.h"
#include "instruments/fixedframe/models.h"
#include "plan/app_state.h"
#include "platform/io/serial_port.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_boot.h"
#include "testing/sim_fixedframe.h"
#include "testing/sim_serial_link.h"
#include "testing/virtual_clock.h"

namespace {

namespace fs = std::filesystem;
using Mode = CSimBoot::Mode;

constexpr BYTE kNak = 0x15;

using fwtest::CWorkFolder;

SimBytes SerialFlashCounting(size_t n, BYTE first = 0) {
    SimBytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(first + i);
    return bytes;
}

SimBytes Hex(const char* text) {
    SimBytes bytes;
    for (char* end = nullptr;; text = end) {
        const unsigned long value = std::strtoul(text, &end, 16);
        if (end == text) return bytes;
        bytes.push_back(static_cast<BYTE>(value));
    }
}

// A language file: id, 0, L high, L low, then L + 12 bytes.
SimBytes SerialFlashLanguageFile(BYTE id, uint16_t length) {
    SimBytes file{id, 0, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)};
    const SimBytes body = SerialFlashCounting(length + 12u, static_cast<BYTE>(id * 16));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The 4103-byte image 00 01 02 ... and its checksum byte, summed by hand: sixteen runs of
// 0..255 (16 x 32640) and 0..6 (21) are 522261; with the end byte 0xFF 522516, 20 in 8 bits;
// -(20 + 3) = 0xE9.
const SimBytes kImage = SerialFlashCounting(4103);
constexpr BYTE kImageChecksum = 0xE9;

// Model 51 on its own fake line, the documents folder holding the work files of a package.
struct SerialFlashBench {
    CAutoClock clock;
    CScopedClock use{&clock};
    CAppState app;
    CWorkFolder documents;
    CSimBoot sim;
    std::unique_ptr<CSimSerialLink> pty;
    // After the pseudo-terminal's link, which answers boxes of its own: these are the ones shown.
    CScriptedMessageBox boxes;
    std::shared_ptr<CSimBootLine> line;
    std::unique_ptr<CSerialPortEx> port;
    std::unique_ptr<CInstrument_BOLK_JVReu> meter;

    explicit SerialFlashBench(Mode mode = Mode::Application, bool overPty = false)
        : pty(overPty ? std::make_unique<CSimSerialLink>(SimSerialFace::Pty, sim) : nullptr) {
        app.m_strDocumentsFolder = documents.Path().c_str();
        app.m_nModelCode = 51;
        sim.StartIn(mode);
        // An answer comes once its packet is through the wire, as on a real line.
        sim.DeliverOnTheClock();
        sim.SetIdentify(FfFrame('r'), Identified());
        sim.SetRestart(FfFrame(0x99), FfAnswer({'H', 'I'}), 2000, 0);
        sim.SetAnswerToL({'B'});
        sim.SetRecordLengths({{'P', 2053}, {'Q', 261}, {'D', 261}}, 261, 5);
        CSerialPortEx* on = nullptr;
        if (overPty) {
            on = &pty->Port();
        } else {
            line = sim.AttachLine();
            port = std::make_unique<CSerialPortEx>(line);
            port->SetPortName("/dev/ttySIM0");
            port->SetBaudSetting(115200);
            EXPECT_EQ(port->Open(), 1);
            port->SuspendRx();
            on = port.get();
        }
        app.m_pSerialPort = on;
        meter.reset(static_cast<CInstrument_BOLK_JVReu*>(FindFixedFrameModel(51)->create(on)));
        app.m_pInstrument = meter.get();
        documents.Put("fw.hex", kImage);
        meter->m_bHasFirmwareHeader = 1;
        meter->m_firmwareHeader.checksum = kImageChecksum;
        meter->m_package.mainImageBlocks = static_cast<DWORD>(kImage.size() / 256);
    }
    ~SerialFlashBench() {
        app.m_pInstrument = nullptr;
        meter.reset();
        if (port) {
            port->ResumeRx();
            port->Close();
        }
    }
    static SimBytes Identified() {
        const std::string reply = FfIdentityOf(51).identifyReply;
        return FfAnswer(SimBytes(reply.begin(), reply.end()));
    }
    void Languages(const std::vector<SimBytes>& files) {
        for (size_t n = 0; n < files.size(); ++n)
            documents.Put(("lingua" + std::to_string(n) + ".dat").c_str(), files[n]);
        meter->m_package.languageFiles = static_cast<int>(files.size());
    }
    void Data(const SimBytes& file) {
        documents.Put("binary.dat", file);
        meter->m_package.dataRecords = 1;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const CString& text : boxes.Texts()) texts.push_back(text.GetString());
        return texts;
    }
    // The acknowledged records of one kind: "P:hex of the first 8 bytes", in order.
    std::vector<std::string> Sent(BYTE kind, size_t shown = 8) const {
        std::vector<std::string> sent;
        for (const CSimBootRecord& record : sim.Records())
            if (record.acked && record.bytes[0] == kind)
                sent.push_back(SimHex(SimBytes(record.bytes.begin(), record.bytes.begin() + static_cast<std::ptrdiff_t>(shown))));
        return sent;
    }
};

SimBytes Concat(SimBytes a, const SimBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SerialMeterUpgrade, ImageGoesAsHeaderThenEveryPacketThenTheFirst) {
    SerialFlashBench bench;
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.Messages().empty());
    // 4104 stream bytes: the header packet, slice 1 (bytes 2052-4103), slice 0.
    EXPECT_EQ(bench.Sent('P'), (std::vector<std::string>{"50 00 01 02 03 04 00 00", "50 04 05 06 07 08 09 0A",
                                                          "50 00 01 02 03 04 05 06"}));
    const std::optional<SimBytes> flash = bench.sim.MeterMicroFlash();
    ASSERT_TRUE(flash);
    EXPECT_EQ(*flash, Concat(kImage, {0xFF})) << "the whole image and the end byte, nothing left out";
    const std::vector<CSimBootRecord> records = bench.sim.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].bytes, Concat(Hex("50 00 01 02 03 04"), SimBytes(2047, 0)));
    EXPECT_FALSE(bench.documents.Has("fw.hex"));
    const std::vector<SimBytes> received = bench.sim.Log().Frames();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), SimBytes{'G'}) << "the meter is started at the end";
}

TEST(SerialMeterUpgrade, ShortLastSliceIsSentPadded) {
    SerialFlashBench bench;
    const SimBytes image = SerialFlashCounting(2100, 0x40);  // 2101 stream bytes: slice 1 holds 49
    bench.documents.Put("fw.hex", image);
    bench.meter->m_bHasFirmwareHeader = 0;
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), 1);
    const std::optional<SimBytes> flash = bench.sim.MeterMicroFlash();
    ASSERT_TRUE(flash);
    EXPECT_EQ(*flash, Concat(Concat(image, {0xFF}), SimBytes(2 * 2052 - 2101, 0x00)));
}

TEST(SerialMeterUpgrade, ImageShorterThanOnePacketIsHeaderThenItsOnlyPacket) {
    SerialFlashBench bench;
    bench.documents.Put("fw.hex", Hex("11 22 33"));
    bench.meter->m_bHasFirmwareHeader = 0;
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), 1);
    EXPECT_EQ(bench.Sent('P'), (std::vector<std::string>{"50 11 22 33 FF 00 00 00", "50 11 22 33 FF 00 00 00"}));
    const std::optional<SimBytes> flash = bench.sim.MeterMicroFlash();
    ASSERT_TRUE(flash);
    EXPECT_EQ(*flash, Concat(Hex("11 22 33 FF"), SimBytes(2048, 0)));
}

TEST(SerialMeterUpgrade, ChecksumMismatchWithholdsTheFirstPacketAndSaysSoOnce) {
    SerialFlashBench bench;
    bench.meter->m_firmwareHeader.checksum = kImageChecksum + 1;
    bench.Languages({SerialFlashLanguageFile(0, 300)});
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), 0);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Micro Flash Upgrading Failure!\nProgramming Flash is aborted"});
    EXPECT_EQ(bench.Sent('P'), (std::vector<std::string>{"50 00 01 02 03 04 00 00", "50 04 05 06 07 08 09 0A"}));
    EXPECT_FALSE(bench.sim.MeterMicroFlash()) << "no bootable image in the meter";
    EXPECT_TRUE(bench.Sent('Q').empty()) << "no language file after a failed image";
    EXPECT_FALSE(bench.documents.Has("fw.hex"));
}

TEST(SerialMeterUpgrade, TwoLanguageFilesMakeA616ByteStream) {
    SerialFlashBench bench;
    const SimBytes first = SerialFlashLanguageFile(0, 300), second = SerialFlashLanguageFile(1, 278);
    bench.Languages({first, second});
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.Messages().empty());
    // The opening packet, piece 1, piece 2 (104 bytes and zeros), piece 0. Piece 1 begins with
    // byte 250 of the first file (246 of its body), piece 2 with byte 190 of the second (16 + 186).
    EXPECT_EQ(bench.Sent('Q', 6), (std::vector<std::string>{"51 23 41 00 00 00", "51 01 00 00 00 F6",
                                                            "51 02 00 00 00 CA", "51 00 00 00 00 12"}));
    const SimBytes stream = Concat(Concat(Hex("12 34 56 78 55 02"), first), second);
    ASSERT_EQ(stream.size(), 616u);
    EXPECT_EQ(bench.sim.MeterStream('Q'), Concat(stream, SimBytes(768 - 616, 0)));
    EXPECT_FALSE(bench.documents.Has("lingua0.dat"));
    EXPECT_FALSE(bench.documents.Has("lingua1.dat"));
}

TEST(SerialMeterUpgrade, DataFileOf512BytesSendsEveryPiece) {
    SerialFlashBench bench;
    // One record of N = 512: its 516 bytes, of which the meter takes the first 512.
    SimBytes file = SerialFlashCounting(516, 0x80);
    file[2] = 0x00;
    file[3] = 0x02;
    bench.Data(file);
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), 1);
    EXPECT_EQ(bench.Sent('D', 5), (std::vector<std::string>{"44 23 41 00 00", "44 01 00 00 00", "44 00 00 00 00"}));
    EXPECT_EQ(bench.sim.MeterStream('D'), SimBytes(file.begin(), file.begin() + 512));
    EXPECT_FALSE(bench.documents.Has("binary.dat"));
}

TEST(SerialMeterUpgrade, LanguageFileShorterThanItsLengthSendsNoneButTheDataGoes) {
    SerialFlashBench bench;
    SimBytes cut = SerialFlashLanguageFile(0, 300);
    cut.resize(cut.size() - 1);
    bench.Languages({cut});
    SimBytes data = SerialFlashCounting(260, 0x20);  // one record of N = 256
    data[2] = 0x00;
    data[3] = 0x01;
    bench.Data(data);
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), 0);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Languages files Updating Failure!"});
    EXPECT_TRUE(bench.Sent('Q').empty());
    EXPECT_EQ(bench.sim.MeterStream('D'), SimBytes(data.begin(), data.begin() + 256));
    EXPECT_FALSE(bench.documents.Has("lingua0.dat"));
}

// Refusals of one packet: three are retried 100 ms apart, a fourth stops the transfer.
struct RefusalCase {
    const char* name;
    size_t record;  // the number of the refused record in the order the meter takes them
    int refusals;
    bool upgraded;
    std::vector<std::string> messages;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Records: 0-2 the image, 3 the language opening, 4-5 its pieces, 6 the data opening, 7 its piece.
const RefusalCase kRefusals[] = {
    {"ImagePacketTakenOnTheFourthTry", 1, 3, true, {}},
    {"ImagePacketRefusedFourTimes", 1, 4, false, {"Micro Flash Upgrading Failure!\nProgramming Flash is aborted"}},
    {"LanguagePieceRefusedFourTimesStillSendsTheData", 4, 4, false, {"Languages files Updating Failure!"}},
    {"DataOpeningRefusedFourTimes", 6, 4, false, {"Data file Updating Failure!"}},
};

class SerialMeterRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SerialMeterRefusal, IsRetriedThenReportedOnce) {
    const RefusalCase& c = GetParam();
    SerialFlashBench bench;
    bench.Languages({SerialFlashLanguageFile(0, 300)});
    SimBytes data = SerialFlashCounting(260, 0x20);  // one record of N = 256
    data[2] = 0x00;
    data[3] = 0x01;
    bench.Data(data);
    for (int i = 0; i < c.refusals; ++i) bench.sim.ScriptRecordAnswer(c.record + static_cast<size_t>(i), kNak);
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), c.upgraded ? 1 : 0);
    EXPECT_EQ(bench.Messages(), c.messages);
    const std::vector<CSimBootRecord> records = bench.sim.Records();
    ASSERT_GT(records.size(), c.record + static_cast<size_t>(c.refusals) - 1);
    for (int i = 1; i < std::min(c.refusals + (c.upgraded ? 1 : 0), 4); ++i)
        EXPECT_EQ(records[c.record + static_cast<size_t>(i)].bytes, records[c.record].bytes) << "the same packet again";
    if (c.record == 4) {
        EXPECT_EQ(bench.sim.MeterStream('D'), SimBytes(data.begin(), data.begin() + 256)) << "the data still went";
    }
    if (c.upgraded) {
        ASSERT_TRUE(bench.sim.MeterMicroFlash());
        EXPECT_EQ(*bench.sim.MeterMicroFlash(), Concat(kImage, {0xFF}));
    }
    for (const char* file : {"fw.hex", "lingua0.dat", "binary.dat"}) EXPECT_FALSE(bench.documents.Has(file)) << file;
}

INSTANTIATE_TEST_SUITE_P(Packets, SerialMeterRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Every answer belongs to its packet: a doubled acknowledgement before a packet, a refusal, a
// stray byte. A refused packet is never counted as taken, a stale byte never answers a later
// packet; the records the meter took tell. (An answer after the time-out cannot be told from the
// packet's own: the packets carry no index, and the meter takes the packet sent again as the next.)
TEST(SerialMeterUpgrade, EveryAnswerBelongsToItsPacket) {
    using Fault = CSimBoot::UnitFault;
    constexpr size_t kPacket = 2053;
    const SimBytes header = {'P', 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00};
    const std::string kFailure = "Micro Flash Upgrading Failure!\nProgramming Flash is aborted";
    struct PacketFault {
        SimBytes begins;
        Fault fault;
        size_t at = 0;  // Doubled: the copy's delay after the answer, ms
    };
    const struct {
        const char* name;
        std::vector<PacketFault> faults;
        std::vector<std::pair<size_t, BYTE>> answers;  // record k's answer, scripted
        bool upgraded;
        std::vector<bool> taken;  // the meter's acknowledgement of records 0, 1, ...
        size_t resent;            // records after record 1 that are record 1 sent again
    } cases[] = {
        {"a doubled acknowledgement, then a packet refused four times", {{header, Fault::Doubled}},
         {{1, kNak}, {2, kNak}, {3, kNak}, {4, kNak}}, false, {true, false, false, false, false}, 3},
        // The copy comes while the next packet is on the line (2053 bytes, 178 ms at 115200 baud):
        // it cannot be that packet's answer, whose refusal decides.
        {"an acknowledgement copied while the next packet is on the line, that packet refused",
         {{header, Fault::Doubled, 20}}, {{1, kNak}}, true, {true, false, true, true}, 1},
        {"a garbage byte", {}, {{1, kSimBootGarbage}}, true, {true, false, true, true}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerialFlashBench bench;
        bench.sim.DeliverOnTheClock();
        for (const PacketFault& f : c.faults) bench.sim.ScriptUnitFault(f.begins, kPacket, 1, f.fault, f.at);
        for (const auto& [k, answer] : c.answers) bench.sim.ScriptRecordAnswer(k, answer);
        EXPECT_EQ(bench.meter->RunUpgradeSequence(), c.upgraded ? 1 : 0);
        EXPECT_EQ(bench.Messages(), c.upgraded ? std::vector<std::string>{} : std::vector<std::string>{kFailure});
        const std::vector<CSimBootRecord> records = bench.sim.Records();
        std::vector<bool> taken;
        for (const CSimBootRecord& record : records) taken.push_back(record.acked);
        EXPECT_EQ(taken, c.taken);
        // A refused packet is sent again, never the next one in its place.
        ASSERT_GT(records.size(), 1 + c.resent);
        for (size_t k = 2; k <= 1 + c.resent; ++k) EXPECT_EQ(records[k].bytes, records[1].bytes) << k;
        EXPECT_EQ(bench.sim.MeterMicroFlash().has_value(), c.upgraded);
        if (c.upgraded) {
            EXPECT_EQ(*bench.sim.MeterMicroFlash(), Concat(kImage, {0xFF}));
        }
    }
}

TEST(SerialMeterUpgrade, WrongAnswerToTheUpgradeCommandSendsNothing) {
    SerialFlashBench bench;
    bench.sim.SetRestart(FfFrame(0x99), FfAnswer({'H', 'O'}), 2000, 0);
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), 0);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Instrument doesn't respond. Test instrument connection"});
    EXPECT_TRUE(bench.sim.Records().empty());
}

// The boot loader already running: the identify goes unanswered and 'L' must bring 'B' alone.
struct BootLCase {
    const char* name;
    SimBytes answer;
    bool upgraded;
};

void PrintTo(const BootLCase& c, std::ostream* os) { *os << c.name; }

const BootLCase kBootL[] = {
    {"B", {'B'}, true},
    {"OtherByte", {'X'}, false},
    {"BAndMore", {'B', 0x00}, false},
};

class SerialMeterBootL : public ::testing::TestWithParam<BootLCase> {};

TEST_P(SerialMeterBootL, DecidesWhetherTheImageGoes) {
    SerialFlashBench bench(Mode::BootLoader);
    bench.sim.SetAnswerToL(GetParam().answer);
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), GetParam().upgraded ? 1 : 0);
    EXPECT_EQ(bench.sim.MeterMicroFlash().has_value(), GetParam().upgraded);
    if (!GetParam().upgraded) {
        EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Instrument doesn't respond. Test instrument connection"});
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SerialMeterBootL, ::testing::ValuesIn(kBootL),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerialMeterUpgradePty, ImageLanguagesAndDataOverAPseudoTerminal) {
    SerialFlashBench bench(Mode::BootLoader, true);
    const SimBytes first = SerialFlashLanguageFile(0, 300), second = SerialFlashLanguageFile(1, 278);
    bench.Languages({first, second});
    SimBytes data = SerialFlashCounting(516, 0x80);  // one record of N = 512
    data[2] = 0x00;
    data[3] = 0x02;
    bench.Data(data);
    EXPECT_EQ(bench.meter->RunUpgradeSequence(), 1);
    EXPECT_TRUE(bench.Messages().empty());
    ASSERT_TRUE(bench.sim.MeterMicroFlash());
    EXPECT_EQ(*bench.sim.MeterMicroFlash(), Concat(kImage, {0xFF}));
    EXPECT_EQ(bench.sim.MeterStream('Q'),
              Concat(Concat(Concat(Hex("12 34 56 78 55 02"), first), second), SimBytes(768 - 616, 0)));
    EXPECT_EQ(bench.sim.MeterStream('D'), SimBytes(data.begin(), data.begin() + 512));
}

// Every exchange that closes a step of the serial upgrade (each stream's held-back first packet,
// the start 'G'), met by the faults of fwtest::kClosingFaults (the line dropped: the port hung
// up): the upgrade fails with exactly one message, the step's own or the port's when the line
// went. Only what the step still owes goes out afterwards: the data file after the languages,
// never the start. NAKs and silence are met over a pseudo-terminal too.
struct SerialClosingCase {
    std::string name;
    SimBytes frame;
    fwtest::ClosingFault fault;
    std::string message;  // while the line stays
    std::string later;    // the first bytes of the frames that may follow it
    bool overPty;         // else on the fake line, whose hang-up the simulator can pull
};
void PrintTo(const SerialClosingCase& c, std::ostream* os) { *os << c.name; }

const SimBytes kClosingLanguage = SerialFlashLanguageFile(0, 300);

// One data record of N = 256.
SimBytes SerialClosingData() {
    SimBytes data = SerialFlashCounting(260, 0x20);
    data[2] = 0x00;
    data[3] = 0x01;
    return data;
}

// A 261-byte piece packet with index 0: the kind, four zero bytes, the stream's first 256 bytes.
SimBytes SerialClosingPiece(BYTE kind, const SimBytes& stream) {
    SimBytes packet{kind, 0, 0, 0, 0};
    packet.insert(packet.end(), stream.begin(), stream.begin() + 256);
    return packet;
}

std::vector<SerialClosingCase> SerialClosingCases() {
    struct Step {
        const char* name;
        SimBytes frame;
        std::string message;
        std::string later;
    };
    const Step steps[] = {
        {"ImageFirstPacket", Concat({'P'}, SimBytes(kImage.begin(), kImage.begin() + 2052)),
         "Micro Flash Upgrading Failure!\nProgramming Flash is aborted", "P"},
        {"LanguagesFirstPiece", SerialClosingPiece('Q', Concat(Hex("12 34 56 78 55 01"), kClosingLanguage)),
         "Languages files Updating Failure!\nData file Updating Failure!", "QD"},
        {"DataFirstPiece", SerialClosingPiece('D', SerialClosingData()), "Data file Updating Failure!", "D"},
        {"Start", {'G'}, "Instrument doesn't respond. Test instrument connection", "G"},
    };
    std::vector<SerialClosingCase> cases;
    for (const bool overPty : {false, true})
        for (const Step& step : steps)
            for (const auto& [fault, faultName] : fwtest::kClosingFaults)
                if (!overPty || fault != fwtest::ClosingFault::LineDropped)
                    cases.push_back({std::string(overPty ? "Pty" : "") + step.name + faultName, step.frame, fault,
                                     step.message, step.later, overPty});
    return cases;
}

class SerialClosingExchange : public ::testing::TestWithParam<SerialClosingCase> {};

TEST_P(SerialClosingExchange, FailsTheUpgradeWithExactlyOneMessage) {
    const SerialClosingCase& c = GetParam();
    SerialFlashBench bench(c.overPty ? Mode::BootLoader : Mode::Application, c.overPty);
    bench.Languages({kClosingLanguage});
    bench.Data(SerialClosingData());
    fwtest::ApplyClosingFault(bench.sim, c.frame, c.fault, [line = bench.line] { line->Hangup(); });

    EXPECT_EQ(bench.meter->RunUpgradeSequence(), 0);

    const std::string lost =
        "Connection lost: the serial device /dev/ttySIM0 is no longer available. The port has been closed.";
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{c.fault == fwtest::ClosingFault::LineDropped ? lost : c.message});
    const std::vector<SimBytes> frames = bench.sim.Log().Frames();
    const auto at = std::find(frames.begin(), frames.end(), c.frame);
    ASSERT_NE(at, frames.end()) << bench.sim.Log().Dump();
    for (auto later = at; later != frames.end(); ++later)
        EXPECT_NE(c.later.find(static_cast<char>(later->front())), std::string::npos)
            << SimHex(SimBytes(later->begin(), later->begin() + std::min<size_t>(5, later->size()))) << " after the closing frame";
    for (const char* file : {"fw.hex", "lingua0.dat", "binary.dat"}) EXPECT_FALSE(bench.documents.Has(file)) << file;
    bench.sim.Log().TakeErrors();
}

INSTANTIATE_TEST_SUITE_P(StepsAndFaults, SerialClosingExchange, ::testing::ValuesIn(SerialClosingCases()),
                         [](const auto& info) { return info.param.name; });

// ---- From the package --------------------------------------------------------------------------

// A model-51 package: the image kImage, then the sections given; its header's check byte true.
SimBytes SerialPackage(const SimBytes& sections) {
    return fwtest::Sealed(Concat(Concat(fwtest::Header("BJVREU"), kImage), sections));
}

// What the Upgrade Firmware command does with the package: split it, then the upgrade sequence
// only when that succeeded. -1: refused.
int SerialUpgradeFromPackage(SerialFlashBench& bench, const std::string& path) {
    if (!bench.meter->ExtractFirmwarePackage(path.c_str(), 1)) return -1;
    return bench.meter->RunUpgradeSequence();
}

// Two data records (N = 100 and N = 200) both go: of each its first N bytes, as over USB.
TEST(SerialMeterUpgrade, EveryDataRecordOfThePackageGoes) {
    SerialFlashBench bench;
    const SimBytes first = fwtest::DataRecord(1, 100, 100), second = fwtest::DataRecord(2, 200, 200);
    const std::string path = bench.documents.Package(
        SerialPackage(Concat(Concat(Concat(Concat(fwtest::Bytes("\r\n"), fwtest::Line("StartDATAFile")), first), second), {0xFF})));
    EXPECT_EQ(SerialUpgradeFromPackage(bench, path), 1);
    EXPECT_TRUE(bench.Messages().empty());
    // 300 bytes: the opening piece, piece 1 (44 bytes and zeros), piece 0.
    EXPECT_EQ(bench.Sent('D', 5), (std::vector<std::string>{"44 23 41 00 00", "44 01 00 00 00", "44 00 00 00 00"}));
    const SimBytes blob = Concat(SimBytes(first.begin(), first.begin() + 100), SimBytes(second.begin(), second.begin() + 200));
    EXPECT_EQ(bench.sim.MeterStream('D'), Concat(blob, SimBytes(512 - 300, 0)));
    ASSERT_TRUE(bench.sim.MeterMicroFlash());
    EXPECT_EQ(*bench.sim.MeterMicroFlash(), Concat(Concat(kImage, {0xFF, 0xFF}), SimBytes(3 * 2052 - 4105, 0)))
        << "the image, the 0xFF the reader puts at the marker, the end byte";
    EXPECT_TRUE(bench.documents.WorkFiles().empty());
}

const std::string kImageCheckRefusal = fwtest::CheckByteRefusal("firmware image");

class SerialDamagedPackage : public ::testing::TestWithParam<fwtest::DamagedPackage> {};

// Refused with one message before the upgrade command: the meter receives nothing, neither the
// restart into its boot loader nor a packet.
TEST_P(SerialDamagedPackage, IsRefusedBeforeTheMeterIsTouched) {
    const fwtest::DamagedPackage& c = GetParam();
    SerialFlashBench bench;
    const std::string path = fwtest::DamagedPackageFile(bench.documents, c);
    EXPECT_EQ(SerialUpgradeFromPackage(bench, path), -1);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{c.message});
    EXPECT_TRUE(bench.sim.Log().Frames().empty());
    EXPECT_TRUE(bench.sim.Records().empty());
    EXPECT_FALSE(bench.sim.MeterMicroFlash());
    EXPECT_TRUE(bench.documents.WorkFiles().empty()) << ::testing::PrintToString(bench.documents.WorkFiles());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialDamagedPackage,
    ::testing::Values(
        fwtest::DamagedPackage{"CutLanguageRecord", 51,
                          SerialPackage(Concat(fwtest::Line("StartLanguagesFiles"),
                                               Concat(Hex("01 02 01 2C"), SerialFlashCounting(100)))),
                          "Error in File Upgrade"},
        fwtest::DamagedPackage{"CutDataRecord", 51,
                          SerialPackage(Concat(Concat(fwtest::Bytes("\r\n"), fwtest::Line("StartDATAFile")),
                                               fwtest::DataRecord(1, 100, 60))),
                          "Error in File Upgrade"},
        // Whole entries, then the file ends where the 0xFF that closes the section should stand.
        fwtest::DamagedPackage{"LanguagesWithoutTheirClosingByte", 51,
                          SerialPackage(Concat(fwtest::Line("StartLanguagesFiles"),
                                               Concat(Hex("01 02 00 64"), SerialFlashCounting(112)))),
                          "Error in File Upgrade\nThe package ends inside its language section, without the byte that "
                          "closes it: the file may be cut."},
        fwtest::DamagedPackage{"DataWithoutTheirClosingByte", 51,
                          SerialPackage(Concat(Concat(fwtest::Bytes("\r\n"), fwtest::Line("StartDATAFile")),
                                               fwtest::DataRecord(1, 100, 100))),
                          "Error in File Upgrade\nThe package ends inside its data section, without the byte that "
                          "closes it: the file may be cut."},
        // What is wrong is the file, not the meter: nothing was started.
        fwtest::DamagedPackage{"HeaderOnly", 51, fwtest::Header("BJVREU", "E9"),
                          "Error in File Upgrade\nThe package holds no firmware image behind its header: the file may "
                          "be cut. Nothing was sent."},
        fwtest::DamagedPackage{"ImageCut", 51,
                          Concat(fwtest::Header("BJVREU", "E9"), SimBytes(kImage.begin(), kImage.begin() + 2000)),
                          kImageCheckRefusal},
        // kImage alone: E9 (worked out above); the header says EA.
        fwtest::DamagedPackage{"WrongCheckByte", 51, Concat(fwtest::Header("BJVREU", "EA"), kImage), kImageCheckRefusal},
        fwtest::DamagedPackage{"Oversized", 51, {}, fwtest::kTooLargeText}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
