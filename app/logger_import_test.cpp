// The cable meters' logger files imported without a meter: ".bin" images as model 39 stores its
// loggers (made with the fixed-frame simulator's item layout) opened in windows or exported to a
// folder; ".chn2" logger XML files of models 39, 46 and 48.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/resources/commands.h"
#include "instruments/fixedframe/models.h"
#include "link/model_table.h"
#include "channels/measure/channel_bin_kelvo5.h"
#include "plan/instrument_file_tree.h"
#include "plan/plan_memory.h"
#include "plan/program_doc.h"
#include "plan/propriety.h"
#include "platform/ui/file_dialog.h"
#include "testing/sim_fixedframe.h"

namespace {

// One 50-byte logger entry: the kind byte, the channel name and the frequency in MHz (16 bits,
// little-endian, at 12), the level in tenths of dBuV at 22; the rest 0.
SimBytes Entry(BYTE kind, const char* channel, WORD freqMHz, int16_t level) {
    // Zero-filled first, so each byte not set below stays 0 and two entries built from the same
    // arguments compare equal byte for byte.
    SimBytes entry(kFfLoggerRecordSize, 0);
    entry[0] = kind;
    // Takes at most three characters, to bytes 1-3. A shorter name leaves zeros behind it, and a
    // longer one is cut so that it can't run into the bytes that follow.
    std::memcpy(entry.data() + 1, channel, std::min<size_t>(std::strlen(channel), 3));
    // Low byte first: 474 MHz is 0x01DA, so byte 12 gets DA and byte 13 gets 01.
    entry[12] = static_cast<BYTE>(freqMHz);
    entry[13] = static_cast<BYTE>(freqMHz >> 8);
    // Same byte order as the frequency. A level of 452 (45.2 dBuV) is 0x01C4 and is stored as C4
    // 01; a negative level keeps its two's complement bytes.
    entry[22] = static_cast<BYTE>(level);
    entry[23] = static_cast<BYTE>(level >> 8);
    return entry;
}

// A model-39 logger: the 116-byte header from offset 16 (row count at header byte 21, the
// logger's name in header bytes 22-37), the entries from offset 132.
SimBytes LoggerImage(BYTE number, const std::string& name, const std::vector<SimBytes>& entries) {
    SimBytes header(116, 0);
    // The row count is a single byte, so a logger made here can announce at most 255 entries.
    header[21] = static_cast<BYTE>(entries.size());
    // A name of 16 characters fills the field with no terminating zero; a shorter one is followed
    // by zeros.
    std::memcpy(header.data() + 22, name.data(), std::min<size_t>(name.size(), 16));
    // The header starts at image offset 16, so header byte n is image byte 16 + n, and its 116
    // bytes end at 132, where the entries begin.
    return FfLoggerImage(number, header, entries, kFfKelvo5EntriesAt);
}

// Makes the parent folders first, so tests can name nested paths such as "a/LOG.bin" without
// preparing them. An existing file is overwritten, and binary mode keeps each byte as given.
void WriteBytes(const std::string& path, const SimBytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs imports in the started program and looks at what they leave behind: message boxes, the
// instrument file tree, the model code and the open windows. Dialogs are answered by hooks, which
// a test must set before the import that shows the dialog.
class LoggerImportTest : public RunningShellTest {
protected:
    // The hooks are set through global functions and outlive the test body. They are removed
    // before the base class shuts the program down, so they can't answer a dialog during shutdown
    // or in the next test.
    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        AfxSetFileDialogHook(nullptr);
        RunningShellTest::TearDown();
    }

    // Resolves a relative name inside the test's own folder, so the same file names can be used by
    // several tests.
    std::string Path(const std::string& name) const { return m_folders.Folder().File(name.c_str()); }

    // A logger XML fixture, with each `from` text replaced by its `to`.
    static std::string Fixture(const char* name, const std::vector<std::pair<std::string, std::string>>& edits = {}) {
        // Found from the packaging folder set at build time, not from the working directory the
        // test is started in.
        const std::filesystem::path path =
            std::filesystem::path(KAVLO_PACKAGING_DIR).parent_path() / "app" / "testdata" / name;
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Edits run in order on the text already changed by the earlier ones, and each replaces
        // only the first place found. A later `from` must therefore be long enough not to match
        // what an earlier edit put in.
        for (const auto& [from, to] : edits) {
            const size_t at = text.find(from);
            // A `from` that isn't in the fixture fails the test, which would otherwise go on with
            // an unedited file. The check doesn't stop the function, so the replacement needs its
            // own guard: std::string::replace throws for npos.
            EXPECT_NE(at, std::string::npos) << name << ": " << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        return text;
    }

    // Writes the text under the test's folder and returns the full path, ready to be handed to
    // Import().
    std::string Place(const std::string& name, const std::string& text) {
        const std::string path = Path(name);
        WriteBytes(path, SimBytes(text.begin(), text.end()));
        return path;
    }

    // The Import command with these files chosen.
    void Import(const std::vector<std::string>& paths) {
        // The hook stays set after this function returns, so it holds its own copy of the paths.
        AfxSetFileDialogHook([paths](CFileDialog& dialog) {
            dialog.m_chosen.assign(paths.begin(), paths.end());
            return static_cast<int>(IDOK);
        });
        // Drops earlier messages, so that Texts() afterwards holds only what this import said.
        m_boxes.Clear();
        Command(ID_IMPORT);
        // Handles the events still waiting after the command, so that the checks see the windows
        // and messages in their final state.
        AfxProcessEvents();
    }

    // Windows with another kind of document are left out. Tests compare docs[0] with the first
    // imported file, so they rely on the frames being listed in the order they were opened.
    std::vector<CPlanRecordDoc*> WindowDocuments() const {
        std::vector<CPlanRecordDoc*> docs;
        for (CMDIChildWnd* child : m_frame->GetChildFrames())
            if (auto* doc = dynamic_cast<CPlanRecordDoc*>(child->GetActiveDocument())) docs.push_back(doc);
        return docs;
    }

    // Two loggers: "cabinet.bin" (two rows) and "LOG.bin" (one row).
    std::vector<CString> TwoBinFiles() {
        WriteBytes(Path("in/cabinet.bin"),
                   LoggerImage(0, "CABINET A", {Entry(1, "C21", 474, 452), Entry(1, "C22", 482, 610)}));
        // The stored number 4 is not this file's place in the import. The tests expect the text
        // "Logger 2" for it, which comes from being second in the list.
        WriteBytes(Path("in/LOG.bin"), LoggerImage(4, "STAIRS", {Entry(1, "C40", 626, 380)}));
        return {Path("in/cabinet.bin").c_str(), Path("in/LOG.bin").c_str()};
    }

    // The options dialog answers with the button (0: closed with Escape).
    void ChooseOption(int button) {
        // The tests press 1103 to open the loggers in windows and 1455 to export them. A button
        // missing from the dialog is reported as a failure by the click's result.
        AfxSetModalDialogHook([button](CDialog& dialog) {
            if (button == 0)
                AfxSendKey(&dialog, VK_ESCAPE);
            else
                EXPECT_TRUE(AfxClickDlgButton(&dialog, button));
        });
    }

    // Answers the save dialog with a path and a file type. The tests use type 3 with ".txt" for
    // text and type 1 with ".chn" for channel files; the path without its ending becomes the
    // folder that receives the files.
    void ChooseExport(const std::string& path, DWORD filterIndex) {
        AfxSetFileDialogHook([path, filterIndex](CFileDialog& dialog) {
            dialog.m_chosen = {CString(path.c_str())};
            dialog.m_ofn.nFilterIndex = filterIndex;
            return static_cast<int>(IDOK);
        });
    }

    // Gives null unless there is exactly one node at both levels. The bare root from
    // PlantOldTree() therefore has no logger folder, and Tables() is empty for it.
    CPlan_Memory* LoggerFolder() const {
        // The root holds "Instrument Files", which holds "Logger".
        CPlan_Memory* root = m_app->m_pInstrumentFileTree;
        CPlan_Memory* files = root != nullptr && root->GetCount() == 1 ? root->GetAt(0) : nullptr;
        return files != nullptr && files->GetCount() == 1 ? files->GetAt(0) : nullptr;
    }

    // A node that is not a KELVO5 table is kept as null instead of being skipped. The size still
    // counts the nodes, and callers must check an element before using it.
    std::vector<CChannel_Bin_KELVO5*> Tables() const {
        std::vector<CChannel_Bin_KELVO5*> tables;
        if (CPlan_Memory* folder = LoggerFolder())
            for (INT_PTR i = 0; i < folder->GetCount(); ++i)
                tables.push_back(dynamic_cast<CChannel_Bin_KELVO5*>(folder->GetAt(i)));
        return tables;
    }

    // Counts windows with a CProgramDoc only, in frame order, unlike WindowDocuments(), which
    // looks for CPlanRecordDoc.
    std::vector<CString> WindowTitles() const {
        std::vector<CString> titles;
        for (CMDIChildWnd* child : m_frame->GetChildFrames())
            if (CDocument* doc = child->GetActiveDocument(); doc != nullptr && dynamic_cast<CProgramDoc*>(doc))
                titles.push_back(doc->GetTitle());
        return titles;
    }

    // An old tree that a failed import must leave in place.
    CPlan_Memory* PlantOldTree() {
        // The root goes to the program, and the test keeps the pointer only to compare it later:
        // the same address after the import means the tree was not replaced.
        auto* old = new CPlan_Memory;
        ReplaceInstrumentFileTree(*m_app, old);
        return old;
    }
};

// Tells two names apart: the table takes the one inside the image ("CABINET A"), the window the
// file's name ("cabinet.bin").
TEST_F(LoggerImportTest, BinaryLoggersOpenInWindowsTitledWithTheirFileNames) {
    const std::vector<CString> paths = TwoBinFiles();
    ChooseOption(1103);
    m_frame->ImportBinaryLoggerFiles(paths.data(), 2);

    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(m_app->m_nModelCode, 39);
    const std::vector<CChannel_Bin_KELVO5*> tables = Tables();
    ASSERT_EQ(tables.size(), 2u);
    const char* const names[] = {"CABINET A", "STAIRS"};
    const WORD counts[] = {2, 1};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_NE(tables[i], nullptr);
        EXPECT_EQ(tables[i]->GetName(), CString(names[i]));
        EXPECT_EQ(tables[i]->GetCount(), counts[i]);
        CPropriety* propriety = tables[i]->GetPropriety();
        ASSERT_NE(propriety, nullptr);
        EXPECT_STREQ(propriety->GetRuntimeClass()->m_lpszClassName, "CPropriety_Bin_KELVO5");
        // Numbered from 1 by place in the import list, while the images carry the numbers 0 and 4.
        EXPECT_EQ(propriety->GetText(), CString(i == 0 ? "Logger 1" : "Logger 2"));
        EXPECT_EQ(tables[i]->m_nVersionInfo, 1);
        // A ".bin" import leaves the hardware and firmware numbers at 0; the XML imports further
        // down bring their own.
        EXPECT_EQ(tables[i]->m_nHardwareRevision, 0);
        EXPECT_EQ(tables[i]->m_nFirmwareMajor, 0);
        EXPECT_EQ(tables[i]->m_nFirmwareMinor, 0);
    }
    EXPECT_EQ(m_app->m_pInstrumentFileTree->GetAt(0)->GetName(), CString("Instrument Files"));
    EXPECT_EQ(LoggerFolder()->GetName(), CString("Logger"));
    EXPECT_EQ(WindowTitles(), (std::vector<CString>{"cabinet.bin", "LOG.bin"}));
}

// The tables are built before the options dialog appears, so Escape gives up only the windows or
// the export, not the loggers already read.
TEST_F(LoggerImportTest, ClosingTheOptionsKeepsTheTablesAndOpensNothing) {
    const std::vector<CString> paths = TwoBinFiles();
    ChooseOption(0);
    m_frame->ImportBinaryLoggerFiles(paths.data(), 2);
    EXPECT_EQ(Tables().size(), 2u);
    EXPECT_TRUE(WindowTitles().empty());
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// Files of another model than the connected meter's never change the meter without asking: "No"
// keeps the meter connected and imports nothing; "Yes" ends its link and imports. Either way the
// program remembers the user's meter for its next start.
TEST_F(LoggerImportTest, ImportingFilesOfAnotherModelAsksBeforeEndingTheMetersLink) {
    for (const int answer : {IDNO, IDYES}) {
        // Each pass connects model 34 afresh, because a "Yes" leaves the program with model 39 and
        // no connection.
        m_app->CreateInstrument(34);
        m_app->m_bConnected = 1;
        // Stored before the import, so that the last check can tell whether importing model 39
        // files overwrote the user's choice.
        CProfile::Instance().WriteProfileInt("Instrument Settings", "Instrument", 34);
        // Copied now, since a "Yes" replaces the meter and the question must be compared with the
        // name it had when asked.
        const CString connected = m_app->m_strModelName;
        m_boxes.Clear();
        m_boxes.Answer(answer);
        const std::vector<CString> paths = TwoBinFiles();
        // Needed for the "Yes" pass, where the import goes on to the options dialog.
        ChooseOption(0);
        m_frame->ImportBinaryLoggerFiles(paths.data(), 2);
        CString question;
        question.Format("These files are of the %s, and the %s is connected.\nDisconnect the %s and go on?",
                        ModelDisplayName(39).GetString(), connected.GetString(), connected.GetString());
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{question}) << answer;
        EXPECT_EQ(m_app->m_nModelCode, answer == IDYES ? 39 : 34) << answer;
        EXPECT_EQ(m_app->m_bConnected, answer == IDYES ? 0 : 1) << answer;
        EXPECT_EQ(Tables().size(), answer == IDYES ? 2u : 0u) << answer;
        EXPECT_EQ(CProfile::Instance().GetProfileInt("Instrument Settings", "Instrument", 0), 34u) << answer;
    }
}

TEST_F(LoggerImportTest, TextExportKeepsTheFolderAndReplacesOnlyTheBinEnding) {
    const std::vector<CString> paths = TwoBinFiles();
    // "bin" also occurs in the folder names "bin" and "cabins" and inside "cabinet". Replacing it
    // anywhere but in the file's ending would send the output to another path and fail the checks
    // below.
    const std::string folder = Path("bin/cabins/out");
    // Only the parent is made here; the export has to create "out" itself.
    std::filesystem::create_directories(Path("bin/cabins"));
    ChooseOption(1455);
    ChooseExport(folder + ".txt", 3);
    m_frame->ImportBinaryLoggerFiles(paths.data(), 2);

    EXPECT_TRUE(std::filesystem::exists(folder + "/cabinet.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/LOG.txt"));
    // Exactly two entries, so a leftover or doubled output file fails the test as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"Upload succesfully!"}));
    EXPECT_TRUE(WindowTitles().empty());
}

// Both sources are called LOG.bin, in different folders. Exported to one folder the second becomes
// LOG_2.chn, so neither overwrites the other.
TEST_F(LoggerImportTest, ChannelFileExportReopensEqualAndNamesNeverCollide) {
    WriteBytes(Path("a/LOG.bin"), LoggerImage(0, "FIRST", {Entry(1, "C21", 474, 452), Entry(1, "C22", 482, 610)}));
    WriteBytes(Path("b/LOG.bin"), LoggerImage(1, "SECOND", {Entry(1, "C40", 626, 380)}));
    const std::vector<CString> paths = {Path("a/LOG.bin").c_str(), Path("b/LOG.bin").c_str()};
    const std::string folder = Path("out");
    ChooseOption(1455);
    ChooseExport(folder + ".chn", 1);
    m_frame->ImportBinaryLoggerFiles(paths.data(), 2);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"Upload succesfully!"}));

    const std::vector<CChannel_Bin_KELVO5*> tables = Tables();
    ASSERT_EQ(tables.size(), 2u);
    const char* const files[] = {"/LOG.chn", "/LOG_2.chn"};
    for (size_t i = 0; i < 2; ++i) {
        CProgramDoc reread;
        // The document lives on the stack, so the framework must not delete it when it is closed.
        reread.m_bAutoDelete = FALSE;
        ASSERT_TRUE(reread.OnOpenDocument((folder + files[i]).c_str())) << files[i];
        CProgram* copy = reread.GetWorkingCopy();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetName(), tables[i]->GetName());
        // Row and column counts must agree before the loops, which ask both tables for the same
        // cells.
        ASSERT_EQ(copy->GetCount(), tables[i]->GetCount());
        ASSERT_EQ(copy->GetColumnCount(), tables[i]->GetColumnCount());
        for (WORD row = 0; row < copy->GetCount(); ++row) {
            for (int column = 0; column < copy->GetColumnCount(); ++column) {
                CString read, made;
                // Compares the cells as displayed text, so a value that is stored differently
                // after the round trip but shown the same still passes.
                copy->GetCellText(row, column, read);
                tables[i]->GetCellText(row, column, made);
                EXPECT_EQ(read, made) << files[i] << " row " << row << " column " << column;
            }
        }
    }
}

TEST_F(LoggerImportTest, UnreadableLoggerKeepsTheOldTree) {
    // The header announces three rows; the image holds one.
    SimBytes image = LoggerImage(0, "SHORT", {Entry(1, "C21", 474, 452)});
    // Image byte 37 is the row count. Three rows of 50 bytes from offset 132 would reach 282, but
    // the single entry ends at 182.
    image[16 + 21] = 3;
    WriteBytes(Path("in/short.bin"), image);
    // Forty bytes end inside the header, well before the entries at 132, so this one fails without
    // any row count to go by.
    WriteBytes(Path("in/tiny.bin"), SimBytes(40, 0));
    for (const char* name : {"in/short.bin", "in/tiny.bin"}) {
        // Each pass plants a new root, so the comparison at the end belongs to this file alone.
        CPlan_Memory* old = PlantOldTree();
        m_boxes.Clear();
        const std::vector<CString> paths = {Path(name).c_str()};
        m_frame->ImportBinaryLoggerFiles(paths.data(), 1);
        EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"Error importing bin file"})) << name;
        EXPECT_EQ(m_app->m_pInstrumentFileTree, old) << name;
    }
}

TEST_F(LoggerImportTest, AFileThatCannotBeOpenedChangesNothing) {
    const int model = m_app->m_nModelCode;
    CPlan_Memory* old = PlantOldTree();
    // The readable file comes first, so the test also shows that nothing of it is kept when a
    // later one is missing.
    const std::vector<CString> paths = {TwoBinFiles()[0], Path("in/missing.bin").c_str()};
    m_frame->ImportBinaryLoggerFiles(paths.data(), 2);
    // The message names the missing file, the second path, and not the first one of the list.
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"The file \"" + paths[1] + "\" does not exist."}));
    EXPECT_EQ(m_app->m_pInstrumentFileTree, old);
    EXPECT_EQ(m_app->m_nModelCode, model);
}

// A file whose length, as the system tells it when the file is opened, is more than a read
// gives: a sysfs attribute (the kernel gives each a page and reads it back short).
std::string FileLongerThanItsContent() {
    for (const char* candidate : {"/sys/devices/system/cpu/possible", "/sys/devices/system/cpu/online",
                                  "/sys/kernel/uevent_seqnum"}) {
        // With an error code, a file that doesn't exist on this system is passed over instead of
        // throwing.
        std::error_code error;
        const uintmax_t length = std::filesystem::file_size(candidate, error);
        if (error || length == 0) continue;
        std::ifstream in(candidate, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Usable only if the read went through and gave fewer bytes than announced. For example, a
        // length of 4096 with the content "0-7" and a line end gives 4 bytes and qualifies.
        if (in.bad() || content.size() >= length) continue;
        return candidate;
    }
    // An empty path means that no candidate fits; the caller then skips its test.
    return {};
}

TEST_F(LoggerImportTest, AFileThatReadsShorterThanItsLengthChangesNothing) {
    const std::string shorter = FileLongerThanItsContent();
    if (shorter.empty()) GTEST_SKIP() << "no sysfs attribute that reads shorter than its length";
    // Made by hand because the link is created before TwoBinFiles() writes anything to this
    // folder.
    std::filesystem::create_directories(Path("in"));
    // A link rather than a copy: a copy would have the length of its content, and the difference
    // the test needs would be gone.
    std::filesystem::create_symlink(shorter, Path("in/short.bin"));
    // Model 46 differs from the 39 of the ".bin" files, so a switch made too early would show in
    // the check below.
    m_app->CreateInstrument(46);
    CPlan_Memory* old = PlantOldTree();
    // The options dialog must not come: it would end the import's reading with tables built.
    AfxSetModalDialogHook([](CDialog& dialog) {
        // Reports the failure and still closes the dialog, so the test ends instead of waiting in
        // a modal loop.
        ADD_FAILURE() << "a dialog after a short read";
        AfxSendKey(&dialog, VK_ESCAPE);
    });
    // The good file first: nothing of it is kept either.
    Import({TwoBinFiles()[0].GetString(), Path("in/short.bin")});
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"Error reading bin file"}));
    EXPECT_EQ(m_app->m_pInstrumentFileTree, old);
    EXPECT_EQ(m_app->m_nModelCode, 46);
    EXPECT_TRUE(WindowDocuments().empty());
}

// The checked-in ".bin" fixtures (written from the format by app/testdata/make_logger_files.py)
// are the simulator's model-39 logger images.
TEST_F(LoggerImportTest, CheckedInBinFixturesAreModel39LoggerImages) {
    // The same two loggers that TwoBinFiles() writes. If the entry or header layout changes in
    // only one of the two places, the comparison fails.
    const struct {
        const char* file;
        SimBytes image;
    } fixtures[] = {
        {"kelvo5_cabinet.bin", LoggerImage(0, "CABINET A", {Entry(1, "C21", 474, 452), Entry(1, "C22", 482, 610)})},
        {"kelvo5_stairs.bin", LoggerImage(4, "STAIRS", {Entry(1, "C40", 626, 380)})},
    };
    for (const auto& fixture : fixtures) {
        const std::string bytes = Fixture(fixture.file);
        EXPECT_EQ(SimBytes(bytes.begin(), bytes.end()), fixture.image) << fixture.file;
    }
}

// ---- Logger XML files ----------------------------------------------------------------------------

TEST_F(LoggerImportTest, TwoLoggerFilesOfModel46OpenInTwoWindows) {
    // Unlike the ".bin" files, these bring the serial number, customer, notes and versions, so
    // each table is checked for its own values and not those of the other file.
    Import({Place("a.chn2", Fixture("kelvo1_logger_a.chn2")), Place("b.chn2", Fixture("kelvo1_logger_b.chn2"))});

    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(m_app->m_nModelCode, 46);
    const std::vector<CChannel_Bin_KELVO5*> tables = Tables();
    ASSERT_EQ(tables.size(), 2u);
    const struct {
        const char* name;
        const char* text;
        LONG serial;
        const char* customer;
        const char* notes;
        int hardware, major, minor;
        WORD rows;
    } expected[] = {
        {"CABINET A", "Logger 1", 123456, "Rossi Impianti", "Riser 1", 150, 2, 13, 2},
        {"STAIRS", "Logger 2", 654321, "Bianchi", "Roof", 200, 3, 7, 1},
    };
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_NE(tables[i], nullptr);
        const auto& e = expected[i];
        EXPECT_EQ(tables[i]->GetName(), CString(e.name));
        // Model 46 tables get the KELVO1 record, while the model 39 images above get the KELVO5
        // one.
        EXPECT_STREQ(tables[i]->GetPropriety()->GetRuntimeClass()->m_lpszClassName, "CPropriety_Bin_KELVO1");
        EXPECT_EQ(tables[i]->GetPropriety()->GetText(), CString(e.text));
        EXPECT_EQ(tables[i]->m_nSerialNumber, e.serial);
        EXPECT_EQ(tables[i]->GetCustomer(), CString(e.customer));
        EXPECT_EQ(tables[i]->GetNotes(), CString(e.notes));
        EXPECT_EQ(tables[i]->m_nVersionInfo, 1);
        EXPECT_EQ(tables[i]->m_nHardwareRevision, e.hardware);
        EXPECT_EQ(tables[i]->m_nFirmwareMajor, e.major);
        EXPECT_EQ(tables[i]->m_nFirmwareMinor, e.minor);
        EXPECT_EQ(tables[i]->GetCount(), e.rows);
    }
    // Titled with the cleaned names; each window carries its own logger's serial number.
    const std::vector<CPlanRecordDoc*> docs = WindowDocuments();
    ASSERT_EQ(docs.size(), 2u);
    // The title loses the blank of "CABINET A"; the table's own name, checked above, keeps it.
    EXPECT_EQ(docs[0]->GetTitle(), CString("CABINETA"));
    EXPECT_EQ(docs[1]->GetTitle(), CString("STAIRS"));
    EXPECT_EQ(docs[0]->m_dwSerialNumber, 123456u);
    EXPECT_EQ(docs[1]->m_dwSerialNumber, 654321u);
    // The instrument holds the last file's values; "dBm" is unit 2.
    auto* instrument = dynamic_cast<CInstrument_KELVO5*>(m_app->m_pInstrument);
    ASSERT_NE(instrument, nullptr);
    // There is one instrument for both files, so the second file's values replace the first's.
    // Per-logger values have to be taken from the table or its document.
    EXPECT_EQ(instrument->m_dwSerialNumber, 654321u);
    EXPECT_EQ(instrument->m_strImportText1, CString("Bianchi"));
    EXPECT_EQ(instrument->m_strImportText2, CString("Roof"));
    EXPECT_EQ(instrument->m_byLevelUnit, 2);
}

// With dBmV in the first file and dB in the second the instrument ends at unit 1, whereas the
// unedited dBm gives 2. Since "dBmV" starts with "dBm", the whole name has to be compared.
TEST_F(LoggerImportTest, AUnitOtherThanTheThreeLeavesTheUnit) {
    Import({Place("a.chn2", Fixture("kelvo1_logger_a.chn2", {{"<unit>dBm<", "<unit>dBmV<"}})),
            Place("b.chn2", Fixture("kelvo1_logger_b.chn2", {{"<unit>dBm<", "<unit>dB<"}}))});
    EXPECT_TRUE(m_boxes.Texts().empty());
    auto* instrument = dynamic_cast<CInstrument_KELVO5*>(m_app->m_pInstrument);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->m_byLevelUnit, 1);
}

// One way to damage the first logger file. The name becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores; the edits are applied by Fixture() in the
// order given.
struct BrokenCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
};

class BrokenLoggerFiles : public LoggerImportTest, public testing::WithParamInterface<BrokenCase> {};

// The broken file is followed by a good one. No window, new tree or model change may come from
// either, so the good file isn't imported on its own.
TEST_P(BrokenLoggerFiles, AreRefusedBeforeAnythingChanges) {
    // The files are of model 46, so starting from 39 makes a changed model visible.
    m_app->CreateInstrument(39);
    CPlan_Memory* old = PlantOldTree();
    const std::string broken = Place("a.chn2", Fixture("kelvo1_logger_a.chn2", GetParam().edits));
    Import({broken, Place("b.chn2", Fixture("kelvo1_logger_b.chn2"))});
    // Only the beginning with the file's path is compared, because the reason after the colon
    // depends on the case.
    const CString said = CString("Error! Invalid file format!\n") + broken.c_str() + ": ";
    // Stops the test when there is no message, since the next line reads the first one.
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0].Left(said.GetLength()), said) << m_boxes.Texts()[0].GetString();
    EXPECT_EQ(m_app->m_nModelCode, 39);
    EXPECT_EQ(m_app->m_pInstrumentFileTree, old);
    EXPECT_TRUE(WindowDocuments().empty());
}

// The first case swaps two elements in two steps. After the first edit the comment stands twice,
// so the second edit includes the following unit tag to match the original comment and not the one
// just put in.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenLoggerFiles,
    testing::Values(
        BrokenCase{"CommentBeforeClientName",
                   {{"<clientName>Rossi Impianti</clientName>", "<comment>Riser 1</comment>"},
                    {"<comment>Riser 1</comment>\n\t\t<unit>", "<clientName>Rossi Impianti</clientName>\n\t\t<unit>"}}},
        BrokenCase{"NoMinAnCN", {{"<minAnCN>43</minAnCN>", ""}}},
        BrokenCase{"NoClosingUnit", {{"dBm</unit>", "dBm"}}},
        BrokenCase{"NoLoggerElement", {{"<datFile type=\"3\"", "<datFile type=\"1\""}}},
        BrokenCase{"ContentOfAnotherSize", {{"size=\"260\"", "size=\"261\""}}}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

// An unknown model name costs only that file, unlike a malformed one, which refuses the whole
// import. The number follows the place in the file list: the only table left is still "Logger 2".
TEST_F(LoggerImportTest, AFileOfNoModelIsPassedOverAndTheNextKeepsItsLoggerNumber) {
    Import({Place("a.chn2", Fixture("kelvo1_logger_a.chn2", {{"<instrument>KELVO1<", "<instrument>NOBODY<"}})),
            Place("b.chn2", Fixture("kelvo1_logger_b.chn2"))});
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"Error! Invalid file format!"}));
    const std::vector<CChannel_Bin_KELVO5*> tables = Tables();
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_NE(tables[0], nullptr);
    EXPECT_EQ(tables[0]->GetName(), CString("STAIRS"));
    EXPECT_EQ(tables[0]->GetPropriety()->GetText(), CString("Logger 2"));
    EXPECT_EQ(tables[0]->GetCount(), 1);
    const std::vector<CPlanRecordDoc*> docs = WindowDocuments();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]->GetTitle(), CString("STAIRS"));
}

// Here the file gets as far as its model's reader and fails there, with a message of its own. The
// good second file is dropped too, so the tree is replaced either with all loggers or not at all.
TEST_F(LoggerImportTest, ALoggerItsModelCannotReadKeepsTheOldTree) {
    CPlan_Memory* old = PlantOldTree();
    Import({Place("short.chn2", Fixture("kelvo1_logger_short.chn2")), Place("b.chn2", Fixture("kelvo1_logger_b.chn2"))});
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"Error importing logger files"}));
    EXPECT_EQ(m_app->m_pInstrumentFileTree, old);
    EXPECT_TRUE(WindowDocuments().empty());
}

}  // namespace
