// The simulated fixed-frame instrument, reached through the program's own link code: UsbWrite
// and UsbRead over the fake HID device, CSerialPortEx over a pseudo-terminal and over the fake
// serial backend. Expected answers are written out by hand.
#include "testing/sim_fixedframe.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <tuple>

#include "link/usb_link.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_serial_link.h"
#include "testing/virtual_clock.h"

// gtest finds this through the key's own namespace, so it stands outside the unnamed one. The
// casts print the two values as numbers rather than characters.
void PrintTo(const CSimItemKey& key, std::ostream* os) { *os << "(" << int(key.category) << ", " << int(key.number) << ")"; }

namespace {

constexpr WORD kVendor = 0x0483;
constexpr WORD kProduct = 0x35;
constexpr WORD kPatientMs = static_cast<WORD>(kHangGuardMs);  // the link's read time-out: only a hang reaches it

SimBytes SimFixedframeHex(const char* text) { return SimFromHex(text); }
SimBytes Join(std::initializer_list<SimBytes> parts) { return SimJoin(parts); }

// Flattens the chunks, for tests that care about the bytes of an answer and not about where it was
// split.
SimBytes Join(const std::vector<SimBytes>& parts) {
    SimBytes all;
    for (const SimBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A frame padded with zeros to its length.
SimBytes Padded(SimBytes frame, size_t length) {
    // Would also cut a frame longer than `length`, so callers pass at least the frame's own size.
    frame.resize(length, 0);
    return frame;
}

// The values index kNames in FaceName, so the two lists must keep the same order.
enum class Face { Usb, Pty, Backend };

const char* FaceName(Face face) {
    static const char* const kNames[] = {"Usb", "Pty", "Backend"};
    return kNames[static_cast<int>(face)];
}

// The program's link code on one face of the simulator.
class FfLink {
public:
    FfLink(Face face, CSimFixedFrame& sim) : m_face(face) {
        if (face != Face::Usb) {
            m_serial = std::make_unique<CSimSerialLink>(face == Face::Pty ? SimSerialFace::Pty : SimSerialFace::Backend,
                                                        sim);
            return;
        }
        // The fake backend and its device must be in place before UsbOpen looks for the device.
        // The earlier backend is remembered for the destructor to put back.
        m_previousHid = SetUsbHidBackend(&m_hid);
        m_hidFace = &sim.AttachHid(m_hid, "/dev/hidraw-ff", kVendor, kProduct);
        EXPECT_EQ(UsbOpen(kVendor, kProduct), 1);
        SetUsbReadTimeout(kPatientMs);
        UsbResumeReader();
    }

    ~FfLink() {
        if (m_face != Face::Usb) return;
        // Unplugged first: a reader waiting on a virtual clock that no longer moves lets go.
        m_hidFace->Device().Vanish();
        UsbClose();
        // m_hid dies with this object, so its last handle must be closed before the program gets
        // its former backend back.
        EXPECT_TRUE(m_hid.WaitUntilAllClosed(kHangGuard));
        SetUsbHidBackend(m_previousHid);
    }

    // Sends a frame and takes the answer, chunk by chunk as the link received them, until
    // `count` bytes came. On the fake backend everything the instrument sent is taken (it
    // sends at once), so more than `count` shows.
    std::vector<SimBytes> Exchange(const SimBytes& frame, size_t count) {
        if (m_serial) return m_serial->Exchange(frame, count);
        std::vector<SimBytes> chunks;
        // Empties the receive queue, so bytes left from an earlier answer cannot pass for this
        // one.
        UsbFlush();
        EXPECT_EQ(UsbWrite(frame.data(), static_cast<WORD>(frame.size())), 1);
        // On USB a count of 0 means the answer is not looked at, whereas the fake serial backend
        // still returns what came. Tests that expect silence therefore use the backend.
        if (count == 0) return chunks;
        SimBytes answer(count);
        EXPECT_EQ(UsbRead(answer.data(), static_cast<WORD>(count)), count) << "no whole answer";
        // The count of leftover bytes means something only once the fake device has finished
        // handing over its reports; before that, surplus bytes could still be on their way.
        EXPECT_TRUE(m_hidFace->Settle());
        EXPECT_EQ(UsbGetReceiveThread()->GetAvailable(), 0) << "more than the answer came";
        chunks.push_back(answer);
        return chunks;
    }

    SimBytes Answer(const SimBytes& frame, size_t count) { return Join(Exchange(frame, count)); }

    // For the serial faces only: m_serial is empty on USB.
    CSerialPortEx& Port() { return m_serial->Port(); }

private:
    Face m_face;
    CScriptedMessageBox m_boxes;
    FakeHidBackend m_hid;
    IHidBackend* m_previousHid = nullptr;
    CSimHidFace* m_hidFace = nullptr;
    std::unique_ptr<CSimSerialLink> m_serial;
};

// ---- answers --------------------------------------------------------------------------------

struct AnswerCase {
    // Becomes part of the test's name, where gtest accepts just letters, digits and underscores,
    // and must be unique within the table.
    const char* name;
    // Runs before the link is attached, so the simulator is complete when the first frame arrives.
    void (*setup)(CSimFixedFrame& sim);
    const char* frame;
    const char* answer;
};

void NoSetup(CSimFixedFrame&) {}

// Each item is four bytes long and begins with its own key. The directory case expects these five
// keys in this order, and the erase cases rely on 01 07 being stored and 01 06 not.
void FiveItems(CSimFixedFrame& sim) {
    for (const char* key : {"01 05", "01 07", "03 02", "09 01", "0C 04"}) {
        const SimBytes k = SimFixedframeHex(key);
        sim.Items().Put({k[0], k[1]}, Join({k, SimFixedframeHex("00 00")}));
    }
}

// The content does not repeat the key, which shows that a read returns the stored bytes as they
// are. The trailer takes the place of the usual end byte: length 00 02, then AA BB, then CC
// instead of 11.
void TwoByteItem(CSimFixedFrame& sim) {
    sim.Items().Put({3, 2}, SimFixedframeHex("AA BB"));
    sim.SetBlockTrailer(0xCC);
}

// Every value differs from the others so that a mixed-up field shows. In the expected answers
// "ZX2" is 5A 58 32, 207 is 00 CF, the revision is 01 02 and "XW9" is 58 57 39, numbers with the
// high byte first.
void Identity(CSimFixedFrame& sim) {
    CSimFfIdentity identity;
    identity.identifyReply = "ZX2";
    identity.versionWord = 207;
    identity.revision = 0x0102;
    identity.longParameter = 0x01020304;
    identity.hardwareModelText = "XW9";
    sim.SetIdentity(identity);
}

// The read frames carry a three-byte address and a count. Three bytes from 01 23 45 give AA BB CC;
// a count of 0 at 01 23 46 still reads one byte, BB. File 2 is left without an address on purpose.
void MemoryAndFiles(CSimFixedFrame& sim) {
    sim.SetMemory(0x012345, SimFixedframeHex("AA BB CC"));
    sim.SetFileAddress(1, 0x010000);
}

// The cell frame names logger, row and column. Rows count from 1 and columns from 0, so 02 01 01
// is "RADIO" and 02 02 02 is "21". A cell is filled with zeros to 12 bytes, and row 3 gives an
// empty answer.
void Logger(CSimFixedFrame& sim) { sim.SetLoggerCells(2, {{"1", "RADIO"}, {"2", "AN.TV", "21"}}); }

// Apart from the data block's, the answers open with 08 13, and apart from the item read with its
// own trailer they end with 11. Numbers go high byte first: the default serial number 00 01 E2 40
// is 123456, and the 01 04 that begins an image is 260, the length of the page frames that follow.
const AnswerCase kAnswerCases[] = {
    {"SerialNumber", NoSetup, "72 65 00 00 00 00", "08 13 00 01 E2 40 11"},
    {"Directory", FiveItems, "72 7B 00 00 00 00", "08 13 01 05 01 07 03 02 09 01 0C 04 11"},
    {"EmptyDirectory", NoSetup, "72 7B 00 00 00 00", "08 13 11"},
    {"ItemRead", TwoByteItem, "72 7C 03 02 01 00", "08 13 00 02 AA BB CC"},
    {"MissingItemRead", NoSetup, "72 7C 02 09 00 00", "08 13 00 00 11"},
    {"Identify", Identity, "72 72 00 00 00 00", "08 13 5A 58 32 11"},
    {"Version", Identity, "72 73 00 00 00 00", "08 13 00 CF 11"},
    {"Revision", Identity, "72 74 00 00 00 00", "08 13 01 02 11"},
    {"LongParameter", Identity, "72 7E 00 00 00 00", "08 13 01 02 03 04 11"},
    {"HardwareModelText", Identity, "72 97 00 02 00 00", "08 13 58 57 39 11"},
    {"OtherInfoText", Identity, "72 97 00 01 00 00", "08 13 11"},
    {"Ready", NoSetup, "72 67 00 00 00 00", "08 13 11"},
    {"FileAddress", MemoryAndFiles, "72 6F 01 00 00 00", "08 13 01 00 00 11"},
    {"UnknownFileAddress", MemoryAndFiles, "72 6F 02 00 00 00", "08 13 11"},
    {"ReadMemory", MemoryAndFiles, "72 69 01 23 45 03", "08 13 AA BB CC 11"},
    {"ReadMemoryByte", MemoryAndFiles, "72 69 01 23 46 00", "08 13 BB 11"},
    {"EraseItem", FiveItems, "72 7D 01 07 2C 00", "08 13 01 11"},
    {"EraseMissingItem", FiveItems, "72 7D 01 06 2C 00", "08 13 00 11"},
    {"Cell", Logger, "72 85 02 01 01 00", "08 13 52 41 44 49 4F 00 00 00 00 00 00 00 11"},
    {"CellOfSecondRow", Logger, "72 85 02 02 02 00", "08 13 32 31 00 00 00 00 00 00 00 00 00 00 11"},
    {"CellBeyondTheRows", Logger, "72 85 02 03 01 00", "08 13 11"},
    {"Key", NoSetup, "72 6E 0F 00 00 00", "08 13 11"},
    {"Frequency", NoSetup, "72 61 1F 40 00 00", "08 13 11"},
    {"WriteByteEchoesItsOffset", NoSetup, "72 80 00 21 2C 55", "08 13 00 21 11"},
    {"CommandD", NoSetup, "72 64 01 00 00 00", "08 13 11"},
    {"Command8B", NoSetup, "72 8B 00 00 00 00", "08 13 11"},
    {"FlashOperation", NoSetup, "72 83 05 00 00 00", "08 13 11"},
    {"AbortWithNothingWritten", NoSetup, "72 F0 00 00 00 00", "08 13 11"},
    {"BeginImage", NoSetup, "72 A4 00 00 00 00", "08 13 01 04 11"},
    {"DataBlockEchoesEachFrameByte", NoSetup, "72 8F 03 01 02 03", "08 06 06 06 06 13 03 11 01 02 03 06 11"},
};

// Without this gtest would print the raw bytes of the struct, pointers included, when a case
// fails.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class SimAnswerTest : public ::testing::TestWithParam<std::tuple<Face, AnswerCase>> {};

TEST_P(SimAnswerTest, AnswersAsTheInstrumentDoes) {
    const auto& [face, c] = GetParam();
    CSimFixedFrame sim;
    c.setup(sim);
    FfLink link(face, sim);
    const SimBytes expected = SimFixedframeHex(c.answer);
    // The expected size tells the link how much to wait for, so an answer that is too short fails
    // as well as a wrong one.
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex(c.frame), expected.size())), SimHex(expected));
    ASSERT_TRUE(sim.Log().WaitForFrames(1));
    // Shows that the link sent the frame once and unaltered, whatever the face does to it on the
    // way.
    EXPECT_EQ(sim.Log().Frames(), std::vector<SimBytes>{SimFixedframeHex(c.frame)});
}

// Runs each case on each face, under names such as "Usb_SerialNumber".
INSTANTIATE_TEST_SUITE_P(AllFaces, SimAnswerTest,
                         ::testing::Combine(::testing::Values(Face::Usb, Face::Pty, Face::Backend),
                                            ::testing::ValuesIn(kAnswerCases)),
                         [](const auto& info) {
                             return std::string(FaceName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

// ---- state on every face ---------------------------------------------------------------------

// A memory plan of two entries as the instrument stores it: 40 header bytes, then 32 per entry.
const char kPlanHeader[] =
    "02 07 56 00 4D 59 50 4C 41 4E 30 31 00 00 00 37"      // category, number, length 86, name, flag, 0 0, '7'
    " 4D 59 50 4C 41 4E 30 31 00 00 00 00 00 00 00 00 00"  // the name again, 17 bytes
    " 02 01 02 03 04 00 00";                                // count, settings, 0 0
// Two rows of 32 bytes, one for each entry. With the 40 header bytes the image is 104 bytes long.
// The header's length of 86 leaves out its own first 16 bytes and the two zeros that close the
// last entry: 104 - 16 - 2.
const char kPlanEntries[] =
    "0A 00 00 00 32 31 20 00 40 4B 4C 00 00 00 00 00 01 02 00 00 25 00 50 52 4F 47 52 41 4D 31 00 00"
    " 0B 00 00 00 32 32 20 00 80 96 98 00 00 00 00 00 03 04 00 00 65 01 50 52 4F 47 52 41 4D 32 00 00";

class SimStateTest : public ::testing::TestWithParam<Face> {
protected:
    // The header byte by byte, then each entry in a frame of its own announced before and after,
    // as the plan writers send them.
    void WritePlan(FfLink& link) {
        const SimBytes header = SimFixedframeHex(kPlanHeader);
        // The entries are written from offset 40 on, so a header of another size would leave a
        // hole or be overwritten.
        ASSERT_EQ(header.size(), 40u);
        for (BYTE i = 0; i < header.size(); ++i) {
            // Offset in two bytes, the separator 0x2C, then the data. With one data byte the frame
            // is 6 long, the length in force at the start, so it needs no announcement. The answer
            // repeats the offset.
            const SimBytes frame{0x72, 0x80, 0x00, i, 0x2C, header[i]};
            ASSERT_EQ(SimHex(link.Answer(frame, 5)), SimHex({0x08, 0x13, 0x00, i, 0x11})) << "byte " << int(i);
        }
        const SimBytes entries = SimFixedframeHex(kPlanEntries);
        // Runs through 40 and 72 and stops at 104. The offset is a single byte, which is enough
        // for two entries but not for a plan that reaches past 255.
        for (BYTE offset = 40; offset < 40 + entries.size(); offset += 32) {
            // 0x25 is 37: five bytes of command, offset and separator plus the 32 of an entry. The
            // announcement itself still has the old length of 6.
            EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 60 25 00 00 00"), 3)), "08 13 11");
            SimBytes frame{0x72, 0x80, 0x00, offset, 0x2C};
            frame.insert(frame.end(), entries.begin() + (offset - 40), entries.begin() + (offset - 40) + 32);
            ASSERT_EQ(frame.size(), 37u);
            EXPECT_EQ(SimHex(link.Answer(frame, 5)), SimHex({0x08, 0x13, 0x00, offset, 0x11}));
            // The way back to 6 has to be padded to 37 bytes, because the longer length holds
            // until this frame has been taken.
            EXPECT_EQ(SimHex(link.Answer(Padded(SimFixedframeHex("72 60 06"), 37), 3)), "08 13 11");
        }
    }
};

// The commit frame carries no key, yet the answer names 02 07, the first two bytes of the image.
// The read then gives the length 00 68, which is 104, and the image byte for byte. The frame
// length is 6 again because WritePlan announced it after its last entry.
TEST_P(SimStateTest, CommittedWritesAreReadBackExactlyAsAssembled) {
    CSimFixedFrame sim;
    FfLink link(GetParam(), sim);
    WritePlan(link);
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 81 00 00 00 00"), 5)), "08 13 02 07 11");

    const SimBytes image = Join({SimFixedframeHex(kPlanHeader), SimFixedframeHex(kPlanEntries)});
    const SimBytes read = Join({SimFixedframeHex("08 13 00 68"), image, SimFixedframeHex("11")});
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 7C 02 07 00 00"), read.size())), SimHex(read));
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 7B 00 00 00 00"), 5)), "08 13 02 07 11");
    EXPECT_EQ(sim.FrameLength(), 6u);
}

// After the abort a read answers length 0 and the directory is empty, so neither the item nor its
// key was kept. The late commit answers 00 00 where a key would stand.
TEST_P(SimStateTest, AbortedWritesLeaveNothingStored) {
    CSimFixedFrame sim;
    FfLink link(GetParam(), sim);
    WritePlan(link);
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 F0 00 00 00 00"), 3)), "08 13 11");

    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 7C 02 07 00 00"), 5)), "08 13 00 00 11");
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 7B 00 00 00 00"), 3)), "08 13 11");
    EXPECT_EQ(sim.Items().Size(), 0u);
    // A commit now has nothing to store, and says so in the log.
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 81 00 00 00 00"), 5)), "08 13 00 00 11");
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"a commit with nothing written"});
}

// The largest plan: 200 entries, 6,438 bytes sent (the last entry's two trailing zeros are not).
SimBytes LargestPlanImage() {
    // The length 16 19 is low byte first: 0x1916 is 6422, the 6438 bytes sent less the first 16.
    // C8 is the count of 200 entries.
    SimBytes image = SimFixedframeHex("02 07 16 19 4C 41 52 47 45 53 54 21 00 00 00 37"
                         " 4C 41 52 47 45 53 54 21 00 00 00 00 00 00 00 00 00"
                         " C8 00 00 00 00 00 00");
    for (int entry = 0; entry < 200; ++entry) {
        // Gives pages a recognisable content: a byte 256 further on belongs to the eighth entry
        // after and is 56 higher. That shift returns to 0 only after 32 pages, more than the 26
        // sent, so a swapped page shows.
        for (int k = 0; k < 32; ++k) image.push_back(static_cast<BYTE>(entry * 7 + k));
    }
    // Cuts 40 + 200 * 32 = 6440 bytes down by the two that are not sent.
    image.resize(6438);
    return image;
}

// Opening the image sets the frame length to 260 without a separate announcement: command, offset
// and 256 data bytes. 6438 bytes need 26 pages, the last starting at 6400 with 38 bytes of image
// and 218 of filler. The end answers 19 26, which is 6438, and not the 6656 bytes received.
TEST_P(SimStateTest, PagedImageIsStoredAndTheEndAnswersItsLength) {
    CSimFixedFrame sim;
    FfLink link(GetParam(), sim);
    const SimBytes image = LargestPlanImage();

    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 A4 00 00 00 00"), 5)), "08 13 01 04 11");
    int pages = 0;
    for (size_t offset = 0; offset < image.size(); offset += 256, ++pages) {
        SimBytes frame{0x72, 0xA5, static_cast<BYTE>(offset >> 8), static_cast<BYTE>(offset & 0xFF)};
        // The filler is 0xFF, so padding stored by mistake would differ from the zeros found
        // inside the plan.
        for (size_t i = offset; i < offset + 256; ++i) frame.push_back(i < image.size() ? image[i] : 0xFF);
        ASSERT_EQ(frame.size(), 260u);
        EXPECT_EQ(SimHex(link.Answer(frame, 4)), "08 13 06 11") << "page " << pages;
    }
    EXPECT_EQ(pages, 26);
    // The closing frame is still a long one; the length falls back to 6 after it.
    EXPECT_EQ(SimHex(link.Answer(Padded(SimFixedframeHex("72 A6"), 260), 5)), "08 13 19 26 11");

    EXPECT_EQ(sim.FrameLength(), 6u);
    ASSERT_TRUE(sim.Items().Get({2, 7}).has_value());
    EXPECT_EQ(*sim.Items().Get({2, 7}), image) << "stored without the padding of the last page";
    const SimBytes read = Join({SimFixedframeHex("08 13 19 26"), image, SimFixedframeHex("11")});
    EXPECT_EQ(link.Answer(SimFixedframeHex("72 7C 02 07 00 00"), read.size()), read);
}

// 0x0B announces 11 bytes: six of command, address and separator, then five of data, which the
// answer counts as 00 05. The read starts one address early and takes seven bytes, so the zeros on
// both sides show that the write touched nothing else.
TEST_P(SimStateTest, MemoryWrittenByAnAnnouncedFrameIsReadBack) {
    CSimFixedFrame sim;
    FfLink link(GetParam(), sim);
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 60 0B 00 00 00"), 3)), "08 13 11");
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 6A 01 23 45 2C AA BB CC DD EE"), 5)), "08 13 00 05 11");
    EXPECT_EQ(SimHex(link.Answer(Padded(SimFixedframeHex("72 60 06"), 11), 3)), "08 13 11");
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 69 01 23 44 07"), 10)), "08 13 00 AA BB CC DD EE 00 11");
    EXPECT_EQ(SimHex(sim.Memory(0x012345, 5)), "AA BB CC DD EE");
}

// Keys and read flags are kept in the order sent, and the frequency is one word with the high byte
// first. The flag is the fifth byte of an item read and is logged although item 03 02 is not
// stored.
TEST_P(SimStateTest, KeysFrequenciesAndReadFlagsAreLogged) {
    CSimFixedFrame sim;
    FfLink link(GetParam(), sim);
    link.Answer(SimFixedframeHex("72 6E 0E 00 00 00"), 3);
    link.Answer(SimFixedframeHex("72 61 1F 40 00 00"), 3);
    link.Answer(SimFixedframeHex("72 6E 1A 00 00 00"), 3);
    link.Answer(SimFixedframeHex("72 7C 03 02 01 00"), 5);
    link.Answer(SimFixedframeHex("72 7C 03 02 00 00"), 5);
    EXPECT_EQ(SimHex(sim.Keys()), "0E 1A");
    EXPECT_EQ(sim.Frequencies(), std::vector<WORD>{0x1F40});
    EXPECT_EQ(SimHex(sim.ReadFlags()), "01 00");
}

TEST_P(SimStateTest, ScreenIsTheIdentitysImage) {
    CSimFfIdentity identity;
    // The remainder by 251 does not repeat in step with blocks of a power of two, so a lost,
    // doubled or swapped block changes the picture.
    for (size_t i = 0; i < identity.screen.size(); ++i) identity.screen[i] = static_cast<BYTE>(i % 251);
    CSimFixedFrame sim(identity);
    FfLink link(GetParam(), sim);
    const SimBytes expected = Join({SimFixedframeHex("08 13"), identity.screen, SimFixedframeHex("11")});
    EXPECT_EQ(link.Answer(SimFixedframeHex("72 86 00 00 00 00"), expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(AllFaces, SimStateTest, ::testing::Values(Face::Usb, Face::Pty, Face::Backend),
                         [](const auto& info) { return std::string(FaceName(info.param)); });

// ---- framing ----------------------------------------------------------------------------------

TEST(SimFraming, SerialFramesAreCutByTheAnnouncedLengthHoweverWritesJoinThem) {
    // A WriteBlock of ten bytes: the announcement, the 15-byte frame, and 15 bytes announcing
    // 6 again, all in one write of the pseudo-terminal.
    CSimFixedFrame sim;
    FfLink link(Face::Pty, sim);
    const SimBytes announce = SimFixedframeHex("72 60 0F 00 00 00");
    const SimBytes data = SimFixedframeHex("72 80 00 28 2C 01 02 03 04 05 06 07 08 09 0A");
    const SimBytes back = Padded(SimFixedframeHex("72 60 06"), 15);
    // Three answers in one run of bytes: 3 for the announcement, 5 for the write with its offset
    // 00 28, and 3 for the way back, 11 in all.
    EXPECT_EQ(SimHex(link.Answer(Join({announce, data, back}), 11)), "08 13 11 08 13 00 28 11 08 13 11");
    // Each cut depends on the frame before: the first 6 bytes make the next two frames 15 long,
    // and reading them with any other length would spoil the rest.
    EXPECT_EQ(sim.Log().Frames(), (std::vector<SimBytes>{announce, data, back}));
    EXPECT_EQ(SimHex(sim.Items().Staged()), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                             " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                             " 01 02 03 04 05 06 07 08 09 0A")
        << "the bytes land at offset 40, holes read 0";
}

// An answer cut after its data byte 0x11 goes out as pieces due together: the program's link
// must find them all queued when it looks, or a model that takes a 0x11 with nothing behind it as
// the end (46, 48) would leave the end byte to the next command. The fake backend hands the
// pieces over as two reads at once; the pseudo-terminal as one write, so its reader cannot wake
// between them.
TEST(SimFraming, PiecesDueTogetherAreAllThereWhenTheProgramLooks) {
    for (Face face : {Face::Backend, Face::Pty}) {
        SCOPED_TRACE(FaceName(face));
        CSimFixedFrame sim;
        // Cuts answers behind a data byte 0x11 with no delay between the pieces.
        sim.BreakAtEndBytes(0);
        FfLink link(face, sim);
        // Several rounds: two writes were read apart only now and then, on a busy machine.
        for (int round = 0; round < 20; ++round) {
            // The write goes to offset 0x11, which the answer repeats, so the byte before the end
            // byte looks like an end byte itself.
            const std::vector<SimBytes> chunks = link.Exchange(SimFixedframeHex("72 80 00 11 2C 55"), 5);
            std::vector<std::string> shown;
            for (const SimBytes& chunk : chunks) shown.push_back(SimHex(chunk));
            const std::vector<std::string> expected =
                face == Face::Pty ? std::vector<std::string>{"08 13 00 11 11"}
                                  : std::vector<std::string>{"08 13 00 11", "11"};
            ASSERT_EQ(shown, expected) << "round " << round;
        }
    }
}

// A USB write is taken as one frame, so a wrong size is noticed at once, and the frame is answered
// all the same. The test tries both directions: 5 bytes where 6 are due, then 6 bytes after 37
// were announced. The second check sees just the new message, since TakeErrors empties the list.
TEST(SimFraming, UsbFrameOfAnotherLengthIsAnError) {
    CSimFixedFrame sim;
    FfLink link(Face::Usb, sim);
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 65 00 00 00"), 7)), "08 13 00 01 E2 40 11") << "still answered";
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"a frame of 5 bytes where 6 were announced"});
    link.Answer(SimFixedframeHex("72 60 25 00 00 00"), 3);
    link.Answer(SimFixedframeHex("72 65 00 00 00 00"), 7);
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"a frame of 6 bytes where 37 were announced"});
}

// Seven bytes are one whole frame and the first byte of another. On the fake backend the end of a
// write is visible, so the remainder is reported instead of waiting. Were it kept, the next frame
// would be cut one byte too early.
TEST(SimFraming, SerialWriteEndingInsideAFrameIsAnError) {
    CSimFixedFrame sim;
    FfLink link(Face::Backend, sim);
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 65 00 00 00 00 72"), 7)), "08 13 00 01 E2 40 11");
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"a write ended 1 bytes into a frame of 6"});
    // The stray byte was dropped: the next frame is whole again.
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 67 00 00 00 00"), 3)), "08 13 11");
}

// The first frame starts with 0x52, a capital 'R', and is refused whatever follows. The second
// starts correctly but has an unknown command. The two get different messages and neither gets an
// answer.
TEST(SimFraming, FrameWithoutTheStartByteIsAnErrorAndUnanswered) {
    CSimFixedFrame sim;
    FfLink link(Face::Backend, sim);
    EXPECT_TRUE(link.Exchange(SimFixedframeHex("52 65 00 00 00 00"), 0).empty());
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"a frame that does not begin with 'r'"});
    EXPECT_TRUE(link.Exchange(SimFixedframeHex("72 3F 00 00 00 00"), 0).empty());
    EXPECT_EQ(sim.Log().TakeErrors(), std::vector<std::string>{"no command 3F"});
}

// The pseudo-terminal does not show where a write ended, so the three extra bytes are held as the
// beginning of a frame, and only Verify finds them left over.
TEST(SimFraming, PartOfAFrameLeftAtTheEndFailsTheTest) {
    CSimFixedFrame sim;
    FfLink link(Face::Pty, sim);
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 67 00 00 00 00 72 65 00"), 3)), "08 13 11");
    // The answer to the first frame can arrive before the simulator has read the remaining bytes.
    // Without this wait Verify might run too early and find nothing.
    ASSERT_TRUE(sim.Log().WaitForReceivedBytes(9));
    EXPECT_NONFATAL_FAILURE(sim.Verify(), "the last 3 bytes are not a whole frame of 6");
}

// ---- faults -----------------------------------------------------------------------------------

struct FaultCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*fault)(CSimFixedFrame& sim);
    const char* frame;
    std::vector<const char*> chunks;  // as the fake backend's reads hand them out
    const char* nextAnswer;           // to the same frame once more: the fault is over
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The same request should answer 08 13 00 01 E2 40 11 in the serial number cases, which makes the
// damage easy to see: the cut answer stops after four of these seven bytes, and the one silent
// after its header after two. Stale chunks come in front of a complete answer and stay separate
// reads.
const FaultCase kFaultCases[] = {
    {"Silence", [](CSimFixedFrame& s) { s.SilenceNext(1); }, "72 65 00 00 00 00", {}, "08 13 00 01 E2 40 11"},
    {"WrongAck", [](CSimFixedFrame& s) { s.WrongAckNext(); }, "72 65 00 00 00 00", {"08 15"}, "08 13 00 01 E2 40 11"},
    {"OtherWrongAck", [](CSimFixedFrame& s) { s.WrongAckNext(1, SimFixedframeHex("13 08")); }, "72 65 00 00 00 00", {"13 08"},
     "08 13 00 01 E2 40 11"},
    {"SilenceAfterHeader", [](CSimFixedFrame& s) { s.SilenceAfterHeaderNext(); }, "72 65 00 00 00 00", {"08 13"},
     "08 13 00 01 E2 40 11"},
    {"CutShort", [](CSimFixedFrame& s) { s.CutNextAnswer(4); }, "72 65 00 00 00 00", {"08 13 00 01"},
     "08 13 00 01 E2 40 11"},
    {"OddDirectory",
     [](CSimFixedFrame& s) {
         s.Items().Put({1, 5}, {1, 5});
         // The odd directory ends in a single 03 after the whole key 01 05, so its length is no
         // multiple of two.
         s.OddDirectoryNext();
     },
     "72 7B 00 00 00 00", {"08 13 01 05 03 11"}, "08 13 01 05 11"},
    {"StaleChunks", [](CSimFixedFrame& s) { s.StaleBeforeNextAnswer({SimFixedframeHex("11"), SimFixedframeHex("00 11")}); },
     "72 67 00 00 00 00", {"11", "00 11", "08 13 11"}, "08 13 11"},
    {"ChangedImage",
     [](CSimFixedFrame& s) {
         s.Items().Put({2, 1}, SimFixedframeHex("02 01 AA BB"));
         // The last byte of the item is read as 44 instead of BB, while length and end byte stay
         // right; only a comparison of the content can notice it.
         s.ChangeItemReads(1);
     },
     "72 7C 02 01 00 00", {"08 13 00 04 02 01 AA 44 11"}, "08 13 00 04 02 01 AA BB 11"},
};

class SimFaultTest : public ::testing::TestWithParam<FaultCase> {};

// The count of 0 takes all that the backend delivered, so the comparison covers the number of
// chunks and their borders as well as the bytes. The same frame sent again must get the normal
// answer, which proves that the fault was used up.
TEST_P(SimFaultTest, ShapesTheNextAnswersOnly) {
    const FaultCase& c = GetParam();
    CSimFixedFrame sim;
    FfLink link(Face::Backend, sim);
    c.fault(sim);
    std::vector<std::string> chunks;
    for (const SimBytes& chunk : link.Exchange(SimFixedframeHex(c.frame), 0)) chunks.push_back(SimHex(chunk));
    EXPECT_EQ(chunks, std::vector<std::string>(c.chunks.begin(), c.chunks.end()));
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex(c.frame), 0)), c.nextAnswer);
}

INSTANTIATE_TEST_SUITE_P(OnTheFakeBackend, SimFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Silent frames are still received and logged: three frames in, one answer out.
TEST(SimFaults, SilenceLastsForTheFramesAsked) {
    CSimFixedFrame sim;
    FfLink link(Face::Backend, sim);
    sim.SilenceNext(2);
    EXPECT_TRUE(link.Exchange(SimFixedframeHex("72 67 00 00 00 00"), 0).empty());
    EXPECT_TRUE(link.Exchange(SimFixedframeHex("72 67 00 00 00 00"), 0).empty());
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 67 00 00 00 00"), 0)), "08 13 11");
    EXPECT_EQ(sim.Log().Frames().size(), 3u);
    EXPECT_EQ(sim.Log().Sent().size(), 1u);
}

// The change is made to the answer and not to the stored item, so the third read returns the
// original BB without a new Put.
TEST(SimFaults, ChangedReadsComeTheNumberOfTimesAsked) {
    CSimFixedFrame sim;
    FfLink link(Face::Usb, sim);
    sim.Items().Put({2, 1}, SimFixedframeHex("02 01 AA BB"));
    sim.ChangeItemReads(2);
    for (const char* expected : {"08 13 00 04 02 01 AA 44 11", "08 13 00 04 02 01 AA 44 11",
                                 "08 13 00 04 02 01 AA BB 11"}) {
        EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 7C 02 01 00 00"), 9)), expected);
    }
}

// ---- script mode and time -----------------------------------------------------------------------

class SimTimeTest : public ::testing::Test {
protected:
    CVirtualClock m_clock;
    // Declared after the clock, so that it is destroyed first and the program does not keep using
    // a clock that is gone. Both exist before the test body builds its simulator and link.
    CScopedClock m_useClock{&m_clock};
};

// The script's answers are sent exactly as written, which is why they can lack the usual 08 13.
// The second chunk is due 100 ms after the frame: at 99 ms it is still pending, and one more
// millisecond releases it as a read of its own.
TEST_F(SimTimeTest, ChunkDueLaterComesAsASecondReadWhenTheClockReachesIt) {
    CSimFixedFrame sim;
    sim.SetScript({CSimStep::Expect(SimFixedframeHex("72 72 00 00 00 00"), {{SimFixedframeHex("41 42 11"), 0}, {SimFixedframeHex("43 44 11"), 100}})});
    FfLink link(Face::Backend, sim);
    // Starts away from 0, so the logged times 1000 and 1100 cannot be mistaken for unset or
    // relative ones.
    m_clock.Advance(1000);

    const std::vector<SimBytes> first = link.Exchange(SimFixedframeHex("72 72 00 00 00 00"), 0);
    EXPECT_EQ(first, std::vector<SimBytes>{SimFixedframeHex("41 42 11")});

    ASSERT_TRUE(sim.Advance(m_clock, 99));
    EXPECT_EQ(link.Port().PopReceived(), nullptr);
    EXPECT_EQ(sim.PendingChunks(), 1u);

    ASSERT_TRUE(sim.Advance(m_clock, 1));
    std::unique_ptr<CByteArray> second = link.Port().PopReceived();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(SimHex(second->vec()), "43 44 11");
    EXPECT_EQ(link.Port().PopReceived(), nullptr) << "two reads, nothing more";

    EXPECT_EQ(sim.Log().FrameTimes(), std::vector<uint64_t>{1000});
    std::vector<uint64_t> sentAt;
    for (const CSimFrameLog::Entry& e : sim.Log().Entries(CSimFrameLog::Kind::Sent)) sentAt.push_back(e.atMs);
    EXPECT_EQ(sentAt, (std::vector<uint64_t>{1000, 1100}));
}

// The same limit seen through the USB receive thread: no bytes waiting at 99 ms, and the five
// remaining ones at 100 ms.
TEST_F(SimTimeTest, UsbAnswerPartDueLaterIsReadWhenTheClockReachesIt) {
    CSimFixedFrame sim;
    sim.SetScript({CSimStep::Expect(SimFixedframeHex("72 65 00 00 00 00"), {{SimFixedframeHex("08 13"), 0}, {SimFixedframeHex("00 01 E2 40 11"), 100}})});
    FfLink link(Face::Usb, sim);
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 65 00 00 00 00"), 2)), "08 13");
    ASSERT_TRUE(sim.Advance(m_clock, 99));
    EXPECT_EQ(UsbGetReceiveThread()->GetAvailable(), 0);
    ASSERT_TRUE(sim.Advance(m_clock, 1));
    EXPECT_EQ(UsbGetReceiveThread()->GetAvailable(), 5);
}

// The test's clock starts at 0 and moves only when advanced, so the times are exact and do not
// depend on the machine.
TEST_F(SimTimeTest, FrameLogKeepsTheVirtualTimeOfEachFrame) {
    CSimFixedFrame sim;
    FfLink link(Face::Usb, sim);
    link.Answer(SimFixedframeHex("72 67 00 00 00 00"), 3);
    ASSERT_TRUE(sim.Advance(m_clock, 250));
    link.Answer(SimFixedframeHex("72 67 00 00 00 00"), 3);
    EXPECT_EQ(sim.Log().FrameTimes(), (std::vector<uint64_t>{0, 250}));
}

// Uses the serial backend because the USB side of Exchange flushes the queue first and would lose
// the unasked bytes. The two chunks, one due at once and one after 40 ms, come out ahead of the
// answer and are not merged with it.
TEST_F(SimTimeTest, UnaskedChunksWaitInTheQueueBeforeTheNextFrame) {
    CSimFixedFrame sim;
    FfLink link(Face::Backend, sim);
    sim.SendUnasked({{SimFixedframeHex("11"), 0}, {SimFixedframeHex("55"), 40}});
    ASSERT_TRUE(sim.Advance(m_clock, 40));
    const std::vector<SimBytes> chunks = link.Exchange(SimFixedframeHex("72 67 00 00 00 00"), 0);
    EXPECT_EQ(chunks, (std::vector<SimBytes>{SimFixedframeHex("11"), SimFixedframeHex("55"), SimFixedframeHex("08 13 11")}));
}

// The second step accepts any six-byte frame with command 7C, so the key 09 04 is not written in
// the script. Its two chunks are due together and still arrive as two reads. The last step has no
// chunks: the frame is expected but gets no answer.
TEST(SimScript, StepsAnswerInOrderAndAPredicateMatchesAnyFrameItAccepts) {
    CSimFixedFrame sim;
    sim.SetScript({
        CSimStep::Expect(SimFixedframeHex("72 72 00 00 00 00"), {{SimFixedframeHex("08 13 41 11"), 0}}),
        CSimStep::When("any read", [](const SimBytes& f) { return f.size() == 6 && f[1] == 0x7C; },
                       {{SimFixedframeHex("08 13"), 0}, {SimFixedframeHex("00 01 5A 11"), 0}}),
        CSimStep::Expect(SimFixedframeHex("72 65 00 00 00 00"), {}),
    });
    FfLink link(Face::Backend, sim);
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 72 00 00 00 00"), 0)), "08 13 41 11");
    EXPECT_EQ(link.Exchange(SimFixedframeHex("72 7C 09 04 00 00"), 0), (std::vector<SimBytes>{SimFixedframeHex("08 13"), SimFixedframeHex("00 01 5A 11")}));
    EXPECT_TRUE(link.Exchange(SimFixedframeHex("72 65 00 00 00 00"), 0).empty()) << "silence";
}

TEST(SimScript, AStepLeftUnusedFailsTheTest) {
    // The simulator is built and destroyed inside the statement, since the unused step is reported
    // when it goes away and gtest catches only failures raised within.
    EXPECT_NONFATAL_FAILURE(
        {
            CSimFixedFrame sim;
            sim.SetScript({CSimStep::Expect(SimFixedframeHex("72 72 00 00 00 00"), {{SimFixedframeHex("08 13 11"), 0}}),
                           CSimStep::Expect(SimFixedframeHex("72 65 00 00 00 00"), {{SimFixedframeHex("08 13 11"), 0}})});
            FfLink link(Face::Backend, sim);
            link.Answer(SimFixedframeHex("72 72 00 00 00 00"), 0);
        },
        "step 2 (72 65 00 00 00 00) left unused");
}

// The wrong frame does not use up step 1, so the right frame sent afterwards still gets its
// answer. The mismatch is kept until Verify reports it with both frames.
TEST(SimScript, AnUnexpectedFrameFailsTheTestAndIsNotAnswered) {
    CSimFixedFrame sim;
    sim.SetScript({CSimStep::Expect(SimFixedframeHex("72 72 00 00 00 00"), {{SimFixedframeHex("08 13 11"), 0}})});
    FfLink link(Face::Backend, sim);
    EXPECT_TRUE(link.Exchange(SimFixedframeHex("72 65 00 00 00 00"), 0).empty());
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 72 00 00 00 00"), 0)), "08 13 11") << "the step still waits";
    EXPECT_NONFATAL_FAILURE(sim.Verify(), "unexpected frame 72 65 00 00 00 00, step 1 expects 72 72 00 00 00 00");
}

// A scripted image start changes the frame length just as a simulated one does; otherwise the
// pseudo-terminal would cut the 260-byte page into frames of 6. No end frame is sent, so the
// length is still 260 when the test finishes.
TEST(SimScript, ScriptModeFollowsTheAnnouncedFrameLength) {
    CSimFixedFrame sim;
    const SimBytes page = Padded(SimFixedframeHex("72 A5 00 00"), 260);
    sim.SetScript({
        CSimStep::Expect(SimFixedframeHex("72 A4 00 00 00 00"), {{SimFixedframeHex("08 13 01 04 11"), 0}}),
        CSimStep::Expect(page, {{SimFixedframeHex("08 13 06 11"), 0}}),
    });
    FfLink link(Face::Pty, sim);
    EXPECT_EQ(SimHex(link.Answer(SimFixedframeHex("72 A4 00 00 00 00"), 5)), "08 13 01 04 11");
    EXPECT_EQ(SimHex(link.Answer(page, 4)), "08 13 06 11");
    EXPECT_EQ(sim.FrameLength(), 260u);
}

// ---- the item store ---------------------------------------------------------------------------

TEST(SimItemStore, ListsInTheOrderFirstStoredAndReplacesInPlace) {
    CSimItemStore store;
    // The first key sorts after the second, so a store that ordered its list by key would fail
    // here. Putting the first key again changes its content and leaves its place in the list.
    store.Put({2, 1}, {1});
    store.Put({1, 9}, {2});
    store.Put({2, 1}, {3});
    ASSERT_EQ(store.List(), (std::vector<CSimItemKey>{{2, 1}, {1, 9}}));
    EXPECT_EQ(store.Get({2, 1}), SimBytes{3});
    EXPECT_TRUE(store.Erase({2, 1}));
    // Erasing again reports that there was nothing left to erase.
    EXPECT_FALSE(store.Erase({2, 1}));
    EXPECT_EQ(store.List(), (std::vector<CSimItemKey>{{1, 9}}));
}

// Pages are placed by offset, and bytes not written read as 0. Four bytes placed at offset 2 reach
// to 6, and a length of 4 leaves 0 0 5 6. One byte with a length of 3 is filled up to 7 0 0.
// Without BeginPaged both calls refuse, and EndPaged closes the assembly.
TEST(SimItemStore, PagedAssemblyIsCutOrFilledToTheLengthGiven) {
    CSimItemStore store;
    EXPECT_FALSE(store.PlacePage(0, {1})) << "no assembly begun";
    EXPECT_FALSE(store.EndPaged(4).has_value());
    store.BeginPaged();
    EXPECT_TRUE(store.PlacePage(2, {5, 6, 0xFF, 0xFF}));
    EXPECT_EQ(store.EndPaged(4), (SimBytes{0, 0, 5, 6}));
    store.BeginPaged();
    EXPECT_TRUE(store.PlacePage(0, {7}));
    EXPECT_EQ(store.EndPaged(3), (SimBytes{7, 0, 0}));
    EXPECT_FALSE(store.HasPaged());
}

// Pieces may come in any order: offset 3 is staged before offset 0, and the untouched byte at 2
// becomes 0, which gives 4 4 0 9. A commit with nothing staged reports false, and dropping the
// later piece leaves the one committed item alone.
TEST(SimItemStore, StagedWritesAreCommittedUnderTheKeyOrDropped) {
    CSimItemStore store;
    EXPECT_FALSE(store.CommitStaged({1, 1}));
    store.Stage(3, {9});
    store.Stage(0, {4, 4});
    EXPECT_TRUE(store.CommitStaged({4, 4}));
    EXPECT_EQ(store.Get({4, 4}), (SimBytes{4, 4, 0, 9}));
    store.Stage(0, {1});
    store.DropStaged();
    EXPECT_FALSE(store.HasStaged());
    EXPECT_EQ(store.Size(), 1u);
}

}  // namespace
