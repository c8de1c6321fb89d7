// A document named on the command line that does not open: the program says why, naming the
// file, and then starts as it does without one (its main window, no document window, no question
// about saving what was never read). A file that holds no record of its kind (zero-filled, a
// sparse file of zeros) is refused as a file that cannot be read is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app_test_support.h"

namespace {

enum class CommandLineDamage { zeroFilled, sparseGiB, folder, readFails, garbage };

struct CommandLineCase {
    const char* name;
    const char* extension;
    CommandLineDamage damage;
};

// An ASSERT that fails here leaves only this function, so the caller wraps the call in
// ASSERT_NO_FATAL_FAILURE to stop the test as well.
void MakeDamaged(const std::string& path, CommandLineDamage damage) {
    switch (damage) {
    case CommandLineDamage::zeroFilled:
        // The stream is a temporary and closes at the end of the statement, so the 4096 bytes are
        // written out before the application opens the file.
        std::ofstream(path, std::ios::binary) << std::string(4096, '\0');
        break;
    case CommandLineDamage::sparseGiB: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Sets the length to 1 << 30 = 1,073,741,824 bytes without writing data; the unwritten
        // range reads back as zeros. The shift is done in off_t, the type ftruncate takes.
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
        ::close(fd);
        break;
    }
    case CommandLineDamage::folder:
        std::filesystem::create_directory(path);
        break;
    // The link leads to the memory of the process that opens it, where nothing is mapped at offset
    // 0, so a read from the start fails though the open succeeds.
    case CommandLineDamage::readFails:
        // Opens, and every read fails: unreadable whoever runs the tests, root included.
        std::filesystem::create_symlink("/proc/self/mem", path);
        break;
    case CommandLineDamage::garbage:
        std::ofstream(path, std::ios::binary) << "These are not the bytes of any document KAVLO writes.\n";
        break;
    }
}

// Shared by the parameterised test and a plain TEST_F; the latter has no parameter, so GetParam()
// must stay out of SetUp, TearDown and the helpers.
class CommandLineOpen : public testing::TestWithParam<CommandLineCase> {
protected:
    void SetUp() override { AfxEnsureGuiApplication(); }
    // Can run twice in one test: the XML test calls it after each pass, and the framework calls it
    // again at the end. Resetting m_app makes the second call do nothing.
    void TearDown() override {
        if (m_app) {
            if (CMainFrame* frame = m_app->GetMainFrame()) {
                frame->DestroyWindow();
                m_app->m_pMainWnd = nullptr;
                AfxProcessEvents();
            }
            m_app->ExitInstance();
            m_app.reset();
        }
    }

    // Counts documents through the templates, not through windows, so a document left behind
    // without a frame would still be found. GetNextDoc is called only to move the position on.
    int OpenDocuments() {
        int count = 0;
        POSITION templates = m_app->GetFirstDocTemplatePosition();
        while (templates != nullptr) {
            CDocTemplate* tmpl = m_app->GetNextDocTemplate(templates);
            POSITION docs = tmpl->GetFirstDocPosition();
            while (docs != nullptr) {
                tmpl->GetNextDoc(docs);
                ++count;
            }
        }
        return count;
    }

    IsolatedUserFolders m_folders;
    // Declared before m_app, so it is in place before the application starts and, as members are
    // destroyed in reverse order, outlives it.
    CScriptedMessageBox m_boxes;
    CFailUnansweredModals m_unanswered;
    std::unique_ptr<COrvaneApp> m_app;
};

TEST_P(CommandLineOpen, SaysWhyAndStartsAsWithoutAFile) {
    const std::string path = m_folders.Folder().File((std::string("damaged") + GetParam().extension).c_str());
    ASSERT_NO_FATAL_FAILURE(MakeDamaged(path, GetParam().damage));
    m_app = std::make_unique<COrvaneApp>();
    // The first entry takes the place of the program name; the document is the second, hence the
    // count of 2.
    const char* argv[] = {"kavlo", path.c_str()};
    m_app->SetCommandLine(2, argv);

    // Start-up has to succeed although the document does not open: the failure is reported in a
    // box, not by the return value.
    ASSERT_TRUE(m_app->InitInstance());
    AfxProcessEvents();

    ASSERT_NE(m_app->GetMainFrame(), nullptr);
    EXPECT_EQ(OpenDocuments(), 0);
    ASSERT_FALSE(m_boxes.Boxes().empty());
    EXPECT_NE(m_boxes.Boxes().front().text.Find(path.c_str()), -1) << m_boxes.Boxes().front().text;
    // The mask keeps only the button bits: a plain OK box with an icon still gives MB_OK, while a
    // Yes/No/Cancel question gives 3 and fails.
    for (const CScriptedMessageBox::Shown& box : m_boxes.Boxes()) {
        // Nothing was read, so nothing is asked about saving it.
        EXPECT_EQ(box.type & MB_TYPEMASK, UINT{MB_OK}) << box.text;
    }
}

// Four extensions with five kinds of damage each make 20 cases. The name field becomes the test
// name's suffix, so it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Damaged, CommandLineOpen,
    testing::Values(CommandLineCase{"ChannelPlanZeroFilled", ".chn", CommandLineDamage::zeroFilled},
                    CommandLineCase{"ChannelPlanSparseGiB", ".chn", CommandLineDamage::sparseGiB},
                    CommandLineCase{"ChannelPlanFolder", ".chn", CommandLineDamage::folder},
                    CommandLineCase{"ChannelPlanReadFails", ".chn", CommandLineDamage::readFails},
                    CommandLineCase{"ChannelPlanGarbage", ".chn", CommandLineDamage::garbage},
                    CommandLineCase{"MemoryPlanZeroFilled", ".mem", CommandLineDamage::zeroFilled},
                    CommandLineCase{"MemoryPlanSparseGiB", ".mem", CommandLineDamage::sparseGiB},
                    CommandLineCase{"MemoryPlanFolder", ".mem", CommandLineDamage::folder},
                    CommandLineCase{"MemoryPlanReadFails", ".mem", CommandLineDamage::readFails},
                    CommandLineCase{"MemoryPlanGarbage", ".mem", CommandLineDamage::garbage},
                    CommandLineCase{"LinkDocumentZeroFilled", ".ovn", CommandLineDamage::zeroFilled},
                    CommandLineCase{"LinkDocumentSparseGiB", ".ovn", CommandLineDamage::sparseGiB},
                    CommandLineCase{"LinkDocumentFolder", ".ovn", CommandLineDamage::folder},
                    CommandLineCase{"LinkDocumentReadFails", ".ovn", CommandLineDamage::readFails},
                    CommandLineCase{"LinkDocumentGarbage", ".ovn", CommandLineDamage::garbage},
                    CommandLineCase{"SpectrumZeroFilled", ".spt", CommandLineDamage::zeroFilled},
                    CommandLineCase{"SpectrumSparseGiB", ".spt", CommandLineDamage::sparseGiB},
                    CommandLineCase{"SpectrumFolder", ".spt", CommandLineDamage::folder},
                    CommandLineCase{"SpectrumReadFails", ".spt", CommandLineDamage::readFails},
                    CommandLineCase{"SpectrumGarbage", ".spt", CommandLineDamage::garbage}),
    [](const auto& info) { return std::string(info.param.name); });

// A meter's XML file named on the command line (as a file manager names it) is said to be one,
// with the command that takes it in; nothing is opened as a document of another kind.
TEST_F(CommandLineOpen, AMeterXmlFileIsNamedWithTheCommandThatOpensIt) {
    // The contents are only the opening lines of each XML file, cut off before the root element
    // closes; kind is the wording expected in the message.
    const struct {
        const char* name;
        const char* bytes;
        const char* kind;
    } cases[] = {
        {"plans.mem2", "<?xml version='1.0' encoding='UTF-8'?>\n<memfile\n version=\"1.0\">\n\t<content>\n",
         "a memory plan (.mem2)"},
        {"stairs.chn2", "<?xml version='1.0'?>\n<logfile>\n<instrument>KELVO1</instrument>\n",
         "a logger file (.chn2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folders.Folder().File(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        // The recorder lasts through the whole loop; without this the second pass would find the
        // first file's message at the front.
        m_boxes.Clear();
        m_app = std::make_unique<COrvaneApp>();
        const char* argv[] = {"kavlo", path.c_str()};
        m_app->SetCommandLine(2, argv);
        ASSERT_TRUE(m_app->InitInstance());
        AfxProcessEvents();
        EXPECT_EQ(OpenDocuments(), 0);
        ASSERT_FALSE(m_boxes.Texts().empty());
        // Compares the whole text, so the quoted path, the kind and the menu command must all
        // match exactly.
        EXPECT_EQ(m_boxes.Texts().front(), CString("\"") + path.c_str() + "\" is " + c.kind +
                                               " exported from a meter: open it with File > Import.");
        // Ends this application before the next pass creates another. An ASSERT that fails earlier
        // skips this line and leaves the clean-up to the framework's call.
        TearDown();
    }
}

}  // namespace
