/*
 * Calls InfoOptionText with ready-made argument lists and checks both whether it answers and what
 * the text holds. One test tells informing options from ordinary starts, the other points the
 * settings folder elsewhere and looks for it in the help.
 */
#include "app/program_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
        const auto text = InfoOptionText(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(text.has_value(), c.answers) << c.args.back();
        // A part of the text is enough, since the help goes on with folders that differ between
        // machines.
        if (text) { EXPECT_NE(text->find(c.says), std::string::npos) << c.args.back(); }
    }
}

// Someone who runs kavlo --help learns where the guide is and where the data files go: the
// folders this run uses, expanded, never a variable's name.
TEST(ProgramOptions, HelpNamesTheGuideAndTheDataFolders) {
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may make the pointer from getenv invalid. The pointer itself is
    // later tested only for null.
    const std::string kept = previous ? previous : "";
    setenv("XDG_CONFIG_HOME", "/config of tech", 1);
    const char* const args[] = {"kavlo", "--help"};
    const auto out = InfoOptionText(2, args);
    ASSERT_TRUE(out);
    if (previous) setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    for (const char* said : {"Settings: /config of tech/KAVLO/KAVLO Applications.ini\n", "README.md", "Sat_data",
                             "/kavlo/kernels", "share/kavlo"}) {
        EXPECT_NE(out->find(said), std::string::npos) << said << " in:\n" << *out;
    }
    EXPECT_EQ(out->find('$'), std::string::npos) << *out;
}

}  // namespace
