// The program tests' entry: one QApplication for the test process, on the offscreen platform
// unless another is asked for, with its configuration and data folders in a temporary folder of
// its own (each test runs in a process of its own under ctest), so no test touches the user's.
#include <cstdlib>

#include <gtest/gtest.h>

#include <QApplication>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    const rk::test::TempDir home;
    const std::string config = home.file("config");
    const std::string data = home.file("data");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
