// The memory plan of a GZE2_3 instrument: the four standard channel plans (a 22-byte header,
// then bytes 0-2 of 150 channel entries, then their bytes 4-5) and the analog and digital
// terrestrial tables (160 entries of 12 and 16 fields), each in an area the instrument tells
// ('k'); and reading all of them into a memory document. Every transfer opens with the 'd'
// transfer mode and ends with the refresh key.
#include <memory>

#include "channels/broadcast/channel_ter_std.h"
#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/gze_instrument.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/propriety_plans.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT IDS_INSTRUMENT_FILES = 21248;  // "Instrument Files"
constexpr UINT IDS_BROADCAST = 21256;         // "Broadcast"
constexpr UINT IDS_READING = 21448;           // "Wait while reading instrument files"
constexpr UINT IDS_WRITING = 21463;           // "Writing Channels"
constexpr UINT IDS_VERIFICATION_FAIL = 21715; // "Verification Fail!"

// The area of plan index 0 as well; ReadMasterList asks for it once to learn whether the
// instrument tells its plans at all.
constexpr WORD kPlanBaseArea = 29;
constexpr BYTE kPlans = 4;  // plan indexes 0-3; the table's later indexes are the memory tables
constexpr int kHeaderSize = 22;
// In the first header byte it marks a plan as empty; EraseChPlanItem fills the whole header with
// it.
constexpr BYTE kEmptyPlan = 0xFF;
constexpr int kChannels = 150;
constexpr int kEntrySize = 16;
// The two passes cover 150 * 3 + 150 * 2 = 750 of these bytes. The last 28 are read with the block
// but are neither unpacked, written nor compared.
constexpr WORD kChannelBlockLength = 778;  // offsets 22 to 799 of the area
// One step per channel in each of the two passes, 300 in all.
constexpr int kProgressRange = 2 * kChannels;
constexpr WORD kPlanCapacity = 150;
constexpr BYTE kPlanPositions = 4;
// As a WORD this is kNoArea, the value that makes CTables::Resolve ask the instrument for the
// address.
constexpr int16_t kAddressUnknown = -1;  // 0xFFFF: the folder's address, not known yet
constexpr int32_t kStatusClear = 0;
constexpr int32_t kStatusFailed = 1;

// The two passes over a plan's channels: which entry bytes go where in the block after the header.
struct ChannelPass {
    int entryOffset;
    int bytes;
    int blockOffset;
};
// Channel 2 has its bytes 0-2 at block offsets 6 to 8 and its bytes 4-5 at 450 + 2 * 2 = 454 and
// 455. WriteTerStdPlanA counts addresses straight on from one pass to the next, so the second
// offset must be where the first pass ends.
constexpr ChannelPass kPasses[] = {
    {.entryOffset = 0, .bytes = 3, .blockOffset = 0},
    {.entryOffset = 4, .bytes = 2, .blockOffset = kChannels * 3},
};

// A terrestrial table: its area, its fields per entry, and the root's field accessors.
struct TvTable {
    WORD area;
    int fields;
    // The accessors decide where a field lies in the caller's entry, so one loop can serve both
    // tables.
    BYTE (CInstrument::*get)(BYTE field, const BYTE* entry);
    void (CInstrument::*set)(BYTE field, BYTE* entry, BYTE value);
    bool windowWithoutAddress;  // a read without an address still shows its window and the key
};
constexpr int kTvEntries = 160;
// The entry's size in the caller's buffer, which must hold 160 * 20 = 3200 bytes. In the
// instrument an entry takes one byte per field, 12 or 16.
constexpr int kTvEntrySize = 20;
constexpr TvTable kAnalog = {.area = 9, .fields = 12, .get = &CInstrument::GetAnalogRecordField,
                             .set = &CInstrument::SetAnalogRecordField, .windowWithoutAddress = false};
constexpr TvTable kDigital = {.area = 11, .fields = 16, .get = &CInstrument::GetDigitalRecordField,
                              .set = &CInstrument::SetDigitalRecordField, .windowWithoutAddress = true};

}  // namespace

// ---- standard plans -------------------------------------------------------------------------------

WORD CInstrument_GZE2_3::PlanArea(BYTE file) {
    WORD address = kNoArea;
    // The index is checked here because ReadParameterByIndex would also take 4 to 6, which are the
    // areas of the memory tables.
    if (file >= kPlans || !ReadParameterByIndex(file, &address)) return kNoArea;
    // A plan that would pass the end of the addresses is not there.
    return CbFitsAddresses(address, kHeaderSize + kChannelBlockLength) ? address : kNoArea;
}

// The area is asked for before the transfer mode is set, so an unknown plan returns without either
// the 'd' command or the key. The first step that fails ends the loop, but the refresh key is
// still sent to close the transfer.
int CInstrument_GZE2_3::HeaderPass(BYTE file, const std::function<bool(WORD address, int i)>& step) {
    const WORD area = PlanArea(file);
    if (area == kNoArea) return 0;
    SendDCommand(kTransferMode);
    bool done = true;
    for (int i = 0; done && i < kHeaderSize; ++i) done = step(static_cast<WORD>(area + i), i);
    SendKey(kRefreshKey);
    return done ? 1 : 0;
}

// The header buffer must hold 22 bytes. A failure part way leaves the bytes read so far in it. An
// empty plan also returns 0, although its whole header was read.
int CInstrument_GZE2_3::ReadChPlanHeader(BYTE file, BYTE* header) {
    if (!header) return 0;
    const int read = HeaderPass(file, [&](WORD address, int i) { return ReadByte(address, &header[i]) != 0; });
    return read && header[0] != kEmptyPlan ? 1 : 0;
}

// Success means that the 22 writes were answered; the bytes are not read back. A failure leaves
// the earlier bytes written.
int CInstrument_GZE2_3::WriteChPlanHeaderA(BYTE file, BYTE* header) {
    if (!header) return 0;
    return HeaderPass(file, [&](WORD address, int i) { return SendJCommand(address, header[i]) != 0; });
}

// Writes 0xFF over the 22 header bytes and leaves the channel block as it is. That is enough for
// ReadChPlanHeader to report the plan as empty.
int CInstrument_GZE2_3::EraseChPlanItem(BYTE file, const CString&) {
    return HeaderPass(file, [&](WORD address, int) { return SendJCommand(address, kEmptyPlan) != 0; });
}

int CInstrument_GZE2_3::ReadTerStdPlan(BYTE file, BYTE* entries) {
    // The buffer must hold 150 entries of 16 bytes, 2400 in all.
    if (!entries) return 0;
    const WORD area = PlanArea(file);
    if (area == kNoArea) return 0;
    SendDCommand(kTransferMode);
    // The whole block comes in one exchange, before the progress window opens; the window follows
    // the unpacking. The sum cannot pass 0xFFFF because PlanArea has checked the 800 bytes.
    const int read = ReadMemory(area + kHeaderSize, kChannelBlockLength);
    CbProgressWindow progress = CbShowWindow(CString::FromId(IDS_READING), kProgressRange);
    for (const ChannelPass& pass : kPasses) {
        // With a failed read neither loop runs, so the caller's entries stay untouched and the
        // buffer is not indexed.
        for (int j = 0; read && j < kChannels; ++j) {
            BYTE* entry = entries + j * kEntrySize;
            for (int b = 0; b < pass.bytes; ++b) entry[pass.entryOffset + b] = m_readBuffer[pass.blockOffset + pass.bytes * j + b];
            // Byte 3 is not kept in the instrument, so it is cleared to give a defined value.
            // Bytes 6 to 15 keep what the caller had there.
            if (pass.entryOffset == 0) entry[3] = 0;
            progress->Step();
        }
    }
    FreeReadBuffer();
    SendKey(kRefreshKey);
    return read;
}

int CInstrument_GZE2_3::WriteTerStdPlanA(BYTE file, BYTE* entries, const CString& name) {
    if (!entries) return 0;
    const WORD area = PlanArea(file);
    if (area == kNoArea) return 0;
    const WORD channels = static_cast<WORD>(area + kHeaderSize);
    int result = 0;
    {
        CbProgressWindow progress = CbShowWindow(CString::FromId(IDS_WRITING) + " " + name, kProgressRange);
        SendDCommand(kTransferMode);
        // Runs on through both passes without a reset: the first ends after 450 bytes, which is
        // the block offset of the second.
        WORD at = channels;
        bool written = true;
        for (const ChannelPass& pass : kPasses) {
            for (int j = 0; written && j < kChannels; ++j) {
                // One 'j' command per byte, 750 for a full plan. The first failure stops both
                // passes and skips the read-back; what was written until then stays in the
                // instrument.
                for (int b = 0; written && b < pass.bytes; ++b)
                    written = SendJCommand(at++, entries[j * kEntrySize + pass.entryOffset + b]) != 0;
                if (written) progress->Step();
            }
        }
        // Closes the writing window before the reading one is created; the assignment alone would
        // build the new window while the old one was still open.
        progress.reset();
        if (written) {
            progress = CbShowWindow(CString::FromId(IDS_READING), kProgressRange);
            // Reads the area back and compares just the bytes the passes wrote. A failed read
            // leaves same false, so the loops do not touch the buffer.
            bool same = ReadMemory(channels, kChannelBlockLength) != 0;
            for (const ChannelPass& pass : kPasses) {
                for (int j = 0; same && j < kChannels; ++j) {
                    for (int b = 0; same && b < pass.bytes; ++b)
                        same = m_readBuffer[pass.blockOffset + pass.bytes * j + b] ==
                               entries[j * kEntrySize + pass.entryOffset + b];
                    progress->Step();
                }
            }
            // A read-back that failed proves nothing either.
            if (!same) AfxMessageBox(IDS_VERIFICATION_FAIL, MB_OK);
            FreeReadBuffer();
            result = same ? 1 : 0;
        }
    }
    // Outside the block, so the window is gone by now, and reached by failed writes as well: the
    // transfer opened with 'd' must be closed.
    SendKey(kRefreshKey);
    return result;
}

// ---- terrestrial tables ---------------------------------------------------------------------------

namespace gze {

// The transfer shared by the analog and digital tables; a TvTable tells them apart. Read and Write
// both settle the address first, then set the transfer mode, move the data and end with the
// refresh key. It holds just a reference to the instrument and is made anew for each call.
class CTables {
public:
    explicit CTables(CInstrument_GZE2_3& instrument) : m_i(instrument) {}

    // The start address: asked when unknown (0xFFFF) and handed back; the table must fit below
    // the end of the addresses.
    bool Resolve(const TvTable& table, WORD* address) {
        if (!address) return false;
        // The address is stored back into the caller's variable even when it is kNoArea, so a
        // later call asks again.
        if (*address == CInstrument_GZE2_3::kNoArea) *address = m_i.ReadParameter(table.area);
        return *address != CInstrument_GZE2_3::kNoArea && CbFitsAddresses(*address, Length(table));
    }
    // 160 * 12 = 1920 bytes for the analog table and 160 * 16 = 2560 for the digital one, both
    // well within a WORD.
    static WORD Length(const TvTable& table) { return static_cast<WORD>(kTvEntries * table.fields); }

    int Read(const TvTable& table, WORD* address, BYTE* entries) {
        if (!entries) return 0;
        if (!Resolve(table, address)) {
            if (table.windowWithoutAddress) {
                CbShowWindow(CString::FromId(IDS_READING), kTvEntries);
                m_i.SendKey(CInstrument_GZE2_3::kRefreshKey);
            }
            return 0;
        }
        m_i.SendDCommand(CInstrument_GZE2_3::kTransferMode);
        const int read = m_i.ReadMemory(*address, Length(table));
        CbProgressWindow progress = CbShowWindow(CString::FromId(IDS_READING), kTvEntries);
        // A reference to the instrument's own buffer, not a copy, so FreeReadBuffer must wait
        // until the loop is done.
        const std::vector<BYTE>& block = m_i.ReadBuffer();
        for (int k = 0; read && k < kTvEntries; ++k) {
            // Field 5 of analog entry 2 comes from block[2 * 12 + 5] = block[29] and is set in the
            // entry that starts at entries + 40.
            for (int f = 0; f < table.fields; ++f)
                (m_i.*table.set)(static_cast<BYTE>(f), entries + k * kTvEntrySize, block[k * table.fields + f]);
            progress->Step();
        }
        m_i.SendKey(CInstrument_GZE2_3::kRefreshKey);
        progress.reset();
        m_i.FreeReadBuffer();
        return read;
    }

    int Write(const TvTable& table, WORD* address, BYTE* entries) {
        // Without entries or an address nothing is shown and no key is sent, for either table.
        if (!entries || !Resolve(table, address)) return 0;
        int result = 0;
        {
            CbProgressWindow progress = CbShowWindow(CString::FromId(IDS_WRITING), kTvEntries);
            m_i.SendDCommand(CInstrument_GZE2_3::kTransferMode);
            // Advances by one per field, so entry k, field f lands at the start plus k * fields +
            // f, the same index the comparison below uses.
            WORD at = *address;
            bool written = true;
            for (int k = 0; written && k < kTvEntries; ++k) {
                for (int f = 0; written && f < table.fields; ++f)
                    written = m_i.SendJCommand(at++, (m_i.*table.get)(static_cast<BYTE>(f), entries + k * kTvEntrySize)) != 0;
                if (written) progress->Step();
            }
            progress.reset();
            if (written) {
                progress = CbShowWindow(CString::FromId(IDS_READING), kTvEntries);
                bool same = m_i.ReadMemory(*address, Length(table)) != 0;
                const std::vector<BYTE>& block = m_i.ReadBuffer();
                for (int k = 0; same && k < kTvEntries; ++k) {
                    // Compared through the getter, as it was written: bytes of the 20-byte entry
                    // that are no field play no part.
                    for (int f = 0; same && f < table.fields; ++f)
                        same = block[k * table.fields + f] == (m_i.*table.get)(static_cast<BYTE>(f), entries + k * kTvEntrySize);
                    progress->Step();
                }
                // Also shown when the read-back itself failed, since same is then false from the
                // start.
                if (!same) AfxMessageBox(IDS_VERIFICATION_FAIL, MB_OK);
                m_i.FreeReadBuffer();
                result = same ? 1 : 0;
            }
        }
        m_i.SendKey(CInstrument_GZE2_3::kRefreshKey);
        return result;
    }

private:
    CInstrument_GZE2_3& m_i;
};

}  // namespace gze

int CInstrument_GZE2_3::ReadDirTVAnalog(WORD* address, BYTE* entries) {
    return gze::CTables(*this).Read(kAnalog, address, entries);
}
int CInstrument_GZE2_3::WriteDirTVAnalog(WORD* address, BYTE* entries) {
    return gze::CTables(*this).Write(kAnalog, address, entries);
}
int CInstrument_GZE2_3::ReadDirTVDigital(WORD* address, BYTE* entries) {
    return gze::CTables(*this).Read(kDigital, address, entries);
}
int CInstrument_GZE2_3::WriteDirTVDigital(WORD* address, BYTE* entries) {
    return gze::CTables(*this).Write(kDigital, address, entries);
}

// ---- reading the instrument into a memory document --------------------------------------------------

namespace {

// Sets the info up afresh for each folder. The same object is used for three folders, and after an
// add call m_pNode is read back as the folder, so it must be pointed at the root again before the
// next one.
void PrepareInfo(CDirectoryNodeInfo& info, CPlan_Memory* parent, WORD capacity, BYTE positions) {
    info.m_pNode = parent;
    info.m_nDefaultValue = kAddressUnknown;
    info.m_nCapacity = capacity;
    info.m_byPositions = positions;
    info.m_nReserved = kStatusClear;
}

}  // namespace

// With a nonzero mode the memory is not read: the title is set, the file numbers are refreshed,
// the key is sent and the result is 1. Mode 0 reads the instrument, and the result is 1 only if
// the connection and the folder reads succeeded. After a failure the document still holds what
// could be built.
int CInstrument_GZE2_3::ReadInstrumentFiles(int mode, CMemoryDoc* doc) {
    if (!doc) return 0;
    doc->SetTitle(m_pRow->title);
    if (mode) {
        doc->m_Root.RefreshFileNumber();
        SendKey(kRefreshKey);
        return 1;
    }
    doc->SetModelName(m_strModelName);
    // The first-stored model code is the model's; the other stays the family root's.
    doc->m_nModelCode = m_pRow->code;
    doc->m_nExportModelCode = kRows[0].code;
    const CWaitCursor cursor;

    SendDCommand(kTransferMode);
    // A failed connection does not end the method: the folders are still tried and the final
    // result is 0.
    const BOOL connected = Connect();
    if (connected) {
        // Neither result is checked, so a failed version or revision does not make the read
        // incomplete; the document takes what the fields then hold.
        ReadVersion(0);
        ReadFirmwareRevision();
        doc->SetSerialNumber(m_dwSerialNumber);
        doc->SetFirmwareMajor(m_byVersionMajor);
        doc->SetFirmwareMinor(m_byVersionMinor);
        if (CAppState* app = GetAppState()) {
            app->m_nSerialNumber = m_dwSerialNumber;
            app->m_byFirmwareMajor = m_byVersionMajor;
            app->m_byFirmwareMinor = m_byVersionMinor;
        }
    }
    CPlan_Memory* root = &doc->m_Root;
    root->MakeDirectory(CString::FromId(IDS_INSTRUMENT_FILES));

    // A folder that was not read whole is marked so, and the read is not whole.
    int read = connected ? 1 : 0;
    CDirectoryNodeInfo info;
    // 600 is the four plans times their 150 channels.
    PrepareInfo(info, root, 600, kPlanPositions);
    if (AddMemPlanStdTerDirectory(&info) && !ReadMasterList(&info)) {
        CDirectory::MarkReadFailed(info.m_pNode);
        read = 0;
    }
    info.m_strText = info.m_strPath;
    // Called through member pointers, so that both table folders share the preparation, the upload
    // and the failure mark.
    for (BOOL (CInstrument::*add)(CDirectoryNodeInfo*) : {&CInstrument::AddTerDirectory2, &CInstrument::AddTerDirectory3}) {
        PrepareInfo(info, root, kTvEntries, 100);
        if ((this->*add)(&info) && info.m_pNode && !info.m_pNode->UploadAll()) {
            CDirectory::MarkReadFailed(info.m_pNode);
            read = 0;
        }
    }
    // Closes the transfer mode set before Connect, whether or not the reads succeeded.
    SendKey(kRefreshKey);
    return read;
}

// m_nReserved carries the state through the loop: it goes from clear to failed and is not set back
// here. From then on no further plan is read, but the folder still gets an entry for each of the
// four plans. A caller that passes a failed state gets the offline entries alone.
int CInstrument_GZE2_3::ReadMasterList(CDirectoryNodeInfo* info) {
    if (!info || !info->m_pNode) return 0;
    CPlan_Memory* folder = info->m_pNode;
    if (info->m_nReserved == kStatusClear && ReadParameter(kPlanBaseArea) == kNoArea) info->m_nReserved = kStatusFailed;
    for (BYTE i = 0; i < kPlans; ++i) {
        WORD address = kNoArea;
        // Skipped or failed, this leaves address at kNoArea, which is then stored as the default
        // value -1.
        if (info->m_nReserved == kStatusClear && !ReadParameterByIndex(i, &address)) info->m_nReserved = kStatusFailed;
        auto* propriety = new CPropriety_Broad;
        CString number;
        // The shown number starts at 1, while the file number sent to the instrument starts at 0:
        // index 0 is shown as "Broadcast 1".
        number.Format(" %d", i + 1);
        const CString text = CString::FromId(IDS_BROADCAST) + number;
        propriety->SetFileNumber(i);
        propriety->SetDefaultValue(static_cast<short>(address));
        propriety->SetText(text);
        propriety->SetCapacity(kPlanCapacity);
        propriety->SetPositions(kPlanPositions);
        CString name = text;
        if (info->m_nReserved == kStatusClear) {
            if (!propriety->ReadFromInstrument()) info->m_nReserved = kStatusFailed;
            // The stored name replaces the numbered text only when the header was read.
            if (info->m_nReserved == kStatusClear) name = propriety->GetName();
        }
        // Tested again, not joined to the branch above as an else, because ReadFromInstrument may
        // just have failed for this very plan.
        if (info->m_nReserved != kStatusClear) {
            // Offline from the first failure on: the plan keeps its number and is not read.
            propriety->SetCapacity(kPlanCapacity);
            propriety->SetName(text);
            name = text;
        }
        auto* plan = new CChannel_ter_std(propriety);
        // A failure here comes after the name was taken, so this plan keeps its own name and the
        // plans after it go offline.
        if (info->m_nReserved == kStatusClear && !plan->UploadFromInstrument()) info->m_nReserved = kStatusFailed;
        // A plan the folder does not accept still belongs to this loop and has to be deleted here.
        if (!folder->InsertChild(name, plan)) delete plan;
    }
    folder->RebuildPositions();
    return info->m_nReserved == kStatusClear ? 1 : 0;
}
