/*
 * Plays the instrument's end of a link whose commands travel in frames of a length that can change
 * from one frame to the next. OnBytes cuts the received bytes into frames, TakeFrame dispatches
 * each one and then applies any new length, and AnswerFrame finds the handler by the command byte
 * in kCommands. ShapeAnswer can then silence, replace or split the answer as a test has asked. The
 * handlers work on shared state (items, memory, flash areas, boards behind the instrument), which
 * the setters and getters at the end let a test prepare and inspect. The free functions at the top
 * build answers, item images and a screen picture.
 */
#include "testing/sim_fixedframe.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byte_order.h"
#include "testing/sim_frame_bytes.h"

using namespace simframe;

namespace {

// Cells count from 0, so 0 to 20 are valid; Cell answers a higher number without data.
constexpr size_t kCellsPerRow = 21;

}  // namespace

// ---- answers ----------------------------------------------------------------------------------

SimBytes FfAnswer(const SimBytes& data) {
    // The join has to leave one spare byte after the data, since the next line overwrites the last
    // byte with the end byte. Empty data gives the bare acknowledgement.
    SimBytes answer = JoinBytes({kFfAckFirst, kFfAckSecond}, data.data(), data.size(), 1);
    answer.back() = kFfEnd;
    return answer;
}

// Unlike FfAnswer this carries a length, two bytes with the most significant first: 300 bytes of
// data are announced as 01 2C. The length does not count the trailing byte, which the caller
// chooses and which takes the place of the fixed end byte.
SimBytes FfBlockAnswer(const SimBytes& data, BYTE trailing) {
    SimBytes answer{kFfAckFirst, kFfAckSecond};
    const SimBytes length = SimBigEndian(static_cast<uint32_t>(data.size()), 2);
    answer.insert(answer.end(), length.begin(), length.end());
    answer.insert(answer.end(), data.begin(), data.end());
    answer.push_back(trailing);
    return answer;
}

// Puts one 0x06 between the two acknowledge bytes for each frame byte after the second. A frame of
// 6 bytes gives four of them and a header of 8 bytes in all. The test for more than 2 keeps the
// unsigned subtraction from wrapping to a huge count.
SimBytes FfEchoHeader(size_t frameLength, BYTE length) {
    SimBytes header{kFfAckFirst};
    header.insert(header.end(), frameLength > 2 ? frameLength - 2 : 0, 0x06);
    header.insert(header.end(), {kFfAckSecond, length, kFfEnd});
    return header;
}

SimBytes FfFrame(BYTE command, BYTE p1, BYTE p2, BYTE p3, BYTE p4) { return {kFfStart, command, p1, p2, p3, p4}; }

// Look models up by code: replies repeat (36 and 56 share one, as do 74, 76 and 77), so a reply
// does not name a single row. A product id of 0 appears in many rows, and FfProductIdOf gives the
// same 0 for a code that is not in the table.
std::vector<CSimFfModel> FfModels() {
    return {
        {18, "X7-L", 0x35},     {19, "ZW7", 0x36},      {20, "ZXW44", 0x37},    {21, "ZXW49", 0x38},
        {22, "K7", 0x39},       {23, "W8", 0x3A},       {24, "OZ87", 0x3B},     {26, "X7-8PSK", 0x3D},
        {27, "X7-R", 0x3F},     {28, "ZV32Y", 0x40},    {30, "KELVO7", 0x41},   {31, "ZV32YUSA", 0x42},
        {32, "ZV32YCHN", 0x43}, {33, "TRUVALON", 0x44}, {34, "JVR", 0x45},      {35, "TRUV_CHN", 0x46},
        {36, "PLOV_DRI", 0x47}, {38, "ZV13", 0x49},     {39, "KELVO5", 0},      {40, "ZV32CINA", 0x4A},
        {41, "TRUVCINA", 0x4B}, {45, "XW7+", 0x4C},     {46, "KELVO1", 0},      {47, "UXELVY", 0x4E},
        {48, "KELVO48", 0},     {50, "UXELPELD", 0x4F}, {51, "BJVReu", 0},      {52, "BJVRus", 0},
        {53, "PLOVISeu", 0},    {54, "PLOVISus", 0},    {56, "PLOV_DRI", 0},    {57, "PLOV_VOK", 0},
        {60, "VYTAVeu", 0},     {61, "VOKDRUKA", 0},    {66, "VYXU", 0},        {74, "XUDRUSKA", 0},
        {76, "XUDRUSKA", 0},    {77, "XUDRUSKA", 0},    {82, "HUVDRUKA", 0},    {1000, "ZEL4", 0x3C},
    };
}

// An unknown code is no error: the identity then keeps the default reply of CSimFfIdentity.
CSimFfIdentity FfIdentityOf(int code) {
    CSimFfIdentity identity;
    for (const CSimFfModel& model : FfModels()) {
        if (model.code == code) identity.identifyReply = model.reply;
    }
    // These models need more than a reply: InfoText sends the hardware text of 21 and 24, and
    // Screen sends the picture of 48.
    if (code == 21) identity.hardwareModelText = "Model   'XW9'";
    if (code == 24) identity.hardwareModelText = "Model 'ZV32K'";
    if (code == 48) identity.screen = FfDisplayDump();
    return identity;
}

WORD FfProductIdOf(int code) {
    for (const CSimFfModel& model : FfModels()) {
        if (model.code == code) return model.productId;
    }
    return 0;
}

// The image holds its length with the least significant byte first, the reverse of the numbers in
// frames. The field leaves out kFfItemHeaderUncounted bytes, which are added back here: 2C 01 in
// bytes 2 and 3 means 300 plus that constant.
size_t FfItemLength(const SimBytes& image) {
    return (static_cast<size_t>(At(image, 3)) << 8 | At(image, 2)) + kFfItemHeaderUncounted;
}

namespace {

// The inverse of FfItemLength: callers pass the size without the uncounted bytes. The image must
// already have 4 bytes, and only the low 16 bits of the count are kept.
void PutLength(SimBytes& image, size_t counted) {
    image[2] = static_cast<BYTE>(counted);
    image[3] = static_cast<BYTE>(counted >> 8);
}

}  // namespace

// Builds the image at least as long as the uncounted header, so the header can be written and the
// length cannot go below zero, and cuts it to the requested length at the end. A very short length
// therefore gives an item that breaks off inside its own header.
SimBytes FfSpectrumImage(BYTE category, BYTE number, const std::string& name, size_t length) {
    SimBytes image(std::max<size_t>(length, kFfItemHeaderUncounted), 0);
    // Each byte from 12 on holds the low byte of its own offset, so a page that is lost or
    // misplaced in a transfer shows up when images are compared. The name ends before byte 12 and
    // is not touched.
    for (size_t i = 12; i < image.size(); ++i) image[i] = static_cast<BYTE>(i);
    image[0] = category;
    image[1] = number;
    PutLength(image, image.size() - kFfItemHeaderUncounted);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 8), image.begin() + 4);
    image.resize(length);
    return image;
}

// Nothing here checks the lengths. The label has bytes 4 to 7, and whatever is longer is
// overwritten by the frequency; the name starts at 22 of 32 bytes, so it may have at most 10
// characters.
SimBytes FfCableEntry(const char* label, uint32_t frequency, const char* name) {
    SimBytes bytes(32, 0);
    std::memcpy(bytes.data() + 4, label, std::strlen(label));
    for (size_t i = 0; i < 4; ++i) bytes[8 + i] = static_cast<BYTE>(frequency >> (8 * i));
    std::memcpy(bytes.data() + 22, name, std::strlen(name));
    return bytes;
}

// A 40-byte header followed by entries of 32 bytes. Two entries give 104 bytes, and the length
// field says 86.
SimBytes FfPlanImage(BYTE category, BYTE number, const std::string& name, BYTE readOnly,
                     const std::vector<SimBytes>& entries) {
    constexpr size_t kHeader = 40;
    constexpr size_t kEntry = 32;
    SimBytes image(kHeader, 0);
    image[0] = category;
    image[1] = number;
    // Leaves 18 of the 40 header bytes uncounted, so kFfItemHeaderUncounted must agree with that
    // for FfItemLength to return the size of the whole image.
    PutLength(image, 22 + kEntry * entries.size());
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 8), image.begin() + 4);
    image[12] = readOnly;
    image[15] = 0x37;
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 16), image.begin() + 16);
    // The count has a single byte, so an image can describe at most 255 entries.
    image[33] = static_cast<BYTE>(entries.size());
    for (size_t i = 0; i < 4; ++i) image[34 + i] = static_cast<BYTE>(i + 1);
    for (const SimBytes& entry : entries) {
        SimBytes padded = entry;
        // Pads a short entry and cuts a long one, so that entry i stays at 40 + 32 * i.
        padded.resize(kEntry, 0);
        image.insert(image.end(), padded.begin(), padded.end());
    }
    return image;
}

SimBytes FfLoggerImage(BYTE number, const SimBytes& header, const std::vector<SimBytes>& records,
                       size_t recordsAt) {
    SimBytes image(kFfLoggerHeaderAt + header.size(), 0);
    image[0] = 3;
    image[1] = number;
    std::copy(header.begin(), header.end(), image.begin() + static_cast<std::ptrdiff_t>(kFfLoggerHeaderAt));
    // Without records the image ends right after the header and recordsAt plays no part.
    if (!records.empty()) {
        // Fills the gap up to the first record with zeros. recordsAt must not lie before the end
        // of the header, because the resize would then cut the header off.
        image.resize(recordsAt, 0);
        for (const SimBytes& record : records) {
            SimBytes padded = record;
            padded.resize(kFfLoggerRecordSize, 0);
            image.insert(image.end(), padded.begin(), padded.end());
        }
    }
    // Written last because the size is known only once the records are in.
    PutLength(image, image.size() - kFfItemHeaderUncounted);
    return image;
}

// A length below the uncounted header is raised to it and, unlike in FfSpectrumImage, not cut back
// afterwards. The unit is left out when the image does not reach its place.
SimBytes FfCategory5Image(BYTE number, BYTE unit, size_t length) {
    SimBytes image(std::max(length, kFfItemHeaderUncounted), 0);
    image[0] = 5;
    image[1] = number;
    if (image.size() > kFfUnitAt) image[kFfUnitAt] = unit;
    PutLength(image, image.size() - kFfItemHeaderUncounted);
    return image;
}

SimBytes FfDisplayDump(size_t size) {
    SimBytes dump(kFfDisplayHeaderSize + kFfDisplayPaletteSize + kFfDisplayWidth * kFfDisplayHeight, 0);
    // Writes a number with the least significant byte first, as bitmap headers need it: put(14,
    // 40, 4) stores 28 00 00 00.
    const auto put = [&dump](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) dump[at + static_cast<size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
    };
    // File header, then the 40-byte picture header: 160 x 120, 8 bits a pixel, 256 colours.
    dump[0] = 'B';
    dump[1] = 'M';
    // The header names the full dump size whatever size the caller asked for, so a dump cut short
    // by the resize below still claims to be whole.
    put(2, static_cast<uint32_t>(kFfDisplayDumpSize), 4);
    put(10, static_cast<uint32_t>(kFfDisplayHeaderSize + kFfDisplayPaletteSize), 4);
    put(14, 40, 4);
    put(18, kFfDisplayWidth, 4);
    put(22, kFfDisplayHeight, 4);
    put(26, 1, 2);
    put(28, 8, 2);
    put(34, kFfDisplayWidth * kFfDisplayHeight, 4);
    put(46, 256, 4);
    // A palette entry is blue, green, red and a zero byte. FfDisplayColour returns red in the
    // highest of its three bytes, so writing it least significant byte first gives that order.
    for (uint32_t i = 0; i < 256; ++i) put(kFfDisplayHeaderSize + 4 * i, FfDisplayColour(static_cast<BYTE>(i)), 4);
    // A bitmap with a positive height stores its bottom row first, hence the y of kFfDisplayHeight
    // - 1 - row. Rows need no padding, since 160 bytes is already a multiple of four.
    for (int row = 0; row < kFfDisplayHeight; ++row)
        for (int column = 0; column < kFfDisplayWidth; ++column)
            dump[kFfDisplayHeaderSize + kFfDisplayPaletteSize + static_cast<size_t>(row * kFfDisplayWidth + column)] =
                FfDisplayPixel(column, kFfDisplayHeight - 1 - row);
    // A smaller size cuts the picture off, and a larger one adds zeros after it.
    dump.resize(size);
    return dump;
}

// Eight bars of 20 columns and eight steps of 15 rows on the 160 x 120 picture. The pixel at x =
// 45, y = 50 gets 2 * 32 + 3 = 67; the highest index used is 7 * 32 + 7 = 231.
BYTE FfDisplayPixel(int x, int y) { return static_cast<BYTE>(x / 20 * 32 + y / 15); }

uint32_t FfDisplayColour(BYTE index) {
    // Eight colour bars (red, green, blue in the bits of the bar's number), darker downwards.
    const int bar = index / 32, shade = 255 - (index % 32) * 16;
    // Index 67 is bar 2 at step 3, so the shade is 255 - 48 = 207 and only green is lit: 0x00CF00.
    // The picture uses steps 0 to 7, which are shades 255 down to 143.
    const auto level = [&](int bit) { return static_cast<uint32_t>(bar & bit ? shade : 0); };
    return level(4) << 16 | level(2) << 8 | level(1);
}

// ---- the commands, in the order of the command tables -----------------------------------------

const CSimFixedFrame::Command CSimFixedFrame::kCommands[] = {
    {.code = 'r', .name = "identify", .answer = &CSimFixedFrame::Identify},
    {.code = 's', .name = "version", .answer = &CSimFixedFrame::Version},
    {.code = 't', .name = "revision", .answer = &CSimFixedFrame::Revision},
    {.code = 'e', .name = "serial number", .answer = &CSimFixedFrame::SerialNumber},
    {.code = 'o', .name = "file address", .answer = &CSimFixedFrame::FileAddress},
    {.code = '~', .name = "long parameter", .answer = &CSimFixedFrame::LongParameter},
    {.code = 'g', .name = "ready", .answer = &CSimFixedFrame::Acknowledge},
    {.code = 'n', .name = "key", .answer = &CSimFixedFrame::Key},
    {.code = '{', .name = "directory", .answer = &CSimFixedFrame::Directory},
    {.code = '}', .name = "erase item", .answer = &CSimFixedFrame::Erase},
    {.code = '|', .name = "read item", .answer = &CSimFixedFrame::ReadItem},
    {.code = 0x85, .name = "read cell", .answer = &CSimFixedFrame::Cell},
    {.code = 0x86, .name = "capture screen", .answer = &CSimFixedFrame::Screen},
    {.code = 0x60, .name = "frame length", .answer = &CSimFixedFrame::FrameLengthCommand},
    {.code = 0x80, .name = "write", .answer = &CSimFixedFrame::Write},
    {.code = 'j', .name = "write memory", .answer = &CSimFixedFrame::WriteMemory},
    {.code = 0x81, .name = "commit", .answer = &CSimFixedFrame::Commit},
    {.code = 0xF0, .name = "abort", .answer = &CSimFixedFrame::Abort},
    {.code = 0x8B, .name = "command 8B", .answer = &CSimFixedFrame::Acknowledge},
    {.code = 'd', .name = "command d", .answer = &CSimFixedFrame::Acknowledge},
    {.code = 'i', .name = "read memory", .answer = &CSimFixedFrame::ReadMemory},
    {.code = 'a', .name = "frequency", .answer = &CSimFixedFrame::Frequency},
    {.code = 0x8F, .name = "data block", .answer = &CSimFixedFrame::DataBlock},
    {.code = 0x97, .name = "info text", .answer = &CSimFixedFrame::InfoText},
    {.code = 0x83, .name = "flash operation", .answer = &CSimFixedFrame::FlashOperation},
    {.code = 0xA4, .name = "begin image", .answer = &CSimFixedFrame::BeginImage},
    {.code = 0xA5, .name = "image page", .answer = &CSimFixedFrame::ImagePage},
    {.code = 0xA6, .name = "end image", .answer = &CSimFixedFrame::EndImage},
    {.code = 0x92, .name = "init upgrade", .answer = &CSimFixedFrame::InitUpgrade},
    {.code = 0x93, .name = "micro flash", .answer = &CSimFixedFrame::FlashFrame},
    {.code = 0x94, .name = "flash area 1", .answer = &CSimFixedFrame::FlashFrame},
    {.code = 0x99, .name = "flash area 2", .answer = &CSimFixedFrame::FlashFrame},
    {.code = 0x9D, .name = "tunnel", .answer = &CSimFixedFrame::ModuleTunnel},
    {.code = 0x9E, .name = "module send", .answer = &CSimFixedFrame::ModuleSend},
    {.code = 0x9F, .name = "module receive", .answer = &CSimFixedFrame::ModuleReceive},
    {.code = 0xA0, .name = "module transact", .answer = &CSimFixedFrame::ModuleTransact},
    {.code = 0xA1, .name = "module version", .answer = &CSimFixedFrame::ModuleVersion},
    {.code = 0xAA, .name = "board start", .answer = &CSimFixedFrame::BoardStart},
    {.code = 0xAB, .name = "board block", .answer = &CSimFixedFrame::BoardBlock},
};

namespace {

constexpr size_t kFlashBlockSize = 256;
// Start byte, command and two bytes of block number, then the 256 bytes of the block.
constexpr size_t kFlashFrameLength = 260;

// Frames of these commands have 260 bytes whatever length was announced. The command byte is also
// the key of the area in m_flash.
bool IsFlashArea(BYTE command) { return command == 0x93 || command == 0x94 || command == 0x99; }

}  // namespace

CSimFixedFrame::CSimFixedFrame(CSimFfIdentity identity) : m_identity(std::move(identity)) {
    // This area sends its blocks back until SetFlashEchoes says otherwise.
    m_flash[0x99].echoes = true;
}

// Done here, while the members and overrides of this class still exist; once a base destructor
// runs they are gone.
CSimFixedFrame::~CSimFixedFrame() { Shutdown(); }

// ---- framing ----------------------------------------------------------------------------------

void CSimFixedFrame::OnBytes(const SimBytes& bytes, SimBoundary boundary) {
    if (boundary == SimBoundary::Message) {
        // The flash transfers end with a frame-length frame padded to the block frame, whatever
        // was announced before; any other size still has to match its announcement.
        const bool announcing = At(bytes, 1) == 0x60 && bytes.size() == kFlashFrameLength;
        if (!announcing && bytes.size() != FrameLengthOf(bytes)) {
            Log().AddError("a frame of " + std::to_string(bytes.size()) + " bytes where " +
                               std::to_string(FrameLengthOf(bytes)) + " were announced",
                           bytes);
        }
        // A frame of the wrong size is logged but still handled, so the program gets an answer and
        // the test fails on the logged error instead of on a timeout.
        TakeFrame(bytes);
        return;
    }
    // A frame may arrive in several pieces, so what is left of one waits here for the next call.
    m_partial.insert(m_partial.end(), bytes.begin(), bytes.end());
    // The length can change with each frame, so frames are cut one at a time.
    while (m_partial.size() >= FrameLengthOf(m_partial)) {
        const auto end = m_partial.begin() + static_cast<std::ptrdiff_t>(FrameLengthOf(m_partial));
        // The frame is copied and taken out of the buffer before it is handled, so m_partial then
        // begins with the next frame.
        const SimBytes frame(m_partial.begin(), end);
        m_partial.erase(m_partial.begin(), end);
        TakeFrame(frame);
    }
    // The end of a write must also be the end of a frame. The rest is dropped so that the next
    // write starts cleanly at a frame; on a stream without boundaries it stays, and OnVerify
    // reports it.
    if (boundary == SimBoundary::EndOfWrite && !m_partial.empty()) {
        Log().AddError("a write ended " + std::to_string(m_partial.size()) + " bytes into a frame of " +
                           std::to_string(m_frameLength),
                       m_partial);
        m_partial.clear();
    }
}

void CSimFixedFrame::TakeFrame(const SimBytes& frame) {
    // Such a frame gets no answer and cannot change the frame length.
    if (At(frame, 0) != kFfStart) {
        Log().AddError("a frame that does not begin with 'r'", frame);
        return;
    }
    // The length may change only after the dispatch: FrameLengthCommand compares against the
    // length that held before this frame to see that console mode ends.
    Dispatch(frame);
    FollowFrameLength(frame);
}

size_t CSimFixedFrame::FrameLengthOf(const SimBytes& head) const {
    constexpr BYTE kDataBlock = 0x8F;
    constexpr size_t kDataBlockHeader = 3;
    // A data block may outgrow the announced length but not fall below it. With m_frameLength at
    // 6, a block of 2 bytes still takes 6 and one of 10 bytes takes 13.
    if (At(head, 1) == kDataBlock) return std::max(m_frameLength, kDataBlockHeader + At(head, 2));
    if (IsFlashArea(At(head, 1))) return kFlashFrameLength;
    return m_frameLength;
}

void CSimFixedFrame::FollowFrameLength(const SimBytes& frame) {
    switch (At(frame, 1)) {
    case 0x60:
        // A shorter length is refused and the old one stays. OnBytes depends on this: with a
        // length of 0 its loop would go on cutting empty frames forever.
        if (At(frame, 2) < kFfFrameLength) {
            Log().AddError("an announced frame length of " + std::to_string(At(frame, 2)), frame);
            break;
        }
        m_frameLength = At(frame, 2);
        break;
    case 0xA4:
    case 0x92:
        // These two commands switch to page frames by themselves, with no announcement. The length
        // then holds until an image end or a new announcement.
        m_frameLength = kFfPageFrameLength;
        break;
    case 0xA6:
        m_frameLength = kFfFrameLength;
        break;
    default:
        break;
    }
}

// A stream without boundaries cannot tell an unfinished frame from a slow one, so the remainder is
// judged only here, at the end.
void CSimFixedFrame::OnVerify() {
    if (!m_partial.empty()) {
        Log().AddError("the last " + std::to_string(m_partial.size()) + " bytes are not a whole frame of " +
                           std::to_string(m_frameLength),
                       m_partial);
        m_partial.clear();
    }
}

SimAnswer CSimFixedFrame::AnswerFrame(const SimBytes& frame) {
    for (const Command& command : kCommands) {
        if (command.code != At(frame, 1)) continue;
        SimBytes bytes = (this->*command.answer)(frame);
        // A handler returns plain bytes. One whose answer comes in timed pieces leaves them in
        // m_moduleAnswer instead and returns nothing, and then its returned bytes are ignored.
        if (m_moduleAnswer) {
            SimAnswer pieces = std::move(*m_moduleAnswer);
            // Moving the pieces out does not empty the optional. Without the reset, the next
            // command would be answered from it as well.
            m_moduleAnswer.reset();
            return pieces;
        }
        return {{std::move(bytes), 0}};
    }
    // The program hears nothing after an unknown command, and the log holds the reason.
    Log().AddError("no command " + HexByte(At(frame, 1)), frame);
    return {};
}

// At most one of the four replacements applies to a frame, in this order, and only that one uses
// up a count. The two predicates are asked only while their count is above 0, so they need not be
// set before.
void CSimFixedFrame::ShapeAnswer(const SimBytes& frame, SimAnswer& answer) {
    if (m_silencePicked > 0 && m_silenceWhich(frame)) {
        --m_silencePicked;
        answer = {};
    } else if (m_wrongAckPicked > 0 && m_wrongAckWhich(frame)) {
        --m_wrongAckPicked;
        answer = {{SimBytes{kFfAckFirst, 0x15}, 0}};
    } else if (m_wrongAcks > 0) {
        --m_wrongAcks;
        answer = {{m_wrongAck, 0}};
    } else if (m_headerOnly > 0) {
        --m_headerOnly;
        CutAnswer(answer, 2);
    }
    // Applied last, so it also splits an answer that was replaced above; a silenced one has no
    // chunks left to split.
    if (m_endByteBreakMs) SplitAtEndBytes(answer, *m_endByteBreakMs);
}

// Breaks a chunk after each end byte inside it, also where that value is just data. The first
// piece keeps the chunk's own gap and the following ones get gapMs: with E for the end byte, A E B
// E becomes A E, then B E gapMs later.
void CSimFixedFrame::SplitAtEndBytes(SimAnswer& answer, DWORD gapMs) {
    SimAnswer pieces;
    for (const CSimChunk& chunk : answer) {
        DWORD gap = chunk.gapMs;
        SimBytes piece;
        for (size_t i = 0; i < chunk.bytes.size(); ++i) {
            piece.push_back(chunk.bytes[i]);
            // An end byte that closes the chunk makes no break here; the line after the loop sends
            // that last piece.
            if (chunk.bytes[i] != kFfEnd || i + 1 == chunk.bytes.size()) continue;
            pieces.push_back({piece, gap});
            piece.clear();
            gap = gapMs;
        }
        if (!piece.empty()) pieces.push_back({piece, gap});
    }
    answer = std::move(pieces);
}

// ---- identification and session --------------------------------------------------------------

SimBytes CSimFixedFrame::Identify(const SimBytes&) {
    return FfAnswer(Text(m_identity.identifyReply));
}

SimBytes CSimFixedFrame::Version(const SimBytes&) { return FfAnswer(SimBigEndian(m_identity.versionWord, 2)); }

SimBytes CSimFixedFrame::Revision(const SimBytes&) { return FfAnswer(SimBigEndian(m_identity.revision, 2)); }

SimBytes CSimFixedFrame::SerialNumber(const SimBytes&) { return FfAnswer(SimBigEndian(m_identity.serialNumber, 4)); }

SimBytes CSimFixedFrame::FileAddress(const SimBytes& frame) {
    auto it = m_fileAddresses.find(At(frame, 2));
    // An unknown file gets an acknowledgement without data. Addresses travel in three bytes, so
    // only those up to 0xFFFFFF arrive whole.
    return FfAnswer(it == m_fileAddresses.end() ? SimBytes{} : SimBigEndian(it->second, 3));
}

SimBytes CSimFixedFrame::LongParameter(const SimBytes&) { return FfAnswer(SimBigEndian(m_identity.longParameter, 4)); }

SimBytes CSimFixedFrame::Acknowledge(const SimBytes&) { return FfAnswer({}); }

SimBytes CSimFixedFrame::Key(const SimBytes& frame) {
    m_keys.push_back(At(frame, 2));
    return FfAnswer({});
}

SimBytes CSimFixedFrame::Frequency(const SimBytes& frame) {
    m_frequencies.push_back(static_cast<WORD>(SimFromBigEndian(frame, 2, 2)));
    return FfAnswer({});
}

SimBytes CSimFixedFrame::FlashOperation(const SimBytes& frame) {
    m_flashOperations.push_back(At(frame, 2));
    return FfAnswer({});
}

SimBytes CSimFixedFrame::InfoText(const SimBytes& frame) {
    constexpr uint32_t kHardwareModel = 2;
    // Other text numbers get an empty acknowledgement and are not logged as errors.
    if (SimFromBigEndian(frame, 2, 2) != kHardwareModel) return FfAnswer({});
    return FfAnswer(SimBytes(m_identity.hardwareModelText.begin(), m_identity.hardwareModelText.end()));
}

SimBytes CSimFixedFrame::Screen(const SimBytes&) { return FfAnswer(m_identity.screen); }

// ---- items ------------------------------------------------------------------------------------

SimBytes CSimFixedFrame::Directory(const SimBytes&) {
    SimBytes records;
    for (const CSimItemKey& key : m_items.List()) records.insert(records.end(), {key.category, key.number});
    // The records are two bytes each, so one extra byte leaves the last record incomplete: two
    // items then give 5 bytes.
    if (m_oddDirectories > 0) {
        --m_oddDirectories;
        records.push_back(m_oddExtra);
    }
    return FfAnswer(records);
}

SimBytes CSimFixedFrame::Erase(const SimBytes& frame) {
    // A missing separator is logged, but the erase is still carried out. The answer holds 1 when
    // there was such an item and 0 when not.
    if (At(frame, 4) != ',') Log().AddError("an erase without ',' in byte 4", frame);
    return FfAnswer({static_cast<BYTE>(m_items.Erase({At(frame, 2), At(frame, 3)}) ? 1 : 0)});
}

SimBytes CSimFixedFrame::ReadItem(const SimBytes& frame) {
    m_readFlags.push_back(At(frame, 4));
    // An item that does not exist is answered as a block of length 0, not with an error.
    SimBytes image = m_items.Get({At(frame, 2), At(frame, 3)}).value_or(SimBytes{});
    // Flips the last byte of the copy that is sent, while the stored item stays as it is. Reads of
    // missing or empty items do not use up the count.
    if (m_changedReads > 0 && !image.empty()) {
        --m_changedReads;
        image.back() ^= 0xFF;
    }
    return FfBlockAnswer(image, m_blockTrailer);
}

SimBytes CSimFixedFrame::Write(const SimBytes& frame) {
    if (At(frame, 4) != ',') Log().AddError("a write without ',' in byte 4", frame);
    const uint32_t offset = SimFromBigEndian(frame, 2, 2);
    // The bytes are only staged at their offset. They become an item with Commit, and Abort drops
    // them.
    m_items.Stage(offset, Tail(frame, 5));
    return FfAnswer(SimBigEndian(offset, 2));
}

// The item is stored under the category and number in the image's own first bytes, not under
// anything the command says. Commit and EndImage both end here.
void CSimFixedFrame::PutImage(const SimBytes& image) {
    if (!m_items.PutUnderFirstBytes(image)) Log().AddError("an image too short to name its item", image);
}

SimBytes CSimFixedFrame::Commit(const SimBytes& frame) {
    const std::optional<SimBytes> image = m_items.TakeStaged();
    if (!image) {
        Log().AddError("a commit with nothing written", frame);
        // With nothing staged the answer is two zeros, where a successful commit returns the
        // category and number of the new item.
        return FfAnswer({0, 0});
    }
    PutImage(*image);
    return FfAnswer({At(*image, 0), At(*image, 1)});
}

SimBytes CSimFixedFrame::Abort(const SimBytes&) {
    m_items.DropStaged();
    return FfAnswer({});
}

SimBytes CSimFixedFrame::BeginImage(const SimBytes&) {
    m_items.BeginPaged();
    return FfAnswer({0x01, 0x04});
}

SimBytes CSimFixedFrame::ImagePage(const SimBytes& frame) {
    // The page number is in bytes 2 and 3 and its data follows from byte 4. A page before
    // BeginImage is logged but still acknowledged.
    if (!m_items.PlacePage(SimFromBigEndian(frame, 2, 2), Tail(frame, 4)))
        Log().AddError("a page with no image transfer begun", frame);
    return FfAnswer({0x06});
}

SimBytes CSimFixedFrame::EndImage(const SimBytes& frame) {
    if (!m_items.HasPaged()) {
        Log().AddError("an image end with no image transfer begun", frame);
        return FfAnswer({0, 0});
    }
    // Pages come in frames of a fixed length, so the last one can carry more than the image. The
    // real length is taken from the image's own header, and it has to be read before EndPaged
    // closes the transfer.
    const size_t length = FfItemLength(m_items.Paged());
    // The result may be dereferenced only because HasPaged was checked above.
    PutImage(*m_items.EndPaged(length));
    return FfAnswer(SimBigEndian(static_cast<uint32_t>(length), 2));
}

SimBytes CSimFixedFrame::Cell(const SimBytes& frame) {
    auto logger = m_loggers.find(At(frame, 2));
    const size_t row = At(frame, 3);
    const size_t cell = At(frame, 4);
    // Rows count from 1 and cells from 0. Row 0 must be refused here, or the row - 1 below would
    // wrap around.
    if (logger == m_loggers.end() || row == 0 || row > logger->second.size() || cell >= kCellsPerRow)
        return FfAnswer({});
    const std::vector<std::string>& cells = logger->second[row - 1];
    // A cell missing from an existing row is sent as kFfCellSize zeros, so the program can tell it
    // from the empty answer given past the end of the table.
    const std::string text = cell < cells.size() ? cells[cell] : std::string();
    SimBytes data(text.begin(), text.end());
    // Only short texts are filled up; a longer one is sent whole.
    if (data.size() < kFfCellSize) data.resize(kFfCellSize, 0);
    return FfAnswer(data);
}

// ---- memory and data --------------------------------------------------------------------------

SimBytes CSimFixedFrame::ReadMemory(const SimBytes& frame) {
    // The address is in bytes 2 to 4 and the count in byte 5, where a count of 0 reads one byte.
    return FfAnswer(m_memory.Read(SimFromBigEndian(frame, 2, 3), At(frame, 5) ? At(frame, 5) : 1));
}

SimBytes CSimFixedFrame::WriteMemory(const SimBytes& frame) {
    if (At(frame, 5) != ',') Log().AddError("a memory write without ',' in byte 5", frame);
    const SimBytes data = Tail(frame, 6);
    m_memory.Write(SimFromBigEndian(frame, 2, 3), data);
    return FfAnswer(SimBigEndian(static_cast<uint32_t>(data.size()), 2));
}

SimBytes CSimFixedFrame::DataBlock(const SimBytes& frame) {
    const BYTE length = At(frame, 2);
    // Sends the block back between the echo header and a closing 0x06 and end byte. A frame of 6
    // bytes with 2 bytes of data is answered with 8 + 2 + 2 = 12 bytes.
    SimBytes answer = FfEchoHeader(frame.size(), length);
    for (size_t i = 0; i < length; ++i) answer.push_back(At(frame, 3 + i));
    answer.insert(answer.end(), {0x06, kFfEnd});
    return answer;
}

// ---- flash --------------------------------------------------------------------------------------

SimBytes CSimFixedFrame::InitUpgrade(const SimBytes&) { return FfAnswer({0x01, 0x04}); }

SimBytes CSimFixedFrame::FlashFrame(const SimBytes& frame) {
    const BYTE command = At(frame, 1);
    CFlashArea& area = m_flash[command];
    const SimBytes data = Tail(frame, 4);
    const bool zeros = std::all_of(data.begin(), data.end(), [](BYTE b) { return b == 0; });
    // Bytes 2 and 3 hold either a block number or the erase confirmation. The number alone does
    // not decide: a block with the same number but any data other than zero is programmed as
    // usual.
    if (At(frame, 2) == m_eraseConfirmation[0] && At(frame, 3) == m_eraseConfirmation[1] && zeros) {
        ++area.erases;
        // Forgetting the blocks lets the same numbers be programmed again without an error. The
        // erase count itself stays.
        area.blocks.clear();
        area.order.clear();
        const BYTE echoing = command == 0x94 ? 10 : 8;
        return FfAnswer({static_cast<BYTE>(area.echoes ? echoing : 6)});
    }
    const WORD block = static_cast<WORD>(SimFromBigEndian(frame, 2, 2));
    SimBytes bytes = data;
    bytes.resize(kFlashBlockSize, 0);
    // Programming a block twice without an erase in between is an error. The later data still
    // replaces the earlier, and the order lists the block both times.
    if (area.blocks.count(block)) Log().AddError("block " + std::to_string(block) + " programmed twice", frame);
    area.blocks[block] = bytes;
    area.order.push_back(block);
    if (area.echoes) {
        SimBytes echo{kFfAckFirst, kFfAckSecond};
        echo.insert(echo.end(), bytes.begin(), bytes.end());
        echo.insert(echo.end(), {0x06, kFfEnd});
        return echo;
    }
    // This area sends the block back either way, with the same bytes as the echo above. Its echo
    // setting changes only the answer to an erase, 10 instead of 6.
    if (command == 0x94) {
        bytes.push_back(0x06);
        return FfAnswer(bytes);
    }
    return FfAnswer({0x06});
}

// Also creates the area if no frame has reached it yet, so it can be set up before the transfer.
void CSimFixedFrame::SetFlashEchoes(BYTE area, bool echoes) {
    auto lock = Lock();
    m_flash[area].echoes = echoes;
}

void CSimFixedFrame::SetEraseConfirmation(BYTE first, BYTE second) {
    auto lock = Lock();
    m_eraseConfirmation[0] = first;
    m_eraseConfirmation[1] = second;
}

SimBytes CSimFixedFrame::FlashArea(BYTE area, WORD firstBlock) const {
    auto lock = Lock();
    auto it = m_flash.find(area);
    if (it == m_flash.end() || it->second.blocks.empty()) return {};
    // The map is ordered by block number, so its last entry is the highest block, not the one
    // written last.
    const WORD last = it->second.blocks.rbegin()->first;
    SimBytes bytes;
    // The counter is wider than WORD on purpose: with a last block of 0xFFFF a WORD would wrap to
    // 0 and the loop would not end.
    for (size_t block = firstBlock; block <= last; ++block) {
        auto held = it->second.blocks.find(static_cast<WORD>(block));
        // A gap between programmed blocks reads as 0xFF. Blocks 3 and 5 read from block 3 give 768
        // bytes, the middle 256 of them 0xFF.
        if (held == it->second.blocks.end()) bytes.insert(bytes.end(), kFlashBlockSize, 0xFF);
        else bytes.insert(bytes.end(), held->second.begin(), held->second.end());
    }
    return bytes;
}

// In the order they were programmed since the last erase, repeats included, so a test can check
// the sequence and not just the content.
std::vector<WORD> CSimFixedFrame::FlashBlocks(BYTE area) const {
    auto lock = Lock();
    auto it = m_flash.find(area);
    return it == m_flash.end() ? std::vector<WORD>{} : it->second.order;
}

int CSimFixedFrame::FlashErases(BYTE area) const {
    auto lock = Lock();
    auto it = m_flash.find(area);
    return it == m_flash.end() ? 0 : it->second.erases;
}

// ---- the boards behind the instrument ---------------------------------------------------------

namespace {

// The same byte is a frame length: announcing it also makes frames 109 bytes long, which is how
// FrameLengthCommand recognises the mode later.
constexpr BYTE kConsoleMode = 0x6D;
constexpr BYTE kNormalMode = 6;
constexpr size_t kBoardBlockSize = 261;

// The counts come out of the frame itself, so they are held to what the frame has: a start past
// its end gives nothing, and a count that is too large gives the rest.
SimBytes Part(const SimBytes& frame, size_t at, size_t count) {
    if (at >= frame.size()) return {};
    return SimBytes(frame.begin() + static_cast<std::ptrdiff_t>(at),
                    frame.begin() + static_cast<std::ptrdiff_t>(std::min(frame.size(), at + count)));
}

}  // namespace

SimBytes CSimFixedFrame::FrameLengthCommand(const SimBytes& frame) {
    // Console mode ends only when the normal length is announced while the console length still
    // holds. The same announcement at any other time leaves the boards alone.
    if (At(frame, 2) == kConsoleMode) m_modules.ConsoleMode(true);
    else if (At(frame, 2) == kNormalMode && m_frameLength == kConsoleMode) m_modules.ConsoleMode(false);
    return FfAnswer({});
}

SimBytes CSimFixedFrame::ModuleVersion(const SimBytes&) { return FfAnswer(m_modules.Version()); }

SimBytes CSimFixedFrame::ModuleTunnel(const SimBytes& frame) { return FfAnswer(m_modules.Tunnel(At(frame, 2), m_frameLength)); }

SimBytes CSimFixedFrame::ModuleSend(const SimBytes& frame) {
    m_modules.Input(0xFFFF, Part(frame, 3, At(frame, 2)));
    return FfAnswer({});
}

SimBytes CSimFixedFrame::ModuleReceive(const SimBytes& frame) {
    // The pieces keep their own gaps and go out through m_moduleAnswer; AnswerFrame ignores the
    // empty return.
    m_moduleAnswer = m_modules.Read(At(frame, 4), static_cast<WORD>(SimFromBigEndian(frame, 2, 2)));
    return {};
}

SimBytes CSimFixedFrame::ModuleTransact(const SimBytes& frame) {
    const WORD target = static_cast<WORD>(SimFromBigEndian(frame, 2, 2));
    // The input goes in before the read below, so the read can already return what this same frame
    // caused. The data starts at byte 9, after the target, the two counts and the byte at 8.
    m_modules.Input(target, Part(frame, 9, SimFromBigEndian(frame, 4, 2)));
    m_moduleAnswer = m_modules.Read(At(frame, 8), static_cast<WORD>(SimFromBigEndian(frame, 6, 2)));
    return {};
}

SimBytes CSimFixedFrame::BoardStart(const SimBytes& frame) {
    m_moduleAnswer = m_modules.BoardStart(At(frame, 2), At(frame, 3));
    return {};
}

SimBytes CSimFixedFrame::BoardBlock(const SimBytes& frame) {
    // The block number is in bytes 2 and 3, and at most 261 bytes from byte 4 on are passed along.
    return FfAnswer(m_modules.BoardBlock(static_cast<WORD>(SimFromBigEndian(frame, 2, 2)), Part(frame, 4, kBoardBlockSize)));
}

// ---- the test's side --------------------------------------------------------------------------

void CSimFixedFrame::SetIdentity(CSimFfIdentity identity) { SetLocked(m_identity, std::move(identity)); }

void CSimFixedFrame::SetLoggerCells(BYTE logger, std::vector<std::vector<std::string>> rows) {
    auto lock = Lock();
    // Replaces all rows of this logger. The first row of the vector is the one the program asks
    // for as row 1.
    m_loggers[logger] = std::move(rows);
}

void CSimFixedFrame::SetMemory(DWORD address, const SimBytes& bytes) { m_memory.Write(address, bytes); }

SimBytes CSimFixedFrame::Memory(DWORD address, size_t count) const { return m_memory.Read(address, count); }

void CSimFixedFrame::SetFileAddress(BYTE file, DWORD address) {
    auto lock = Lock();
    m_fileAddresses[file] = address;
}

// The program finds the image in two steps: FileAddress for file 17 gives the address, and
// ReadMemory then reads from there. The address must fit into three bytes.
void CSimFixedFrame::SetOemImage(const SimBytes& image, DWORD address) {
    SetFileAddress(17, address);
    SetMemory(address, image);
}

void CSimFixedFrame::SetBlockTrailer(BYTE trailer) { SetLocked(m_blockTrailer, trailer); }

SimBytes CSimFixedFrame::Keys() const { return Locked(m_keys); }

SimBytes CSimFixedFrame::FlashOperations() const { return Locked(m_flashOperations); }

std::vector<WORD> CSimFixedFrame::Frequencies() const { return Locked(m_frequencies); }

SimBytes CSimFixedFrame::ReadFlags() const { return Locked(m_readFlags); }

size_t CSimFixedFrame::FrameLength() const { return Locked(m_frameLength); }

void CSimFixedFrame::WrongAckNext(int frames, SimBytes ack) {
    // Count and bytes are set together, so a frame on the link's thread cannot meet the new count
    // with the old acknowledgement.
    SetLocked(std::tie(m_wrongAcks, m_wrongAck), std::tuple(frames, std::move(ack)));
}

void CSimFixedFrame::SilenceAfterHeaderNext(int frames) { SetLocked(m_headerOnly, frames); }

void CSimFixedFrame::OddDirectoryNext(int times, BYTE extra) {
    SetLocked(std::tie(m_oddDirectories, m_oddExtra), std::tuple(times, extra));
}

void CSimFixedFrame::ChangeItemReads(int times) { SetLocked(m_changedReads, times); }

// The predicate must be callable when times is above 0. Only frames it picks use up the count; the
// others are answered normally.
void CSimFixedFrame::WrongAckFor(std::function<bool(const SimBytes&)> which, int times) {
    auto lock = Lock();
    m_wrongAckWhich = std::move(which);
    m_wrongAckPicked = times;
}

// Stays in force for every later answer, with no count to run out.
void CSimFixedFrame::BreakAtEndBytes(DWORD gapMs) { SetLocked(m_endByteBreakMs, gapMs); }

// Works like WrongAckFor but takes precedence: a frame picked by both gets no answer, and the
// wrong acknowledgement is kept for a later one.
void CSimFixedFrame::SilenceFor(std::function<bool(const SimBytes&)> which, int times) {
    auto lock = Lock();
    m_silenceWhich = std::move(which);
    m_silencePicked = times;
}
