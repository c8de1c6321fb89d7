// File > Import of a ".mem2" of 252 TV plans (0.38 MB, written by the program's own writer as a
// whole memory plan's export) in the running application with the real progress window, until
// its window is painted, next to reading the file alone: each plan's element found and decoded,
// and the file read, checked and decoded into the memory plan the program holds, without a
// window. Prints the times, their ratios, and what one plan costs and each further one. The
// figures mean something in a Release build with the tests (see the README); the tests run it
// once (the _smoke entry) so that it keeps working, and there only the import's outcome counts:
// the memory plan it gives exports the file's elements again byte for byte.
//
//   kavlo_app_mem2_import_bench                      one import, its figures
//   kavlo_app_mem2_import_bench --gtest_repeat=10    ten
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/app_test_support.h"
#include "app/mem2_test_files.h"
#include "app/resources/commands.h"
#include "link/datfile_entry.h"
#include "link/import_pieces.h"
#include "plan/memory_doc.h"
#include "plan/plan_memory.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr int kPlans = 252;

// The data-file elements of a memory file: what follows its header.
std::string Elements(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t at = text.find("<content>");
    return at == std::string::npos ? std::string() : text.substr(at);
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

class Mem2ImportBench : public RunningShellTest {
protected:
    // File > Import of the file with the real progress window, until the memory plan's window
    // is painted (what the event loop does right after the command counts): its time (ms), the
    // memory document it opened in the memory view (null when none).
    double Import(const std::string& path, CMemoryDoc*& doc) {
        AfxSetFileDialogHook([&path](CFileDialog& dialog) {
            dialog.m_chosen = {CString(path.c_str())};
            return IDOK;
        });
        AfxInstallProgressWindow();
        const auto start = std::chrono::steady_clock::now();
        Command(ID_IMPORT);
        AfxProcessEvents();
        const double ms = Milliseconds(std::chrono::steady_clock::now() - start);
        CProgressDlg::SetWindowFactory(nullptr);
        AfxSetFileDialogHook(nullptr);
        doc = m_frame->m_pMemoryView ? dynamic_cast<CMemoryDoc*>(m_frame->m_pMemoryView->GetDocument()) : nullptr;
        return ms;
    }
};

TEST_F(Mem2ImportBench, ImportOf252PlansAgainstReadingAndDecodingTheFile) {
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(m_app->CreateInstrument(89));
    m_app->m_strMemoryFileName = "BIG_0_memory_4.mem";
    m_app->m_byMemoryVersion = 4;
    const std::string path = m_folders.Folder().File("big.mem2");
    const std::string onePlan = m_folders.Folder().File("one.mem2");
    CInstrument& meter = *m_app->m_pInstrument;
    ASSERT_TRUE(WriteTvPlansMemoryFile(meter, path, kPlans));
    ASSERT_TRUE(WriteTvPlansMemoryFile(meter, onePlan, 1));

    // Reading and decoding alone: the file read once, each plan's element found and decoded.
    const CString defaultName = m_app->m_strMemoryFileName;
    m_app->m_strMemoryFileName = path.c_str();
    const auto readStart = Clock::now();
    {
        const CDatFileReads oneRead;
        for (int f = 0; f < kPlans; ++f)
            ASSERT_TRUE(meter.LoadDatFileEntry(1, static_cast<BYTE>(f), static_cast<BYTE>(f))) << f;
    }
    const double readMs = Milliseconds(Clock::now() - readStart);

    // Reading the file into the memory plan the program holds, without a window: the file read
    // and checked whole, its directory taken, each plan's element decoded into its record.
    const auto planStart = Clock::now();
    {
        std::string bytes;
        ASSERT_TRUE(LoadImportFile(path.c_str(), bytes));
        ImportPieces pieces;
        ASSERT_TRUE(ReadImportPieces(bytes, TRUE, pieces));
        meter.m_directoryAnswer.RemoveAll();
        for (const ImportDataFile& element : pieces.dataFiles) {
            meter.m_directoryAnswer.Add(element.type);
            meter.m_directoryAnswer.Add(element.number);
        }
        const CDatFileReads checked(path.c_str(), std::move(bytes));
        CMemoryDoc plans;
        ASSERT_TRUE(meter.ReadInstrumentFilesForImport(0, &plans));
    }
    const double planMs = Milliseconds(Clock::now() - planStart);
    m_app->m_strMemoryFileName = defaultName;

    // What an import costs whatever the plans: the check, the progress window, the memory
    // plan's window.
    CMemoryDoc* doc = nullptr;
    const double oneMs = Import(onePlan, doc);
    ASSERT_NE(doc, nullptr);
    doc->OnCloseDocument();
    AfxProcessEvents();
    m_boxes.Clear();

    const double importMs = Import(path, doc);
    std::printf("%d plans, %lld bytes: read and decode %.2f ms, read into the memory plan %.2f ms, import %.2f ms "
                "(%.2f x, %.2f x); import of one plan %.2f ms, each further plan %.4f ms against %.4f ms to read and "
                "decode one, %.4f ms to read it into the memory plan\n",
                kPlans, static_cast<long long>(std::filesystem::file_size(path)), readMs, planMs, importMs,
                importMs / readMs, importMs / planMs, oneMs, (importMs - oneMs) / (kPlans - 1), readMs / kPlans,
                planMs / kPlans);
    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    ASSERT_NE(doc, nullptr);
    // The plans are numbered by their place in the file, which is their number here: the
    // imported memory plan gives the same elements again.
    const std::string again = m_folders.Folder().File("again.mem2");
    CMem2Writer* writer = GetMem2Writer();
    ASSERT_TRUE(writer->Open(again.c_str()));
    writer->WriteHeader();
    EXPECT_TRUE(doc->m_Root.ExportToMemFile());
    writer->WriteFooter();
    writer->Close();
    EXPECT_TRUE(Elements(again) == Elements(path)) << "the imported memory plan exports other elements";
    doc->OnCloseDocument();
    AfxProcessEvents();
}

}  // namespace
