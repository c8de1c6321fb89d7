// The stored forms of the four spectrum classes: golden bytes (the fields computed by hand with
// Python struct, the blocks and traces from the patterns below), loads that put every field in
// its place, byte-identical round trips with property records, and damaged files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channels/broadcast/channel_spettro.h"
#include "channels/broadcast/spectrum_test_support.h"
#include "plan/propriety.h"
#include "platform/base/archive.h"
#include "platform/base/byte_order.h"
#include "testing/archive_bytes.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes SpectrumArchiveHex(std::string text) {
    std::erase(text, ' ');
    return FromHex(text);
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// n bytes counting up from seed.
Bytes Pattern(size_t n, BYTE seed) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(seed + i);
    return bytes;
}

// n 16-bit samples counting up from seed, little-endian.
Bytes WordPattern(size_t n, WORD seed) {
    Bytes bytes(2 * n);
    for (size_t i = 0; i < n; ++i) StoreLE16(&bytes[2 * i], static_cast<WORD>(seed + i));
    return bytes;
}

// "SP": the block, centre 474.0, second 1.5, reference 90.0, codes 3 5 2 1 2 2 1 7, offset 16.0,
// name "S1", further A1 A2 A3, the traces, no property record, serial 12345, model "KZ 8",
// installer lines "ACME" and "", customer "CUST", notes "N", second identification "ID2".
Bytes StoredSpettro() {
    return SpectrumArchiveHex("02000000 025350") + Pattern(678, 0x10) +
           SpectrumArchiveHex("0000000000a07d40 000000000000f83f 0000000000805640 0305020102020107 0000000000003040 025331 a1a2a3") +
           Pattern(320, 0x20) + Pattern(320, 0x80) +
           SpectrumArchiveHex("00000000 39300000 044b5a2038 0200 0441434d45 00 0443555354 014e 03494432");
}

// "Z": count 0, capacity 0, column mask 0xFFFFF, the block, names "ZS" and "", the screen as
// above, the traces, no property record, serial 305, model texts "ZV32Y", customer "CUST",
// notes "N".
Bytes StoredZV32Y() {
    return SpectrumArchiveHex("02000000 015a 00 0000 ffff0f00") + Pattern(444, 0x30) +
           SpectrumArchiveHex("025a53 00 0000000000a07d40 000000000000f83f 0000000000805640 0305020102020107 0000000000003040") +
           WordPattern(100, 0x1000) + WordPattern(100, 0x8000) +
           SpectrumArchiveHex("00000000 31010000 055a56333259 0443555354 014e 055a56333259");
}

// "K": the block, start 470.0, stop 862.0, second 0.0, reference 90.0, span 0, dB 2, spare 0,
// name "ING 1", sweep 4, ingress variant 1, count 0, zoom variant 0, kind 3, centre 666.0,
// further B1 B2 B3, the traces, no property record, serial 77, identification "ID", no
// installer lines, customer "C", notes "", model "KELVO", model code 42.
Bytes StoredKelvo() {
    return SpectrumArchiveHex("02000000 014b") + Pattern(272, 0x40) +
           SpectrumArchiveHex("0000000000607d40 0000000000f08a40 0000000000000000 0000000000805640 000200 05494e472031 0401000003"
               "0000000000d08440 b1b2b3") +
           Pattern(120, 0x50) + Pattern(120, 0x60) + SpectrumArchiveHex("00000000 4d000000 024944 0000 0143 00 054b454c564f 2a");
}

template <class Record>
void ExpectStoredAgain(const Bytes& stored) {
    Record loaded;
    Load(loaded, stored);
    EXPECT_EQ(Store(loaded), stored);
}

TEST(SpectrumArchive, SpettroLoadsEveryFieldFromItsPlace) {
    const Bytes stored = StoredSpettro();
    CChannel_Spettro record(new CPropriety);
    Load(record, stored);
    EXPECT_EQ(record.GetName(), "SP");
    EXPECT_EQ(record.GetPropriety(), nullptr);
    EXPECT_EQ(Bytes(record.GetBlock().begin(), record.GetBlock().end()), Pattern(678, 0x10));
    const CSpectrumRecord::Screen& s = record.GetScreen();
    EXPECT_EQ(s.centre, 474.0);
    EXPECT_EQ(s.second, 1.5);
    EXPECT_EQ(s.reference, 90.0);
    EXPECT_EQ(Bytes({s.variant, s.spanCode, s.dbCode, s.digital, s.mode, s.points, s.holdFlag, s.spare}),
              (Bytes{3, 5, 2, 1, 2, 2, 1, 7}));
    EXPECT_EQ(s.offset, 16.0);
    EXPECT_EQ(Bytes(s.further, s.further + 3), (Bytes{0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(record.GetSpectrumName(), "S1");
    EXPECT_EQ(record.GetLiveTrace()[0], 0x20);
    EXPECT_EQ(record.GetHoldTrace()[319], static_cast<BYTE>(0x80 + 319));
    EXPECT_EQ(record.GetSerialNumber(), 12345u);
    EXPECT_EQ(record.GetModelText(), "KZ 8");
    EXPECT_EQ(record.GetSecondText(), "ID2");
    EXPECT_EQ(record.GetCustomer(), "CUST");
    EXPECT_EQ(record.GetNotes(), "N");
    CStringArray lines;
    record.GetInstallerLines(lines);
    ASSERT_EQ(lines.GetSize(), 2);
    EXPECT_EQ(lines[0], "ACME");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(Store(record), stored);
}

TEST(SpectrumArchive, ZvLoadsEveryFieldFromItsPlace) {
    const Bytes stored = StoredZV32Y();
    CChannel_Spettro_ZV32Y record;
    Load(record, stored);
    EXPECT_EQ(record.GetName(), "Z");
    EXPECT_EQ(record.GetSpectrumName(), "ZS");
    EXPECT_EQ(record.GetScreen().centre, 474.0);
    EXPECT_EQ(record.GetScreen().spare, 7);
    EXPECT_EQ(record.GetScreen().offset, 16.0);
    EXPECT_EQ(record.GetLiveTrace()[0], 0x1000);
    EXPECT_EQ(record.GetLiveTrace()[99], 0x1063);
    EXPECT_EQ(record.GetHoldTrace()[1], 0x8001);
    EXPECT_EQ(record.GetSerialNumber(), 305u);
    EXPECT_EQ(record.GetModelText(), "ZV32Y");
    EXPECT_EQ(record.GetSecondText(), "ZV32Y");
    EXPECT_EQ(record.GetNotes(), "N");
    EXPECT_EQ(Store(record), stored);

    // The ZV38 form is the same with its sizes.
    const Bytes zv38 = SpectrumArchiveHex("02000000 00 05 3412 ffff0f00") + Pattern(2604, 1) + SpectrumArchiveHex("00 00") + Bytes(3 * 8 + 8 + 8, 0) +
                       WordPattern(640, 7) + WordPattern(640, 9) + SpectrumArchiveHex("00000000 00000000 00 00 00 00");
    CChannel_Spettro_ZV38 wide;
    Load(wide, zv38);
    EXPECT_EQ(wide.GetCount(), 5) << "the stored count byte";
    EXPECT_EQ(wide.GetHoldTrace()[639], 9 + 639);
    EXPECT_EQ(Store(wide), zv38);
}

TEST(SpectrumArchive, KelvoLoadsTheReadReferenceIntoBothLevels) {
    const Bytes stored = StoredKelvo();
    CChannel_Spettro_Kelvo record;
    record.SetShownReferenceLevel(-48.75);
    Load(record, stored);
    EXPECT_EQ(record.GetStartFrequency(), 470.0);
    EXPECT_EQ(record.GetStopFrequency(), 862.0);
    EXPECT_EQ(record.GetScreen().centre, 666.0);
    EXPECT_EQ(record.GetScreen().reference, 90.0);
    EXPECT_EQ(record.GetReadReferenceLevel(), 90.0);
    EXPECT_EQ(record.GetScreen().dbCode, 2);
    EXPECT_EQ(record.GetSpectrumName(), "ING 1");
    EXPECT_EQ(record.GetSweepTimeCode(), 4);
    EXPECT_EQ(record.GetIngressVariant(), 1);
    EXPECT_EQ(record.GetKind(), 3);
    EXPECT_EQ(record.GetCount(), 0);
    EXPECT_EQ(Bytes(record.GetScreen().further, record.GetScreen().further + 3), (Bytes{0xB1, 0xB2, 0xB3}));
    EXPECT_EQ(record.GetLiveTrace()[119], 0x50 + 119);
    EXPECT_EQ(record.GetHoldTrace()[0], 0x60);
    EXPECT_EQ(record.GetSerialNumber(), 77u);
    EXPECT_EQ(record.GetModelText(), "ID");
    EXPECT_EQ(record.GetSecondText(), "KELVO");
    EXPECT_EQ(record.m_nModelCode, 42);
    EXPECT_EQ(Store(record), stored);

    // The shown level is never stored: what is stored is the read one.
    record.SetShownReferenceLevel(-48.75);
    EXPECT_EQ(Store(record), stored);
    CChannel_Spettro_Kelvo reloaded;
    Load(reloaded, Store(record));
    EXPECT_EQ(reloaded.GetScreen().reference, 90.0);
    EXPECT_EQ(reloaded.GetScreen().reference, reloaded.GetReadReferenceLevel());

    // The model code is one byte.
    record.m_nModelCode = 0x1F4;
    CChannel_Spettro_Kelvo wrapped;
    Load(wrapped, Store(record));
    EXPECT_EQ(wrapped.m_nModelCode, 0xF4);
}

// What the instruments deliver, with property records, survives a save and a load unchanged.
class SpectrumRoundTrip : public SpectrumTest {
protected:
    static CPropriety* Propriety() { return SpectrumPropriety(2, "Spectrum 3"); }

    template <class Record>
    void ExpectRoundTrip(Record& record) {
        record.SetName("NODE");
        record.SetCustomer("ACME");
        record.SetNotes("roof");
        const Bytes stored = Store(record);
        Record loaded;
        Load(loaded, stored);
        EXPECT_EQ(Store(loaded), stored);
        ASSERT_NE(loaded.GetPropriety(), nullptr);
        EXPECT_EQ(loaded.GetPropriety()->GetName(), "SPEC 3");
        EXPECT_EQ(loaded.GetPropriety()->GetFileNumber(), 2);
        EXPECT_EQ(loaded.GetSpectrumName(), "SPEC 3");
        EXPECT_EQ(loaded.GetCustomer(), "ACME");
        EXPECT_EQ(Bytes(loaded.GetBlock().begin(), loaded.GetBlock().end()),
                  Bytes(record.GetBlock().begin(), record.GetBlock().end()));
        EXPECT_TRUE(std::equal(loaded.GetLiveTrace().begin(), loaded.GetLiveTrace().end(),
                               record.GetLiveTrace().begin(), record.GetLiveTrace().end()));

        // Cut anywhere before its end, the file is refused.
        for (size_t keep : {size_t{0}, size_t{10}, stored.size() / 2, stored.size() - 1}) {
            Record damaged;
            EXPECT_THROW(Load(damaged, Bytes(stored.begin(), stored.begin() + static_cast<long>(keep))),
                         CArchiveException)
                << keep;
        }
    }

};

TEST_F(SpectrumRoundTrip, EveryClassStoresAndLoadsTheSameBytes) {
    {
        SCOPED_TRACE("CChannel_Spettro");
        instrument.SetSpectrum(2, Pattern(678, 3));
        CChannel_Spettro record(Propriety());
        ASSERT_EQ(record.ReadFromInstrument(2), 1);
        CStringArray lines;
        lines.Add("ACME");
        record.SetCaption(5, "KZ 8", lines, "", "", "ID");
        ExpectRoundTrip(record);
    }
    for (int code : {38, 39}) {
        SCOPED_TRACE(code);
        const size_t size = code == 38 ? 2604 : 444;
        instrument.SetSpectrum(2, Pattern(size, 5));
        std::unique_ptr<CSpectrumZvRecord> record;
        if (code == 38) {
            auto zv38 = std::make_unique<CChannel_Spettro_ZV38>(Propriety());
            ASSERT_EQ(zv38->ReadFromInstrument(2), 1);
            ExpectRoundTrip(*zv38);
        } else {
            auto zv32y = std::make_unique<CChannel_Spettro_ZV32Y>(Propriety());
            ASSERT_EQ(zv32y->ReadFromInstrument(2), 1);
            ExpectRoundTrip(*zv32y);
        }
    }
    {
        SCOPED_TRACE("CChannel_Spettro_Kelvo");
        instrument.SetSpectrum(2, Pattern(272, 7), 4);
        CChannel_Spettro_Kelvo record(Propriety());
        ASSERT_EQ(record.ReadFromInstrument(4, 2), 1);
        record.m_nModelCode = 46;
        ExpectRoundTrip(record);
    }
}

TEST_F(SpectrumRoundTrip, LoadingReplacesThePropertyRecordHeld) {
    CChannel_Spettro withRecord(Propriety());
    const Bytes stored = Store(withRecord);
    CChannel_Spettro_Kelvo kelvo(Propriety());
    CChannel_Spettro without;
    Load(without, StoredSpettro());
    EXPECT_EQ(without.GetPropriety(), nullptr);
    CChannel_Spettro replaced(new CPropriety);
    Load(replaced, stored);
    ASSERT_NE(replaced.GetPropriety(), nullptr);
    EXPECT_EQ(replaced.GetPropriety()->GetName(), "Spectrum 3");
    ExpectStoredAgain<CChannel_Spettro>(stored);
    ExpectStoredAgain<CChannel_Spettro_Kelvo>(Store(kelvo));
}

}  // namespace
