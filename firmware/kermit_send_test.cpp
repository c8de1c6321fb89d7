// The Kermit sender against boards played through a fake tunnel (the packets it sends, byte for
// byte), and against Debian's gkermit receiving through a small tunnel adapter: the file gkermit
// writes is what arrived. All waits run on the automatic clock.
#include "firmware/kermit_send.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "firmware/fake_tunnel.h"
#include "firmware/transfer_test_support.h"
#include "platform/base/file.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "testing/peer_process.h"
#include "testing/scripted_messagebox.h"
#include "testing/virtual_clock.h"

namespace {

using Bytes = std::vector<BYTE>;
using Call = CFakeTunnel::Call;
using Kind = CFakeTunnel::Kind;

constexpr WORD kFrameLength = 109;

// The board's short answers: MARK, LEN, SEQ, TYPE, CHECK, CR (only TYPE is judged).
const Bytes kAck{0x01, 0x23, 0x20, 'Y', 0x2E, 0x0D};
// TYPE is index 3 here but position 4 in the reply the sender judges, because the status byte
// comes before it there.
const Bytes kNak{0x01, 0x23, 0x20, 'N', 0x23, 0x0D};
// The board's Send-Init acknowledgement is read as 16 bytes.
Bytes InitAck() {
    // Four header bytes, ten parameters, CHECK and CR make 16. LEN agrees: 0x2D is 45, and 45 - 32
    // = 13 is SEQ, TYPE, CHECK and ten parameters.
    Bytes ack{0x01, 0x2D, 0x20, 'Y'};
    ack.resize(15, 0x40);
    ack.push_back(0x0D);
    return ack;
}
// As long as the acknowledgement, so a refusal differs from it in the TYPE character alone.
Bytes InitNak() {
    Bytes nak = InitAck();
    nak[3] = 'N';
    return nak;
}

// A boot monitor receiving Kermit: packets are answered from a script (ACK when it is used up);
// what reads find waits in a queue.
struct KermitBoard {
    std::deque<std::optional<Bytes>> replies;  // per packet sent; nullopt is silence
    std::deque<Bytes> output;                  // what reads find, one entry a read
    bool endlessChatter = false;               // every read finds a byte
    std::vector<Bytes> packets;

    // Receive calls are served from the output and never use up a scripted reply, so the drains
    // between sends do not shift the script. Transact calls are recorded and take one reply each.
    std::optional<Bytes> operator()(const Call& call) {
        if (call.kind == Kind::Receive) {
            // Gives as many bytes as were asked for, so the six-byte read before the Send-Init is
            // satisfied as well as the one-byte drain reads.
            if (endlessChatter) return Bytes(call.count, 'x');
            if (output.empty()) return std::nullopt;
            Bytes next = output.front();
            output.pop_front();
            return next;
        }
        if (call.kind != Kind::Transact) return std::nullopt;
        packets.push_back(call.data);
        // The default answer depends on the TYPE because the sender asks for 16 bytes after a
        // Send-Init and 6 after the other packets. A scripted entry replaces it, including one
        // that stands for silence.
        std::optional<Bytes> reply = call.data[3] == 'S' ? InitAck() : kAck;
        if (!replies.empty()) {
            reply = replies.front();
            replies.pop_front();
        }
        return reply;
    }
};

class KermitTest : public ::testing::Test {
protected:
    // Writes the bytes to a scratch file and leaves it open at its start, where the sender begins
    // to read. The check is an EXPECT because GoogleTest's ASSERT macros need a function that
    // returns void.
    CFile& Image(const Bytes& bytes) {
        WriteFileBytes(m_folder.File("image.bin"), bytes);
        EXPECT_TRUE(m_file.Open(m_folder.File("image.bin").c_str(), CFile::modeRead | CFile::typeBinary));
        return m_file;
    }
    // Drops the reads of the wait and the drains, so that the entries line up with the packets the
    // board recorded.
    static std::vector<Call> Transacts(const std::vector<Call>& calls) {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == Kind::Transact) out.push_back(c);
        return out;
    }
    // One character a packet, so the order and the number of resends can be compared as one
    // string, such as "SFDDDDDZB".
    static std::string Types(const std::vector<Bytes>& packets) {
        std::string types;
        for (const Bytes& p : packets) types += static_cast<char>(p[3]);
        return types;
    }

    // The clock is declared before the scope that points to it, so it is built first and destroyed
    // last. In the same way the file goes before the folder that holds it.
    CAutoClock m_clock;
    CScopedClock m_useClock{&m_clock};
    CScriptedMessageBox m_boxes;
    CScratchFolder m_folder;
    CFile m_file;
};

// ---- Packets ------------------------------------------------------------------------------------

// Checks worked out by hand: s = LEN + SEQ + TYPE + data (mod 256), CHECK = ((s + s/64) & 63) + 32.
TEST_F(KermitTest, WholeTransferOfASmallFileIsTheseFivePackets) {
    KermitBoard board;
    // The board is passed by reference: the tunnel would otherwise play a copy, and the packets
    // recorded there would not show up in this object.
    CFakeTunnel tunnel(std::ref(board));
    // One plain byte and seven that need a prefix: 1 + 7 * 2 = 15 data characters, so LEN is 15 +
    // 3 + 32 = 50 (0x32). The header's name also has 15 characters and gives the same LEN.
    const Bytes file{0x41, 0x0D, 0x7F, 0x8D, 0xA3, 0x23, 0xFF, 0x7E};
    ASSERT_EQ(KermitSendFile(tunnel, kFrameLength, Image(file), static_cast<DWORD>(file.size())), 1);

    const std::vector<Bytes> expected{
        // s = 803 -> 35 -> 'C'
        {0x01, 0x2D, 0x20, 'S', 0x7E, 0x25, 0x20, 0x40, 0x2D, 0x23, 0x59, 0x31, 0x7E, 0x28, 'C', 0x0D},
        // s = 50 + 33 + 70 + 1444 = 1597 -> 61 -> ']'
        {0x01, 0x32, 0x21, 'F', 'm', 'p', 'e', 'g', '4', 'P', 'e', 'l', 'd', 'a', 'n', '.', 'h', 'e', 'x', ']', 0x0D},
        // s = 50 + 34 + 68 + 1170 = 1322 -> 42 -> 'J'
        {0x01, 0x32, 0x22, 'D', 0x41, '#', 'M', '#', '?', '#', 0xCD, '#', 0xA3, '#', '#', '#', 0xBF, '#', '~', 'J',
         0x0D},
        // s = 160 -> (160 + 2) & 63 = 34 -> 'B'
        {0x01, 0x23, 0x23, 'Z', 'B', 0x0D},
        // s = 137 -> (137 + 2) & 63 = 11 -> '+'
        {0x01, 0x23, 0x24, 'B', '+', 0x0D},
    };
    ASSERT_EQ(board.packets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(board.packets[i], expected[i]) << "packet " << i;

    const std::vector<Call> sent = Transacts(tunnel.Calls());
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].command, 0xFFFF);
        EXPECT_EQ(sent[i].frameLength, kFrameLength);
        EXPECT_EQ(sent[i].timeoutMs, 3000);
        // The Send-Init asks for as many bytes as it has itself: ten parameters and six bytes of
        // framing.
        EXPECT_EQ(sent[i].count, i == 0 ? 16 : 6) << "reply length of packet " << i;
    }
    // The sum covers indices 1 to 18, found from LEN, so the CHECK and CR already standing in the
    // expected packet do not enter it.
    EXPECT_EQ(KermitChecksum(expected[2].data()), 'J');
}

struct EncodeCase {
    BYTE byte;
    Bytes field;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// struct would be shown as its raw memory, vector pointers included.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << "byte " << static_cast<int>(c.byte); }

class KermitEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(KermitEncode, ByteGoesIntoTheDataFieldAsThis) {
    Bytes field;
    KermitEncodeByte(GetParam().byte, field);
    EXPECT_EQ(field, GetParam().field);
}

// The values stand on both sides of each limit: 0x1F and 0x20, 0x7E and 0x7F, 0x9F and 0xA0. 0xA3
// is prefixed because its low seven bits are '#', while 0xFE stays bare because '~' is compared
// with the whole byte.
INSTANTIATE_TEST_SUITE_P(
    Prefixing, KermitEncode,
    ::testing::Values(EncodeCase{0x00, {'#', 0x40}}, EncodeCase{0x0D, {'#', 'M'}}, EncodeCase{0x1F, {'#', 0x5F}},
                      EncodeCase{0x20, {0x20}}, EncodeCase{0x23, {'#', '#'}}, EncodeCase{0x41, {0x41}},
                      EncodeCase{0x7D, {0x7D}}, EncodeCase{0x7E, {'#', '~'}}, EncodeCase{0x7F, {'#', '?'}},
                      EncodeCase{0x80, {'#', 0xC0}}, EncodeCase{0x8D, {'#', 0xCD}}, EncodeCase{0x9F, {'#', 0xDF}},
                      EncodeCase{0xA0, {0xA0}}, EncodeCase{0xA3, {'#', 0xA3}}, EncodeCase{0xFE, {0xFE}},
                      EncodeCase{0xFF, {'#', 0xBF}}));

struct FillCase {
    const char* name;
    Bytes file;
    std::vector<size_t> dataLengths;  // of the 'D' packets, in order
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

// KermitTest is already a GoogleTest fixture, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class KermitFill : public KermitTest, public ::testing::WithParamInterface<FillCase> {};

// The last data packet may hold less than ninety, even nothing. The ones before it hold 90, or 91
// when the last byte taken needed a prefix.
TEST_P(KermitFill, DataPacketsHoldAtLeastNinetyCharacters) {
    const FillCase& c = GetParam();
    KermitBoard board;
    CFakeTunnel tunnel(std::ref(board));
    ASSERT_EQ(KermitSendFile(tunnel, kFrameLength, Image(c.file), static_cast<DWORD>(c.file.size())), 1);
    std::vector<size_t> lengths;
    for (const Bytes& p : board.packets)
        if (p[3] == 'D') {
            // LEN less 35 (the 32 that makes it printable and 3 for SEQ, TYPE and CHECK) is the
            // data length; MARK, LEN, SEQ, TYPE, CHECK and CR add 6.
            EXPECT_EQ(p.size(), static_cast<size_t>(p[1] - 35 + 6));
            lengths.push_back(p.size() - 6);
        }
    EXPECT_EQ(lengths, c.dataLengths);
    EXPECT_EQ(Types(board.packets), "SF" + std::string(c.dataLengths.size(), 'D') + "ZB");
}

// The empty file still needs one data packet, since the end is found by trying to read. With 46
// control bytes, 45 become 90 characters and the last one makes a packet of 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, KermitFill,
    ::testing::Values(FillCase{"Empty", {}, {0}}, FillCase{"OneByte", {0x41}, {1}},
                      FillCase{"HundredPlain", Bytes(100, 0x41), {90, 10}},
                      // the file ends when the packet is full: an empty packet meets the end
                      FillCase{"ExactlyNinety", Bytes(90, 0x41), {90, 0}},
                      FillCase{"PrefixedLastByteMakesNinetyOne",
                               [] {
                                   // After 89 plain characters there is still room by the fill
                                   // rule, so 0x01 goes in as '#', 'A' and makes 91. The byte
                                   // behind it opens the next packet.
                                   Bytes b(89, 0x41);
                                   b.push_back(0x01);
                                   b.push_back(0x41);
                                   return b;
                               }(),
                               {91, 1}},
                      FillCase{"AllControls", Bytes(46, 0x0D), {90, 2}}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// Seventy full packets are followed by an empty one that meets the end, so 71 data packets and
// four others give 75, enough to pass number 63 once.
TEST_F(KermitTest, SequenceNumberWrapsAfterSixtyThree) {
    KermitBoard board;
    CFakeTunnel tunnel(std::ref(board));
    const Bytes file(70 * 90, 0x41);
    ASSERT_EQ(KermitSendFile(tunnel, kFrameLength, Image(file), static_cast<DWORD>(file.size())), 1);
    ASSERT_EQ(board.packets.size(), 2u + 71u + 2u);
    for (size_t i = 0; i < board.packets.size(); ++i)
        ASSERT_EQ(board.packets[i][2], 0x20 + i % 64) << "packet " << i;
    // Number 63 is sent as 63 + 32 = 0x5F, and the next packet returns to 0 + 32 = 0x20.
    EXPECT_EQ(board.packets[63][2], 0x5F);
    EXPECT_EQ(board.packets[64][2], 0x20);
}

// ---- Refusals and retries -----------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    size_t refusedPacket;  // index in S F D Z B
    std::optional<Bytes> reply;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class KermitRefusal : public KermitTest, public ::testing::WithParamInterface<RefusalCase> {};

// Silence, a NAK and an error packet all count as unacknowledged. Nothing follows the fifth send,
// not even a break packet, so the refused type ends the recorded string.
TEST_P(KermitRefusal, FiveUnacknowledgedSendsEndTheTransfer) {
    const RefusalCase& c = GetParam();
    KermitBoard board;
    // The packets before the refused one are acknowledged, the Send-Init with its longer answer.
    // Ten plain bytes fit in one data packet, so the index counts packet types.
    for (size_t i = 0; i < c.refusedPacket; ++i) board.replies.push_back(i == 0 ? InitAck() : kAck);
    // Exactly as many refusals as there are sends: a sixth send would meet the board's default ACK
    // and let the transfer go on.
    for (int i = 0; i < 5; ++i) board.replies.push_back(c.reply);
    CFakeTunnel tunnel(std::ref(board));
    const Bytes file(10, 0x41);
    EXPECT_EQ(KermitSendFile(tunnel, kFrameLength, Image(file), 10), 0);

    const std::string all = "SFDZB";
    EXPECT_EQ(Types(board.packets), all.substr(0, c.refusedPacket) + std::string(5, all[c.refusedPacket]));
    // every send of the refused packet is the same packet, with the same sequence number
    for (size_t i = c.refusedPacket; i < board.packets.size(); ++i)
        EXPECT_EQ(board.packets[i], board.packets[c.refusedPacket]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KermitRefusal,
    ::testing::Values(RefusalCase{"SendInitNak", 0, InitNak()},
                      RefusalCase{"SendInitSilent", 0, std::nullopt}, RefusalCase{"FileHeaderNak", 1, kNak},
                      RefusalCase{"DataSilent", 2, std::nullopt}, RefusalCase{"DataError", 2,
                                                                               Bytes{0x01, 0x23, 0x22, 'E', 0x20, 0x0D}},
                      RefusalCase{"EndOfFileNak", 3, kNak}, RefusalCase{"BreakNak", 4, kNak},
                      RefusalCase{"BreakSilent", 4, std::nullopt}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(KermitTest, FourRefusalsThenAnAcknowledgementCarryOn) {
    KermitBoard board;
    // The first two replies accept S and F. The next four refuse the data packet, once by silence,
    // and the last one accepts its fifth and final send. Z and B get the default ACK.
    board.replies = {InitAck(), kAck, kNak, std::nullopt, kNak, kNak, kAck};
    CFakeTunnel tunnel(std::ref(board));
    const Bytes file(10, 0x41);
    EXPECT_EQ(KermitSendFile(tunnel, kFrameLength, Image(file), 10), 1);
    EXPECT_EQ(Types(board.packets), "SFDDDDDZB");
    // Index 2 is the first send of the data packet and index 6 the fifth. They must match because
    // the file is not read again for a resend.
    EXPECT_EQ(board.packets[6], board.packets[2]);
    EXPECT_EQ(board.packets[7][2], 0x23);  // the retried packet took one sequence number
}

TEST_F(KermitTest, BoardOutputIsDrainedAfterARefusal) {
    KermitBoard board;
    board.replies = {InitAck(), kNak, kAck};
    // the board's pending output after the refusal: a stale packet, a byte a read
    CFakeTunnel::Board play = [&](const Call& call) {
        const std::optional<Bytes> reply = board(call);
        // The board has recorded the packet by now, so a count of 2 picks out the first header
        // send. Its resend queues nothing more.
        if (call.kind == Kind::Transact && call.data[3] == 'F' && board.packets.size() == 2)
            for (BYTE b : kNak) board.output.push_back({b});
        return reply;
    };
    CFakeTunnel tunnel(play);
    const Bytes file(10, 0x41);
    EXPECT_EQ(KermitSendFile(tunnel, kFrameLength, Image(file), 10), 1);
    EXPECT_EQ(Types(board.packets), "SFFDZB");

    // between the refusal and the resend: one-byte reads of 10 ms while the 10 ms last; an
    // exchange through the instrument takes longer, so one read
    const std::vector<Call>& calls = tunnel.Calls();
    auto refused = std::find_if(calls.begin(), calls.end(),
                                [](const Call& c) { return c.kind == Kind::Transact && c.data[3] == 'F'; });
    ASSERT_NE(refused, calls.end());
    std::vector<Call> between;
    // Collects the reads that directly follow the refused header and stops at the next packet
    // sent.
    for (auto it = refused + 1; it != calls.end() && it->kind == Kind::Receive; ++it) between.push_back(*it);
    ASSERT_EQ(between.size(), 1u);
    EXPECT_EQ(between[0].timeoutMs, 10);
    EXPECT_EQ(between[0].count, 1);
    EXPECT_EQ(between[0].frameLength, kFrameLength);
    // One byte was read, so five of the six are still queued. The drain is bounded by time and
    // need not empty the board's output.
    EXPECT_EQ(board.output.size(), kNak.size() - 1);
}

// A drain that waited for silence would not return here, since each read finds a byte. The 10 ms
// limit ends it, and the five sends run out as usual.
TEST_F(KermitTest, EndlesslyChatteringBoardDoesNotHoldTheSender) {
    KermitBoard board;
    // The read before the Send-Init finds 'x' where the TYPE belongs, so the board does not count
    // as waiting and the long drain is skipped.
    board.endlessChatter = true;
    for (int i = 0; i < 5; ++i) board.replies.push_back(kNak);
    CFakeTunnel tunnel(std::ref(board));
    const Bytes file(10, 0x41);
    EXPECT_EQ(KermitSendFile(tunnel, kFrameLength, Image(file), 10), 0);
    EXPECT_EQ(Types(board.packets), "SSSSS");
}

TEST_F(KermitTest, WaitingBoardsNaksAreDrainedBeforeTheSendInit) {
    KermitBoard board;
    board.output = {kNak};
    // The first entry answers the six-byte read as a whole packet. These six go to the drain,
    // which reads one byte at a time.
    for (BYTE b : kNak) board.output.push_back({b});
    CFakeTunnel tunnel(std::ref(board));
    EXPECT_EQ(KermitAwaitReceiver(tunnel, kFrameLength), 1);
    EXPECT_TRUE(board.output.empty());
    const std::vector<Call>& calls = tunnel.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, Kind::Receive);
    EXPECT_EQ(calls[0].timeoutMs, 3000);
    EXPECT_EQ(calls[0].count, 6);
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].timeoutMs, 1000);
        EXPECT_EQ(calls[i].count, 1);
    }

    KermitBoard silent;
    CFakeTunnel quiet(std::ref(silent));
    EXPECT_EQ(KermitAwaitReceiver(quiet, kFrameLength), 0);
    // One unanswered read is the whole exchange: with no NAK seen there is no drain.
    EXPECT_EQ(quiet.Calls().size(), 1u);
}

// ---- Progress -----------------------------------------------------------------------------------

TEST_F(KermitTest, ProgressLabelShowsThePercentageEveryQuarterKilobyte) {
    KermitBoard board;
    CUpgradeProgressDlg progress;
    progress.Show("Upgrade");
    progress.SetFunction("start", 100);
    std::vector<std::string> labels;
    // the label as each data packet goes out
    CFakeTunnel::Board play = [&](const Call& call) {
        // Taken before the board answers but after the packet was filled, so a report made while
        // filling a packet already shows in that packet's label.
        if (call.kind == Kind::Transact && call.data[3] == 'D') labels.push_back(progress.GetLabel().GetString());
        return board(call);
    };
    CFakeTunnel watched(play);
    watched.SetProgress(&progress);
    // With 1000 plain bytes, eleven packets of 90 and one of 10 go out. Position 256 falls in the
    // third packet (index 2) and gives 256 * 100 / 1000 = 25%.
    const Bytes file(1000, 0x41);
    ASSERT_EQ(KermitSendFile(watched, kFrameLength, Image(file), 1000), 1);

    // reports at positions 256, 512 and 768: packets end at 90, 180, 270, ...
    ASSERT_EQ(labels.size(), 12u);
    EXPECT_EQ(labels[1], "start");
    EXPECT_EQ(labels[2], "Updating MPEG Firmware... 25%");
    EXPECT_EQ(labels[5], "Updating MPEG Firmware... 51%");
    EXPECT_EQ(labels[8], "Updating MPEG Firmware... 76%");
    EXPECT_EQ(labels[11], "Updating MPEG Firmware... 76%");
    // One step for each of the three reports, all of them above the percentage from which the bar
    // moves. The next report would need position 1024, past the end of the file.
    EXPECT_EQ(progress.GetFunctionPosition(), 3);
}

// ---- gkermit ------------------------------------------------------------------------------------

// The board played by gkermit: what the sender passes goes to gkermit's input, and reads take
// gkermit's output, the clock's time at most.
class CGkermitTunnel : public CModuleTunnel {
public:
    // Keeps a reference, so the process object must outlive the tunnel.
    explicit CGkermitTunnel(CPeerProcess& peer) : m_peer(peer) {}
    int ModuleSend(const BYTE* data, BYTE length, WORD) override { return m_peer.Write(data, length) ? 1 : 0; }
    BYTE ModuleReceive(WORD timeoutMs, WORD, BYTE count, CString& answer) override {
        const CPeerProcess::Bytes bytes = m_peer.TakeExactly(count, timeoutMs);
        // A partial answer counts as none, so the sender treats a cut-off packet like silence and
        // sends again.
        if (bytes.size() < count) return kModuleNoAnswer;
        // Puts a zero in the place of the instrument's status byte. Without it gkermit's TYPE
        // would stand at position 3 and the sender would look at the wrong character.
        std::string text(1, '\0');
        text.append(bytes.begin(), bytes.end());
        answer = CString(text);
        return kModuleAnswered;
    }
    // Writes the packet first and then waits for the answer as a plain read does. The command word
    // is ignored because there is no instrument in between.
    BYTE ModuleTransact(WORD, WORD frameLength, const BYTE* data, WORD length, WORD timeoutMs, BYTE count,
                        CString& answer) override {
        if (!m_peer.Write(data, length)) return kModuleNoAnswer;
        return ModuleReceive(timeoutMs, frameLength, count, answer);
    }
    // With no dialog the sender still tracks its report position but shows nothing.
    CUpgradeProgressDlg* UpgradeProgress() override { return nullptr; }

private:
    CPeerProcess& m_peer;
};

struct GkermitCase {
    const char* name;
    Bytes file;
};
void PrintTo(const GkermitCase& c, std::ostream* os) { *os << c.name; }

class KermitToGkermit : public KermitTest, public ::testing::WithParamInterface<GkermitCase> {};

// Tests the encoding and the checks against a separate Kermit implementation, which decodes the
// packets and must end up with the same bytes.
TEST_P(KermitToGkermit, ReceivedFileIsTheSource) {
    const GkermitCase& c = GetParam();
    const std::string inbox = m_folder.File("inbox");
    ASSERT_TRUE(std::filesystem::create_directory(inbox));
    // binary, names as sent, no time-outs of its own
    CPeerProcess gkermit({"gkermit", "-r", "-i", "-P", "-b", "0", "-q"}, inbox);
    ASSERT_TRUE(gkermit.Started());
    CGkermitTunnel tunnel(gkermit);

    EXPECT_EQ(KermitSendFile(tunnel, kFrameLength, Image(c.file), static_cast<DWORD>(c.file.size())), 1);
    // The process has to end before its file is read, so that the file is complete. A failure
    // prints what gkermit wrote to its error output.
    ASSERT_EQ(gkermit.WaitForExit(), 0) << gkermit.ErrorOutput();
    EXPECT_EQ(ReadFileBytes(inbox + "/mpeg4Peldan.hex"), c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Gkermit, KermitToGkermit,
    ::testing::Values(GkermitCase{"OneByte", {0x7E}}, GkermitCase{"NinetyPlain", Bytes(90, 'A')},
                      GkermitCase{"EveryByteValue", SampleBytes(3000, 5)},
                      // a receiver that takes up the repeat prefix must still get these as they are
                      GkermitCase{"RepeatPrefixBytes", Bytes(300, 0x7E)},
                      GkermitCase{"SixtyFivePackets", SampleBytes(65 * 60, 1)}),
    [](const ::testing::TestParamInfo<GkermitCase>& info) { return std::string(info.param.name); });

}  // namespace
