// The simulated flash kernel and boot loader, driven with hand-written bytes on its fake line
// (each answer one read, as the line hands it over) and, once per road, through the program's
// serial port over a pseudo-terminal. All time is virtual.
#include "testing/sim_boot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testing/sim_serial_link.h"
#include "testing/virtual_clock.h"

namespace {

using Mode = CSimBoot::Mode;

SimBytes Hex(const char* text) { return SimFromHex(text); }

// The chunks as "06 | AA": each one read of the line.
std::string Chunks(const std::vector<SimBytes>& chunks) {
    // The separator keeps read boundaries visible: 06 and AA read apart give "06 | AA", read
    // together "06 AA". An empty list gives "", which the tables use for no answer.
    std::string text;
    for (const SimBytes& chunk : chunks) text += (text.empty() ? "" : " | ") + SimHex(chunk);
    return text;
}

// The persona on its own fake line, opened, on a virtual clock.
struct Bench {
    // Members are built in this order and destroyed in reverse: the clock is in place before the
    // persona exists, and this pointer to the line goes before the persona the line refers to.
    CVirtualClock clock;
    CScopedClock use{&clock};
    CSimBoot sim;
    std::shared_ptr<CSimBootLine> line = sim.AttachLine();

    // This open is what puts "0 open" at the head of the expected timelines. EXPECT does not stop
    // the test, so later failures may follow from this one.
    Bench() { EXPECT_TRUE(Open()); }

    bool Open() {
        SerialOpenError error;
        return line->Open("/dev/ttySIM0", error) != FALSE;
    }
    // Writes and reads without moving the clock, so a delayed answer is not in the result; a
    // following Wait collects it.
    std::string Send(const SimBytes& bytes) {
        EXPECT_EQ(line->Write(bytes.data(), bytes.size(), std::chrono::milliseconds(1000)), SerialWriteResult::Done);
        return Read();
    }
    // The clock moves first, then what has come due is delivered, then read; reading earlier would
    // show an answer due at the new time one step late.
    std::string Wait(DWORD milliseconds) {
        clock.Advance(milliseconds);
        sim.DeliverDue();
        return Read();
    }
    // Drains the line, each read becoming a chunk of its own, until a read brings something other
    // than data; the reason for that end is not reported.
    std::string Read() {
        std::vector<SimBytes> chunks;
        for (;;) {
            BYTE buffer[8192];
            const SerialReadResult read = line->Read(buffer, sizeof buffer);
            if (read.kind != SerialReadResult::Data) break;
            chunks.emplace_back(buffer, buffer + read.count);
        }
        return Chunks(chunks);
    }
};

// One step of a table: write bytes, or let virtual time pass, or close or open the line; then
// the chunks the line hands over ("" for none), or for an open "open" or "refused".
enum class Op { Send, Wait, Close, Open };
// Which fields count depends on the operation. The strings must not be null even when unused: one
// is streamed into the failure message, the other compared with a std::string.
struct Step {
    Op op;
    const char* bytes;
    DWORD ms;
    const char* expect;
};
// These helpers only build table rows; nothing touches the line until RunSteps. Send, Wait and
// Open share their names with Bench members, so an unqualified Send in a test body makes a Step.
constexpr Step Send(const char* bytes, const char* expect) { return {Op::Send, bytes, 0, expect}; }
constexpr Step Wait(DWORD ms, const char* expect) { return {Op::Wait, "", ms, expect}; }
constexpr Step Close() { return {Op::Close, "", 0, ""}; }
constexpr Step Open(const char* expect) { return {Op::Open, "", 0, expect}; }

// Goes on after a mismatch, so one shifted answer can fail later steps too: look at the first
// failure. Steps are numbered from 0.
void RunSteps(Bench& bench, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        std::string got;
        switch (step.op) {
        case Op::Send: got = bench.Send(Hex(step.bytes)); break;
        case Op::Wait: got = bench.Wait(step.ms); break;
        // The result stays "", which is what a Close() step expects; bytes still unread at this
        // point are not looked at.
        case Op::Close: bench.line->Close(); break;
        case Op::Open: got = bench.Open() ? "open" : "refused"; break;
        }
        EXPECT_EQ(got, step.expect) << "step " << i << " (" << step.bytes << ")\n" << bench.sim.Log().Dump();
    }
}

// Plain function pointers, so the lambdas in the tables cannot capture anything. The check may be
// nullptr, the setup may not, since it is called untested; the check sees the persona as const.
struct Case {
    const char* name;
    void (*setup)(CSimBoot& sim);
    std::vector<Step> steps;
    void (*check)(const CSimBoot& sim);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The name becomes part of the test name, so within a table it must be unique and made of letters
// and digits.
std::string Name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

class SimBootTable : public ::testing::TestWithParam<Case> {};

TEST_P(SimBootTable, AnswersTheSteps) {
    const Case& c = GetParam();
    // A new clock, persona and line for each case, so cases share no state. The line is already
    // open when the setup runs.
    Bench bench;
    c.setup(bench.sim);
    RunSteps(bench, c.steps);
    if (c.check) c.check(bench.sim);
}

// ---- classic road -----------------------------------------------------------------------------

// A flash of 16 bytes, an external flash at 0x100 to 0x110, pages of 4 bytes: page frames are
// 'P', the address (4 bytes, high first), 4 data bytes and 9 zeros.
void KernelWithFlash(CSimBoot& sim) {
    sim.StartIn(Mode::Kernel);
    // Frames are thus 1 + 4 + 4 + 9 = 18 bytes, or 2 x 4 + 10. The external end is exclusive: the
    // last external page is at 0x10C.
    sim.SetFlash(16, 0x100, 0x110, 4);
}

// Cases start at the sync handshake unless their setup calls StartIn. In the first, 00 03
// announces three kernel bytes; the third is echoed and the erase answer AA follows as a separate
// chunk.
const Case kClassicCases[] = {
    {"KernelEchoAfterTwoSilentTries",
     [](CSimBoot& sim) { sim.SetSilentSyncTries(2); },
     {Send("00", ""), Send("00", ""), Send("00", "00"), Send("55", "AA"), Send("00", "00"), Send("03", "03"),
      Send("A1", "A1"), Send("B2", "B2"), Send("C3", "C3 | AA")},
     [](const CSimBoot& sim) {
         EXPECT_EQ(SimHex(sim.Kernel()), "A1 B2 C3");
         EXPECT_EQ(sim.CurrentMode(), Mode::Kernel);
     }},
    {"KernelEraseFailsLate",
     [](CSimBoot& sim) { sim.SetKernelEnd(0xFF, 300); },
     {Send("00", "00"), Send("55", "AA"), Send("00 01", "00 | 01"), Send("5A", "5A"), Wait(299, ""), Wait(1, "FF")},
     nullptr},
    {"KernelSilentAfterEcho",
     [](CSimBoot& sim) { sim.SetKernelEnd(std::nullopt); },
     {Send("00", "00"), Send("55", "AA"), Send("00", "00"), Send("01", "01"), Send("5A", "5A"), Wait(500, "")},
     nullptr},
    {"KernelSpeedSwitch",
     [](CSimBoot& sim) {
         // No baud rate is ever applied to the line here, so its speed is unknown to the persona
         // and '1' is still answered after the switch.
         sim.StartIn(Mode::Kernel);
         sim.SetBaudCodes({{0x03, 115200}});
         sim.SetKernelSyncAnswer(Hex("01 02 03 04 05"));
     },
     {Send("53", "06"), Send("31", "06"), Send("00", "01 02 03 04 05"), Send("4E", "06"), Send("03", ""),
      Send("31", "06"), Send("06", "06")},
     [](const CSimBoot& sim) { EXPECT_EQ(sim.Speed(), 115200u); }},
    {"PageWriteAndVerify",
     KernelWithFlash,
     {Send("50", "06"), Send("50 00 00 00 04 11 22 33 44 00 00 00 00 00 00 00 00 00", "06"),
      Send("50 00 00 01 04 55 66 77 88 00 00 00 00 00 00 00 00 00", "06"), Send("58", "06"), Send("56", "06"),
      Send("50 00 00 00 04 11 22 33 44 00 00 00 00 00 00 00 00 00", "06"),
      Send("50 00 00 00 04 11 22 33 45 00 00 00 00 00 00 00 00 00", "15"),
      Send("50 00 00 01 04 55 66 77 88 00 00 00 00 00 00 00 00 00", "06"), Send("58", "06")},
     [](const CSimBoot& sim) {
         // Address bytes 00 00 00 04 are big-endian, so the first page stays erased and the second
         // holds the data.
         EXPECT_EQ(SimHex(sim.Flash(0, 8)), "FF FF FF FF 11 22 33 44");
         EXPECT_EQ(SimHex(sim.Flash(0x104, 4)), "55 66 77 88");
         EXPECT_EQ(SimHex(sim.Flash(0x100, 4)), "FF FF FF FF");
         EXPECT_EQ(sim.PagesWritten(), (std::vector<uint32_t>{0x004, 0x104}));
         // The second verify frame ends in 45 where the flash holds 44: it gets 15, and the pass
         // carries on with the next page.
         EXPECT_EQ(sim.VerifyMismatches(), std::vector<uint32_t>{0x004});
     }},
    {"NakedPageIsAnnouncedAgainAndResent",
     [](CSimBoot& sim) {
         KernelWithFlash(sim);
         // Applies once, so the resent page is accepted. The lone 50 in between must count as an
         // announcement; taken as the start of a frame, it would shift the resent page by one
         // byte.
         sim.ScriptPageAnswer(8, kSimBootNak);
     },
     {Send("50", "06"), Send("50 00 00 00 08 01 02 03 04 00 00 00 00 00 00 00 00 00", "15"), Send("50", "06"),
      Send("50 00 00 00 08 01 02 03 04 00 00 00 00 00 00 00 00 00", "06"), Send("58", "06")},
     [](const CSimBoot& sim) {
         EXPECT_EQ(SimHex(sim.Flash(8, 4)), "01 02 03 04");
         EXPECT_EQ(sim.PagesWritten(), std::vector<uint32_t>{8}) << "the refused page is not written";
     }},
    {"SilentPageThenAnnounce",
     [](CSimBoot& sim) {
         KernelWithFlash(sim);
         // Silence leaves the page unacknowledged just as a refusal does, so the next 50 is again
         // an announcement.
         sim.ScriptPageAnswer(0, std::nullopt);
     },
     {Send("50", "06"), Send("50 00 00 00 00 01 02 03 04 00 00 00 00 00 00 00 00 00", ""), Send("50", "06"),
      Send("50 00 00 00 00 01 02 03 04 00 00 00 00 00 00 00 00 00", "06")},
     [](const CSimBoot& sim) { EXPECT_EQ(SimHex(sim.Flash(0, 4)), "01 02 03 04"); }},
    {"FrameSplitOverWrites",
     KernelWithFlash,
     {Send("50", "06"), Send("50 00 00 00 0C AA BB", ""), Send("CC DD 00 00 00 00 00 00 00 00", ""), Send("00", "06")},
     [](const CSimBoot& sim) { EXPECT_EQ(SimHex(sim.Flash(12, 4)), "AA BB CC DD"); }},
    {"WrongEchoByte",
     [](CSimBoot& sim) { sim.WrongByteNext(0x7F); },
     {Send("00", "7F"), Send("00", "00")},
     nullptr},
};

// The prefix and case name form the full test name, as in
// Classic/SimBootTable.AnswersTheSteps/WrongEchoByte, which a filter can pick.
INSTANTIATE_TEST_SUITE_P(Classic, SimBootTable, ::testing::ValuesIn(kClassicCases), Name);

TEST(SimBoot, LogShowsLinesSpeedAndEveryByteWithItsTime) {
    Bench bench;
    // The last kernel byte comes at 100 ms, so the erase answer is expected at 300, apart from the
    // echo at 100.
    bench.sim.SetKernelEnd(0xAA, 200);
    bench.sim.SetBaudCodes({{0x03, 115200}});
    DCB dcb;
    dcb.BaudRate = 9600;
    CString error;
    ASSERT_TRUE(bench.line->ApplyLineSettings(dcb, error));
    bench.line->SetRts(TRUE);
    bench.line->SetDtr(TRUE);
    bench.Wait(100);
    bench.line->SetDtr(FALSE);
    bench.Send(Hex("00"));
    bench.Send(Hex("55"));
    bench.Send(Hex("00"));
    bench.Send(Hex("01"));
    bench.Send(Hex("5A"));
    bench.Wait(200);
    bench.Send(Hex("4E"));
    bench.Send(Hex("03"));
    // This gap separates the two speed changes in the log: the kernel's own at 300 ("speed") and
    // the line's at 400 ("baud").
    bench.Wait(100);
    dcb.BaudRate = 115200;
    ASSERT_TRUE(bench.line->ApplyLineSettings(dcb, error));
    // RTS was set at time 0 and no SetRts(FALSE) came between, yet a second "rts 1" is expected at
    // 400.
    bench.line->SetRts(TRUE);
    const std::vector<std::string> expected{
        "0 open",        "0 baud 9600",  "0 rts 1",      "0 dtr 1",       "100 dtr 0",    "100 recv 00",
        "100 sent 00",   "100 recv 55",  "100 sent AA",  "100 recv 00",   "100 sent 00",  "100 recv 01",
        "100 sent 01",   "100 recv 5A",  "100 sent 5A",  "300 sent AA",   "300 recv 4E",  "300 sent 06",
        "300 recv 03",   "300 speed 115200", "400 baud 115200", "400 rts 1",
    };
    EXPECT_EQ(bench.sim.TimelineText(), expected);
}

TEST(SimBoot, KernelDropsBytesAtAnotherSpeed) {
    Bench bench;
    bench.sim.StartIn(Mode::Kernel);
    bench.sim.SetBaudCodes({{0x03, 115200}});
    DCB dcb;
    dcb.BaudRate = 9600;
    CString error;
    // The rate must be applied first: bytes at a wrong speed are dropped only when the line's baud
    // is known.
    ASSERT_TRUE(bench.line->ApplyLineSettings(dcb, error));
    RunSteps(bench, {Send("4E", "06"), Send("03", ""), Send("31", "")});
    EXPECT_EQ(bench.sim.Log().TakeErrors().size(), 1u) << "'1' at 9600 baud after the switch to 115200";
    dcb.BaudRate = 115200;
    ASSERT_TRUE(bench.line->ApplyLineSettings(dcb, error));
    // The dropped '1' left nothing behind: once the speeds agree, the same byte is answered as
    // usual.
    RunSteps(bench, {Send("31", "06")});
}

// ---- boot-loader road -------------------------------------------------------------------------

// Identify "1B 01" -> "1B 02 41"; restart "1B AD" -> "06", 20 s away.
void Application(CSimBoot& sim) {
    sim.StartIn(Mode::Application);
    sim.SetIdentify(Hex("1B 01"), Hex("1B 02 41"));
    sim.SetRestart(Hex("1B AD"), Hex("06"), 20000, 2);
}

// Records of 6 bytes ('P', the address little-endian, one data byte); 'Q' records of 3, without
// an address.
void BootLoader(CSimBoot& sim) {
    sim.StartIn(Mode::BootLoader);
    // 'P' is not in the map and so takes the default length 6, with its one data byte at offset 5.
    // A 'Q' record ends before that offset and adds nothing to a sum.
    sim.SetRecordLengths({{'Q', 3}}, 6, 5);
    sim.SetAddressedRecords({'P'});
}

const Case kBootLoaderCases[] = {
    {"RestartWithTwoRefusedOpens",
     Application,
     {Send("1B 01", "1B 02 41"), Send("1B AD", "06"), Close(), Wait(19000, ""), Open("refused"), Wait(1000, ""),
      Open("refused"), Wait(1000, ""), Open("refused"), Wait(1000, ""), Open("open"), Send("4C", "42 00")},
     [](const CSimBoot& sim) {
         // The open at 19000 ms falls within the restart delay and does not use up a scripted
         // refusal; those at 20000 and 21000 do. That makes three, and 22000 succeeds.
         EXPECT_EQ(sim.RefusedOpens(), 3);
         EXPECT_EQ(sim.CurrentMode(), Mode::BootLoader);
     }},
    {"FurtherRequestAnsweredBesideIdentifyAndRestart",
     [](CSimBoot& sim) {
         Application(sim);
         // Shares its first byte with the identify and restart requests, so one byte cannot
         // decide. The unknown 1B 74 stays unanswered and does not spoil the request after it.
         sim.AnswerInApplication(Hex("1B 73"), Hex("1B 02 01 2C"));
     },
     {Send("1B 73", "1B 02 01 2C"), Send("1B 74", ""), Send("1B 01", "1B 02 41"), Send("1B 73", "1B 02 01 2C"),
      Send("1B AD", "06")},
     [](const CSimBoot& sim) { EXPECT_EQ(sim.CurrentMode(), Mode::Gone); }},
    {"PortThatStaysGone",
     [](CSimBoot& sim) {
         Application(sim);
         sim.StayGone();
     },
     {Send("1B AD", "06"), Close(), Wait(60000, ""), Open("refused"), Wait(1000, ""), Open("refused")},
     [](const CSimBoot& sim) { EXPECT_EQ(sim.CurrentMode(), Mode::Gone); }},
    {"SingleByteCommands",
     [](CSimBoot& sim) {
         BootLoader(sim);
         // 2 x 100 + 5 = 205 = 0x00CD, sent high byte first as 00 CD.
         sim.SetVersion(2, 5);
         // The second delay serves both 'S' and 'G'; 'L', 'l' and 'V' are answered at once.
         sim.SetDelays(500, 3000, 0);
     },
     {Send("4C", "42 00"), Send("6C", "42"), Send("56", "00 CD"), Send("43", ""), Wait(500, "06"), Send("53", ""),
      Wait(2999, ""), Wait(1, "06"), Send("47", ""), Wait(3000, "06")},
     nullptr},
    {"IdentifyUnansweredInTheBootLoader",
     [](CSimBoot& sim) {
         BootLoader(sim);
         // The request ends in 4C, the 'L' command, on purpose: were it not swallowed whole, 1B
         // would open a record or 4C would draw an answer.
         sim.SetIdentify(Hex("1B 4C"), Hex("1B 02 41"));
     },
     {Send("1B 4C", ""), Send("4C", "42 00")},
     [](const CSimBoot& sim) { EXPECT_TRUE(sim.Records().empty()); }},
    {"LAsAProbe",
     [](CSimBoot& sim) {
         BootLoader(sim);
         sim.SetAnswerToL(Hex("42"));
     },
     {Send("4C", "42")},
     nullptr},
    {"EraseWaitsTwentySeconds",
     [](CSimBoot& sim) {
         BootLoader(sim);
         // The erase size is little-endian, unlike page addresses: 00 00 60 00 is 0x600000.
         sim.SetDelays(0, 0, 20000);
     },
     {Send("45 00 00 60 00", ""), Wait(19999, ""), Wait(1, "06")},
     [](const CSimBoot& sim) { EXPECT_EQ(sim.EraseSizes(), std::vector<uint32_t>{0x600000}); }},
    {"RecordStreamWithRecordZeroLast",
     BootLoader,
     {Send("50 01 00 00 00 11", "06"), Send("50 02 00 00 00 22", "06"), Send("51 33 44", "06"),
      Send("50 00 00 00 00 10", "06")},
     [](const CSimBoot& sim) {
         const std::vector<CSimBootRecord> records = sim.Records();
         // ASSERT leaves the check here if the count is wrong, so the indexing below stays in
         // range.
         ASSERT_EQ(records.size(), 4u);
         EXPECT_EQ(SimHex(records[0].bytes), "50 01 00 00 00 11");
         EXPECT_EQ(SimHex(records[2].bytes), "51 33 44");
         EXPECT_EQ(SimHex(records[3].bytes), "50 00 00 00 00 10");
         EXPECT_EQ(records[0].sum, 0x11);
         EXPECT_EQ(records[3].sum, 0x10);
         // The image is ordered by address, not arrival: record 0 came last but is first here.
         // Address 3 was never sent and reads FF; the 'Q' record has no address and is absent.
         EXPECT_EQ(SimHex(sim.BootImage(0, 4)), "10 11 22 FF");
         // 0x11 + 0x22 + 0x10 = 0x43; -(0x43 + 3) = 0xBA.
         EXPECT_EQ(SimBootImageCheck(static_cast<BYTE>(records[0].sum + records[1].sum + records[3].sum)), 0xBA);
     }},
    {"NakOnRecordOne",
     [](CSimBoot& sim) {
         BootLoader(sim);
         // Numbers start at 0, so this refuses the second record. Its repeat counts as number 2
         // and is answered normally.
         sim.ScriptRecordAnswer(1);
     },
     {Send("50 01 00 00 00 11", "06"), Send("50 02 00 00 00 22", "15"), Send("50 02 00 00 00 33", "06")},
     [](const CSimBoot& sim) {
         EXPECT_EQ(SimHex(sim.BootImage(1, 2)), "11 33") << "the refused record left nothing";
         const std::vector<CSimBootRecord> records = sim.Records();
         ASSERT_EQ(records.size(), 3u);
         // A refused record is still kept in the list, marked as not acknowledged; it is only the
         // image that it does not reach.
         EXPECT_FALSE(records[1].acked);
         EXPECT_TRUE(records[2].acked);
     }},
    {"TimeOutAfterFirstRecord",
     [](CSimBoot& sim) {
         BootLoader(sim);
         // The silence covers commands too: after the unanswered second record, 'L' gets nothing
         // either.
         sim.SilentAfterRecords(1);
     },
     {Send("50 01 00 00 00 11", "06"), Send("50 02 00 00 00 22", ""), Send("4C", ""), Wait(10000, "")},
     nullptr},
    {"RecordInPiecesAndSplitAnswer",
     [](CSimBoot& sim) {
         BootLoader(sim);
         // Used up by the first answer: 42 at once, 00 after 50 ms. The record's acknowledgement
         // then comes whole, although the record itself arrives in two writes.
         sim.SplitNextAnswer(1, 50);
     },
     {Send("4C", "42"), Wait(50, "00"), Send("50 01 00", ""), Send("00 00 11", "06")},
     nullptr},
    {"ShortAnswerToL",
     [](CSimBoot& sim) {
         BootLoader(sim);
         // Unlike a split, the rest of the cut answer never comes; the second 'L' gets both bytes
         // again.
         sim.CutNextAnswer(1);
     },
     {Send("4C", "42"), Send("4C", "42 00")},
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(BootLoader, SimBootTable, ::testing::ValuesIn(kBootLoaderCases), Name);

TEST(SimBoot, RestartLogShowsTheTimeOfEveryOpen) {
    Bench bench;
    Application(bench.sim);
    // The first open comes exactly when the delay ends, so it is already refused by count, not by
    // time.
    RunSteps(bench, {Send("1B AD", "06"), Close(), Wait(20000, ""), Open("refused"), Wait(1000, ""), Open("refused"),
                Wait(1000, ""), Open("open"), Send("6C", "42")});
    // The restart is logged before the answer to the request that caused it, and the two request
    // bytes form one entry.
    const std::vector<std::string> expected{
        "0 open",      "0 recv 1B AD",       "0 restart",          "0 sent 06", "0 close",
        "20000 open-refused", "21000 open-refused", "22000 open", "22000 recv 6C", "22000 sent 42",
    };
    EXPECT_EQ(bench.sim.TimelineText(), expected);
}

// ---- through the program's port on a pseudo-terminal -----------------------------------------

TEST(SimBootPty, ClassicRoad) {
    CSimBoot sim;
    // Start and end are equal, so there is no external flash; the internal one has two pages, at 0
    // and 4.
    sim.SetFlash(8, 0, 0, 4);
    CSimSerialLink link(SimSerialFace::Pty, sim);
    const char* const frame = "50 00 00 00 04 0A 0B 0C 0D 00 00 00 00 00 00 00 00 00";
    // The answers are plain byte strings here, without chunk marks: the last echo and the erase
    // answer are expected together as "DE AA". The same frame serves for writing and verifying, so
    // both passes get 06.
    const std::pair<const char*, const char*> exchanges[] = {
        {"00", "00"}, {"55", "AA"}, {"00", "00"}, {"02", "02"}, {"C0", "C0"}, {"DE", "DE AA"}, {"53", "06"},
        {"50", "06"}, {frame, "06"},  {"58", "06"}, {"56", "06"}, {frame, "06"}, {"58", "06"},
    };
    for (const auto& [send, expect] : exchanges)
        EXPECT_EQ(SimHex(link.Answer(Hex(send), Hex(expect).size())), expect) << send;
    EXPECT_EQ(SimHex(sim.Kernel()), "C0 DE");
    EXPECT_EQ(SimHex(sim.Flash(0, 8)), "FF FF FF FF 0A 0B 0C 0D");
}

TEST(SimBootPty, BootLoaderRoad) {
    CSimBoot sim;
    sim.StartIn(Mode::Application);
    sim.SetIdentify(Hex("1B 01"), Hex("1B 02 41"));
    // An empty map gives all records the default length: 5 header bytes and 256 data bytes.
    sim.SetRecordLengths({}, 261, 5);
    CSimSerialLink link(SimSerialFace::Pty, sim);
    EXPECT_EQ(SimHex(link.Answer(Hex("1B 01"), 3)), "1B 02 41");
    // Sets the mode directly, so the restart and its reopening of the port are not part of this
    // test.
    sim.StartIn(Mode::BootLoader);
    EXPECT_EQ(SimHex(link.Answer(Hex("4C"), 2)), "42 00");
    SimBytes record(261, 0x5A);
    // The header overwrites the first five fill bytes, leaving exactly 256 of 0x5A for the sum.
    record[0] = 'P';
    record[1] = 0x00;
    record[2] = 0x01;
    record[3] = record[4] = 0x00;
    EXPECT_EQ(SimHex(link.Answer(record, 1)), "06");
    const std::vector<CSimBootRecord> records = sim.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, record);
    // 256 bytes of 0x5A sum to 0 in 8 bits.
    EXPECT_EQ(records[0].sum, 0x00);
}

}  // namespace
