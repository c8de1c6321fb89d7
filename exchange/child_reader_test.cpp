#include "exchange/child_reader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What a reader in the child may do; only a reader that ends normally hands back its output.
struct ChildCase {
    const char* name;
    std::function<bool(std::string&)> read;
    bool handedBack;
};

void PrintTo(const ChildCase& c, std::ostream* out) { *out << c.name; }

class ChildReaderCases : public ::testing::TestWithParam<ChildCase> {};

TEST_P(ChildReaderCases, OnlyAReaderThatEndsNormallyIsHeard)
{
    ChildReaderLimits limits;
    limits.seconds = 2;
    limits.extraMemoryBytes = size_t{64} << 20;
    limits.maxOutputBytes = 1 << 20;
    std::string output = "stale";
    const bool answered = ReadInChildProcess(GetParam().read, output, limits);
    EXPECT_EQ(answered, GetParam().handedBack);
    EXPECT_EQ(output, GetParam().handedBack ? "cells" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ChildReaderCases,
    ::testing::Values(
        ChildCase{"Reads", [](std::string& out) { out = "cells"; return true; }, true},
        ChildCase{"SaysItFailed", [](std::string& out) { out = "cells"; return false; }, false},
        ChildCase{"Crashes",
                  [](std::string& out) {
                      out = "cells";
                      ::signal(SIGSEGV, SIG_DFL);
                      ::raise(SIGSEGV);
                      return true;
                  },
                  false},
        ChildCase{"Aborts", [](std::string&) -> bool { std::abort(); }, false},
        ChildCase{"Throws", [](std::string&) -> bool { throw std::runtime_error("library"); }, false},
        ChildCase{"NeverEnds",
                  [](std::string&) -> bool {
                      for (;;) {
                          ::pause();
                      }
                  },
                  false},
        ChildCase{"TakesMoreMemoryThanAllowed",
                  [](std::string& out) {
                      out.assign(size_t{256} << 20, 'x');
                      out = "cells";
                      return true;
                  },
                  false},
        ChildCase{"WritesMoreThanTheParentTakes",
                  [](std::string& out) {
                      out.assign((1 << 20) + 1, 'x');
                      return true;
                  },
                  false},
        ChildCase{"ExitsBehindTheReadersBack", [](std::string&) -> bool { ::_exit(0); }, false}),
    [](const ::testing::TestParamInfo<ChildCase>& info) { return std::string(info.param.name); });

// The parent goes on as before: a second read after a crashed one is answered.
TEST(ChildReader, AReadAfterACrashedOneIsAnswered)
{
    ChildReaderLimits limits;
    std::string output;
    EXPECT_FALSE(ReadInChildProcess(
        [](std::string&) -> bool {
            ::signal(SIGSEGV, SIG_DFL);
            ::raise(SIGSEGV);
            return true;
        },
        output, limits));
    EXPECT_TRUE(ReadInChildProcess([](std::string& out) { out = "second"; return true; }, output, limits));
    EXPECT_EQ(output, "second");
}

int g_handlerMarks = -1;  // write end of the pipe a crash handler marks

// A crash handler the program (or a test tool, a sanitizer) installed runs in the parent only: in
// the child it would act on a copy of the program, and report the child's crash as its own.
TEST(ChildReader, TheParentsCrashHandlersDoNotRunInTheChild)
{
    int marks[2];
    ASSERT_EQ(::pipe(marks), 0);
    g_handlerMarks = marks[1];
    struct sigaction handler {};
    handler.sa_handler = [](int) {
        const char mark = 'x';
        [[maybe_unused]] const ssize_t written = ::write(g_handlerMarks, &mark, 1);
        ::_exit(0);
    };
    for (const int signal : {SIGSEGV, SIGABRT, SIGBUS}) {
        SCOPED_TRACE(signal);
        struct sigaction before {};
        ASSERT_EQ(::sigaction(signal, &handler, &before), 0);
        std::string output;
        const bool answered = ReadInChildProcess(
            [signal](std::string& out) {
                out = "cells";
                ::raise(signal);
                return true;
            },
            output, ChildReaderLimits{});
        ::sigaction(signal, &before, nullptr);
        EXPECT_FALSE(answered);
    }
    ::close(marks[1]);
    char mark = 0;
    EXPECT_EQ(::read(marks[0], &mark, 1), 0) << "a handler ran in the child";
    ::close(marks[0]);
}

}  // namespace
