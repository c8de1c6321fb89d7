// Autoscan results: the instrument's automatic search for the receivable channels of a channel
// table, kept as a numbered autoscan position. On the PC side a result is a read-only
// terrestrial plan in the layout of its base (CChannel_Autoscan_analog: type code 1, autoscan
// kind 6; CChannel_Autoscan_digital: type code 2, autoscan kind 7) that also keeps the raw
// 196-byte block read from the instrument and builds its image from it. Instrument families that
// receive the scan as a list add the channels one by one instead. A result is only ever erased
// on the instrument, never written.
#pragma once

#include <array>

#include "channels/broadcast/channel_ter_memory.h"

// The bytes of the instrument's autoscan block that mean something here; the others are kept.
struct AutoscanBlock {
    static constexpr int kSize = 196;
    static constexpr int kPosition = 1;      // the autoscan position number on the instrument
    static constexpr int kList = 16;         // the channel indexes found, ended by 0xFF
    static constexpr int kListLength = 160;
    static constexpr int kTemplate = 176;    // an image record: table index, plan + 99, the rest copied
    static constexpr BYTE kPlanOffset = 99;
    static constexpr BYTE kEndOfList = 0xFF;
};

// What both results add to their base.
template <class Base>
class CAutoscanPlan : public Base {
public:
    // The base's archive part, then the 196 block bytes and the spare byte.
    void Serialize(CArchive& ar) override;
    int EditRecord(WORD index) override { return 0; }
    int AppendRecord() override { return 0; }
    int InsertRecord(WORD index) override { return 0; }
    int DeleteRecord(WORD index) override { return 0; }
    // Only a result marked for erasing reaches the instrument: it is erased there.
    [[nodiscard]] int DownloadToInstrument() override;
    [[nodiscard]] int UploadFromInstrument() override { return 0; }

    // Empties the result and reads the block of the autoscan position; on success builds the
    // image from it. The instrument's failure, or 0 when the build found no channel table.
    int ReadFromInstrument(BYTE position);
    // The image from the block: one record per listed channel, on the current instrument's
    // progress window. 0 (and an empty result) when channels are listed but their table is not
    // there; frequencies are never made up.
    int BuildFromAutoscanBlock();
    const std::array<BYTE, AutoscanBlock::kSize>& GetAutoscanBlock() const { return m_block; }

protected:
    CAutoscanPlan(BYTE typeCode, BYTE autoscanKind);

    bool HidesDownloadButton() const override { return true; }
    // The channel table of the block's template record.
    CStdPlanRecord* TemplateTable() { return this->GetChannelTable(m_block[AutoscanBlock::kTemplate]); }
    // Image record n := the entry, count + 1, decoded: the writer of a result does nothing.
    int AppendScannedEntry(const BYTE* entry);

    std::array<BYTE, AutoscanBlock::kSize> m_block{};
    BYTE m_bySpare = 0;
    BYTE m_byAutoscanKind;
};

class CChannel_Autoscan_analog : public CAutoscanPlan<CChannel_ter_analog> {
    DECLARE_SERIAL(CChannel_Autoscan_analog)
public:
    CChannel_Autoscan_analog();
    explicit CChannel_Autoscan_analog(WORD capacity);

    int SetImageRecord(WORD n, BYTE table, int planIndex, BYTE program, BYTE channel, double mhz, BYTE byte8,
                       BYTE byte9, BYTE byte10, BYTE sound1, BYTE sound2, BYTE colour, BYTE byte13) override {
        return 0;
    }
    // Adds channel c of table t as the next programme: frequency and sounds from the table, plan
    // number the autoscan position + 1 (the property record's file number). 0 without the table
    // or with 160 records.
    int AddScannedChannel(BYTE table, BYTE channel);
};

class CChannel_Autoscan_digital : public CAutoscanPlan<CChannel_ter_digital> {
    DECLARE_SERIAL(CChannel_Autoscan_digital)
public:
    CChannel_Autoscan_digital();
    explicit CChannel_Autoscan_digital(WORD capacity);

    int SetImageRecord(WORD n, BYTE table, int planIndex, BYTE program, BYTE channel, double mhz, BYTE modulation,
                       BYTE byte9, double symbolRateMSs, BYTE reception) override {
        return 0;
    }
    // Adds channel c as the next programme, a copy of the template entry with the table's
    // frequency (no centre offset). 0 without the template's table or with 160 records.
    int AddScannedChannel(const BYTE* templateEntry, BYTE channel);
    // The centre offset of a channel of the template's table; 0 without it.
    float GetCentreOffset(int channel);
};
