// The main of every test program: GoogleTest's, run headless, with a folder under the build
// tree for what the tests write (pictures, scratch files) unless KAVLO_TEST_OUTPUT names one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* output = ::getenv("KAVLO_TEST_OUTPUT");
    if (!output || !*output) ::setenv("KAVLO_TEST_OUTPUT", KAVLO_DEFAULT_TEST_OUTPUT, 1);
    std::error_code error;
    std::filesystem::create_directories(::getenv("KAVLO_TEST_OUTPUT"), error);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
