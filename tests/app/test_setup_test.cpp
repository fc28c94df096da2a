// The program tests' own set-up: settings and data of a test go to a temporary folder, never to
// the user's, and the platform is the offscreen one unless a test run asks for another.
#include <filesystem>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

namespace {

TEST(TestSetupTest, SettingsAndDataGoToATemporaryFolder) {
    const std::string temporary = std::filesystem::temp_directory_path().string();
    for (auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation}) {
        const std::string folder = QStandardPaths::writableLocation(location).toStdString();
        EXPECT_EQ(folder.rfind(temporary, 0), 0u) << folder;
    }
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "reelkeep", "RKP100");
    EXPECT_EQ(settings.fileName().toStdString().rfind(temporary, 0), 0u) << settings.fileName().toStdString();
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
}

}  // namespace
