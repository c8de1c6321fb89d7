// The cell-count search on a file in memory: a pass reads `cells` bytes and a WORD that must equal
// the cell count; the main archive reads a WORD before the body and one behind it.
#include "channels/measure/cell_count_search.h"

#include <gmock/gmock.h>

#include <utility>
#include <vector>

#include "platform/base/archive.h"
#include "platform/base/file.h"

namespace {

using ::testing::ElementsAre;

struct Outcome {
    int cells = 0;
    std::vector<int> tried;       // the cell count of every pass
    std::vector<BYTE> firstByte;  // the first byte each pass read
    WORD after = 0;               // what the main archive read behind the body
};

// Header 0xBEEF, then the body, then (when trailer) 0x1234.
std::vector<BYTE> File(std::vector<BYTE> body, bool trailer = true) {
    std::vector<BYTE> bytes = {0xEF, 0xBE};
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (trailer) bytes.insert(bytes.end(), {0x34, 0x12});
    return bytes;
}

Outcome Search(const std::vector<BYTE>& bytes, CellCountRetry retry, int first = 3) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    WORD header = 0;
    ar >> header;
    EXPECT_EQ(header, 0xBEEF);
    Outcome outcome;
    outcome.cells = SearchCellCount(ar, first, retry, [&](CArchive& body, int cells) {
        outcome.tried.push_back(cells);
        std::vector<BYTE> read(static_cast<size_t>(cells));
        body.ReadExact(read.data(), static_cast<UINT>(cells));
        outcome.firstByte.push_back(read[0]);
        WORD check = 0;
        body >> check;
        return check == cells;
    });
    if (ar.GetRemaining() >= 2) ar >> outcome.after;
    return outcome;
}

TEST(CellCountSearchTest, RejectedPassIsReadAgainFromTheSameStartWithOneCellFewer) {
    for (CellCountRetry retry : {CellCountRetry::kOnRejection, CellCountRetry::kOnRejectionOrArchiveError}) {
        const Outcome outcome = Search(File({0xAA, 0xBB, 0x02, 0x00}), retry);
        EXPECT_EQ(outcome.cells, 2);
        EXPECT_THAT(outcome.tried, ElementsAre(3, 2));
        EXPECT_THAT(outcome.firstByte, ElementsAre(0xAA, 0xAA));
        EXPECT_EQ(outcome.after, 0x1234) << "the main archive reads on behind the accepted pass";
    }
}

TEST(CellCountSearchTest, FirstPassAcceptedReadsOnce) {
    const Outcome outcome = Search(File({0xAA, 0xBB, 0xCC, 0x03, 0x00}), CellCountRetry::kOnRejection);
    EXPECT_EQ(outcome.cells, 3);
    EXPECT_THAT(outcome.tried, ElementsAre(3));
    EXPECT_EQ(outcome.after, 0x1234);
}

TEST(CellCountSearchTest, ArchiveErrorRetriedOnlyWhenAsked) {
    // Three cells and their WORD run past the end of the file; two cells fit exactly.
    const std::vector<BYTE> bytes = File({0xAA, 0xBB, 0x02, 0x00}, false);
    const Outcome outcome = Search(bytes, CellCountRetry::kOnRejectionOrArchiveError);
    EXPECT_EQ(outcome.cells, 2);
    EXPECT_THAT(outcome.tried, ElementsAre(3, 2));
    EXPECT_THROW(Search(bytes, CellCountRetry::kOnRejection), CArchiveException);
}

TEST(CellCountSearchTest, EndsBelowOneCellAsADamagedFile) {
    struct Case {
        CellCountRetry retry;
        bool throws;  // the pass throws an archive error instead of answering false
    };
    for (const Case& c : {Case{CellCountRetry::kOnRejection, false}, Case{CellCountRetry::kOnRejectionOrArchiveError, false},
                          Case{CellCountRetry::kOnRejectionOrArchiveError, true}}) {
        const std::vector<BYTE> bytes = File({0xAA, 0xBB, 0xCC, 0xDD});
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        std::vector<int> tried;
        try {
            SearchCellCount(ar, 21, c.retry, [&](CArchive&, int cells) {
                tried.push_back(cells);
                if (c.throws) throw CArchiveException(CArchiveException::endOfFile);
                return false;
            });
            ADD_FAILURE() << "no pass was accepted, yet the search answered";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::genericException);
        }
        ASSERT_EQ(tried.size(), 21u);
        EXPECT_EQ(tried.front(), 21);
        EXPECT_EQ(tried.back(), 1);
    }
}

TEST(CellCountSearchTest, StoringArchiveIsRefused) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    int passes = 0;
    EXPECT_THROW(SearchCellCount(ar, 21, CellCountRetry::kOnRejection, [&](CArchive&, int) { return ++passes > 0; }),
                 CArchiveException);
    EXPECT_EQ(passes, 0);
}

TEST(CellCountSearchTest, PlausibleVersions) {
    struct Case {
        int hardware, major, minor;
        bool plausible;
    };
    const Case cases[] = {
        {100, 1, 0, true},  {300, 9, 99, true}, {125, 3, 7, true},   {99, 3, 7, false},
        {301, 3, 7, false}, {125, 0, 7, false}, {125, 10, 7, false}, {125, 3, -1, false},
        {125, 3, 100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeasureVersionsPlausible(c.hardware, c.major, c.minor), c.plausible)
            << c.hardware << " " << c.major << "." << c.minor;
}

// A revision a stored table cannot tell from a misread is kept as not given; not given passes
// only at the layout's own cell count, beside firmware versions in range.
TEST(CellCountSearchTest, RevisionsKeptAndAccepted) {
    const std::pair<int, int> revisions[] = {{0, 0}, {99, 0}, {100, 100}, {300, 300}, {301, 0}, {255, 255}};
    for (const auto& [answered, kept] : revisions) EXPECT_EQ(MeasureRevisionToKeep(answered), kept) << answered;
    struct Case {
        int cells, hardware, major, minor;
        bool accepted;
    };
    const Case cases[] = {
        {21, 125, 3, 7, true}, {20, 125, 3, 7, true}, {21, 0, 3, 7, true},  {20, 0, 3, 7, false},
        {21, 0, 0, 0, false},  {21, 0, 3, 100, false}, {21, 7, 3, 7, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeasureVersionsAccepted(c.cells, 21, c.hardware, c.major, c.minor), c.accepted)
            << c.cells << " cells, " << c.hardware << " " << c.major << "." << c.minor;
}

}  // namespace
