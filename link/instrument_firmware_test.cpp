/*
 * Exercises CheckFirmwareTag on an instrument whose model, header flag and tag are set directly,
 * with no package file or connection involved. Each test creates the scripted message box before
 * the check, so that it can supply the answer and record the boxes shown. The outcome is judged by
 * the return value together with those boxes. Expected texts take display names from
 * ModelDisplayName, so a renamed model needs no change here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "link/instrument.h"
#include "link/model_table.h"
#include "testing/scripted_messagebox.h"

namespace {

class CPackageModel : public CInstrument {
public:
    CPackageModel(int model, const char* tag) {
        m_nModelCode = model;
        m_bHasFirmwareHeader = 1;
        // Copies at most 8 bytes and no terminator, so a shorter tag ends at whatever the field
        // already holds after it.
        std::memcpy(m_firmwareHeader.modelTag, tag, std::min<size_t>(std::strlen(tag), 8));
    }
    int SendHomeKey() override { return 1; }
    int SendKey(BYTE) override { return 1; }
    CByteArray* Transact(CByteArray* frame, WORD, int, int, BYTE) override {
        delete frame;
        return nullptr;
    }
};

TEST(CheckFirmwareTag, APackageWithoutHeaderPassesSilently) {
    CScriptedMessageBox boxes;
    // The last test has this same tag refused on model 51, so silence here shows that the header
    // flag is looked at before the tag.
    CPackageModel meter(51, "BJVRUS");
    meter.m_bHasFirmwareHeader = 0;
    EXPECT_TRUE(meter.CheckFirmwareTag());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(CheckFirmwareTag, OwnTagPassesWithoutAQuestion) {
    CScriptedMessageBox boxes;
    // Six characters and the line end make exactly the 8 bytes that the constructor copies.
    CPackageModel meter(8, "zk7/8j\r\n");
    EXPECT_TRUE(meter.CheckFirmwareTag());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(CheckFirmwareTag, AnOlderModelsTagAsksAndTheAnswerDecides) {
    for (int answer : {IDYES, IDNO}) {
        CScriptedMessageBox boxes;
        boxes.Answer(answer);
        CPackageModel meter(5, "ZK3");
        EXPECT_EQ(meter.CheckFirmwareTag(), answer == IDYES ? TRUE : FALSE);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        const CString expected = "Loading firmware for " + ModelDisplayName(7) + ". You Select " +
                                 ModelDisplayName(5) + ". Continue?";
        EXPECT_EQ(boxes.Boxes()[0].text, expected);
        EXPECT_EQ(boxes.Boxes()[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
    }
}

TEST(CheckFirmwareTag, OlderModelsOfTheTagListAreNamedByTheTag) {
    CScriptedMessageBox boxes;
    boxes.Answer(IDNO);
    CPackageModel meter(5, "GZE5");
    EXPECT_FALSE(meter.CheckFirmwareTag());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Loading firmware for GZE5. You Select " + ModelDisplayName(5) + ". Continue?");
}

// Refusals: the other hardware variant, a foreign tag named by both models' display names, and
// an unknown tag named as it stands; each one box with OK and the question icon.
TEST(CheckFirmwareTag, ForeignTagsAreRefusedWithTheirMessage) {
    struct Case {
        int model;
        const char* tag;
        int32_t variantOf18;
        CString text;
    } const cases[] = {
        {18, "ZX52", 1, CString("Meter doesn't match with selected FW")},
        {51, "BJVRUS", 0, "Cannot download FW of " + ModelDisplayName(52) + " on " + ModelDisplayName(51)},
        {30, " NOSUCH ", 0, "Cannot download FW of NOSUCH on " + ModelDisplayName(30)},
    };
    for (const Case& c : cases) {
        CScriptedMessageBox boxes;
        CPackageModel meter(c.model, c.tag);
        // Set after construction because the constructor leaves the variant alone; only the model
        // 18 case uses a value other than 0.
        meter.m_hardwareVariant[0] = c.variantOf18;
        EXPECT_FALSE(meter.CheckFirmwareTag()) << c.tag;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.tag;
        EXPECT_EQ(boxes.Boxes()[0].text, c.text);
        EXPECT_EQ(boxes.Boxes()[0].type, UINT(MB_OK | MB_ICONQUESTION)) << c.tag;
    }
}

}  // namespace
