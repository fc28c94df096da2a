// Program: the catalogue program put together. start() shows the splash, names the application,
// installs the database component's copying repairer (a catalogue that needs repair is repaired
// when the user says Yes to the question) and creates the nine windows once, in their fixed order: the main window
// (which opens the catalogue database while it is made, before any other window exists), the preferences dialog, the
// Master View, the print preferences dialog, the detailed and the simple report windows, the Find dialog, the internet
// dialog and the About box; then it shows the main window. The windows live until the program ends and are destroyed
// before the data they show.
//
// Everything outside the process is given: the program's folder, the catalogue file (or the
// folder rule), the settings folder, the help folders, the start-up delay and the dialogs seam,
// so tests run the real windows against temporary folders.
#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QStringList>

#include "app/app_settings.h"
#include "app/catalogue_data.h"
#include "app/help_router.h"

class QWidget;

namespace rk::app {

class AboutBox;
class FindDialog;
class InternetDialog;
class MainWindow;
class MasterView;
class PreferencesDialog;
class PrintPrefsDialog;
class PrintReportWindow;
class SimplePrintWindow;
class SplashWindow;
class UserDialogs;

struct ProgramOptions {
    // The folder of the executable (the catalogue and the help pages are looked for there).
    QString programFolder;
    // The file of --database; empty: the catalogue by the folder rule, created when missing.
    QString databaseFile;
    // The settings folder; empty: AppSettings::defaultFolder().
    QString configFolder;
    // The help folders; empty: helpFolders(programFolder).
    QStringList helpFolders;
    // From the first showing of the main window to the start-up timer's tick.
    int startupDelayMs = 1500;
};

class Program {
public:
    Program(ProgramOptions options, UserDialogs& dialogs);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the splash, creates the windows and shows the main window.
    void start();

    // The catalogue file this run opens.
    const QString& databaseFile() const { return m_databaseFile; }
    AppSettings& settings() { return m_settings; }
    CatalogueData& data() { return m_data; }
    HelpRouter& help() { return m_help; }
    MainWindow& mainWindow() const { return *m_main; }
    SplashWindow* splash() const { return m_splash.get(); }
    AboutBox& aboutBox() const { return *m_about; }
    // The nine windows in the order they were made.
    QList<QWidget*> windows() const;

private:
    ProgramOptions m_options;
    UserDialogs& m_dialogs;
    QString m_databaseFile;
    bool m_createWhenMissing;
    AppSettings m_settings;
    HelpRouter m_help;
    CatalogueData m_data;
    std::unique_ptr<SplashWindow> m_splash;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<PreferencesDialog> m_prefs;
    std::unique_ptr<MasterView> m_master;
    std::unique_ptr<PrintPrefsDialog> m_printPrefs;
    std::unique_ptr<PrintReportWindow> m_printReport;
    std::unique_ptr<SimplePrintWindow> m_simplePrint;
    std::unique_ptr<FindDialog> m_find;
    std::unique_ptr<InternetDialog> m_internet;
    std::unique_ptr<AboutBox> m_about;
};

}  // namespace rk::app
