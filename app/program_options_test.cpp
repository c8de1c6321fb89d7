#include "app/program_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

// Someone who runs kavlo --help learns where the guide is and where the data files go: the
// folders this run uses, expanded, never a variable's name.
TEST(ProgramOptions, HelpNamesTheGuideAndTheDataFolders) {
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = previous ? previous : "";
    setenv("XDG_CONFIG_HOME", "/config of tech", 1);
    const char* const args[] = {"kavlo", "--help"};
    std::ostringstream out;
    ASSERT_TRUE(AnswerInfoOption(2, args, out));
    if (previous) setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    for (const char* said : {"Settings: /config of tech/KAVLO/KAVLO Applications.ini\n", "README.md", "Sat_data",
                             "/kavlo/kernels", "share/kavlo"}) {
        EXPECT_NE(out.str().find(said), std::string::npos) << said << " in:\n" << out.str();
    }
    EXPECT_EQ(out.str().find('$'), std::string::npos) << out.str();
}

}  // namespace
