// CChannel_ter_std (type code 11): the standard terrestrial channel plan, 16-byte entries of a
// 3-character name and a picture carrier in 1/16 MHz (with its MHz value cached), and
// CChannel_ter_std_new (type code 29): the newer instruments' plan, 20-byte entries with the
// carrier, the digital centre, bandwidth, audio-1 and channel type. Both run on the engine of
// std_plan.h; here are only what each has of its own.
#pragma once

#include "channels/broadcast/std_plan.h"

class CChannel_ter_std : public CStdPlanRecord {
    DECLARE_SERIAL(CChannel_ter_std)
public:
    CChannel_ter_std();
    explicit CChannel_ter_std(WORD capacity);
    explicit CChannel_ter_std(CPropriety* propriety);

    // MHz / 0.0625 truncated toward zero into the raster; the MHz value into the cache. 1.
    int SetFrequency(BYTE* entry, double mhz);
    void SetFrequencyAt(WORD index, double mhz);  // nothing past the count

protected:
    // "Modify Channel" (IDD 158).
    int RunEntryDialog(BYTE* work, int highest, int& number, const CString& title) override;
};

class CChannel_ter_std_new : public CStdPlanRecord {
    DECLARE_SERIAL(CChannel_ter_std_new)
public:
    CChannel_ter_std_new();
    explicit CChannel_ter_std_new(WORD capacity);
    explicit CChannel_ter_std_new(CPropriety* propriety);

    // Bits 4-7 of entry byte 16 := value. 0 past the count.
    int SetEntryNibble(WORD index, BYTE value) override;

    BYTE GetBandwidth(const BYTE* entry) override;
    BYTE GetAudioIndex(const BYTE* entry) override;
    BYTE GetChannelType(const BYTE* entry) override;
    // Picture carriers, the distance to the next one giving the bandwidth (the last one 8 MHz),
    // the centre, the plan-wide audio-1 and the names; the plan becomes model 28's. 1.
    int ConvertFromStdPlan(CStdPlanRecord* source) override;

    DWORD GetCentreFrequency(const BYTE* entry);
    DWORD GetCentreFrequencyAt(WORD index);  // 0 past the count
    // The setters store whatever the plan's model: the entry is the same on every instrument.
    // MHz round to the nearest Hz; a frequency the 32 bits of hertz cannot hold answers 0 with
    // the entry unchanged (FitsEntry).
    int SetFrequencies(BYTE* entry, double carrierMHz, double centreMHz);
    int SetFrequenciesAt(WORD index, double carrierMHz, double centreMHz);  // 0 past the count
    int SetBandwidth(BYTE* entry, BYTE bandwidth);  // byte 16 := bandwidth & 0x0F (audio cleared)
    int SetAudioIndex(BYTE* entry, BYTE audio);     // byte 16 |= (audio & 0x0F) << 4
    int SetChannelType(BYTE* entry, BYTE type);

    // MHz that an entry's 32 bits of hertz hold: 0 to kMaxEntryMHz.
    static constexpr double kMaxEntryMHz = 4294.967295;
    static bool FitsEntry(double mhz);

protected:
    // "Modify Channel" of the new format (IDD 237).
    int RunEntryDialog(BYTE* work, int highest, int& number, const CString& title) override;
};
