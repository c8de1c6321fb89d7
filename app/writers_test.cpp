// Every way the program writes a file the user named, against what users' folders hold: a
// read-only folder, a full disk, a pipe, a link to a file, a link into another folder and a file
// already there. Each write ends in the file the user chose (read back by that file's reader; a
// link stays a link and its file is the one written) or in one message, the old bytes kept and
// nothing left beside them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "exchange/excel_plan_io.h"
#include "exchange/workbook.h"
#include "plan/mem2_writer.h"
#include "plan/program.h"
#include "platform/base/archive.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/ui/doc_view.h"
#include "reports/report_file.h"
#include "testing/constrained_folder.h"
#include "testing/gui_test_support.h"
#include "testing/scripted_messagebox.h"
#include "views/plans/program_view.h"

namespace {

namespace fs = std::filesystem;

// Put in place before the write in the five cases that start with a regular file. A refused write
// must leave exactly these bytes.
const std::string kOldBytes = "the user's old file\n";

// Binary mode keeps the "\r\n" that the plan text check compares. A file that cannot be opened
// reads as an empty string, so it fails the comparison instead of throwing.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes are flushed before the
// next step. Opening follows a link and truncates its target.
void WriteAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A set makes two listings comparable whatever order the directory gives. A link is listed under
// its own name, not its target's.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A document whose file holds one text.
class CNoteDoc : public CDocument {
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) ar << CString("a note of the new day");
        else ar >> m_text;
    }
    CString m_text;
};

// A plan of two channels, as the text export writes it.
class CTwoChannels : public CProgram {
public:
    // Two rows of one column, with the header, must export as "Channel\t\r\nE21\t\r\nE69\t\r\n": a
    // tab after each cell and "\r\n" after each row.
    WORD GetCount() override { return 2; }
    BYTE GetColumnCount() override { return 1; }
    int GetColumnHeader(int, CString& text) override {
        text = "Channel";
        return 1;
    }
    int GetCellText(WORD row, int, CString& text) override {
        text = row == 0 ? "E21" : "E69";
        return 1;
    }
};

// One way of writing: `write` does what the command does with the name the user chose (a
// failure told in a message box, as the command tells it); `holdsNew` reads the file back with
// its reader and answers whether it is the new one.
struct Writer {
    // Becomes part of the generated test name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    const char* file;
    std::function<void(const CString& path)> write;
    std::function<bool(const fs::path& path)> holdsNew;
};

const Writer kWriters[] = {
    {.name = "Document",
     .file = "plan.chn",
     .write = [](const CString& path) {
         CNoteDoc doc;
         // The document lives on the stack, so nothing may delete it.
         doc.m_bAutoDelete = FALSE;
         doc.OnSaveDocument(path);
     },
     .holdsNew = [](const fs::path& path) {
         CNoteDoc doc;
         doc.m_bAutoDelete = FALSE;
         return doc.OnOpenDocument(path.c_str()) && doc.m_text == "a note of the new day";
     }},
    {.name = "PlanTextExport",
     .file = "plan.txt",
     .write = [](const CString& path) {
         CTwoChannels plan;
         CProgramView view;
         CString failure;
         if (!view.ExportToText(path, &plan, 0, &failure)) AfxMessageBox(failure);
     },
     .holdsNew = [](const fs::path& path) { return ReadAll(path) == "Channel\t\r\nE21\t\r\nE69\t\r\n"; }},
    {.name = "Workbook",
     .file = "Database.xlsx",
     .write = [](const CString& path) {
         // The result is dropped and no box is raised here, so the one message expected on refusal
         // has to come from the workbook code itself.
         CExcelPlanIO workbook;
         (void)workbook.StartExport(path);
     },
     .holdsNew = [](const fs::path& path) {
         CWorkbook book;
         return CWorkbook::Open(path.string(), book) == WorkbookError::None && book.SheetCount() >= 1;
     }},
    {.name = "Mem2Export",
     .file = "plans.mem2",
     .write = [](const CString& path) {
         CMem2Writer* writer = GetMem2Writer();
         // Turns TRUE only once Close has returned. If Close throws, Abort runs, this stays FALSE
         // and the single box below is shown; a failed Open reaches the same box without Abort.
         BOOL written = FALSE;
         if (writer->Open(path)) {
             try {
                 writer->WriteHeader();
                 writer->WriteFooter();
                 writer->Close();
                 written = TRUE;
             } catch (const CFileException&) {
                 writer->Abort();
             }
         }
         if (!written) AfxMessageBox("Error during file export function!");
     },
     .holdsNew = [](const fs::path& path) {
         const std::string text = ReadAll(path);
         // Checking both the start and the end catches a file cut short: one holding the header
         // but no footer fails.
         return text.rfind("<?xml", 0) == 0 && text.ends_with("</memfile>\n");
     }},
    {.name = "Report",
     .file = "report.xml",
     .write = [](const CString& path) {
         const std::vector<BYTE> bytes = {'<', 'r', '/', '>', '\n'};
         const ReportFile files[] = {{path, bytes}};
         CString message;
         if (!SaveReportFiles(files, message)) AfxMessageBox(message);
     },
     .holdsNew = [](const fs::path& path) { return ReadAll(path) == "<r/>\n"; }},
    {.name = "Settings",
     .file = "KAVLO Applications.ini",
     .write = [](const CString& path) {
         // The path is static state, so it outlasts this lambda until TearDown resets it.
         CProfile::SetPath(path);
         CProfile::Instance().WriteProfileString("Recent File List", "File1", "/plans/new day.chn");
     },
     .holdsNew = [](const fs::path& path) {
         CProfile::SetPath(path.c_str());
         return CProfile::Instance().GetProfileString("Recent File List", "File1") == "/plans/new day.chn";
     }},
};

// The first three places must refuse the write and the last three must accept it. A new place also
// needs a case in PlaceName, an entry in AllRows, its setup in the test and a decision in
// `refused`.
enum class Place { ReadOnlyFolder, FullDisk, Pipe, LinkToAFile, LinkIntoAnotherFolder, AFileThere };

struct Row {
    const Writer* writer;
    Place place;
};

const char* PlaceName(Place place) {
    switch (place) {
    case Place::ReadOnlyFolder: return "ReadOnlyFolder";
    case Place::FullDisk: return "FullDisk";
    case Place::Pipe: return "Pipe";
    case Place::LinkToAFile: return "LinkToAFile";
    case Place::LinkIntoAnotherFolder: return "LinkIntoAnotherFolder";
    case Place::AFileThere: return "AFileThere";
    }
    return "";
}

// GoogleTest finds this by argument lookup, so it must stay in the same namespace as Row.
void PrintTo(const Row& row, std::ostream* os) { *os << row.writer->name << " into " << PlaceName(row.place); }

// Six writers times six places give 36 rows. The loop takes each writer by reference because the
// row keeps its address; a copy would leave that pointer dangling.
std::vector<Row> AllRows() {
    std::vector<Row> rows;
    for (const Writer& writer : kWriters)
        for (Place place : {Place::ReadOnlyFolder, Place::FullDisk, Place::Pipe, Place::LinkToAFile,
                            Place::LinkIntoAnotherFolder, Place::AFileThere})
            rows.push_back({&writer, place});
    return rows;
}

class EveryWriter : public GuiTest, public ::testing::WithParamInterface<Row> {
protected:
    void TearDown() override {
        // Runs after every row, whichever writer it used, so a later test does not inherit a
        // profile path inside this test's folder.
        CProfile::SetPath(CString());
        GuiTest::TearDown();
    }
    CScriptedMessageBox m_boxes;
};

TEST_P(EveryWriter, EndsInTheChosenFileOrInOneMessageKeepingTheOldBytes) {
    const Writer& writer = *GetParam().writer;
    const Place place = GetParam().place;
    const fs::path here = m_folder / "here";
    const fs::path away = m_folder / "away";
    fs::create_directory(here);
    fs::create_directory(away);
    const fs::path chosen = here / writer.file;

    // Declared outside the switch so the constraint outlives the case that makes it and still
    // holds during the write.
    std::unique_ptr<CConstrainedFolder> refusing;
    fs::path holder = chosen;  // the file that holds the old bytes, and the new ones if written
    switch (place) {
    case Place::ReadOnlyFolder:
    case Place::FullDisk:
        // The old file is handed over as a callback because a write made once the folder refuses
        // would be refused too.
        refusing = std::make_unique<CConstrainedFolder>(
            place == Place::FullDisk ? CConstrainedFolder::kFull : CConstrainedFolder::kReadOnly, here.string(),
            [&] { WriteAll(chosen, kOldBytes); });
        std::cout << "[ refusing  ] " << refusing->How() << "\n";
        break;
    case Place::Pipe:
        // No one reads the other end, so a writer that simply opened the pipe for writing would
        // block.
        ASSERT_EQ(::mkfifo(chosen.c_str(), 0600), 0);
        break;
    case Place::LinkToAFile:
        holder = here / "real file";
        WriteAll(holder, kOldBytes);
        // The target is the bare name "real file", which resolves against the link's own folder.
        fs::create_symlink(holder.filename(), chosen);
        break;
    case Place::LinkIntoAnotherFolder:
        holder = away / "kept elsewhere";
        WriteAll(holder, kOldBytes);
        fs::create_symlink("../away/kept elsewhere", chosen);
        break;
    case Place::AFileThere:
        WriteAll(chosen, kOldBytes);
        break;
    }
    // Taken after the setup, so the old file, the link and its target count as expected, for
    // example "plan.chn" and "real file". A leftover temporary file then shows as an extra name.
    const std::set<std::string> namesHere = Names(here), namesAway = Names(away);

    writer.write(CString::PathFromUtf8(chosen.string()));
    // Collected before any read-back, so a message raised by a reader is not counted against the
    // writer.
    const std::vector<CString> told = m_boxes.Texts();

    const bool refused = place == Place::ReadOnlyFolder || place == Place::FullDisk || place == Place::Pipe;
    if (refused) {
        // Must be an ASSERT, since the next line indexes the first message.
        ASSERT_EQ(told.size(), 1u) << "one message, no more";
        EXPECT_FALSE(told[0].IsEmpty());
        if (place == Place::Pipe) {
            struct stat st {};
            // Looks at the entry without opening it, as reading a pipe with no writer would block.
            // It also shows whether a regular file has replaced the pipe.
            ASSERT_EQ(::lstat(chosen.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe stays a pipe";
        } else {
            EXPECT_EQ(ReadAll(holder), kOldBytes);
        }
    } else {
        // The streamed text is evaluated only when the check fails, and then the list has a first
        // element.
        EXPECT_TRUE(told.empty()) << told.front().GetString();
        // Reads the target directly: a writer that replaced the link with a regular file would
        // leave the old bytes here.
        EXPECT_TRUE(writer.holdsNew(holder)) << ReadAll(holder);
        if (holder != chosen) {
            EXPECT_TRUE(fs::is_symlink(chosen)) << "the link stays a link";
            EXPECT_TRUE(writer.holdsNew(chosen));
        }
    }
    // Both folders are compared for every place, since a stray file could land beside the link or
    // beside its target.
    EXPECT_EQ(Names(here), namesHere) << "nothing made or left beside the file";
    EXPECT_EQ(Names(away), namesAway);
}

INSTANTIATE_TEST_SUITE_P(Writes, EveryWriter, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // Yields names such as "Document_ReadOnlyFolder", which can be used
                             // to filter for a single row.
                             return std::string(info.param.writer->name) + "_" + PlaceName(info.param.place);
                         });

}  // namespace
