#include "app/program_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ProgramOptions, HelpAndVersionAnswerAndEverythingElseStartsTheProgram) {
    struct Case {
        std::vector<const char*> args;
        bool answers;
        const char* says;
    } cases[] = {
        {{"kavlo", "--help"}, true, "Usage: kavlo [FILE]"},
        {{"kavlo", "-h"}, true, "Usage: kavlo [FILE]"},
        {{"kavlo", "plan.chn", "--version"}, true, "KAVLO 5.91\n"},
        {{"kavlo"}, false, ""},
        {{"kavlo", "plan.chn"}, false, ""},
        {{"kavlo", "/p", "plan.chn"}, false, ""},
        {{"kavlo", "--helpful.chn"}, false, ""},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        const auto status = AnswerInfoOption(static_cast<int>(c.args.size()), c.args.data(), out);
        EXPECT_EQ(status.has_value(), c.answers) << c.args.back();
        if (status) { EXPECT_EQ(*status, 0) << c.args.back(); }
        EXPECT_NE(out.str().find(c.says), std::string::npos) << c.args.back();
        if (!c.answers) { EXPECT_TRUE(out.str().empty()) << c.args.back(); }
    }
}

// Someone who runs kavlo --help learns where the guide is and where the data files go.
TEST(ProgramOptions, HelpNamesTheGuideAndTheDataFolders) {
    const char* const args[] = {"kavlo", "--help"};
    std::ostringstream out;
    ASSERT_TRUE(AnswerInfoOption(2, args, out));
    for (const char* said : {"README.md", "Sat_data", "/kavlo/kernels", "share/kavlo/"}) {
        EXPECT_NE(out.str().find(said), std::string::npos) << said << " in:\n" << out.str();
    }
}

}  // namespace
