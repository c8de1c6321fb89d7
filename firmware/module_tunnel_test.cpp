// The tunnel senders against boards played through a fake tunnel: what the board holds at the
// end is what it confirmed. All waits run on the automatic clock.
#include "firmware/module_tunnel.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <ostream>
#include <string>

#include "firmware/fake_tunnel.h"
#include "firmware/serial_transfer.h"
#include "firmware/transfer_test_support.h"
#include "platform/base/file.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "testing/scripted_messagebox.h"
#include "testing/virtual_clock.h"

namespace {

using Bytes = std::vector<BYTE>;
using Call = CFakeTunnel::Call;
using Kind = CFakeTunnel::Kind;

// Fixture of the sender tests: it owns the virtual clock, the scripted message box, a scratch
// folder and one image file. Each test builds its own board and hands it to a CFakeTunnel, which
// records the calls with their times.
class TunnelTest : public ::testing::Test {
protected:
    // The bytes in a file of the scratch folder, opened for reading.
    CFile& Image(const Bytes& bytes) {
        // The image name and m_file are shared by all calls, so a test that needs a second image
        // closes m_file first, as the loops below do.
        WriteFileBytes(m_folder.File("image.hex"), bytes);
        EXPECT_TRUE(m_file.Open(m_folder.File("image.hex").c_str(), CFile::modeRead | CFile::typeBinary));
        return m_file;
    }
    // The command is compared only for Transact calls. The default 0xFFFF picks plain data, so
    // erase commands stay out of the list unless their word is passed.
    static std::vector<Call> OfKind(const std::vector<Call>& calls, Kind kind, WORD command = 0xFFFF) {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == kind && (kind != Kind::Transact || c.command == command)) out.push_back(c);
        return out;
    }

    // Declared before m_useClock, which takes its address: members are built in this order and
    // destroyed in reverse, so the clock outlives its use.
    CAutoClock m_clock;
    CScopedClock m_useClock{&m_clock};
    CScriptedMessageBox m_boxes;
    CScratchFolder m_folder;
    CFile m_file;
    CUpgradeProgressDlg m_progress;
};

// ---- XMODEM-1K ----------------------------------------------------------------------------------

// A boot monitor receiving XMODEM-1K: its output waits in a queue for the tunnel's reads;
// blocks are answered from a script (ACK when it is used up) and kept when acknowledged.
struct XmodemBoard {
    Bytes startRequest;             // 'C' or NAK on every read after the first, until a block comes
    std::deque<Bytes> output;       // what reads find, one byte a read
    std::deque<Bytes> blockReplies;  // per block sent; an empty reply is silence
    std::deque<Bytes> eotReplies;
    std::vector<Bytes> blocks;
    Bytes sentBytes;                 // lone bytes (ModuleSend)
    int reads = 0;

    std::optional<Bytes> operator()(const Call& call) {
        switch (call.kind) {
        case Kind::Send:
            sentBytes.insert(sentBytes.end(), call.data.begin(), call.data.end());
            // Only a lone EOT brings an answer, left in the output queue for the next read. CAN
            // and ACK bytes are just recorded in sentBytes.
            if (call.data == Bytes{kXmodemEot}) {
                const Bytes reply = eotReplies.empty() ? Bytes{kXmodemAck} : eotReplies.front();
                if (!eotReplies.empty()) eotReplies.pop_front();
                if (!reply.empty()) output.push_back(reply);
            }
            return std::nullopt;
        case Kind::Receive:
            // The first read belongs to the sender's opening flush and must bring nothing: a flush
            // reads until a read is empty, so a request repeated from the start would never let it
            // finish.
            if (++reads > 1 && blocks.empty() && !startRequest.empty() && output.empty()) return startRequest;
            if (output.empty()) return std::nullopt;
            {
                Bytes next = output.front();
                output.pop_front();
                return next;
            }
        case Kind::Transact: {
            // The first block ends the start request even when it is refused or unanswered.
            // Testing blocks.empty() above would not be enough, since a refused block is not kept.
            startRequest.clear();
            Bytes reply = blockReplies.empty() ? Bytes{kXmodemAck} : blockReplies.front();
            if (!blockReplies.empty()) blockReplies.pop_front();
            // A block is kept only on a plain ACK, so a block sent again after a refusal appears
            // once in `blocks`.
            if (reply == Bytes{kXmodemAck}) blocks.push_back(call.data);
            // The first byte answers the block's exchange and the others wait for the next read.
            // With the script {CAN, CAN} the sender gets one CAN from the exchange and the second
            // from a read.
            if (reply.size() > 1) {
                output.push_back(Bytes(reply.begin() + 1, reply.end()));
                reply.resize(1);
            }
            return reply.empty() ? std::nullopt : std::optional<Bytes>(reply);
        }
        }
        return std::nullopt;
    }
    // Joins the 1024 data bytes of the kept blocks, skipping the three header bytes and the check
    // field. The padding of the last block is included.
    Bytes Data() const {
        Bytes data;
        for (const Bytes& block : blocks) data.insert(data.end(), block.begin() + 3, block.begin() + 3 + 1024);
        return data;
    }
};

// 2048 bytes are exactly two blocks, so a third, empty one would be an error; 2500 bytes need
// three, the last of them padded.
TEST_F(TunnelTest, Xmodem1kFileArrivesInWholeBlocksWithNothingAfterABoundary) {
    for (DWORD size : {2048u, 2500u}) {
        XmodemBoard board;
        board.startRequest = {'C'};
        // std::ref lets the tunnel call this very board, so what it recorded can be read after the
        // transfer.
        CFakeTunnel tunnel(std::ref(board));
        tunnel.SetProgress(&m_progress);
        m_progress.Show("upgrade");
        const Bytes file = SampleBytes(size, size);
        CFile& image = Image(file);
        // Rounds up: (2500 + 1023) / 1024 = 3, so the sender reports 3072 bytes, padding included,
        // rather than 2500.
        const int blocks = static_cast<int>((size + 1023) / 1024);
        EXPECT_EQ(Xmodem1kSendFile(tunnel, image, size, 1038), blocks * 1024) << size;
        m_file.Close();
        ASSERT_EQ(board.blocks.size(), static_cast<size_t>(blocks)) << size;
        const Bytes data = board.Data();
        EXPECT_TRUE(std::equal(file.begin(), file.end(), data.begin())) << size;
        // For 2500 bytes the pad byte stands at data[2500] and the remaining 3072 - 2500 - 1 = 571
        // bytes are zero.
        if (size % 1024) {
            EXPECT_EQ(data[size], kXmodemPad);
            EXPECT_EQ(std::count(data.begin() + size + 1, data.end(), 0), static_cast<long>(blocks * 1024 - size - 1));
        }
        for (const Call& c : OfKind(tunnel.Calls(), Kind::Transact)) {
            EXPECT_EQ(c.frameLength, 1038);
            // Three header bytes, 1024 data bytes and a two-byte CRC, which the board asked for
            // with 'C'.
            EXPECT_EQ(c.data.size(), 1029u);
            EXPECT_EQ(c.timeoutMs, 3000);
            EXPECT_EQ(c.count, 1);
        }
        EXPECT_EQ(board.sentBytes, Bytes{kXmodemEot});
    }
}

// A NAK as start request selects the one-byte checksum, so the block is 3 + 1024 + 1 = 1028 bytes
// long.
TEST_F(TunnelTest, Xmodem1kChecksumBlocksOnTheBoardsNak) {
    XmodemBoard board;
    board.startRequest = {kXmodemNak};
    CFakeTunnel tunnel(std::ref(board));
    EXPECT_EQ(Xmodem1kSendFile(tunnel, Image(Bytes{0x41}), 1, 6), 1024);
    ASSERT_EQ(board.blocks.size(), 1u);
    const Bytes& block = board.blocks[0];
    ASSERT_EQ(block.size(), 1028u);
    // STX, block number 1, its complement 0xFE, the single file byte, the pad byte, then zeros.
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 6), (Bytes{0x02, 0x01, 0xFE, 0x41, 0x1A, 0x00}));
    // The sum of the data field modulo 256: 0x41 + 0x1A = 0x5B, and the zeros add nothing.
    EXPECT_EQ(block.back(), 0x5B);
}

TEST_F(TunnelTest, Xmodem1kSilentBoardNeverStarts) {
    XmodemBoard board;
    CFakeTunnel tunnel(std::ref(board));
    EXPECT_EQ(Xmodem1kSendFile(tunnel, Image(SampleBytes(100)), 100, 6), kXmodemNoStart);
    const std::vector<Call> reads = OfKind(tunnel.Calls(), Kind::Receive);
    // The flush, ten start reads of 2000 ms, the flush after the abort.
    ASSERT_EQ(reads.size(), 12u);
    // Index 0 is the opening flush and index 11 the one after the abort; each flush is a single
    // read because this board is silent.
    for (size_t i = 1; i <= 10; ++i) EXPECT_EQ(reads[i].timeoutMs, 2000);
    // Nine intervals lie between the ten start reads, each 100 ms longer than the read's own 2000
    // ms.
    EXPECT_EQ(reads[10].atMs - reads[1].atMs, 9u * 2100u);
    EXPECT_EQ(board.sentBytes, (Bytes{kXmodemCan, kXmodemCan, kXmodemCan}));
    EXPECT_TRUE(OfKind(tunnel.Calls(), Kind::Transact).empty());
}

TEST_F(TunnelTest, Xmodem1kBlockRefusedTenTimesEndsWithThreeCan) {
    XmodemBoard board;
    board.startRequest = {'C'};
    // Exactly ten refusals: an eleventh send would find the script used up, get an ACK and make
    // the transfer succeed, so the limit is pinned.
    board.blockReplies.assign(10, Bytes{kXmodemNak});
    CFakeTunnel tunnel(std::ref(board));
    EXPECT_EQ(Xmodem1kSendFile(tunnel, Image(SampleBytes(100)), 100, 6), kXmodemBlockFailed);
    EXPECT_EQ(OfKind(tunnel.Calls(), Kind::Transact).size(), 10u);
    EXPECT_EQ(board.sentBytes, (Bytes{kXmodemCan, kXmodemCan, kXmodemCan}));
}

TEST_F(TunnelTest, Xmodem1kLostExchangesAreRetries) {
    XmodemBoard board;
    board.startRequest = {'C'};
    // Silence, then a byte that is neither ACK, NAK nor CAN, then ACK. Both failures must lead to
    // a resend of the same block, giving three exchanges and one kept block.
    board.blockReplies = {{}, {0xFF}, {kXmodemAck}};
    CFakeTunnel tunnel(std::ref(board));
    EXPECT_EQ(Xmodem1kSendFile(tunnel, Image(SampleBytes(100)), 100, 6), 1024);
    EXPECT_EQ(OfKind(tunnel.Calls(), Kind::Transact).size(), 3u);
    EXPECT_EQ(board.blocks.size(), 1u);
}

TEST_F(TunnelTest, Xmodem1kBoardCancelIsAnsweredWithAck) {
    XmodemBoard board;
    board.startRequest = {'C'};
    // The second CAN confirms the cancel. 3000 bytes would need three blocks, so the single
    // exchange checked below shows that the sender stopped at once.
    board.blockReplies = {{kXmodemCan, kXmodemCan}};
    CFakeTunnel tunnel(std::ref(board));
    EXPECT_EQ(Xmodem1kSendFile(tunnel, Image(SampleBytes(3000)), 3000, 6), kXmodemCancelled);
    EXPECT_EQ(board.sentBytes, Bytes{kXmodemAck});
    EXPECT_EQ(OfKind(tunnel.Calls(), Kind::Transact).size(), 1u);
}

TEST_F(TunnelTest, Xmodem1kUnacknowledgedEndFails) {
    XmodemBoard board;
    board.startRequest = {'C'};
    // The block itself is acknowledged; only the end is refused. An eleventh EOT would be
    // acknowledged, so this pins ten tries, and the recorded bytes show that no CAN follows them.
    board.eotReplies.assign(10, Bytes{kXmodemNak});
    CFakeTunnel tunnel(std::ref(board));
    EXPECT_EQ(Xmodem1kSendFile(tunnel, Image(SampleBytes(10)), 10, 6), kXmodemEndFailed);
    EXPECT_EQ(board.sentBytes, Bytes(10, kXmodemEot));
}

TEST_F(TunnelTest, Xmodem1kFileShorterThanItsSizeSendsNothing) {
    XmodemBoard board;
    board.startRequest = {'C'};
    CFakeTunnel tunnel(std::ref(board));
    // The file holds 10 bytes but 2000 are asked for. The sender has to notice before the first
    // block, and it sends neither EOT nor CAN.
    EXPECT_EQ(Xmodem1kSendFile(tunnel, Image(SampleBytes(10)), 2000, 6), kXmodemNoData);
    EXPECT_TRUE(OfKind(tunnel.Calls(), Kind::Transact).empty());
    EXPECT_TRUE(board.sentBytes.empty());
}

// ---- the MPEG flash upload --------------------------------------------------------------------

// The decoder board's flash conversation: the erase command, status polls, pieces with a status
// word each; it keeps the pieces it accepted.
struct FlashBoard {
    // No value means that the board stays silent. This holds for the statuses in the two scripts
    // below as well.
    std::optional<WORD> eraseStatus = 504;
    std::deque<std::optional<WORD>> pollStatuses;  // then 504
    std::map<size_t, std::deque<std::optional<WORD>>> pieceStatuses;  // by piece index; then 241
    Bytes flash;
    std::vector<Bytes> pieces;  // as sent, repeats included
    size_t acceptedPieces = 0;
    bool erasing = false;  // it says nothing before the erase command

    // Six bytes, the count that the erase asks for, with the status high byte first: 504 is 0x01F8
    // and becomes 0x01, 0xF8.
    static Bytes Reply(WORD status) { return {'O', 'K', ' ', static_cast<BYTE>(status >> 8), static_cast<BYTE>(status), '\r'}; }

    std::optional<Bytes> operator()(const Call& call) {
        if (call.kind == Kind::Receive) {
            // Keeps the flush before the erase quiet. Otherwise it would use up pollStatuses or,
            // with the default 504 on every read, never come to an end.
            if (!erasing) return std::nullopt;
            std::optional<WORD> status = 504;
            if (!pollStatuses.empty()) {
                status = pollStatuses.front();
                pollStatuses.pop_front();
            }
            return status ? std::optional<Bytes>(Reply(*status)) : std::nullopt;
        }
        if (call.kind != Kind::Transact) return std::nullopt;
        // Every word other than 0xFFFF counts as the erase here; which word is right for a frame
        // length is checked by EraseCommandWordFollowsTheFrameLength.
        if (call.command != 0xFFFF) erasing = true;
        if (call.command != 0xFFFF) return eraseStatus ? std::optional<Bytes>(Reply(*eraseStatus)) : std::nullopt;
        pieces.push_back(call.data);
        std::optional<WORD> status = 241;
        // The key is the number of pieces accepted so far, so repeats of a refused piece go on
        // with the same script: {8} refuses it once, and the resend gets 241.
        auto script = pieceStatuses.find(acceptedPieces);
        if (script != pieceStatuses.end() && !script->second.empty()) {
            status = script->second.front();
            script->second.pop_front();
        }
        // Other statuses and silence leave the flash as it was. 503 is stored at any position,
        // since judging whether it fits a middle piece is the sender's job.
        if (status == 241 || status == 242 || status == 503) {
            flash.insert(flash.end(), call.data.begin(), call.data.end());
            ++acceptedPieces;
        }
        return status ? std::optional<Bytes>(Reply(*status)) : std::nullopt;
    }
};

TEST_F(TunnelTest, UploadProgramsTheWholeImageIntoTheBoard) {
    FlashBoard board;
    CFakeTunnel tunnel(std::ref(board));
    tunnel.SetProgress(&m_progress);
    m_progress.Show("upgrade");
    const Bytes file = SampleBytes(700, 9);
    const int result = UploadMpegFlash(tunnel, Image(file), 700, 6);
    EXPECT_EQ(result, 700);
    EXPECT_TRUE(MpegUploadSucceeded(result, 700));
    EXPECT_EQ(board.flash, file);
    // 700 = 255 + 255 + 190.
    ASSERT_EQ(board.pieces.size(), 3u);
    EXPECT_EQ(board.pieces[0].size(), 255u);
    EXPECT_EQ(board.pieces[2].size(), 190u);
    const std::vector<Call> erase = OfKind(tunnel.Calls(), Kind::Transact, 241);
    ASSERT_EQ(erase.size(), 1u);
    // The erase carries the image size as decimal digits in text.
    EXPECT_EQ(erase[0].data, (Bytes{'7', '0', '0'}));
    EXPECT_EQ(erase[0].count, 6);
    // Six waits of 3 s after the erase's exchange, then the first poll.
    const std::vector<Call> polls = OfKind(tunnel.Calls(), Kind::Receive);
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(polls.back().atMs - erase[0].atMs, CFakeTunnel::kExchangeMs + 6u * 3000u);
    // With the default command only the data pieces are checked here, not the erase.
    for (const Call& piece : OfKind(tunnel.Calls(), Kind::Transact))
        EXPECT_EQ(piece.timeoutMs, 8000);
    EXPECT_STREQ(m_progress.GetLabel(), "Updating MPEG Firmware");
    // (700 + 300000) * 10 / 255 gives 11792 in integer arithmetic. The position checked next is 3,
    // one step for each confirmed piece.
    EXPECT_EQ(m_progress.GetFunctionRange(), (700 + 300000) * 10 / 255);
    EXPECT_EQ(m_progress.GetFunctionPosition(), 3);
}

TEST_F(TunnelTest, EraseCommandWordFollowsTheFrameLength) {
    for (const auto& [frameLength, command] : std::vector<std::pair<WORD, WORD>>{{6, 241}, {264, 242}, {1038, 241}}) {
        // A new board for each frame length, because `erasing` and the accepted pieces would carry
        // over.
        FlashBoard board;
        CFakeTunnel tunnel(std::ref(board));
        EXPECT_EQ(UploadMpegFlash(tunnel, Image(SampleBytes(10)), 10, frameLength), 10);
        m_file.Close();
        const std::vector<Call> calls = OfKind(tunnel.Calls(), Kind::Transact, command);
        ASSERT_EQ(calls.size(), 1u) << frameLength;
        EXPECT_EQ(calls[0].frameLength, frameLength);
    }
}

TEST_F(TunnelTest, PieceAnsweredWithStatus8IsSentAgainUnchanged) {
    FlashBoard board;
    board.pieceStatuses[1] = {8};
    CFakeTunnel tunnel(std::ref(board));
    tunnel.SetProgress(&m_progress);
    m_progress.Show("upgrade");
    const Bytes file = SampleBytes(600, 2);
    EXPECT_EQ(UploadMpegFlash(tunnel, Image(file), 600, 264), 600);
    // 600 bytes make pieces of 255, 255 and 90; the middle one is sent twice, hence four. The
    // progress position below stays at 3 because a repeat is no step.
    ASSERT_EQ(board.pieces.size(), 4u);
    EXPECT_EQ(board.pieces[1], board.pieces[2]);
    EXPECT_EQ(board.flash, file);
    EXPECT_EQ(m_progress.GetFunctionPosition(), 3);
}

// One way for the upload to fail: setUp scripts the board, and piecesSent counts repeats too.
struct FailCase {
    const char* name;
    std::function<void(FlashBoard&)> setUp;
    size_t piecesSent;  // before the upload stopped
};
// GoogleTest finds this by argument-dependent lookup and prints the case by its name, so it has to
// stay in the namespace of FailCase.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class UploadFailures : public TunnelTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(UploadFailures, StopAndReportFailure) {
    const FailCase& c = GetParam();
    FlashBoard board;
    c.setUp(board);
    CFakeTunnel tunnel(std::ref(board));
    const int result = UploadMpegFlash(tunnel, Image(SampleBytes(600)), 600, 264);
    EXPECT_EQ(result, kMpegUploadFailed);
    EXPECT_FALSE(MpegUploadSucceeded(result, 600));
    EXPECT_EQ(board.pieces.size(), c.piecesSent);
}

// The long poll scripts hold far more entries than the polling time allows reads, so the default
// 504 never comes up. 101 answers of 8 cover the first send and its hundred repeats; one more send
// would get 241 and be accepted. In LastStatusOnAMiddlePiece the board stores the piece, yet the
// upload must stop, because 503 is valid only for the last of the three. The names become parts of
// test names, so they hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Board, UploadFailures,
    ::testing::Values(
        FailCase{"UnconfirmedPiece", [](FlashBoard& b) { b.pieceStatuses[1] = {std::nullopt}; }, 2},
        FailCase{"EraseNotAnswered", [](FlashBoard& b) { b.eraseStatus = std::nullopt; }, 0},
        FailCase{"PollNeverReady", [](FlashBoard& b) { b.pollStatuses.assign(100000, WORD{1}); }, 0},
        FailCase{"PollSilent", [](FlashBoard& b) { b.pollStatuses.assign(100000, std::nullopt); }, 0},
        FailCase{"StopStatus", [](FlashBoard& b) { b.pieceStatuses[0] = {498}; }, 1},
        FailCase{"UnknownStatus", [](FlashBoard& b) { b.pieceStatuses[0] = {7}; }, 1},
        FailCase{"LastStatusOnAMiddlePiece", [](FlashBoard& b) { b.pieceStatuses[1] = {503}; }, 2},
        FailCase{"HundredRepeatsAreTheLimit",
                 [](FlashBoard& b) { b.pieceStatuses[0] = std::deque<std::optional<WORD>>(101, WORD{8}); }, 101}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST_F(TunnelTest, StatusPollGivesUpAfterThirtySeconds) {
    FlashBoard board;
    board.pollStatuses.assign(100000, WORD{1});
    CFakeTunnel tunnel(std::ref(board));
    EXPECT_EQ(UploadMpegFlash(tunnel, Image(SampleBytes(10)), 10, 6), kMpegUploadFailed);
    const std::vector<Call> polls = OfKind(tunnel.Calls(), Kind::Receive);
    ASSERT_GE(polls.size(), 2u);
    // The first poll after the flush; the last one starts before 30 s have passed since it.
    EXPECT_LT(polls.back().atMs - polls[1].atMs, 30000u);
    // The lower bound: the last poll may end at most one exchange short of 30 s, so giving up much
    // earlier fails too.
    EXPECT_GE(polls.back().atMs + CFakeTunnel::kExchangeMs - polls[1].atMs, 30000u - CFakeTunnel::kExchangeMs);
}

TEST_F(TunnelTest, EraseFailureIsShownAndNothingIsSent) {
    FlashBoard board;
    // Status 1 keeps the poll going, then 499 ends it with the warning.
    board.pollStatuses = {WORD{1}, WORD{499}};
    CFakeTunnel tunnel(std::ref(board));
    EXPECT_EQ(UploadMpegFlash(tunnel, Image(SampleBytes(10)), 10, 6), kMpegUploadFailed);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_STREQ(m_boxes.Boxes()[0].text, "MPEG Flash Erasing Failure!\nProgramming Flash is aborted");
    // The mask leaves only the icon bits, so the button flags do not matter here.
    EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_TRUE(board.pieces.empty());
}

TEST_F(TunnelTest, LastPieceMayBeAcceptedWithStatus503) {
    FlashBoard board;
    // Index 2 is the last of the three pieces of 600 bytes. The same status on index 1 is a
    // failure case above.
    board.pieceStatuses[2] = {503};
    CFakeTunnel tunnel(std::ref(board));
    const Bytes file = SampleBytes(600, 4);
    EXPECT_EQ(UploadMpegFlash(tunnel, Image(file), 600, 6), 600);
    EXPECT_EQ(board.flash, file);
}

TEST_F(TunnelTest, EmptyOrShortImageIsNotUploaded) {
    // An empty file, a size of 0 with data present, and a file shorter than its size. Each must be
    // refused before the erase, while the board's flash is still intact.
    for (const auto& [fileSize, size] : std::vector<std::pair<size_t, DWORD>>{{0, 0}, {100, 0}, {100, 600}}) {
        FlashBoard board;
        CFakeTunnel tunnel(std::ref(board));
        EXPECT_EQ(UploadMpegFlash(tunnel, Image(SampleBytes(fileSize)), size, 6), kMpegUploadFailed);
        m_file.Close();
        // Frame length 6 erases with command 241, so this filter would find an erase if one had
        // been sent.
        EXPECT_TRUE(OfKind(tunnel.Calls(), Kind::Transact, 241).empty()) << "no erase for " << size;
    }
}

}  // namespace
