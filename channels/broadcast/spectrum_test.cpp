// Stored spectra: the block decodes of the four classes (blocks built by hand from the layouts),
// the reads and erases against the fake instrument, the info lines, the caption operations and
// the properties forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channels/broadcast/channel_spettro.h"
#include "channels/broadcast/installer_template.h"
#include "channels/broadcast/spectrum_test_support.h"
#include "plan/channel_types.h"
#include "platform/base/byte_order.h"
#include "testing/form_probe.h"

namespace {

using Bytes = std::vector<BYTE>;

// A screen block: centre 00 48 53 A0 (474.0 MHz), second 00 00 3A 98 (1.5 MHz), reference 03 84
// (90.0 dB), variant 3, span 5, dB 2, byte 29 0x12, points code, hold flag 1, spare 7, offset
// 00 10 (16 MHz), further bytes A1 A2 A3.
Bytes ScreenBlock(size_t size, BYTE points) {
    // The header starts at byte 16, so head[i] lands in block[16 + i]: the points code at 30, the
    // hold flag at 31, the offset at 33 and 34, the further bytes at 35 to 37. It ends at 38,
    // where the traces of the 678-byte block begin. The rest stays zero, and size must be at least
    // 38 because the copy does not check it.
    Bytes block(size, 0);
    const Bytes head = {0x00, 0x48, 0x53, 0xA0, 0x00, 0x00, 0x3A, 0x98, 0x03, 0x84, 3,    5,   2,
                        0x12, points, 1,   7,    0x00, 0x10, 0xA1, 0xA2, 0xA3};
    std::copy(head.begin(), head.end(), block.begin() + 16);
    return block;
}

// Collects the lines of one full sequence. GetInfoLine returns 0 together with the last line, not
// after it, so each line is stored before the answer is tested. The limit of 40 ends the loop if a
// record keeps answering that more follows.
std::vector<std::string> InfoLines(CProgram& record) {
    std::vector<std::string> lines;
    CString line;
    int more = 0;
    do {
        more = record.GetInfoLine(line);
        lines.push_back(line.str());
    } while (more && lines.size() < 40);
    return lines;
}

CStringArray Array(const std::vector<std::string>& lines) {
    CStringArray array;
    for (const std::string& line : lines) array.Add(line.c_str());
    return array;
}

// A copy that tests can shorten; the template itself has 13 lines.
std::vector<std::string> TemplateLines() { return {kInstallerTemplate.begin(), kInstallerTemplate.end()}; }

// ---- Classes -------------------------------------------------------------------------------

struct ClassRow {
    int typeCode;
    const char* className;
    // The properties form; the two ZV classes share 265.
    int dialog;
};

// Records created from a type code alone have no property record. They still answer the fixed
// questions about themselves, and an upload is refused without a call to the instrument.
TEST_F(SpectrumTest, EveryClassHasItsCodeFormAndNoColumns) {
    const ClassRow rows[] = {
        {16, "CChannel_Spettro", 210},
        {38, "CChannel_Spettro_ZV38", 265},
        {39, "CChannel_Spettro_ZV32Y", 265},
        {20, "CChannel_Spettro_Kelvo", 224},
    };
    for (const ClassRow& row : rows) {
        SCOPED_TRACE(row.className);
        // Stops the test here on null, because the next check dereferences the class entry.
        ASSERT_NE(GetChannelClass(row.typeCode), nullptr);
        EXPECT_STREQ(GetChannelClass(row.typeCode)->m_lpszClassName, row.className);
        std::unique_ptr<CProgram> record(CreateChannelRecord(row.typeCode));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetTypeCode(), row.typeCode);
        EXPECT_EQ(record->GetPropertiesDialogId(), row.dialog);
        EXPECT_EQ(record->GetColumnCount(), 0);
        EXPECT_EQ(record->GetCount(), 0);
        EXPECT_EQ(record->GetInstallerInfoKind(), 3);
        EXPECT_EQ(record->RefreshFileNumber(), 1);
        EXPECT_EQ(record->UploadFromInstrument(), 0);
        EXPECT_EQ(record->GetPropriety(), nullptr);
    }
    EXPECT_TRUE(instrument.Calls().empty());

    CChannel_Spettro owned(SpectrumPropriety(0));
    EXPECT_NE(owned.GetPropriety(), nullptr);
    EXPECT_EQ(owned.GetTypeCode(), 16);
}

TEST_F(SpectrumTest, SpettroListsNothingButAnswersOne) {
    CChannel_Spettro record;
    // The text set beforehand shows that the calls answer 1 without writing to their output. The
    // ZV class answers 0 to the header line instead.
    CString text = "kept";
    EXPECT_EQ(record.GetColumnHeader(0, text), 1);
    EXPECT_EQ(record.GetCellText(0, 0, text), 1);
    EXPECT_EQ(record.GetSeparatorLine(text), 1);
    EXPECT_EQ(record.GetHeaderLine(text), 1);
    EXPECT_EQ(record.GetRowText(0, text), 1);
    EXPECT_EQ(text, "kept");
    CChannel_Spettro_ZV38 zv;
    EXPECT_EQ(zv.GetHeaderLine(text), 0);
}

// ---- The 678-byte block ------------------------------------------------------------------------

struct PointsRow {
    BYTE points;
    size_t used;  // block samples that make the 320 points
    const char* name;
};

// The block holds 320 bytes a trace whatever the points code, but the code decides how many of
// them count. Each used sample is repeated until 320 points are filled, so the decoded traces have
// one length in every case.
TEST_F(SpectrumTest, SpettroExpandsTheTracesByThePointsCode) {
    const PointsRow rows[] = {
        {2, 320, "code 2 copies 320 samples"},
        {1, 160, "code 1 doubles the first 160"},
        {0, 80, "code 0 quadruples the first 80"},
        {9, 80, "any other code quadruples the first 80"},
    };
    for (const PointsRow& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes block = ScreenBlock(678, row.points);
        for (size_t i = 0; i < 320; ++i) {
            // The live samples lie at 38 to 357 and the hold samples at 358 to 677. One ramp rises
            // while the other falls, so swapped traces or a wrong offset show up. Both wrap at
            // 256: live sample 300 holds 44.
            block[38 + i] = static_cast<BYTE>(i);
            block[358 + i] = static_cast<BYTE>(0xFF - i);
        }
        instrument.SetSpectrum(2, block);
        CChannel_Spettro record(SpectrumPropriety(2));
        ASSERT_EQ(record.ReadFromInstrument(2), 1);
        // Code 1 gives 320 / 160 = 2, so points 0 and 1 show sample 0 and point 319 shows sample
        // 159. Code 0 gives 320 / 80 = 4, and point 319 shows sample 79.
        const size_t repeat = 320 / row.used;
        ASSERT_EQ(record.GetLiveTrace().size(), 320u);
        ASSERT_EQ(record.GetHoldTrace().size(), 320u);
        for (size_t point = 0; point < 320; ++point) {
            EXPECT_EQ(record.GetLiveTrace()[point], static_cast<BYTE>(point / repeat)) << point;
            EXPECT_EQ(record.GetHoldTrace()[point], static_cast<BYTE>(0xFF - point / repeat)) << point;
        }
    }
}

TEST_F(SpectrumTest, SpettroDecodesTheScreenFields) {
    instrument.SetSpectrum(4, ScreenBlock(678, 2));
    CChannel_Spettro record(SpectrumPropriety(4));
    // Set before the read, to show further down that the read keeps this model and serial.
    record.SetCaption(9, "KZ 8", {}, "C", "N", "ID");
    ASSERT_EQ(record.ReadFromInstrument(4), 1);
    const CSpectrumRecord::Screen& s = record.GetScreen();
    // Frequencies are big-endian counts of 1/10000 MHz: 0x004853A0 is 4740000, so 474.0, and
    // 0x00003A98 is 15000, so 1.5. The reference counts tenths: 0x0384 is 900, so 90.0. These
    // quotients are exact in a double, which allows plain equality.
    EXPECT_EQ(s.centre, 474.0);
    EXPECT_EQ(s.second, 1.5);
    EXPECT_EQ(s.reference, 90.0);
    EXPECT_EQ(s.variant, 3);
    EXPECT_EQ(s.spanCode, 5);
    EXPECT_EQ(s.dbCode, 2);
    // Two fields share byte 29: 0x12 gives 1 from its upper half and 2 from its lower half.
    EXPECT_EQ(s.digital, 1);
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(s.points, 2);
    EXPECT_EQ(s.holdFlag, 1);
    EXPECT_EQ(s.spare, 7);
    // The offset is in whole MHz and is not scaled: 0x0010 is 16.
    EXPECT_EQ(s.offset, 16.0);
    EXPECT_EQ(Bytes(s.further, s.further + 3), (Bytes{0xA1, 0xA2, 0xA3}));
    // The record keeps the raw block beside the decoded fields.
    EXPECT_EQ(Bytes(record.GetBlock().begin(), record.GetBlock().end()), ScreenBlock(678, 2));
    // The name comes from the instrument, not from file number 4, and the read passes it on to the
    // property record as well.
    EXPECT_EQ(record.GetSpectrumName(), "SPEC 3");
    EXPECT_EQ(record.GetPropriety()->GetName(), "SPEC 3");
    // The caption is not the connected instrument's.
    EXPECT_EQ(record.GetModelText(), "KZ 8");
    EXPECT_EQ(record.GetSerialNumber(), 9u);

    ASSERT_EQ(instrument.CallNames(), std::vector<std::string>{"ReadSpectrum"});
    EXPECT_EQ(instrument.Calls()[0].file, 4);
    EXPECT_EQ(instrument.Calls()[0].count, 678);

    record.SetSpectrumName("RENAMED");
    EXPECT_EQ(record.GetSpectrumName(), "RENAMED");
}

TEST_F(SpectrumTest, LargeFieldsReadUnsigned) {
    Bytes block = ScreenBlock(678, 2);
    // Sets the top bit of the three scaled fields, bytes 16 to 25. Read as signed numbers they
    // would come out negative: the centre as -0.0001 and the reference as -0.1.
    const Bytes high = {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    std::copy(high.begin(), high.end(), block.begin() + 16);
    block[33] = 0x29;  // 0x2904: a 10500 MHz oscillator
    block[34] = 0x04;
    instrument.SetSpectrum(0, block);
    CChannel_Spettro record(SpectrumPropriety(0));
    ASSERT_EQ(record.ReadFromInstrument(0), 1);
    // Unlike 474.0, this quotient has no exact double, so the comparison allows for rounding.
    EXPECT_DOUBLE_EQ(record.GetScreen().centre, 4294967295.0 / 10000);
    EXPECT_DOUBLE_EQ(record.GetScreen().second, 2147483648.0 / 10000);
    EXPECT_DOUBLE_EQ(record.GetScreen().reference, 6553.5);
    EXPECT_EQ(record.GetScreen().offset, 10500.0);
}

// ---- The 16-bit blocks ------------------------------------------------------------------------

struct WideRow {
    int typeCode;
    size_t blockSize;
    size_t samples;
    // The hold trace follows the live one directly: 44 + 2 * 640 = 1324 and 44 + 2 * 100 = 244.
    // Another trace of the same length ends the block, at 2604 and 444 bytes.
    size_t holdOffset;
};

TEST_F(SpectrumTest, ZvTracesAreBigEndianFrom44AndTakeTheConnectedIdentity) {
    const WideRow rows[] = {{38, 2604, 640, 1324}, {39, 444, 100, 244}};
    for (const WideRow& row : rows) {
        SCOPED_TRACE(row.typeCode);
        Bytes block = ScreenBlock(row.blockSize, 0);  // the points code does not change 16-bit traces
        for (size_t i = 0; i < row.samples; ++i) {
            // The live values run from 0x1000 to at most 0x127F and the hold values from 0x8000 to
            // at most 0x827F, so the traces cannot be mistaken for each other. A swapped byte
            // order would turn 0x1000 into 0x0010, and a signed read would make the hold values
            // negative.
            StoreBE16(&block[44 + 2 * i], static_cast<WORD>(0x1000 + i));
            StoreBE16(&block[row.holdOffset + 2 * i], static_cast<WORD>(0x8000 + i));
        }
        instrument.SetSpectrum(1, block);
        std::unique_ptr<CSpectrumZvRecord> record;
        if (row.typeCode == 38)
            record = std::make_unique<CChannel_Spettro_ZV38>(SpectrumPropriety(1));
        else
            record = std::make_unique<CChannel_Spettro_ZV32Y>(SpectrumPropriety(1));
        // The fake is shared by both rows; without this, the first call looked at in the second
        // row would be the read of the first.
        instrument.ClearCalls();
        ASSERT_EQ(record->ReadFromInstrument(1), 1);
        EXPECT_EQ(instrument.Calls()[0].count, static_cast<int>(row.blockSize));
        ASSERT_EQ(record->GetLiveTrace().size(), row.samples);
        for (size_t i = 0; i < row.samples; ++i) {
            EXPECT_EQ(record->GetLiveTrace()[i], 0x1000 + i) << i;
            EXPECT_EQ(record->GetHoldTrace()[i], 0x8000 + i) << i;
        }
        EXPECT_EQ(record->GetScreen().centre, 474.0);
        EXPECT_EQ(record->GetScreen().digital, 1);
        EXPECT_EQ(record->GetScreen().mode, 2);
        EXPECT_EQ(record->GetScreen().points, 0);
        EXPECT_EQ(record->GetScreen().offset, 16.0);
        // The block does hold A1 A2 A3 at 35 to 37, but the ZV classes do not take them over.
        EXPECT_EQ(Bytes(record->GetScreen().further, record->GetScreen().further + 3), Bytes(3, 0));
        // No caption was set: the read itself fills model, second text and serial from the
        // connected instrument.
        EXPECT_EQ(record->GetModelText(), "ZV38");
        EXPECT_EQ(record->GetSecondText(), "ZV38");
        EXPECT_EQ(record->GetSerialNumber(), 305u);
        EXPECT_EQ(record->GetSpectrumName(), "SPEC 3");
    }
}

// ---- The Kelvo block ---------------------------------------------------------------------------

Bytes KelvoBlock(const Bytes& first, const Bytes& second) {
    // The two frequencies lie at 16 and 20. From 24 on come the reference 03 84, the variant at
    // 26, a code at 27 whose meaning depends on the kind, the dB code at 28 and the further bytes
    // at 29 to 31. Two traces of 120 single bytes follow at 32 and 152 and fill the 272 bytes. The
    // falling trace runs from 200 to 81 and does not wrap.
    Bytes block(272, 0);
    std::copy(first.begin(), first.end(), block.begin() + 16);
    std::copy(second.begin(), second.end(), block.begin() + 20);
    const Bytes rest = {0x03, 0x84, 0x01, 0x04, 0x02, 0xB1, 0xB2, 0xB3};
    std::copy(rest.begin(), rest.end(), block.begin() + 24);
    for (size_t i = 0; i < 120; ++i) {
        block[32 + i] = static_cast<BYTE>(i);
        block[152 + i] = static_cast<BYTE>(200 - i);
    }
    return block;
}

TEST_F(SpectrumTest, KelvoIngressTakesStartAndStopAndCentresBetweenThem) {
    // Ingress frequencies count 1/1000 MHz, not 1/10000 as in a zoom block: 0x00072BF0 is 470000,
    // so 470.0, and 0x000D2730 is 862000, so 862.0. The centre is worked out as (470 + 862) / 2 =
    // 666. The last argument is the kind under which the fake keeps the block.
    instrument.SetSpectrum(0, KelvoBlock({0x00, 0x07, 0x2B, 0xF0}, {0x00, 0x0D, 0x27, 0x30}), 3);
    CChannel_Spettro_Kelvo record(SpectrumPropriety(0));
    ASSERT_EQ(record.ReadFromInstrument(3, 0), 1);
    EXPECT_EQ(record.GetKind(), 3);
    EXPECT_EQ(record.GetStartFrequency(), 470.0);
    EXPECT_EQ(record.GetStopFrequency(), 862.0);
    EXPECT_EQ(record.GetScreen().centre, 666.0);
    EXPECT_EQ(record.GetScreen().reference, 90.0);
    EXPECT_EQ(record.GetReadReferenceLevel(), 90.0);
    // For ingress, byte 26 is the ingress variant and byte 27 the sweep time code, so the span
    // code stays 0.
    EXPECT_EQ(record.GetIngressVariant(), 1);
    EXPECT_EQ(record.GetSweepTimeCode(), 4);
    EXPECT_EQ(record.GetScreen().spanCode, 0);
    EXPECT_EQ(record.GetScreen().dbCode, 2);
    EXPECT_EQ(Bytes(record.GetScreen().further, record.GetScreen().further + 3), (Bytes{0xB1, 0xB2, 0xB3}));
    // The last live sample and the first hold sample check both sides of the border at byte 152.
    EXPECT_EQ(record.GetLiveTrace()[119], 119);
    EXPECT_EQ(record.GetHoldTrace()[0], 200);
    EXPECT_EQ(record.GetSpectrumName(), "SPEC 3");
    ASSERT_EQ(instrument.CallNames(), std::vector<std::string>{"ReadSpectrumAlt"});
    // This class reads through a call of its own that also carries the kind. Its
    // ReadFromInstrument takes the kind first and the file number second, the reverse of the
    // fake's SetSpectrum.
    EXPECT_EQ(instrument.Calls()[0].value, 3);
    EXPECT_EQ(instrument.Calls()[0].count, 272);
}

TEST_F(SpectrumTest, KelvoZoomTakesCentreSecondAndSpan) {
    // Zoom blocks scale like the screen blocks: the same bytes give 474.0 and 1.5 when divided by
    // 10000.
    instrument.SetSpectrum(1, KelvoBlock({0x00, 0x48, 0x53, 0xA0}, {0x00, 0x00, 0x3A, 0x98}), 4);
    CChannel_Spettro_Kelvo record(SpectrumPropriety(1));
    ASSERT_EQ(record.ReadFromInstrument(4, 1), 1);
    EXPECT_EQ(record.GetScreen().centre, 474.0);
    EXPECT_EQ(record.GetScreen().second, 1.5);
    EXPECT_EQ(record.GetZoomVariant(), 1);
    // Byte 27, the sweep time code of an ingress block, is the span code here. The fields that
    // belong to ingress keep their zeros.
    EXPECT_EQ(record.GetScreen().spanCode, 4);
    EXPECT_EQ(record.GetSweepTimeCode(), 0);
    EXPECT_EQ(record.GetStartFrequency(), 0.0);
    EXPECT_EQ(record.GetScreen().reference, record.GetReadReferenceLevel());
}

TEST_F(SpectrumTest, KelvoKindsOtherThanZoomAndIngressReadNothing) {
    // The fake does hold a spectrum of kind 5, so the refusal comes from the record. It is made
    // before the instrument is called and leaves kind and name unset.
    instrument.SetSpectrum(0, KelvoBlock({0, 0, 0, 1}, {0, 0, 0, 2}), 5);
    CChannel_Spettro_Kelvo record(SpectrumPropriety(0));
    EXPECT_EQ(record.ReadFromInstrument(5, 0), 0);
    EXPECT_EQ(record.ReadFromInstrument(0, 0), 0);
    EXPECT_TRUE(instrument.Calls().empty());
    EXPECT_EQ(record.GetKind(), 0);
    EXPECT_EQ(record.GetSpectrumName(), "");
}

// ---- Failed and refused reads ------------------------------------------------------------------

TEST_F(SpectrumTest, AFailedReadLeavesEverythingAsItWas) {
    // A good read first, so that there is a state to preserve.
    instrument.SetSpectrum(0, ScreenBlock(678, 2));
    CChannel_Spettro record(SpectrumPropriety(0));
    ASSERT_EQ(record.ReadFromInstrument(0), 1);
    // The fake fills the block before it fails, as a read broken off halfway does.
    Bytes garbage(678, 0x5A);
    instrument.SetSpectrum(0, garbage);
    instrument.m_strSpectrumName = "GARBAGE";
    // From here on the fake reports failure, though it has already delivered the block. A record
    // that decoded straight into its own fields would now hold the garbage, and live sample 5
    // would be 0x5A instead of 0.
    instrument.SetAnswer("ReadSpectrum", 0);
    EXPECT_EQ(record.ReadFromInstrument(0), 0);
    EXPECT_EQ(Bytes(record.GetBlock().begin(), record.GetBlock().end()), ScreenBlock(678, 2));
    EXPECT_EQ(record.GetScreen().centre, 474.0);
    EXPECT_EQ(record.GetLiveTrace()[5], 0);
    EXPECT_EQ(record.GetSpectrumName(), "SPEC 3");
    EXPECT_EQ(record.GetPropriety()->GetName(), "SPEC 3");

    instrument.SetSpectrum(0, KelvoBlock({0, 7, 0x2B, 0xF0}, {0, 0x0D, 0x27, 0x30}), 3);
    CChannel_Spettro_Kelvo kelvo(SpectrumPropriety(0));
    ASSERT_EQ(kelvo.ReadFromInstrument(3, 0), 1);
    instrument.SetAnswer("ReadSpectrumAlt", 0);
    // Asks for zoom while an ingress spectrum is held. The kind must not change on failure,
    // because it decides how the held block is understood and is passed along when the spectrum is
    // erased.
    EXPECT_EQ(kelvo.ReadFromInstrument(4, 0), 0);
    EXPECT_EQ(kelvo.GetKind(), 3) << "the kind of the spectrum held";
    EXPECT_EQ(kelvo.GetScreen().centre, 666.0);
}

TEST_F(SpectrumTest, WithoutPropertyRecordOrInstrumentNothingIsRead) {
    CChannel_Spettro spettro;
    CChannel_Spettro_ZV38 zv38;
    CChannel_Spettro_Kelvo kelvo;
    EXPECT_EQ(spettro.ReadFromInstrument(0), 0);
    EXPECT_EQ(zv38.ReadFromInstrument(0), 0);
    EXPECT_EQ(kelvo.ReadFromInstrument(3, 0), 0);
    // Removed only after the first three reads, so that those fail for want of a property record
    // alone and this one for want of an instrument alone.
    app.m_pInstrument = nullptr;
    CChannel_Spettro owned(SpectrumPropriety(0));
    EXPECT_EQ(owned.ReadFromInstrument(0), 0);
    EXPECT_TRUE(instrument.Calls().empty());
    EXPECT_EQ(zv38.GetModelText(), "");
}

// ---- Erasing -----------------------------------------------------------------------------------

TEST_F(SpectrumTest, ADownloadOnlyErasesAMarkedSpectrum) {
    CChannel_Spettro spettro(SpectrumPropriety(6));
    CChannel_Spettro_ZV32Y zv32y(SpectrumPropriety(7));
    instrument.SetSpectrum(8, KelvoBlock({0, 0, 0, 0}, {0, 0, 0, 0}), 4);
    CChannel_Spettro_Kelvo kelvo(SpectrumPropriety(8));
    // The other two records need no read, as their file number comes from the property record. An
    // erase of this one also passes the kind, which only a read supplies.
    ASSERT_EQ(kelvo.ReadFromInstrument(4, 8), 1);
    instrument.ClearCalls();
    // The list type is spelled out because pointers to different classes give a braced list no
    // common type to deduce.
    for (CProgram* record : std::initializer_list<CProgram*>{&spettro, &zv32y, &kelvo})
        EXPECT_EQ(record->DownloadToInstrument(), 0);
    EXPECT_TRUE(instrument.Calls().empty());

    for (CProgram* record : std::initializer_list<CProgram*>{&spettro, &zv32y, &kelvo}) {
        record->MarkForErase();
        EXPECT_EQ(record->DownloadToInstrument(), 1);
    }
    ASSERT_EQ(instrument.CallNames(),
              (std::vector<std::string>{"EraseSpectrumItem", "EraseSpectrumItem", "EraseSpectrumItemAlt"}));
    EXPECT_EQ(instrument.Calls()[0].file, 6);
    // The number is the one given to the property record; this record was not read before.
    EXPECT_EQ(instrument.Calls()[1].file, 7);
    EXPECT_EQ(instrument.Calls()[2].file, 8);
    EXPECT_EQ(instrument.Calls()[2].value, 4);

    instrument.SetAnswer("EraseSpectrumItem", 0);
    EXPECT_EQ(spettro.DownloadToInstrument(), 0) << "the instrument's refusal is passed on";

    instrument.ClearCalls();
    // Marked, but without a property record there is no file number to erase, so the instrument is
    // not called.
    CChannel_Spettro bare;
    bare.MarkForErase();
    EXPECT_EQ(bare.DownloadToInstrument(), 0);
    EXPECT_TRUE(instrument.Calls().empty());
}

// ---- Info lines --------------------------------------------------------------------------------

TEST_F(SpectrumTest, TemplateInstallerGivesSevenLines) {
    CChannel_Spettro record;
    record.SetCaption(1234, "KZ 8", Array(TemplateLines()), "ACME", "roof", "ID");
    ASSERT_TRUE(record.IsInstallerInfoDefault());
    // Installer lines equal to the template are shown as one NO INFORMATION line. The serial is
    // padded on the left to four places, so 7 appears with three extra spaces, while a longer one
    // such as 123456 is printed in full.
    const std::vector<std::string> expected = {"KZ 8  -  ID  -  SERIAL N.: 1234", "", "INSTALLER: NO INFORMATION",
                                               "CUSTOMER: ACME", "NOTES: roof", "", ""};
    EXPECT_EQ(InfoLines(record), expected);
    EXPECT_EQ(InfoLines(record), expected) << "the sequence starts again";
    EXPECT_EQ(record.GetInfoLineCount(), 7);
}

// The first installer line stands behind the label, and later ones are indented by the label's 11
// characters. Empty lines between them are dropped: entries 0, 4 and 7 come out as three lines in
// a row, followed by one empty line.
TEST_F(SpectrumTest, InstallerLinesSkipTheEmptyOnes) {
    std::vector<std::string> lines(13);
    lines[0] = "ACME S.p.A.";
    lines[4] = "Via Roma 1";
    lines[7] = "info@acme.it";
    CChannel_Spettro record;
    record.SetCaption(7, "KZ 8", Array(lines), "C", "N", "ID");
    EXPECT_FALSE(record.IsInstallerInfoDefault());
    const std::vector<std::string> expected = {"KZ 8  -  ID  -  SERIAL N.:    7",
                                               "",
                                               "INSTALLER: ACME S.p.A.",
                                               "           Via Roma 1",
                                               "           info@acme.it",
                                               "",
                                               "CUSTOMER: C",
                                               "NOTES: N",
                                               "",
                                               ""};
    EXPECT_EQ(InfoLines(record), expected);

    // A last line at 12 is followed by the one empty line too; lines past 12 are not shown.
    lines.assign(15, "");
    lines[12] = "LAST";
    lines[13] = "BEYOND";
    record.SetCaption(7, "KZ 8", Array(lines), "C", "N", "ID");
    // The first line is empty here, yet its label still appears, since the rule about skipping
    // empty lines applies only from the second on.
    const std::vector<std::string> last = {"KZ 8  -  ID  -  SERIAL N.:    7", "", "INSTALLER: ", "           LAST", "",
                                           "CUSTOMER: C", "NOTES: N", "", ""};
    EXPECT_EQ(InfoLines(record), last);

    // No installer lines at all.
    record.SetCaption(7, "KZ 8", CStringArray(), "C", "N", "ID");
    EXPECT_EQ(InfoLines(record), (std::vector<std::string>{"KZ 8  -  ID  -  SERIAL N.:    7", "", "INSTALLER: ", "",
                                                           "CUSTOMER: C", "NOTES: N", "", ""}));
}

TEST_F(SpectrumTest, TwelveTemplateLinesAreNotTheTemplate) {
    std::vector<std::string> lines = TemplateLines();
    // One line short of the template already counts as real installer text and is listed line by
    // line.
    lines.pop_back();
    CChannel_Spettro record;
    record.SetCaption(0, "", Array(lines), "", "", "");
    EXPECT_FALSE(record.IsInstallerInfoDefault());
    // Entry 2 follows the caption line and an empty one. The spaces in front of the star, beyond
    // the one after the label, belong to the template line.
    EXPECT_EQ(InfoLines(record)[2], "INSTALLER:            * COMPANY NAME *");

    CChannel_Spettro_Kelvo kelvo;
    kelvo.SetCaption(0, "", Array(lines), "", "", "");
    EXPECT_FALSE(kelvo.IsInstallerInfoDefault());
    kelvo.SetCaption(0, "", Array(TemplateLines()), "", "", "");
    EXPECT_TRUE(kelvo.IsInstallerInfoDefault());
    CChannel_Spettro empty;
    // Having no installer lines at all is not the same as having the template.
    EXPECT_FALSE(empty.IsInstallerInfoDefault());
}

TEST_F(SpectrumTest, OtherClassesGiveNameModelAndSerialCustomerAndNotes) {
    instrument.SetSpectrum(0, ScreenBlock(444, 2));
    CChannel_Spettro_ZV32Y zv(SpectrumPropriety(0));
    ASSERT_EQ(zv.ReadFromInstrument(0), 1);
    zv.SetCustomer("ACME");
    zv.SetNotes("roof");
    // These classes give four lines, the last of them empty, and show no installer part. The
    // serial 305 is padded to four places as well.
    EXPECT_EQ(InfoLines(zv), (std::vector<std::string>{"NAME SPEC 3  -  INSTRUMENT MODEL:ZV38  - INSTRUMENT SERIAL N.:  305",
                                                        "CUSTOMER: ACME", "NOTES: roof", ""}));

    CChannel_Spettro_Kelvo kelvo;
    kelvo.SetCaption(123456, "IDENT", {}, "C", "N", "KELVO 3");
    // The model shown is the second text of the caption, KELVO 3, not its model argument IDENT.
    // The name is empty because nothing was read, which leaves the bare spaces after NAME.
    EXPECT_EQ(InfoLines(kelvo), (std::vector<std::string>{"NAME   -  INSTRUMENT MODEL:KELVO 3  - INSTRUMENT SERIAL N.: 123456",
                                                           "CUSTOMER: C", "NOTES: N", ""}));
    EXPECT_EQ(kelvo.GetInfoLineCount(), 4);
}

// ---- Caption -----------------------------------------------------------------------------------

TEST_F(SpectrumTest, CaptionIsStoredExceptOnTheZvClasses) {
    const CStringArray lines = Array({"ONE", "TWO"});
    CChannel_Spettro spettro;
    CChannel_Spettro_Kelvo kelvo;
    CChannel_Spettro_ZV38 zv;
    for (CSpectrumRecord* record : std::initializer_list<CSpectrumRecord*>{&spettro, &kelvo})
        EXPECT_EQ(record->SetCaption(42, "MODEL", lines, "CUST", "NOTE", "SECOND"), 1);
    // The ZV classes answer 0 and store none of it, as their identity comes from the read.
    // Customer and notes can still be set one at a time, as the loop at the end shows.
    EXPECT_EQ(zv.SetCaption(42, "MODEL", lines, "CUST", "NOTE", "SECOND"), 0);
    EXPECT_EQ(zv.GetCustomer(), "");
    EXPECT_EQ(zv.GetSerialNumber(), 0u);

    // GetInstallerLines appends without clearing: the one line already there and two from the
    // first record make 3, two more make 5, and the ZV record adds none.
    CStringArray out = Array({"KEEP"});
    EXPECT_EQ(spettro.GetInstallerLines(out), 1);
    ASSERT_EQ(out.GetSize(), 3);
    EXPECT_EQ(out[0], "KEEP");
    EXPECT_EQ(out[2], "TWO");
    EXPECT_EQ(kelvo.GetInstallerLines(out), 1);
    EXPECT_EQ(out.GetSize(), 5);
    EXPECT_EQ(zv.GetInstallerLines(out), 0);
    EXPECT_EQ(out.GetSize(), 5);

    EXPECT_EQ(spettro.GetSerialNumber(), 42u);
    EXPECT_EQ(spettro.GetModelText(), "MODEL");
    EXPECT_EQ(spettro.GetSecondText(), "SECOND");
    EXPECT_EQ(spettro.GetCustomer(), "CUST");
    EXPECT_EQ(spettro.GetNotes(), "NOTE");
    for (CSpectrumRecord* record : std::initializer_list<CSpectrumRecord*>{&spettro, &kelvo, &zv}) {
        EXPECT_EQ(record->SetCustomer("NEW C"), 1);
        EXPECT_EQ(record->SetNotes("NEW N"), 1);
        EXPECT_EQ(record->GetCustomer(), "NEW C");
        EXPECT_EQ(record->GetNotes(), "NEW N");
    }
}

// ---- Properties forms --------------------------------------------------------------------------

const std::vector<CString> kZooms = {"100%", "150%", "200%", "300%", "400%", "600%"};

TEST_F(SpectrumTest, FillsForm210) {
    CFormProbe form(210, {{1128, CtlKind::kEdit},
                          {1129, CtlKind::kEdit},
                          {1130, CtlKind::kEdit},
                          {1131, CtlKind::kButton},
                          {1132, CtlKind::kEdit},
                          {1133, CtlKind::kEdit},
                          {1092, CtlKind::kComboBox}});
    CChannel_Spettro record;
    record.SetSpectrumName("SPEC 1");
    // A serial with all bits set comes out as -1 below, so the form shows the number as signed,
    // although GetSerialNumber is unsigned. The template lines make the button read NO INFO.
    record.SetCaption(0xFFFFFFFF, "KZ 8", Array(TemplateLines()), "ACME", "roof", "ID");
    ASSERT_EQ(record.FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(1128), "SPEC 1");
    EXPECT_EQ(form.Text(1129), "KZ 8");
    EXPECT_EQ(form.Text(1130), "-1");
    EXPECT_EQ(form.Text(1131), "NO INFO");
    EXPECT_EQ(form.Text(1132), "ACME");
    EXPECT_EQ(form.Text(1133), "roof");
    EXPECT_EQ(form.TextLimit(1132), 100u);
    EXPECT_EQ(form.TextLimit(1133), 100u);
    EXPECT_EQ(form.Items(1092), kZooms);
    EXPECT_EQ(form.Selection(1092), 0);

    // Filling the same form again with real installer text changes the button. The zoom list must
    // be emptied first, or it would grow to 12 entries.
    record.SetCaption(12, "KZ 8", Array({"ACME"}), "", "", "ID");
    ASSERT_EQ(record.FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(1131), "Get Info...");
    EXPECT_EQ(form.Text(1130), "12");
    EXPECT_EQ(form.Items(1092).size(), 6u) << "the list is filled afresh";
}

TEST_F(SpectrumTest, FillsForm265) {
    CFormProbe form(265, {{1476, CtlKind::kEdit},
                          {1477, CtlKind::kEdit},
                          {1478, CtlKind::kEdit},
                          {1479, CtlKind::kEdit},
                          {1480, CtlKind::kEdit},
                          {1481, CtlKind::kComboBox}});
    // Model and serial on this form can only come from a read, because the class refuses a
    // caption.
    instrument.SetSpectrum(0, ScreenBlock(2604, 2));
    CChannel_Spettro_ZV38 record(SpectrumPropriety(0));
    ASSERT_EQ(record.ReadFromInstrument(0), 1);
    record.SetCustomer("ACME");
    ASSERT_EQ(record.FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(1476), "SPEC 3");
    EXPECT_EQ(form.Text(1477), "ZV38");
    EXPECT_EQ(form.Text(1478), "305");
    EXPECT_EQ(form.Text(1479), "ACME");
    EXPECT_EQ(form.TextLimit(1479), 100u);
    EXPECT_EQ(form.TextLimit(1480), 100u);
    EXPECT_EQ(form.Items(1481), kZooms);
    EXPECT_EQ(form.Selection(1481), 0);
}

TEST_F(SpectrumTest, FillsForm224WithTheLevelUnits) {
    CFormProbe form(224, {{1167, CtlKind::kEdit},
                          {1168, CtlKind::kEdit},
                          {1169, CtlKind::kEdit},
                          {1170, CtlKind::kEdit},
                          {1171, CtlKind::kEdit},
                          {1172, CtlKind::kComboBox},
                          {1173, CtlKind::kComboBox}});
    CChannel_Spettro_Kelvo record;
    record.SetSpectrumName("ING 1");
    record.SetCaption(77, "IDENT", {}, "C", "N", "KELVO 3");
    ASSERT_EQ(record.FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(1167), "ING 1");
    // As in the info lines, the second text is shown as the model and IDENT does not appear.
    EXPECT_EQ(form.Text(1168), "KELVO 3");
    EXPECT_EQ(form.Text(1169), "77");
    EXPECT_EQ(form.Text(1170), "C");
    EXPECT_EQ(form.Text(1171), "N");
    EXPECT_EQ(form.TextLimit(1171), 100u);
    EXPECT_EQ(form.Items(1172), kZooms);
    EXPECT_EQ(form.Items(1173), (std::vector<CString>{"dBuV", "dBmV", "dBm"}));
    EXPECT_EQ(form.Selection(1173), 0);
    // A missing form is answered with 0 instead of being used.
    EXPECT_EQ(record.FillPropertiesForm(nullptr), 0);
}

}  // namespace
