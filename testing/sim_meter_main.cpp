// A simulated meter on a pseudo-terminal of its own, for trials of the real program: it writes
// the terminal's device path as one line on its output and answers the program until its input
// closes; then it writes on its error output what it holds, so that a trial can check what the
// program wrote into it:
//   "command XX N"                 how many frames of each command the program sent
//   "item C.N HEX"                 each stored item (category, number), in the order stored
//   "oem HEX"                      model 48: the OEM record's 300 bytes
//   "list HEX"                     model 4: each entry of the satellite list
//   "masks TEXT1|TEXT2"            model 4: the presentation masks the program wrote, if any
//   "error TEXT[: HEX]"            what the meter found wrong in what the program sent, and in
//                                  which bytes
//   "memory ADDR HEX"              model 3: its analog table, then its digital table with the
//                                  satellite block behind it, at the start ("start ADDR HEX")
//                                  and at the end
//   "wire BYTES MS LATE_MS"        with "paced": the bytes the line carried both ways, the time
//                                  they took on it and how much later than due this end let them
//                                  through (its own sleeps' overshoot)
// Usage: kavlo_sim_meter MODEL [files|kept|plans|refusing|loggers|upgrade|pulled|nodownstream|boot|late|
//                               disturbing] [paced]
//   "paced" (after the model's words): the line carries the bytes at the rate and framing the
//   program set, both ways, on the real clock, as a benchmark's line; the line "wire" on the input
//   is then answered with the "wire" line of the report, as counted so far.
//   MODEL 11, 12 or 25: the KELVO2 family ("files": two channel plans in its memory, for the
//   file manager); 48: the cable meter of the fixed-frame family, with a memory plan and its OEM
//   record ("kept": also standard plans 98 and 120 and memory plans 17 and 150, and every answer
//   cut into pieces that end at its data bytes 0x11, all due at once and so written together;
//   "plans": also standard plan 2, "CCIR", of two channels, E21 at 471.25 MHz and E22 at
//   479.25; "refusing": every write of an item refused with a wrong acknowledgement); 4: the XZV7
//   satellite meter with a list of two entries; 37: the length-framed family, holding its user
//   data (file 0 of the spectra's kind), two spectra, one of them cut short, and a threshold file
//   (its hardware revision 150);
//   its usage statistics count 1 h 2 min 5 s of measuring, 100 h in all and 1234 switch-ons
//   ("loggers": also two logger groups, "Zone 1/A" of four loggers and "SPARE" of one, each logger
//   holding a DVB-T multiplex and a DVB-S transponder).
//   With "upgrade" model 37 takes a firmware upgrade: its firmware restarts into its boot loader
//   on the prepare command and the boot loader programs its flash areas ("pulled": the meter is
//   pulled out when the second boot record arrives, unanswered: it reports and ends, and its
//   terminal goes as a pulled cable's). At the end it writes
//     "boot TEXT"                  the boot loader's single-byte commands, in order
//     "erase VALUE"                each erase, with its value in hex
//     "starts N"                   how often the new firmware was started
//     "main HEX", "second HEX"     the main and the second processor's flash from address 0 to
//                                  the end of the last record written (0xFF where none wrote)
//     "fpga HEX"                   the FPGA flash from its first page to the last one written
//     "languages HEX"              the language area, its pages from 0 to the last written
//   39 with "upgrade": the cable meter KELVO5 taking a firmware upgrade, its cable modem (version
//   2.1.7) behind the meter's console ("nodownstream": the modem never finds its downstream, so
//   "findds 1" never brings its prompt); the console's keys are the meter's own. At the end it
//   writes
//     "boot TEXT"                  the boot loader's single-byte commands, in order
//     "flash HEX"                  the micro flash once a bootable image is in (none: no line)
//     "languages HEX"              the language stream the 'Q' packets carried, by piece
//     "console TEXT"               each line the modem's console took, in order
//     "modem HEX"                  each XMODEM transfer: what the modem received
//     "blocks N..."                and the sizes of its blocks
//     "releases N"                 how often the console was given back to the meter
//   51 with "upgrade": the first serial branch's meter running its firmware: it answers the
//   identify request, its serial number, version and revision and the home key, and restarts
//   into its boot loader on the upgrade command; the boot loader answers 'L' with 'B' and takes
//   'P', 'Q' and 'D' packets and the start 'G'. At the end it writes
//     "boot TEXT"                  the boot loader's single-byte commands, in order
//     "flash HEX"                  the micro flash once a bootable image is in (none: no line)
//     "languages HEX"              the language stream the 'Q' packets carried, by piece
//     "data HEX"                   the data stream the 'D' packets carried, by piece: each data
//                                  record's bytes, one after the other
//     "starts N"                   how often 'G' started the new firmware
//   46 with "upgrade": the cable meter of the older kind (firmware revision 102, second
//   revision 199) taking a firmware upgrade in 0x93 blocks. At the end it writes
//     "erased N"                   each flash area erased, in order
//     "order N I,I,..."            the blocks of area N in the order they came
//     "block N I HEX"              each block of area N as it holds it at the end
//   48 with "upgrade": the cable meter with a display, in its boot loader, taking a firmware
//   upgrade: its display's packets, its external flash erased, its micro flash's packets; started
//   ('G'), its firmware takes the languages in 256-byte blocks and opens the modem's console
//   (version 2.1.7). To the line "held" on its input it answers "erases N records N boot TEXT":
//   the erases, the packets (of any kind) and the commands ("boot" below) it has taken so far. At
//   the end it writes
//     "boot TEXT"                  the boot loader's single-byte commands, in order, an erase
//                                  ('E' and its address) among them
//     "erase ADDR"                 each external-flash erase, its address in hex
//     "display N,N,..."            the display's packets, by index, in the order they came
//     "packet N HEX"               each display packet's 2048 bytes as the display holds them
//     "flash HEX"                  the micro flash the 'P' packets filled, slice 0 first (none
//                                  came: no line)
//     "erased N", "order N I,I,...", "block N I HEX"     its flash areas, as model 46's
//     "console TEXT", "modem HEX", "blocks N...", "releases N"   its modem, as model 39's
//   3: the GXE2 satellite meter, whose tables hold bytes 0x11 where an open answer would end:
//   17 analog channels (programmes 1 to 17) on satellite 0, and two digital channels on
//   satellite 1, one of symbol rate 4400 (0x1130).
//   6: the ZK4J, holding a channel plan, a memory plan and a spectrum but no user-data file
//   ("late": the answer to its first key waits until the trial writes the line "release" on the
//   meter's input; the meter then sends it and writes "released");
//   with "boot" the ZK4J in boot mode for a firmware upgrade: its flash kernel is loaded and
//   programs 256 KB of processor flash in 128-byte pages; reset, the meter runs its firmware,
//   which writes its external flash and passes texts to its NID board (version 1.9, 1.10 once
//   upgraded); "3 boot" and "4 boot" the GXE2 and the XZV7 in boot mode (sim_earlier_boot.h);
//   "11 boot" and "12 boot" the KELVO2 or KELVO3 (128 KB in 32-byte pages). At the end it writes
//     "kernel HEX"                 the kernel it was given
//     "page ADDR HEX"              each page written, as the flash holds it at the end
//     "mismatch ADDR"              each page whose verification differed
//     "external ADDR HEX"          (ZK4J) each page of the external flash that is not erased
//                                  (0xFF), by map address; before the erase the flash reads 0
//     "nidtext TEXT"               (ZK4J) each text the NID board received, in order
//     "nid ADDR HEX"               (ZK4J) each 16-byte line of the NID board's memory that is
//                                  not 0xFF
//   5, 7 or 10 with "boot": the ZK9 line in boot mode for a firmware upgrade (sim_zk9_boot.h),
//   its micro flash the line's 0x20000 bytes, all of which its programming routine takes. At the
//   end it writes
//     "kernel HEX"                 the kernel it was given
//     "loader HEX"                 the micro loader
//     "routine micro|external HEX" each routine loaded, in order
//     "page ADDR HEX"              each page programmed, as the flash holds it at the end
//   5, 7 or 10: the ZK9 line (ZK9, ZK3, ZK9K) with its serial number; the ZK9K also with its four
//   channel tables, reported at the start ("start ADDR HEX") and at the end ("memory ADDR HEX"),
//   in the order TV analog, TV digital, SAT analog, SAT digital: two TV analog channels (plan 1,
//   programmes 1 and 2, channels 21 and 22 at 471.25 and 479.25 MHz), one TV digital channel
//   (channel 30 at 546 MHz), two SAT analog channels (IF 950 and 1100 MHz, LO 9750 MHz) and one
//   SAT digital channel. Writing a prepared TV table disturbs the other TV table, as the meter
//   does ("disturbing": every TV table write does, so that writing one back undoes the other).
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/io/clock.h"
#include "testing/sim_boot.h"
#include "testing/sim_cable_meter.h"
#include "testing/sim_earlier_boot.h"
#include "testing/sim_fixedframe.h"
#include "testing/sim_gxe2.h"
#include "testing/sim_kelvo2.h"
#include "testing/sim_lengthframed.h"
#include "testing/sim_lengthframed_loggers.h"
#include "testing/sim_serial_link.h"
#include "testing/sim_xzv7.h"
#include "testing/sim_zk4j.h"
#include "testing/sim_zk9.h"
#include "testing/sim_zk9_boot.h"
#include "testing/virtual_clock.h"

namespace {

constexpr size_t kOemImageSize = 300;

bool g_paced = false;  // "paced": the line takes its time both ways

std::string WireLine(const CSimPtyFace& face) {
    const CSimPtyFace::WireCount wire = face.Wire();
    char text[96];
    std::snprintf(text, sizeof text, "wire %llu %.1f %.1f", static_cast<unsigned long long>(wire.bytes), wire.wireMs,
                  wire.lateMs);
    return text;
}

// Waits until the trial closes the meter's input, or until something is written on `stop`; each
// line the trial writes before goes to onLine, whose answer is written back as a line.
void ServeUntilInputCloses(CSimPtyFace& face, const std::function<std::string(const std::string&)>& onLine = {},
                           int stop = -1) {
    // The meter's clock is its own; the program's is real: no answer before its frame could
    // have come through the wire.
    face.AnswerAfterTheWire();
    if (g_paced) face.PaceAtLineBaud();
    struct WireReport {
        const CSimPtyFace& face;
        ~WireReport() {
            if (g_paced) std::fprintf(stderr, "%s\n", WireLine(face).c_str());
        }
    } const report{face};
    std::printf("%s\n", face.PortName().str().c_str());
    std::fflush(stdout);
    char buffer[256];
    std::string line;
    for (;;) {
        pollfd ends[] = {{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0},
                         {.fd = stop, .events = POLLIN, .revents = 0}};
        if (::poll(ends, stop >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (stop >= 0 && ends[1].revents != 0) return;
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) return;
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            const std::string answer = g_paced && line == "wire" ? WireLine(face) : onLine ? onLine(line) : "unknown";
            std::printf("%s\n", answer.c_str());
            std::fflush(stdout);
            line.clear();
        }
    }
}

// commandAt: where a frame carries its command byte.
void Report(CSimDevice& meter, const CSimItemStore* items, size_t commandAt) {
    std::map<BYTE, int> counts;
    for (const SimBytes& frame : meter.Log().Frames()) {
        if (frame.size() > commandAt) ++counts[frame[commandAt]];
    }
    for (const auto& [command, count] : counts) std::fprintf(stderr, "command %02X %d\n", command, count);
    if (items) {
        for (const CSimItemKey& key : items->List()) {
            std::fprintf(stderr, "item %u.%u %s\n", key.category, key.number, SimHex(*items->Get(key)).c_str());
        }
    }
    // Each error with the bytes it is about.
    meter.Log().TakeErrors();
    for (const CSimFrameLog::Entry& error : meter.Log().Entries(CSimFrameLog::Kind::Error)) {
        std::fprintf(stderr, "error %s%s\n", error.text.c_str(),
                     error.bytes.empty() ? "" : (": " + SimHex(error.bytes)).c_str());
    }
}

int RunKelvo2(int model, bool files) {
    CSimKelvo2Identity identity = Kelvo2IdentityOf(model);
    // A screen all black but for one white mark at its bottom-left corner.
    identity.screen.assign(kKelvo2ScreenSize, 0xFF);
    identity.screen[0] = 0x7F;
    CSimKelvo2 meter(identity);
    // Nothing here sends a timed answer: the file listing comes at once (the program looks only
    // after its own two-second pause).
    meter.SetDirectoryDelay(0);
    if (files) {
        meter.Items().Put({1, 2}, Kelvo2PlanImage(2, "PLAN A", {0, 0, 0}));
        meter.Items().Put({1, 5}, Kelvo2PlanImage(5, "PLAN B", {0, 0}));
    }
    ServeUntilInputCloses(meter.AttachPty());
    Report(meter, &meter.Items(), 1);
    return 0;
}

// The cable meter's OEM record as it leaves the factory: the valid mark, setup 1 "SETUP", the
// meter settings (unit to leakage area) and three threshold sets 48 bytes apart from byte 140
// (lower, upper and margin in tenths, little-endian, then two bytes the program never transfers;
// the first two sets with an error ratio and a bit error ratio as doubles).
SimBytes CableOemImage() {
    SimBytes image(kOemImageSize, 0);
    const auto put16 = [&image](size_t at, int value) {
        image[at] = static_cast<BYTE>(value & 0xFF);
        image[at + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
    };
    const auto putDouble = [&image](size_t at, double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (size_t i = 0; i < 8; ++i) image[at + i] = static_cast<BYTE>(bits >> (8 * i));
    };
    put16(112, 0xAA55);
    image[114] = 1;
    std::memcpy(image.data() + 115, "SETUP", 5);
    const BYTE settings[] = {0, 0, 40, 1, 0, 80, 0, 1, 1};
    std::memcpy(image.data() + 127, settings, sizeof settings);
    const struct {
        size_t at;
        int lower, upper, margin;
        bool ratios;
    } sets[] = {{140, 450, 1200, 60, true}, {188, 450, 1200, 60, true}, {236, 500, 1200, 400, false}};
    for (const auto& set : sets) {
        put16(set.at, set.lower);
        put16(set.at + 2, set.upper);
        put16(set.at + 4, set.margin);
        if (!set.ratios) continue;
        putDouble(set.at + 8, 0.01);
        putDouble(set.at + 16, 1e-6);
    }
    return image;
}

// A standard plan of the cable meters (200 positions) with its name and channels: the count at
// 33, from 40 the 3-character names of all positions, then their frequencies in steps of
// 0.0625 MHz (16 bits, high byte first).
struct SimStdChannel {
    const char* name;
    uint16_t steps;
};
SimBytes CableStandardPlan(BYTE number, const char* name, std::initializer_list<SimStdChannel> channels = {}) {
    constexpr size_t kSlots = 200;
    constexpr size_t kChannels = 40;
    SimBytes image(kChannels + 5 * kSlots, 0);
    image[0] = 1;
    image[1] = number;
    const size_t counted = image.size() - kFfItemHeaderUncounted;
    image[2] = static_cast<BYTE>(counted & 0xFF);
    image[3] = static_cast<BYTE>(counted >> 8);
    std::memcpy(image.data() + 4, name, std::strlen(name));
    image[15] = 0x37;
    image[33] = static_cast<BYTE>(channels.size());
    size_t slot = 0;
    for (const SimStdChannel& channel : channels) {
        std::memcpy(image.data() + kChannels + 3 * slot, channel.name, std::min<size_t>(std::strlen(channel.name), 3));
        image[kChannels + 3 * kSlots + 2 * slot] = static_cast<BYTE>(channel.steps >> 8);
        image[kChannels + 3 * kSlots + 2 * slot + 1] = static_cast<BYTE>(channel.steps & 0xFF);
        ++slot;
    }
    return image;
}

int RunCable(bool kept, bool plans, bool refusing) {
    CSimFixedFrame meter(FfIdentityOf(48));
    // One memory plan of two channels on channels 21 and 22, and the OEM record with its
    // defaults' marks. Two entries on one frequency would be refused as identical programmes by a
    // write.
    const auto entry = FfCableEntry;
    meter.Items().Put({2, 1}, FfPlanImage(2, 1, "PLAN A", 0, {entry("21", 4740000, "CH21"), entry("22", 4820000, "CH22")}));
    meter.SetOemImage(CableOemImage());
    if (kept) {
        // The meter keeps 99 standard plans, numbered 0 to 98: 98 is its last, shown as plan 99.
        // 120 and memory plan 150 are never shown; memory plan 17 is the byte 0x11 in the
        // directory.
        meter.Items().Put({1, 98}, CableStandardPlan(98, "LAST"));
        meter.Items().Put({1, 120}, CableStandardPlan(120, "HIGH"));
        meter.Items().Put({2, 17}, FfPlanImage(2, 17, "PLAN 17", 0, {entry("23", 4900000, "CH23")}));
        meter.Items().Put({2, 150}, FfPlanImage(2, 150, "PLAN 150", 0, {entry("24", 4980000, "CH24")}));
        meter.BreakAtEndBytes(0);
    }
    if (plans) meter.Items().Put({1, 2}, CableStandardPlan(2, "CCIR", {{"E21", 7540}, {"E22", 7668}}));
    if (refusing) {
        // Staged bytes, their commit and the paged image transfer.
        meter.WrongAckFor([](const SimBytes& frame) {
            return frame.size() > 1 && (frame[1] == 0x80 || frame[1] == 0x81 || frame[1] == 0xA4);
        }, 1000000);
    }
    ServeUntilInputCloses(meter.AttachPty());
    Report(meter, &meter.Items(), 1);
    std::fprintf(stderr, "oem %s\n", SimHex(meter.Memory(kFfOemAddress, kOemImageSize)).c_str());
    return 0;
}

int RunXzv7() {
    CSimXzv7 meter;
    meter.SetList({SimXzv7Entry(11778, 9750, 27500, 1, 2, 192, 1), SimXzv7Entry(12188, 10600, 27500, 0, 3, 192, 2)});
    ServeUntilInputCloses(meter.AttachPty());
    Report(meter, nullptr, 0);
    for (const SimBytes& entry : meter.List()) std::fprintf(stderr, "list %s\n", SimHex(entry).c_str());
    if (meter.WrittenCount() >= 0) {
        std::fprintf(stderr, "masks %s|%s\n", meter.WrittenMask1().c_str(), meter.WrittenMask2().c_str());
    }
    return 0;
}

int RunLengthFramed(bool loggers) {
    CSimLfIdentity identity(37);
    identity.revision = 150;  // hardware 1.50, as a meter in the field answers
    // 1 h 2 min 5 s of measuring, 100 h in all, 1234 switch-ons.
    identity.statistics[0] = 3725;
    identity.statistics[14] = 360000;
    identity.statistics[15] = 1234;
    CSimLengthFramed meter(identity);
    if (loggers) SimLfPutBuildingLoggers(meter);
    constexpr BYTE kSpectra = 9;
    constexpr size_t kSpectrumSize = 2604;
    SimBytes userData = SimLfImage(kSpectra, 0, 16, "OWNER");
    for (const char* line : {"KAVLO TEST", "", "", "", "", "", "", "", "", "", "", "", ""}) {
        userData.insert(userData.end(), line, line + std::strlen(line));
        userData.push_back(0);
    }
    meter.Files().Put({kSpectra, 0}, userData);
    meter.Files().Put({kSpectra, 3}, SimLfImage(kSpectra, 3, kSpectrumSize, "SPEC3"));
    meter.Files().Put({kSpectra, 5}, SimLfImage(kSpectra, 5, 300, "SHORT5"));
    meter.Files().Put({15, 1}, SimLfImage(15, 1, 200, "THRESH1"));
    ServeUntilInputCloses(meter.AttachPty());
    Report(meter, &meter.Files(), 3);
    return 0;
}

// Model 37 taking an upgrade through its boot loader; `pulled`: pulled out when the second boot
// record arrives, which then stays unanswered.
int RunLengthFramedUpgrade(bool pulled) {
    CSimLfIdentity identity(37);
    // The program keeps the erase time and the start's pause itself.
    identity.eraseMs = 0;
    identity.bootStartDelayMs = 0;
    CSimLengthFramed meter(identity);
    int pull[2] = {-1, -1};
    if (pulled) {
        constexpr size_t kPulledAt = 1;
        if (::pipe(pull) != 0) return 1;
        meter.AnswerBootRecordsAt({{kPulledAt, std::nullopt}});
        meter.OnBootRecord([&pull](size_t arrival) {
            if (arrival == kPulledAt) (void)!::write(pull[1], "x", 1);
        });
    }
    ServeUntilInputCloses(meter.AttachPty(), {}, pull[0]);
    const SimBytes commands = meter.BootCommands();
    std::fprintf(stderr, "boot %s\n", std::string(commands.begin(), commands.end()).c_str());
    for (DWORD value : meter.EraseValues()) std::fprintf(stderr, "erase %X\n", value);
    std::fprintf(stderr, "starts %d\n", meter.Starts());
    constexpr DWORD kFpgaFirstPage = 0x1600;
    std::fprintf(stderr, "main %s\n", SimHex(meter.MainFlash(0, meter.MainFlashLength())).c_str());
    std::fprintf(stderr, "second %s\n", SimHex(meter.SecondFlash(0, meter.SecondFlashLength())).c_str());
    std::fprintf(stderr, "fpga %s\n",
                 SimHex(meter.FpgaFlash(kFpgaFirstPage, meter.FpgaFlashLength(kFpgaFirstPage))).c_str());
    std::fprintf(stderr, "languages %s\n", SimHex(meter.LanguageArea()).c_str());
    Report(meter, nullptr, 3);
    return 0;
}

// The boot loader's single-byte commands in the order they came, an erase ('E' and its address)
// counting as one.
std::string BootCommands(CSimCableMeter& meter) {
    std::string boot;
    for (const SimBytes& frame : meter.Log().Frames()) {
        if ((frame.size() == 1 && std::strchr("LlVCSGEc", frame[0])) || (frame.size() == 5 && frame[0] == 'E'))
            boot += static_cast<char>(frame[0]);
    }
    return boot;
}

// What the modem's console took and what each transfer left in the modem.
void ReportModem(const CSimCableMeter& meter) {
    for (const std::string& line : meter.ConsoleCommands()) std::fprintf(stderr, "console %s\n", line.c_str());
    for (const CSimModemTransfer& transfer : meter.Transfers()) {
        std::fprintf(stderr, "modem %s\n", SimHex(transfer.received).c_str());
        std::string sizes;
        for (size_t size : transfer.blockSizes) sizes += (sizes.empty() ? "" : " ") + std::to_string(size);
        std::fprintf(stderr, "blocks %s%s\n", sizes.c_str(), transfer.ended ? "" : " unended");
    }
    std::fprintf(stderr, "releases %d\n", meter.Releases());
}

// The flash areas the 0x93 frames erased and filled, block by block.
void ReportAreas(const CSimCableMeter& meter) {
    for (BYTE area : meter.ErasedAreas()) std::fprintf(stderr, "erased %u\n", area);
    for (BYTE area = 0; area <= 4; ++area) {
        std::string order;
        for (WORD index : meter.AreaOrder(area)) order += (order.empty() ? "" : ",") + std::to_string(index);
        if (!order.empty()) std::fprintf(stderr, "order %u %s\n", area, order.c_str());
        for (const auto& [index, data] : meter.AreaBlocks(area))
            std::fprintf(stderr, "block %u %u %s\n", area, index, SimHex(data).c_str());
    }
}

// The cable meter model 39 and its modem through a firmware upgrade; what it holds at the end.
int RunCableUpgrade(bool noDownstream) {
    constexpr int kModel = 39;
    CSimCableMeter meter(kModel, CSimCableMeter::FactoryConsoleFrame(), CSimCableMeter::FactoryReleaseText(kModel));
    if (noDownstream) meter.SetPromptMisses(std::numeric_limits<int>::max());
    // The program keeps the restart's pause itself.
    meter.SetBootRestartDelay(0);
    // The console's pauses (the registers text, the second 'C', the flashing) pass on the clock.
    meter.DeliverOnTheClock();
    ServeUntilInputCloses(meter.AttachPty());
    std::fprintf(stderr, "boot %s\n", BootCommands(meter).c_str());
    if (const std::optional<SimBytes> flash = meter.MeterMicroFlash()) std::fprintf(stderr, "flash %s\n", SimHex(*flash).c_str());
    std::fprintf(stderr, "languages %s\n", SimHex(meter.MeterStream('Q')).c_str());
    ReportModem(meter);
    Report(meter, nullptr, 1);
    return 0;
}

// Model 48 in its boot loader taking a firmware upgrade: its display, the external flash, the
// micro flash; started, its firmware takes the languages and the modem's console.
int RunDisplayCableUpgrade() {
    constexpr int kModel = 48;
    CSimCableMeter meter(kModel, CSimCableMeter::FactoryConsoleFrame(), CSimCableMeter::FactoryReleaseText(kModel));
    meter.StartIn(CSimBoot::Mode::BootLoader);
    // The cable meters' boot loader answers 'L' with 'B' alone.
    meter.SetAnswerToL({'B'});
    // The program keeps the start's pause itself.
    meter.SetRestartAfterStart(0);
    meter.DeliverOnTheClock();
    ServeUntilInputCloses(meter.AttachPty(), [&meter](const std::string& line) -> std::string {
        if (line != "held") return "unknown";
        return "erases " + std::to_string(meter.EraseSizes().size()) + " records " +
               std::to_string(meter.Records().size()) + " boot " + BootCommands(meter);
    });
    std::fprintf(stderr, "boot %s\n", BootCommands(meter).c_str());
    for (uint32_t address : meter.EraseSizes()) std::fprintf(stderr, "erase %X\n", address);
    std::string order;
    for (WORD index : meter.DisplayOrder()) order += (order.empty() ? "" : ",") + std::to_string(index);
    if (!order.empty()) std::fprintf(stderr, "display %s\n", order.c_str());
    for (const auto& [index, data] : meter.DisplayPackets())
        std::fprintf(stderr, "packet %u %s\n", index, SimHex(data).c_str());
    if (const std::optional<SimBytes> flash = meter.PacketImage())
        std::fprintf(stderr, "flash %s\n", SimHex(*flash).c_str());
    ReportAreas(meter);
    ReportModem(meter);
    Report(meter, nullptr, 1);
    return 0;
}

// Model 51 taking a firmware upgrade through its boot loader; what it holds at the end.
int RunSerialBranchUpgrade() {
    constexpr int kModel = 51;
    CAutoClock clock;
    CScopedClock useClock(&clock);
    CSimBoot meter;
    meter.StartIn(CSimBoot::Mode::Application);
    const CSimFfIdentity identity = FfIdentityOf(kModel);
    meter.SetIdentify(FfFrame('r'), FfAnswer(SimBytes(identity.identifyReply.begin(), identity.identifyReply.end())));
    // What the program reads on connecting, and its home key.
    meter.AnswerInApplication(FfFrame('e'), FfAnswer(SimBigEndian(identity.serialNumber, 4)));
    meter.AnswerInApplication(FfFrame('s'), FfAnswer(SimBigEndian(identity.versionWord, 2)));
    meter.AnswerInApplication(FfFrame('t'), FfAnswer(SimBigEndian(identity.revision, 2)));
    meter.AnswerInApplication(FfFrame('n', 7), FfAnswer({}));
    // The program keeps the restart's pause itself.
    meter.SetRestart(FfFrame(0x99), FfAnswer({'H', 'I'}), 0, 0);
    meter.SetAnswerToL({'B'});
    meter.SetRecordLengths({{'P', 2053}, {'Q', 261}, {'D', 261}}, 261, 5);
    ServeUntilInputCloses(meter.AttachPty());
    std::string boot;
    for (const SimBytes& frame : meter.Log().Frames())
        if (frame.size() == 1 && std::strchr("LlG", frame[0])) boot += static_cast<char>(frame[0]);
    std::fprintf(stderr, "boot %s\n", boot.c_str());
    if (const std::optional<SimBytes> flash = meter.MeterMicroFlash()) std::fprintf(stderr, "flash %s\n", SimHex(*flash).c_str());
    std::fprintf(stderr, "languages %s\n", SimHex(meter.MeterStream('Q')).c_str());
    std::fprintf(stderr, "data %s\n", SimHex(meter.MeterStream('D')).c_str());
    std::fprintf(stderr, "starts %zu\n", static_cast<size_t>(std::count(boot.begin(), boot.end(), 'G')));
    for (const std::string& error : meter.Log().TakeErrors()) std::fprintf(stderr, "error %s\n", error.c_str());
    return 0;
}

// The older model 46 taking its upgrade. No modem image is sent here: the console's keys are
// stand-ins that the program never sends.
int RunOlderCableUpgrade() {
    CSimCableMeter meter(46, {'r', '?', '?', '?', '?', '?'}, {'?', '?', '?'});
    meter.SetFirmwareRevision(102);
    meter.SetSecondRevision(199);
    ServeUntilInputCloses(meter.AttachPty());
    ReportAreas(meter);
    Report(meter, nullptr, 1);
    return 0;
}

// The GXE2's tables: 160 analog records of 10 bytes, 160 digital records of 14 bytes and the
// satellite block of 410 bytes behind them.
constexpr size_t kGxe2AnalogTable = 1600;
constexpr size_t kGxe2DigitalTableAndBlock = 2240 + 410;

void ReportGxe2Tables(const CSimGxe2& meter, const char* word) {
    std::fprintf(stderr, "%s %04X %s\n", word, kGxe2AnalogArea, SimHex(meter.Memory(kGxe2AnalogArea, kGxe2AnalogTable)).c_str());
    std::fprintf(stderr, "%s %04X %s\n", word, kGxe2DigitalArea,
                 SimHex(meter.Memory(kGxe2DigitalArea, kGxe2DigitalTableAndBlock)).c_str());
}

int RunGxe2() {
    CSimGxe2 meter;
    meter.SetMemory(kGxe2SerialAddress, {0x12, 0x34});
    // Analog records: satellite × 4, programme, frequency and the rest as a meter keeps them.
    for (BYTE k = 0; k < 17; ++k) {
        meter.SetMemory(static_cast<WORD>(kGxe2AnalogArea + 10 * k),
                        {0x00, static_cast<BYTE>(k + 1), 0x00, 0x12, 0xD6, 0x87, 0x26, 0x16, 0x01, 0x02});
    }
    meter.SetMemory(kGxe2AnalogArea + 170, {0x00, 0xFF});
    // Digital records of satellite 1, symbol rate high byte first at byte 10.
    meter.SetMemory(kGxe2DigitalArea, {0x04, 0x01, 0x00, 0x12, 0xD6, 0x87, 0x26, 0x16, 0x01, 0x02, 0x11, 0x30, 0x03, 0x04});
    meter.SetMemory(kGxe2DigitalArea + 14, {0x04, 0x02, 0x00, 0x12, 0xE0, 0x87, 0x26, 0x16, 0x00, 0x02, 0x6B, 0x6C, 0x03, 0x04});
    meter.SetMemory(kGxe2DigitalArea + 28, {0x00, 0xFF});
    // The block's header: 17 analog channels on one satellite, 2 digital ones on one; the flags
    // of satellite 0 (analog) and 1 (digital) in use, the others free.
    meter.SetMemory(kGxe2DigitalArea + 2246, {0x11, 0x01, 0x02, 0x01});
    for (WORD s = 0; s < 20; ++s) {
        meter.SetMemory(static_cast<WORD>(kGxe2DigitalArea + 2250 + 10 * s), {static_cast<BYTE>(s == 0 ? 0 : 1)});
        meter.SetMemory(static_cast<WORD>(kGxe2DigitalArea + 2450 + 10 * s), {static_cast<BYTE>(s == 1 ? 0 : 1)});
    }
    ReportGxe2Tables(meter, "start");
    ServeUntilInputCloses(meter.AttachPty());
    Report(meter, nullptr, 1);
    ReportGxe2Tables(meter, "memory");
    return 0;
}

// A ZK4J file: category, number, the name at 4, the header's end mark 0x37 at 15.
SimBytes Zk4jFile(BYTE category, BYTE number, const char* name, size_t size) {
    SimBytes file(size, 0);
    file[0] = category;
    file[1] = number;
    std::memcpy(file.data() + 4, name, std::min<size_t>(std::strlen(name), 8));
    file[15] = 0x37;
    return file;
}

int RunZk4j(bool late) {
    CSimZk4j meter(Zk4jIdentityOf(6));
    // "late": the first key's answer waits until the trial writes the line "release".
    if (late) meter.HoldAnswerTo('n');
    // A channel plan of three channels (names at 38, frequencies at 488), a memory plan of one
    // 22-byte record, a spectrum; no user-data file (category 9).
    SimBytes plan = Zk4jFile(1, 0, "PLAN", 788);
    plan[33] = 3;
    plan[34] = 0x5A;
    for (size_t i = 0; i < 150; ++i) {
        plan[38 + 3 * i] = static_cast<BYTE>('A' + i % 26);
        plan[39 + 3 * i] = 'b';
        plan[40 + 3 * i] = 'c';
        plan[488 + 2 * i] = static_cast<BYTE>(i);
        plan[489 + 2 * i] = static_cast<BYTE>(0x40 + i);
    }
    meter.Items().Put({1, 0}, plan);
    SimBytes memory = Zk4jFile(2, 1, "MEM", 38);
    memory[33] = 1;
    memory.insert(memory.end(), 22, 0x30);
    meter.Items().Put({2, 1}, memory);
    SimBytes spectrum = Zk4jFile(8, 4, "SPEC", 678);
    for (size_t i = 16; i < spectrum.size(); ++i) spectrum[i] = static_cast<BYTE>(i);
    meter.Items().Put({8, 4}, spectrum);
    ServeUntilInputCloses(meter.AttachPty(), [&meter](const std::string& line) -> std::string {
        if (line != "release") return "unknown";
        return meter.ReleaseHeldAnswer() ? "released" : "nothing held";
    });
    Report(meter, &meter.Items(), 1);
    return 0;
}

// What a meter in boot mode was given and holds at the end.
void ReportBoot(CSimBoot& meter, size_t pageSize) {
    std::fprintf(stderr, "kernel %s\n", SimHex(meter.Kernel()).c_str());
    for (uint32_t address : meter.PagesWritten())
        std::fprintf(stderr, "page %08X %s\n", address, SimHex(meter.Flash(address, pageSize)).c_str());
    for (uint32_t address : meter.VerifyMismatches()) std::fprintf(stderr, "mismatch %08X\n", address);
    for (const std::string& error : meter.Log().TakeErrors()) std::fprintf(stderr, "error %s\n", error.c_str());
}

int RunZk4jBoot() {
    constexpr size_t kFlashSize = 0x40000;
    constexpr size_t kPageSize = 128;
    constexpr uint32_t kExternalMapStart = 0x260000;
    constexpr size_t kNidLine = 16;
    // The firmware the meter restarts into after its kernel, with its NID board at 1.9.
    CSimZk4j firmware(Zk4jIdentityOf(6));
    CSimNidBoard board(1, 9);
    board.SetVersionAfterUpgrade(1, 10);
    firmware.FitNidBoard(board);
    CSimBoot meter;
    meter.StartIn(CSimBoot::Mode::Sync);
    meter.SetBaudCodes({{12, 57600}});
    meter.SetFlash(kFlashSize, kExternalMapStart, 0x280000, kPageSize);
    meter.RestartInto(firmware);
    ServeUntilInputCloses(meter.AttachPty());
    ReportBoot(meter, kPageSize);
    // The external flash by map address: every page that is not erased.
    for (size_t at = 0; at < kZk4jExternalSize; at += kPageSize) {
        const SimBytes page = firmware.Memory(static_cast<DWORD>(kZk4jExternalWindow + at), kPageSize);
        if (std::any_of(page.begin(), page.end(), [](BYTE b) { return b != 0xFF; }))
            std::fprintf(stderr, "external %08X %s\n", static_cast<unsigned>(kExternalMapStart + at), SimHex(page).c_str());
    }
    const CSimNidBoard nid = *firmware.NidBoard();
    for (const std::string& text : nid.Texts()) std::fprintf(stderr, "nidtext %s\n", text.c_str());
    for (size_t at = 0; at < CSimNidBoard::kMemorySize; at += kNidLine) {
        const SimBytes line = nid.Memory(at, kNidLine);
        if (std::any_of(line.begin(), line.end(), [](BYTE b) { return b != 0xFF; }))
            std::fprintf(stderr, "nid %04X %s\n", static_cast<unsigned>(at), SimHex(line).c_str());
    }
    for (const std::string& error : firmware.Log().TakeErrors()) std::fprintf(stderr, "error %s\n", error.c_str());
    return 0;
}

int RunEarlierBoot(int model) {
    CSimBoot meter;
    StartEarlierBoot(meter, model);
    ServeUntilInputCloses(meter.AttachPty());
    ReportBoot(meter, SimEarlierBootModel(model)->pageSize);
    return 0;
}

int RunZk9Boot() {
    constexpr size_t kMicroFlash = 0x20000;
    CSimZk9Boot meter(kMicroFlash);
    // A dump's first page follows its acknowledgement a moment later.
    meter.DeliverOnTheClock();
    ServeUntilInputCloses(meter.AttachPty());
    std::fprintf(stderr, "kernel %s\n", SimHex(meter.Kernel()).c_str());
    std::fprintf(stderr, "loader %s\n", SimHex(meter.MicroLoader()).c_str());
    for (const CSimZk9Routine& routine : meter.Routines())
        std::fprintf(stderr, "routine %s %s\n", routine.external ? "external" : "micro", SimHex(routine.bytes).c_str());
    for (uint32_t address : meter.Programmed())
        std::fprintf(stderr, "page %08X %s\n", address, SimHex(meter.Flash(address, CSimZk9Boot::kPage)).c_str());
    for (const std::string& error : meter.Log().TakeErrors()) std::fprintf(stderr, "error %s\n", error.c_str());
    return 0;
}

int RunKelvo2Boot() {
    CSimBoot meter;
    SetUpKelvo2Boot(meter);
    ServeUntilInputCloses(meter.AttachPty());
    ReportBoot(meter, kKelvo2BootPage);
    return 0;
}

// Where the simulated ZK9K keeps its tables (areas 9, 11, 13 and 14) and their sizes, in the
// order of the table kinds.
constexpr BYTE kZk9kTableAreas[] = {9, 11, 13, 14};
constexpr WORD kZk9kTableAt[] = {0x2000, 0x3000, 0x4000, 0x5000};
constexpr WORD kZk9kTableSize[] = {2240, 1920, 1920, 2240};

void ReportZk9kTables(const CSimZk9& meter, const char* word) {
    for (size_t t = 0; t < std::size(kZk9kTableAt); ++t) {
        std::fprintf(stderr, "%s %04X %s\n", word, kZk9kTableAt[t],
                     SimHex(meter.TableMemory(kZk9kTableAt[t], kZk9kTableSize[t])).c_str());
    }
}

// A table of free records (0xFF) with these records first.
SimBytes Zk9kTable(size_t size, std::initializer_list<SimBytes> records) {
    SimBytes table(size, 0xFF);
    size_t at = 0;
    for (const SimBytes& record : records) {
        std::copy(record.begin(), record.end(), table.begin() + static_cast<std::ptrdiff_t>(at));
        at += record.size();
    }
    return table;
}

// The frequency in kHz, high byte first.
SimBytes Zk9kKilohertz(uint32_t khz) {
    return {static_cast<BYTE>(khz >> 24), static_cast<BYTE>(khz >> 16), static_cast<BYTE>(khz >> 8),
            static_cast<BYTE>(khz)};
}

// TV records: table, plan + 1, programme, channel, the frequency, then the analog record's
// carriers, sound and colour bytes (14 bytes) or the digital one's modulation, its byte 9 and
// symbol rate (12 bytes).
SimBytes Zk9kTvAnalog(BYTE program, BYTE channel, uint32_t khz) {
    SimBytes record = {0, 1, program, channel};
    const SimBytes frequency = Zk9kKilohertz(khz);
    record.insert(record.end(), frequency.begin(), frequency.end());
    record.insert(record.end(), {0x00, 0x00, 0x00, 0x10, 0x00, 0x00});
    return record;
}

int RunZk9(int model, bool disturbing) {
    CSimZk9Identity identity;
    identity.identifyReply = model == 10 ? "ZK9K" : model == 7 ? "ZK3" : "ZK9";
    identity.slowTableWrites = model == 10;
    CSimZk9 meter(identity);
    meter.SetTableMemory(Zk9DefaultAreas().at(7), {0x12, 0x34});
    if (model == 10) {
        for (size_t t = 0; t < std::size(kZk9kTableAt); ++t) meter.SetArea(kZk9kTableAreas[t], kZk9kTableAt[t]);
        meter.SetTableMemory(kZk9kTableAt[0], Zk9kTable(kZk9kTableSize[0], {Zk9kTvAnalog(0, 21, 471250),
                                                                          Zk9kTvAnalog(1, 22, 479250)}));
        SimBytes digital = {1, 1, 0, 30};
        const SimBytes digitalFrequency = Zk9kKilohertz(546000);
        digital.insert(digital.end(), digitalFrequency.begin(), digitalFrequency.end());
        digital.insert(digital.end(), {0x02, 0x00, 0x1A, 0xF4});
        meter.SetTableMemory(kZk9kTableAt[1], Zk9kTable(kZk9kTableSize[1], {digital}));
        // SAT records: plan, programme, the IF in kHz, the LO in MHz, LNB polarisation and the rest.
        meter.SetTableMemory(kZk9kTableAt[2],
                             Zk9kTable(kZk9kTableSize[2], {SimFromHex("00 00 00 0E 7E F0 26 16 00 01 00 00"),
                                                           SimFromHex("00 01 00 10 C8 E0 26 16 00 01 00 00")}));
        meter.SetTableMemory(kZk9kTableAt[3],
                             Zk9kTable(kZk9kTableSize[3], {SimFromHex("00 00 00 0E 7E F0 26 16 00 9F 6B 6C 00 2C")}));
        if (disturbing) meter.SetTvDisturbance(Zk9TvDisturbance::Every);
        ReportZk9kTables(meter, "start");
    }
    ServeUntilInputCloses(meter.AttachPty());
    Report(meter, nullptr, 1);
    if (model == 10) ReportZk9kTables(meter, "memory");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[argc - 1], "paced") == 0) {
        g_paced = true;
        --argc;
    }
    const int model = argc >= 2 ? std::atoi(argv[1]) : 0;
    if (model == 51 && argc == 3 && std::strcmp(argv[2], "upgrade") == 0) return RunSerialBranchUpgrade();
    const bool files = argc == 3 && std::strcmp(argv[2], "files") == 0;
    const bool kept = argc == 3 && std::strcmp(argv[2], "kept") == 0;
    const bool plans = argc == 3 && std::strcmp(argv[2], "plans") == 0;
    const bool disturbing = argc == 3 && std::strcmp(argv[2], "disturbing") == 0;
    const bool refusing = argc == 3 && std::strcmp(argv[2], "refusing") == 0;
    const bool late = argc == 3 && std::strcmp(argv[2], "late") == 0;
    const bool loggers = argc == 3 && std::strcmp(argv[2], "loggers") == 0;
    const bool boot = argc == 3 && std::strcmp(argv[2], "boot") == 0;
    const bool upgrade = argc == 3 && std::strcmp(argv[2], "upgrade") == 0;
    const bool pulled = argc == 3 && std::strcmp(argv[2], "pulled") == 0;
    const bool noDownstream = argc == 3 && std::strcmp(argv[2], "nodownstream") == 0;
    const bool kelvo2 = model == 11 || model == 12 || model == 25;
    const bool zk9 = model == 5 || model == 7 || model == 10;
    const bool optionFits = argc < 3 || (files && kelvo2) || ((kept || plans || refusing || upgrade) && model == 48) ||
                            ((loggers || upgrade || pulled) && model == 37) || ((boot || late) && model == 6) ||
                            ((upgrade || noDownstream) && model == 39) || (upgrade && model == 46) ||
                            (disturbing && model == 10) ||
                            (boot && (model == 3 || model == 4 || zk9 || model == 11 || model == 12));
    const bool cableUpgrade = model == 39 && (upgrade || noDownstream);
    const bool olderCableUpgrade = model == 46 && upgrade;
    if ((!kelvo2 && !zk9 && model != 48 && model != 4 && model != 37 && model != 3 && model != 6 && !cableUpgrade &&
         !olderCableUpgrade) ||
        argc > 3 || !optionFits) {
        std::fprintf(stderr,
                     "usage: %s 11|12 [files|boot] | 25 [files] | 48 [kept|plans|refusing|upgrade] | 4 [boot] | "
                     "37 [loggers|upgrade|pulled] | 39 upgrade|nodownstream | 46 upgrade | 3 [boot] | "
                     "6 [boot|late] | 5 [boot] | 7 [boot] | "
                     "10 [boot|disturbing] | 51 upgrade; then \"paced\" for a line that takes its time\n",
                     argv[0]);
        return 2;
    }
    // The meter's pauses pass whenever it waits for the program.
    CAutoClock clock;
    CScopedClock useClock(&clock);
    if (model == 48) return upgrade ? RunDisplayCableUpgrade() : RunCable(kept, plans, refusing);
    if (cableUpgrade) return RunCableUpgrade(noDownstream);
    if (olderCableUpgrade) return RunOlderCableUpgrade();
    if (boot && (model == 3 || model == 4)) return RunEarlierBoot(model);
    if (model == 4) return RunXzv7();
    if (model == 37) return upgrade || pulled ? RunLengthFramedUpgrade(pulled) : RunLengthFramed(loggers);
    if (model == 3) return RunGxe2();
    if (model == 6) return boot ? RunZk4jBoot() : RunZk4j(late);
    if (zk9) return boot ? RunZk9Boot() : RunZk9(model, disturbing);
    if (boot) return RunKelvo2Boot();
    return RunKelvo2(model, files);
}
