// Numbers in files, texts and instrument frames keep a decimal point on a desktop that speaks
// another language. Qt sets the C library's locale from the environment when the application
// object is made, so the check runs in a fresh process started under a German locale.
#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/cstring.h"
#include "platform/ui/qt_support.h"

namespace {

constexpr char kLocale[] = "de_DE.UTF-8";
constexpr char kChildMark[] = "KAVLO_NUMERIC_LOCALE_CHILD";
constexpr char kTestName[] = "NumericLocale.DecimalPointSurvivesTheApplicationUnderAGermanLocale";

bool LocaleAvailable(const char* name) {
    locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return false;
    freelocale(locale);
    return true;
}

// Runs this test again in a new process with the locale in LANG and LC_ALL; answers its exit
// status and appends what it printed.
int RunUnderLocale(std::string& output) {
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return -1;
    self[length] = '\0';
    // The child runs this one test whatever shard of the program this process is.
    const std::string command = std::string("LANG=") + kLocale + " LC_ALL=" + kLocale + " " + kChildMark +
                                "=1 GTEST_SHARD_INDEX=0 GTEST_TOTAL_SHARDS=1 '" + self +
                                "' --gtest_filter=" + kTestName + " 2>&1";
    std::FILE* child = ::popen(command.c_str(), "r");
    if (!child) return -1;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
    return ::pclose(child);
}

TEST(NumericLocale, DecimalPointSurvivesTheApplicationUnderAGermanLocale) {
    if (!std::getenv(kChildMark)) {
        if (!LocaleAvailable(kLocale))
            GTEST_SKIP() << kLocale << " is not generated on this machine (scripts/deps generates it)";
        std::string output;
        EXPECT_EQ(RunUnderLocale(output), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
        return;
    }
    // The fresh process: nothing has made the application yet.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    AfxEnsureGuiApplication();
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    // The environment's locale is in force for everything but numbers.
    EXPECT_STRNE(setlocale(LC_CTYPE, nullptr), "C");
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");

    CString text;
    text.Format("%.1f", 602.5);
    EXPECT_EQ(text, CString("602.5"));
    EXPECT_EQ(std::strtod("45.5", nullptr), 45.5);
    EXPECT_EQ(std::atof("45.5"), 45.5);
    double scanned = 0;
    EXPECT_EQ(std::sscanf("12.25", "%lf", &scanned), 1);
    EXPECT_EQ(scanned, 12.25);
}

}  // namespace
