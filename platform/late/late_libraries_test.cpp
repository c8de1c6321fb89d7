// The loader of the libraries that only some commands use: nothing is loaded before the first
// call, a call reaches the library itself, and a library that cannot be loaded is said once with
// the loader's reason while its calls answer failure. Built with every library's real name but
// the PDF library's, which names a file that no system has.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <hpdf.h>
#include <libxml/xmlreader.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/messagebox.h"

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

TEST(LateLibraries, ALibraryThatCannotBeLoadedIsSaidOnceAndItsCallsAnswerFailure) {
    std::vector<std::string> said;
    MessageBoxHandler previous = SetMessageBoxHandler([&said](const CString& text, const CString&, UINT) {
        said.push_back(static_cast<const char*>(text));
        return IDOK;
    });
    EXPECT_EQ(HPDF_New(nullptr, nullptr), nullptr);
    EXPECT_EQ(HPDF_AddPage(nullptr), nullptr);
    EXPECT_NE(HPDF_SaveToStream(nullptr), static_cast<HPDF_STATUS>(HPDF_OK));
    HPDF_Free(nullptr);
    SetMessageBoxHandler(previous);

    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(KAVLO_LATE_HPDF), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("No such file"), std::string::npos) << said[0];
}

}  // namespace
