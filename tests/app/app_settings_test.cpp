// The program's settings files: what is written where, values kept as they were written, and
// every value that is missing, of the wrong kind or out of range read as its default.
#include "app/app_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QSettings>

#include "app/app_fixture.h"
#include "support/temp_dir.h"

namespace rk::app {
namespace {

// Each test gets its own temporary folder. folder() names a path inside it that nothing has
// created yet, so a test can check that only reading the settings creates nothing.
class AppSettingsTest : public ::testing::Test {
protected:
    QString folder() const { return QString::fromStdString(m_temp.file("reelkeep")); }
    // Writes `text` as the file's whole content.
    void writeFile(const QString& name, const QByteArray& text) {
        // The folder is made first because it does not exist at the start of a test. Truncate lets
        // the loop below replace the whole file on each pass.
        QDir().mkpath(folder());
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    rk::test::TempDir m_temp;
};

// app_test_main sets XDG_CONFIG_HOME to a temporary folder for the process, so this compares
// against that folder.
TEST_F(AppSettingsTest, TheDefaultFolderIsReelkeepInTheConfigurationFolder) {
    EXPECT_EQ(AppSettings::defaultFolder(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/reelkeep");
}

TEST_F(AppSettingsTest, AbsentSettingsReadAsDefaults) {
    const AppSettings settings(folder());
    EXPECT_EQ(settings.startTut(), 1);
    EXPECT_EQ(settings.viewSettings(), ViewSettings());
    EXPECT_EQ(settings.viewSettings().categories,
              (QStringList{"Action", "Action-Adventure", "Comedy", "Drama", "Fiction", "Science Fiction"}));
    EXPECT_EQ(settings.viewSettings().customCaptions[0], "Custom-1");
    EXPECT_FALSE(settings.viewSettings().tipsShowAtStartup);
    EXPECT_EQ(settings.preferencesState(), PreferencesState());
    EXPECT_FALSE(settings.findFormPosition().has_value());
    EXPECT_EQ(settings.lastTip(), -1);
    EXPECT_EQ(settings.addresses().support, Addresses::kDefaultSupport);
    // Reading settings that are absent must write nothing, not even the folder.
    EXPECT_FALSE(QDir(folder()).exists());
}

TEST_F(AppSettingsTest, ValuesAreKeptInTheirFilesAndSections) {
    {
        AppSettings settings(folder());
        settings.setStartTut(0);
        ViewSettings view;
        // Captions and categories that hold commas check that each value comes back as one text
        // and is not split into a list.
        view.customCaptions = {"A, with comma", "B", "C", "D"};
        view.tipsShowAtStartup = true;
        view.gridFont = QFont("Liberation Sans", 11).toString();
        view.categories = {"Drama, old", "Noir"};
        view.categoriesHeight = 123;
        settings.setViewSettings(view);
        settings.setPreferencesState({true, {true, false, true, false}});
        settings.setFindFormPosition({40, 55});
        settings.setLastTip(4);
        // This writes the Addresses/Support and Addresses/Website keys that the key list below
        // expects.
        settings.ensureAddresses();
    }
    const AppSettings settings(folder());
    EXPECT_EQ(settings.startTut(), 0);
    EXPECT_EQ(settings.viewSettings().customCaptions[0], "A, with comma");
    EXPECT_EQ(settings.viewSettings().categories, (QStringList{"Drama, old", "Noir"}));
    EXPECT_EQ(settings.viewSettings().categoriesHeight, 123);
    EXPECT_TRUE(settings.viewSettings().tipsShowAtStartup);
    EXPECT_EQ(settings.preferencesState(), (PreferencesState{true, {true, false, true, false}}));
    EXPECT_EQ(settings.findFormPosition(), QPoint(40, 55));
    EXPECT_EQ(settings.lastTip(), 4);

    const QSettings main(QDir(folder()).filePath("RKP100.ini"), QSettings::IniFormat);
    EXPECT_EQ(main.value("Startup/StartTut").toInt(), 0);
    // The keys are sorted because allKeys gives no useful order. The exact list also shows that
    // nothing else went into RKP100.ini.
    QStringList keys = QSettings(QDir(folder()).filePath("RKP100.ini"), QSettings::IniFormat).allKeys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"Addresses/Support", "Addresses/Website", "Startup/StartTut", "VSet1/DBGrid2.Font",
                                 "VSet1/TipsDlg.ShowAtStartup", "VSet1/labCust1.Caption", "VSet1/labCust2.Caption",
                                 "VSet1/labCust3.Caption", "VSet1/labCust4.Caption", "VSet1/lbCats.Height",
                                 "VSet1/lbCats.Items"}));
    // The settings are spread over three files: RKP10 must get only the CustomFields group, and
    // RKP100 only FindForm and ShowTips.
    EXPECT_EQ(QSettings(QDir(folder()).filePath("RKP10"), QSettings::IniFormat).childGroups(),
              QStringList{"CustomFields"});
    QStringList forms = QSettings(QDir(folder()).filePath("RKP100"), QSettings::IniFormat).childGroups();
    forms.sort();
    EXPECT_EQ(forms, (QStringList{"FindForm", "ShowTips"}));
}

// A cleared category list must read back empty, not as the six default categories.
TEST_F(AppSettingsTest, AnEmptyCategoryListStaysEmpty) {
    AppSettings settings(folder());
    ViewSettings view;
    view.categories.clear();
    settings.setViewSettings(view);
    EXPECT_TRUE(AppSettings(folder()).viewSettings().categories.isEmpty());
}

TEST_F(AppSettingsTest, BadValuesReadAsDefaults) {
    // Each malformed value must read as its default: a non-number StartTut, a non-boolean flag, a
    // font text that cannot be parsed (read as empty), a negative height, and addresses that are
    // empty or only blanks.
    writeFile("RKP100.ini",
              "[Startup]\nStartTut=yes please\n"
              "[VSet1]\nTipsDlg.ShowAtStartup=maybe\nDBGrid2.Font=@@@\nlbCats.Height=-40\n"
              "[Addresses]\nWebsite=\nSupport=   \n");
    writeFile("RKP10", "[CustomFields]\nMaximized=7\nCheck1=on\n");
    // Left is not a number, so the whole position reads as absent even though Top is valid.
    writeFile("RKP100", "[FindForm]\nLeft=ten\nTop=3\n[ShowTips]\nLastTip=-9\n");
    const AppSettings settings(folder());
    EXPECT_EQ(settings.startTut(), 1);
    const ViewSettings view = settings.viewSettings();
    EXPECT_FALSE(view.tipsShowAtStartup);
    EXPECT_TRUE(view.gridFont.isEmpty());
    EXPECT_EQ(view.categoriesHeight, ViewSettings::kDefaultCategoriesHeight);
    EXPECT_EQ(settings.addresses().website, Addresses::kDefaultWebsite);
    EXPECT_EQ(settings.addresses().support, Addresses::kDefaultSupport);
    EXPECT_EQ(settings.preferencesState(), PreferencesState());
    EXPECT_FALSE(settings.findFormPosition().has_value());
    EXPECT_EQ(settings.lastTip(), -1);

    // Zero, a too-large value and a fraction must give 160, the default height; " 77 " must be
    // read as 77 despite its blanks.
    const std::pair<const char*, int> heights[] = {{"0", 160}, {"99999", 160}, {"1.5", 160}, {" 77 ", 77}};
    for (const auto& [text, expected] : heights) {
        writeFile("RKP100.ini", QByteArray("[VSet1]\nlbCats.Height=") + text + "\n");
        EXPECT_EQ(AppSettings(folder()).viewSettings().categoriesHeight, expected) << text;
    }
}

TEST_F(AppSettingsTest, AnUnreadableFileReadsAsDefaults) {
    // The length is given because the bytes include a zero byte, which would otherwise end the
    // text early.
    writeFile("RKP100.ini", QByteArray("\x00\xff\xfe[[[=\n\x01", 9));
    const AppSettings settings(folder());
    EXPECT_EQ(settings.startTut(), 1);
    EXPECT_EQ(settings.viewSettings(), ViewSettings());
}

// A Support address already in the file is kept. Only the missing Website is filled with its
// default, and it is written to the file (checked below).
TEST_F(AppSettingsTest, AddressesAreWrittenOnceAndKeptWhenSet) {
    writeFile("RKP100.ini", "[Addresses]\nSupport=help@example.net\n");
    AppSettings settings(folder());
    settings.ensureAddresses();
    EXPECT_EQ(settings.addresses().support, "help@example.net");
    EXPECT_EQ(settings.addresses().website, Addresses::kDefaultWebsite);
    const QSettings written(QDir(folder()).filePath("RKP100.ini"), QSettings::IniFormat);
    EXPECT_EQ(written.value("Addresses/Website").toString(), Addresses::kDefaultWebsite);
}

}  // namespace
}  // namespace rk::app
