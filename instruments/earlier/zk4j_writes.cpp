// Downloads into a ZK4J-line instrument: a file is written as its 38-byte header (one WriteByte
// exchange per byte, by the header writers), its body in blocks, then the commit; the body
// writers read the file back and compare it with what was sent. Also the erasures of one file
// and of the files a directory download does not keep. A step that failed tells why at once
// (TellFailedStep), before later exchanges hear something else; "Verification Fail!" only
// when every step was taken and the file read back differs.
//
// The read-back compares the header with the one the header writer sent (bytes 12 to 14 are
// the instrument's), and the channels up to the count that header gave: a file whose header or
// count did not arrive fails the verification, whatever count the instrument reports.
#include <algorithm>
#include <array>
#include <vector>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk4j_instrument.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT IDS_WRITING_CH_PLAN = 21502;    // "Writing Ch.Plan"
constexpr UINT IDS_WRITING_MEM_PLAN = 21503;   // "Writing Mem.Plan"
constexpr UINT IDS_VERIFYING = 21499;          // "Verifying loaded plan..."
constexpr UINT IDS_VERIFICATION_FAIL = 21715;  // "Verification Fail!"

constexpr BYTE kPrepareCode = 0xF0;
constexpr BYTE kLeaveKey = 14;
constexpr BYTE kFilesShown = 100;  // the reads show files numbered below this

constexpr BYTE kChannelPlan = 1;
constexpr BYTE kMemoryPlan = 2;
constexpr BYTE kLogger = 3;
constexpr BYTE kRplList = 11;

// The file header: category, number, length after 16 (big-endian), name, 3 of the
// instrument's, the mark; then 22 bytes of header data.
constexpr size_t kLengthAt = 2;
constexpr size_t kNameAt = 4;
constexpr size_t kNameBytes = 8;
constexpr size_t kInstrumentsAt = 12;
constexpr size_t kMarkAt = 15;
constexpr BYTE kMark = 0x37;
constexpr size_t kHeaderDataAt = 16;
constexpr size_t kHeaderDataBytes = 22;
constexpr size_t kFileHeader = kHeaderDataAt + kHeaderDataBytes;  // 38
constexpr size_t kCountAt = 33;                                   // channels / programmes

// Channel plans: always all 150 channels, three name bytes each from 38 and two frequency bytes
// each from 488, 15 channels a packet.
constexpr WORD kChannelPlanLength = 772;
constexpr size_t kChannels = 150;
constexpr size_t kChannelEntry = 16;
constexpr size_t kChannelsPerPacket = 15;
constexpr size_t kPackets = kChannels / kChannelsPerPacket;
constexpr size_t kNameGroup = 3;
constexpr size_t kFrequencyGroup = 2;
constexpr size_t kFrequencyEntryAt = 4;
constexpr size_t kFrequenciesAt = kFileHeader + kChannels * kNameGroup;  // 488
constexpr size_t kChannelPlanEnd = kFrequenciesAt + kChannels * kFrequencyGroup;

// Memory plans: a 22-byte record per programme from its 28-byte entry; the header record's
// byte 17 is not sent and its byte 18 is the count.
constexpr size_t kProgrammeRecord = 22;
constexpr size_t kProgrammeEntry = 28;
constexpr size_t kUnsentHeaderByte = 17;
constexpr size_t kMemPlanCountByte = 18;
constexpr WORD kMaxProgrammes = 200;
constexpr size_t kUncomparedRecordByte = 13;

bool KeepsParameterOrder(BYTE kind) { return kind < 5 || (kind >= 19 && kind <= 24); }

std::array<BYTE, kProgrammeRecord> ProgrammeRecord(const BYTE* entry) {
    std::array<BYTE, kProgrammeRecord> record{};
    std::copy_n(entry, 4, record.begin());
    StoreBE32(&record[4], LoadLE32(entry + 8));
    StoreBE16(&record[8], LoadLE16(entry + 12));
    const bool inOrder = KeepsParameterOrder(entry[0]);
    record[10] = inOrder ? entry[14] : entry[15];
    record[11] = inOrder ? entry[15] : entry[14];
    record[12] = entry[16];
    record[13] = entry[17];
    std::copy_n(entry + 18, 8, &record[14]);
    return record;
}

// The file's header as sent, apart from the instrument's bytes 12 to 14.
bool HeaderMatches(const std::vector<BYTE>& file, const std::vector<BYTE>& sent) {
    if (file.size() < kFileHeader || sent.size() != kFileHeader) return false;
    return std::equal(file.begin(), file.begin() + kInstrumentsAt, sent.begin()) &&
           std::equal(file.begin() + kMarkAt, file.begin() + kFileHeader, sent.begin() + kMarkAt);
}

// The window of a download: the caller's (shared, its text set) or one of its own (its title).
class CDownloadWindow {
public:
    explicit CDownloadWindow(CProgressDlg* shared) : m_shared(shared) {}
    CProgressDlg& Window() { return m_shared ? *m_shared : m_own; }
    void Show(const CString& text, int range) {
        if (m_shared)
            m_shared->SetText(text);
        else
            m_own.Show(text);
        Window().SetRange(range);
    }
    void Close() {
        if (!m_shared) m_own.Close();
    }
    bool Own() const { return !m_shared; }

private:
    CProgressDlg* m_shared;
    CProgressDlg m_own;
};

}  // namespace

// ---- headers ----------------------------------------------------------------------------------

int CInstrument_ZK4J::WriteBytes(WORD address, std::span<const BYTE> bytes) {
    int result = 1;
    for (size_t i = 0; result && i < bytes.size(); ++i)
        result = WriteByte(static_cast<WORD>(address + i), bytes[i]);
    return result;
}

int CInstrument_ZK4J::WriteHeader(BYTE category, BYTE file, std::span<const BYTE> data, WORD length,
                                  bool resultDecides) {
    m_sentHeader.clear();
    SendDCommand(kPrepareCode);
    const int listed = ReadDirectory();
    const bool listHeard = m_bLastHeard;
    const int ready = QueryReady();
    if (resultDecides && !(listed && ready)) return TellFailedStep(listed ? m_bLastHeard : listHeard);
    std::vector<BYTE> image(kFileHeader, 0);
    image[0] = category;
    image[1] = file;
    StoreBE16(&image[kLengthAt], length);
    std::copy_n(data.begin(), kNameBytes, image.begin() + kNameAt);
    image[kMarkAt] = kMark;
    std::copy(data.begin(), data.end(), image.begin() + kHeaderDataAt);
    int result = WriteBytes(0, std::span(image).first(kHeaderDataAt));
    if (result) result = WriteBytes(kHeaderDataAt, std::span(image).subspan(kHeaderDataAt));
    if (!result) return TellFailedStep(m_bLastHeard);
    m_sentHeader = std::move(image);
    return result;
}

int CInstrument_ZK4J::WriteChPlanHeaderA(BYTE file, BYTE* header) {
    if (!header) return 0;
    return WriteHeader(kChannelPlan, file, std::span<const BYTE>(header, kHeaderDataBytes), kChannelPlanLength, true);
}

int CInstrument_ZK4J::WriteMemPlanHeader(BYTE file, BYTE* header) {
    if (!header) return 0;
    std::array<BYTE, kHeaderDataBytes> data{};
    std::copy_n(header, kUnsentHeaderByte, data.begin());
    std::copy_n(header + kUnsentHeaderByte + 1, kHeaderDataBytes - kUnsentHeaderByte, data.begin() + kUnsentHeaderByte);
    const WORD length = static_cast<WORD>(kProgrammeRecord * (header[kMemPlanCountByte] + 1u));
    return WriteHeader(kMemoryPlan, file, data, length, false);
}

// ---- channel plans ----------------------------------------------------------------------------

int CInstrument_ZK4J::WriteChannelPlan(BYTE file, BYTE* entries, const CString& name, CProgressDlg* shared) {
    const std::vector<BYTE> header = std::move(m_sentHeader);
    m_sentHeader.clear();
    if (!entries) return 0;
    CDownloadWindow window(shared);
    window.Show(CString::FromId(IDS_WRITING_CH_PLAN) + " " + name, static_cast<int>(2 * kPackets));
    const auto entry = [entries](size_t i) { return entries + i * kChannelEntry; };
    bool ok = true;
    for (size_t p = 0; ok && p < kPackets; ++p) {
        std::vector<BYTE> packet;
        for (size_t i = p * kChannelsPerPacket; i < (p + 1) * kChannelsPerPacket; ++i)
            packet.insert(packet.end(), entry(i), entry(i) + kNameGroup);
        ok = WriteBlock(static_cast<WORD>(kFileHeader + p * packet.size()), packet) != 0;
        window.Window().Step();
    }
    for (size_t p = 0; ok && p < kPackets; ++p) {
        std::vector<BYTE> packet;
        for (size_t i = p * kChannelsPerPacket; i < (p + 1) * kChannelsPerPacket; ++i)
            packet.insert(packet.end(), entry(i) + kFrequencyEntryAt, entry(i) + kFrequencyEntryAt + kFrequencyGroup);
        ok = WriteBlock(static_cast<WORD>(kFrequenciesAt + p * packet.size()), packet) != 0;
        window.Window().Step();
    }
    if (ok) ok = CommitTransfer() != 0;
    if (!ok) TellFailedStep(m_bLastHeard);
    window.Close();
    if (ok) {
        window.Show(window.Own() ? CString::FromId(IDS_VERIFYING) : CString::FromId(IDS_VERIFYING) + " " + name,
                    static_cast<int>(2 * kPackets));
        FreeHeldBlock();
        ok = ReadBlock2(kChannelPlan, file) != 0;
        if (!ok) TellFailedStep(m_bLastHeard);
        if (ok) {
            const std::vector<BYTE>& read = m_heldBlock->vec();
            // The count the header gave, not the one the instrument reports.
            const size_t count = header.size() == kFileHeader ? std::min<size_t>(header[kCountAt], kChannels) : 0;
            bool same = HeaderMatches(read, header) && read.size() >= kChannelPlanEnd;
            window.Window().SetRange(static_cast<int>(2 * count));
            for (size_t i = 0; same && i < count; ++i) {
                same = std::equal(entry(i), entry(i) + kNameGroup, read.begin() + static_cast<std::ptrdiff_t>(kFileHeader + kNameGroup * i));
                window.Window().Step();
                same = same && std::equal(entry(i) + kFrequencyEntryAt, entry(i) + kFrequencyEntryAt + kFrequencyGroup,
                                          read.begin() + static_cast<std::ptrdiff_t>(kFrequenciesAt + kFrequencyGroup * i));
                window.Window().Step();
            }
            if (!same) AfxMessageBox(IDS_VERIFICATION_FAIL);
            ok = same;
        }
        FreeHeldBlock();
        window.Close();
    }
    if (ok && window.Own()) SendKey(kLeaveKey);
    return ok ? 1 : 0;
}

int CInstrument_ZK4J::WriteTerStdPlanA(BYTE file, BYTE* entries, const CString& name) {
    return WriteChannelPlan(file, entries, name, nullptr);
}

int CInstrument_ZK4J::WriteTerStdPlanD(BYTE file, BYTE* entries, const CString& name) {
    CProgressDlg own;
    if (!m_pProgress) own.Show(CString::FromId(IDS_WRITING_CH_PLAN) + " " + name);
    return WriteChannelPlan(file, entries, name, m_pProgress ? m_pProgress : &own);
}

// ---- memory plans -----------------------------------------------------------------------------

int CInstrument_ZK4J::WriteMemoryPlan(BYTE file, BYTE* entries, WORD count, const CString& name,
                                      CProgressDlg* shared) {
    const std::vector<BYTE> header = std::move(m_sentHeader);
    m_sentHeader.clear();
    // More programmes than a plan holds: refused before anything is sent.
    bool ok = count <= kMaxProgrammes && (count == 0 || entries);
    const bool unsent = !ok;
    std::vector<std::array<BYTE, kProgrammeRecord>> records;
    for (size_t i = 0; ok && i < count; ++i) records.push_back(ProgrammeRecord(entries + i * kProgrammeEntry));
    CDownloadWindow window(shared);
    if (ok) {
        window.Show(CString::FromId(IDS_WRITING_MEM_PLAN) + " " + name, count * MemPlanStepsPerProgramme());
        for (size_t i = 0; ok && i < records.size(); ++i) {
            ok = WriteBlock(static_cast<WORD>(kFileHeader + kProgrammeRecord * i), records[i]) != 0;
            window.Window().Step();
        }
        if (ok) ok = CommitTransfer() != 0;
        if (ok) ok = AfterMemPlanCommit(file, count, name, window.Window()) != 0;
        if (!ok) TellFailedStep(m_bLastHeard);
        window.Close();
    }
    bool told = !ok && !unsent;
    if (ok) {
        window.Show(window.Own() ? CString::FromId(IDS_VERIFYING) : CString::FromId(IDS_VERIFYING) + " " + name,
                    count);
        FreeHeldBlock();
        ok = ReadBlock2(kMemoryPlan, file) != 0;
        if (!ok) {
            TellFailedStep(m_bLastHeard);
            told = true;
        }
        if (ok) {
            const std::vector<BYTE>& read = m_heldBlock->vec();
            ok = HeaderMatches(read, header) && read.size() >= kFileHeader + kProgrammeRecord * count;
            for (size_t i = 0; ok && i < records.size(); ++i) {
                const auto at = read.begin() + static_cast<std::ptrdiff_t>(kFileHeader + kProgrammeRecord * i);
                const auto& sent = records[i];
                ok = std::equal(sent.begin(), sent.begin() + kUncomparedRecordByte, at) &&
                     std::equal(sent.begin() + kUncomparedRecordByte + 1, sent.end(), at + kUncomparedRecordByte + 1);
                window.Window().Step();
            }
        }
        FreeHeldBlock();
        window.Close();
    }
    if (!ok) {
        if (!told) AfxMessageBox(IDS_VERIFICATION_FAIL);
        return 0;
    }
    if (window.Own()) SendKey(kLeaveKey);
    return 1;
}

int CInstrument_ZK4J::WriteMemPlanA(BYTE file, BYTE* entries, WORD count, const CString& name) {
    return WriteMemoryPlan(file, entries, count, name, nullptr);
}

int CInstrument_ZK4J::WriteMemPlanD(BYTE file, BYTE* entries, WORD count, const CString& name) {
    CProgressDlg own;
    if (!m_pProgress) own.Show(CString::FromId(IDS_WRITING_MEM_PLAN) + " " + name);
    return WriteMemoryPlan(file, entries, count, name, m_pProgress ? m_pProgress : &own);
}

// ---- erasures ---------------------------------------------------------------------------------

int CInstrument_ZK4J::EraseOneFile(BYTE category, BYTE index) {
    SendDCommand(kPrepareCode);
    const int result = EraseItem(category, index) ? 1 : TellFailedStep(m_bLastHeard);
    // The lists follow the erasure.
    ReadDirectory();
    SendKey(kLeaveKey);
    return result;
}

int CInstrument_ZK4J::EraseChPlanItem(BYTE file, const CString&) { return EraseOneFile(kChannelPlan, file); }
int CInstrument_ZK4J::EraseMemPlanItem(BYTE file) { return EraseOneFile(kMemoryPlan, file); }
int CInstrument_ZK4J::EraseLoggerItem(BYTE file) { return EraseOneFile(kLogger, file); }
int CInstrument_ZK4J::EraseSpectrumItem(BYTE file) { return EraseOneFile(SpectrumCategory(), file); }
int CInstrument_ZK4J::EraseUserData(BYTE) { return EraseOneFile(UserDataCategory(), 0); }
int CInstrument_ZK4J::EraseRplItem(BYTE, const CString&) { return EraseOneFile(kRplList, 0); }

int CInstrument_ZK4J::EraseUnlisted(BYTE category, CByteArray CInstrument_ZK4J::*numbers,
                                    std::span<const BYTE> keep) {
    SendDCommand(kPrepareCode);
    // Without the instrument's list nothing is known to be unlisted: the pass did not happen.
    // The pass's result decides the write: its failure says why.
    if (!ReadDirectory()) return TellFailedStep(m_bLastHeard);
    const std::vector<BYTE> listed = (this->*numbers).vec();
    for (const BYTE n : listed) {
        // The reads never show a file numbered above 99: the user never saw it go.
        if (n >= kFilesShown) continue;
        if ((n >= keep.size() || keep[n] == 0) && !EraseItem(category, n)) return TellFailedStep(m_bLastHeard);
    }
    return 1;
}

int CInstrument_ZK4J::EraseUnlistedChPlans(std::span<const BYTE> keep) {
    return EraseUnlisted(kChannelPlan, &CInstrument_ZK4J::m_planNumbers, keep);
}

int CInstrument_ZK4J::EraseUnlistedMemPlans(std::span<const BYTE> keep) {
    return EraseUnlisted(kMemoryPlan, &CInstrument_ZK4J::m_memPlanNumbers, keep);
}

int CInstrument_ZK4J::EraseUnlistedLoggers(std::span<const BYTE> keep) {
    const int result = EraseUnlisted(kLogger, &CInstrument_ZK4J::m_loggerNumbers, keep);
    SendKey(kLeaveKey);
    return result;
}
