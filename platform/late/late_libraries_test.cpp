// The loader of the libraries that only some commands use: nothing is loaded before the first
// call, a call reaches the library itself, and a library that cannot be loaded is said once with
// the loader's reason while its calls answer failure. Built with every library's real name but
// the PDF library's, which names a file that no system has. Qt's printing library is called here
// as the program calls it: by the names its objects hold, without linking it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <hpdf.h>
#include <libxml/xmlreader.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>

#include "platform/base/messagebox.h"
#include "platform/ui/late_qt.h"

namespace {

bool Loaded(const char* soname) {
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

std::vector<char> ReadTestFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(LateLibraries, AWorkbookIsReadThroughTheZipLibraryThatItsFirstCallLoads) {
    ASSERT_FALSE(Loaded(KAVLO_LATE_ZIP)) << "loaded before any call into it";
    const std::vector<char> workbook = ReadTestFile(KAVLO_LATE_TEST_WORKBOOK);
    ASSERT_FALSE(workbook.empty());

    zip_error_t error;
    zip_error_init(&error);
    EXPECT_TRUE(Loaded(KAVLO_LATE_ZIP));
    zip_source_t* source = zip_source_buffer_create(workbook.data(), workbook.size(), 0, &error);
    ASSERT_NE(source, nullptr);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    zip_stat_t stat;
    zip_stat_init(&stat);
    ASSERT_EQ(zip_stat(archive, "[Content_Types].xml", 0, &stat), 0);
    zip_file_t* part = zip_fopen(archive, "[Content_Types].xml", 0);
    ASSERT_NE(part, nullptr);
    std::string text(stat.size, '\0');
    EXPECT_EQ(zip_fread(part, text.data(), text.size()), static_cast<zip_int64_t>(stat.size));
    EXPECT_EQ(zip_fclose(part), 0);
    zip_discard(archive);
    zip_error_fini(&error);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u) << text.substr(0, 40);
    EXPECT_NE(text.find("spreadsheetml"), std::string::npos);
}

// libxml2's deallocator is a variable that the loader stands in for until the library is there:
// what the reader hands out goes back through it (the sanitizer build sees a wrong free).
TEST(LateLibraries, AnAttributeTheXmlReaderHandsOutIsFreedThroughItsOwnDeallocator) {
    const std::string xml = "<row r=\"7\"/>";
    xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(xmlTextReaderRead(reader), 1);
    xmlChar* row = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>("r"));
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(row), "7");
    xmlFree(row);
    xmlFreeTextReader(reader);
}

// What the messages said while run ran.
std::vector<std::string> Said(const std::function<void()>& run) {
    std::vector<std::string> said;
    MessageBoxHandler previous = SetMessageBoxHandler([&said](const CString& text, const CString&, UINT) {
        said.push_back(static_cast<const char*>(text));
        return IDOK;
    });
    run();
    SetMessageBoxHandler(previous);
    return said;
}

TEST(LateLibraries, ALibraryThatCannotBeLoadedIsSaidOnceAndItsCallsAnswerFailure) {
    const std::vector<std::string> said = Said([] {
        EXPECT_EQ(HPDF_New(nullptr, nullptr), nullptr);
        EXPECT_EQ(HPDF_AddPage(nullptr), nullptr);
        EXPECT_NE(HPDF_SaveToStream(nullptr), static_cast<HPDF_STATUS>(HPDF_OK));
        HPDF_Free(nullptr);
    });

    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(KAVLO_LATE_HPDF), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("No such file"), std::string::npos) << said[0];
}

// Draws a numbered page for each of the pages asked, as a view's print job does.
class PagesPainter : public QObject {
    Q_OBJECT
public:
    explicit PagesPainter(int pages) : m_pages(pages) {}
    int m_painted = 0;

public slots:
    void Paint(QPrinter* printer) {
        QPainter painter(printer);
        for (int page = 1; page <= m_pages; ++page) {
            if (page > 1) printer->newPage();
            painter.drawText(100, 100, QString("page %1").arg(page));
        }
        ++m_painted;
    }

private:
    int m_pages;
};

TEST(LateLibraries, PrintingIsLoadedWhenFirstAskedForAndEveryCallReachesIt) {
    ASSERT_FALSE(Loaded(KAVLO_LATE_PRINTSUPPORT)) << "loaded before any call into it";
    int argc = 1;
    char name[] = "kavlo_late_libraries_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    EXPECT_TRUE(Said([] { EXPECT_TRUE(AfxPrintSupportLoads()); }).empty());
    EXPECT_TRUE(Loaded(KAVLO_LATE_PRINTSUPPORT));

    QPrinter printer(QPrinter::HighResolution);
    EXPECT_EQ(printer.resolution(), 1200);
    // The print dialog and the page setup open on the printer and answer as they were closed.
    const auto closed = [](QDialog& dialog) { QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); }); };
    {
        QPrintDialog print(&printer);
        closed(print);
        EXPECT_EQ(print.exec(), QDialog::Rejected);
    }
    {
        QPageSetupDialog setup(&printer);
        closed(setup);
        EXPECT_EQ(setup.exec(), QDialog::Rejected);
    }

    const QString pdf = QString::fromLocal8Bit(getenv("KAVLO_TEST_OUTPUT")) + "/late-printing.pdf";
    QFile::remove(pdf);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);

    // The preview asks for the pages through its signal, connected by name, and lays them out.
    {
        QPrintPreviewDialog preview(&printer);
        PagesPainter painter(3);
        ASSERT_TRUE(QObject::connect(&preview, SIGNAL(paintRequested(QPrinter*)), &painter,
                                     SLOT(Paint(QPrinter*))));
        QPrintPreviewWidget* pages = nullptr;
        for (QWidget* child : preview.findChildren<QWidget*>())
            if (qstrcmp(child->metaObject()->className(), "QPrintPreviewWidget") == 0)
                pages = static_cast<QPrintPreviewWidget*>(child);
        ASSERT_NE(pages, nullptr);
        pages->updatePreview();
        EXPECT_EQ(pages->pageCount(), 3);
        EXPECT_GE(painter.m_painted, 1);
    }

    // A job into the PDF file: two pages, read back from the file.
    PagesPainter job(2);
    job.Paint(&printer);
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.contains("/Count 2")) << bytes.left(400).toStdString();

    // A job abandoned in its middle reaches the printer, whose PDF engine answers that it cannot.
    QPrinter abandoned(QPrinter::HighResolution);
    abandoned.setOutputFormat(QPrinter::PdfFormat);
    abandoned.setOutputFileName(pdf + ".abandoned");
    QPainter painting(&abandoned);
    painting.drawText(100, 100, "half");
    EXPECT_FALSE(abandoned.abort());
    painting.end();
}

}  // namespace

#include "late_libraries_test.moc"
