/*
 * Assembles the program from its options. The constructor turns each empty option into its
 * default, start creates the windows and wires them to the main window, and the destructor tears
 * them down in a set order. Settings, the help router and the catalogue data are members built
 * before any window and passed in by reference, so they outlive every window. The main window is
 * made before the other windows because attach and the setters that follow hand it out or give it
 * to them.
 */
#include "app/program.h"

#include <QApplication>
#include <QTimer>

#include "app/about_box.h"
#include "app/app_messages.h"
#include "app/find_dialog.h"
#include "app/internet_dialog.h"
#include "app/main_window.h"
#include "app/master_view.h"
#include "app/preferences_dialog.h"
#include "app/print_prefs_dialog.h"
#include "app/print_report_window.h"
#include "app/program_paths.h"
#include "app/simple_print_window.h"
#include "app/splash_window.h"
#include "components/copying_repairer.h"
#include "components/database.h"
#include "components/session_list.h"

namespace rk::app {

// Members start in declaration order, so m_options is moved in before the later initialisers read
// it. With an empty databaseFile the file comes from defaultCatalogueFile(programFolder) and
// m_createWhenMissing is true.
Program::Program(ProgramOptions options, UserDialogs& dialogs)
    : m_options(std::move(options)),
      m_dialogs(dialogs),
      m_databaseFile(m_options.databaseFile.isEmpty() ? defaultCatalogueFile(m_options.programFolder)
                                                      : m_options.databaseFile),
      m_createWhenMissing(m_options.databaseFile.isEmpty()),
      m_settings(m_options.configFolder.isEmpty() ? AppSettings::defaultFolder() : m_options.configFolder),
      m_help(m_options.helpFolders.isEmpty() ? helpFolders(m_options.programFolder) : m_options.helpFolders, dialogs) {}

// The resets run in exactly the reverse of the order in which start creates the windows, ending
// with the splash that the main window was given.
Program::~Program() {
    // The windows go before the data their controls are bound to.
    m_about.reset();
    m_internet.reset();
    m_find.reset();
    m_simplePrint.reset();
    m_printReport.reset();
    m_printPrefs.reset();
    m_master.reset();
    m_prefs.reset();
    m_main.reset();
    m_splash.reset();
}

void Program::start() {
    m_splash = std::make_unique<SplashWindow>();
    // showNow paints the splash before the slow work below, which includes the main window opening
    // the catalogue.
    m_splash->showNow();

    QApplication::setApplicationDisplayName(text::kProgramTitle);
    m_settings.ensureAddresses();
    // ensureAddresses runs first so that the support address handed to the session list is filled
    // in.
    SessionList::instance().setSupportAddress(m_settings.addresses().support.toStdString());
    // A Yes to the repair question copies the catalogue into a sound file (the wait dialog and the
    // messages of DatabasePrompts show it).
    Database::setRepairer(&CopyingRepairer::instance());

    // The repairer is installed before this line because the main window opens the catalogue while
    // it is being made.
    m_main = std::make_unique<MainWindow>(MainWindowServices{m_settings, m_dialogs, m_help, m_data}, m_databaseFile,
                                          m_createWhenMissing);
    m_prefs = std::make_unique<PreferencesDialog>();
    // The dialog is attached to the main window before the main window is given the dialog.
    m_prefs->attach(*m_main, m_settings, m_dialogs, m_help);
    m_main->setPreferencesDialog(m_prefs.get());
    m_master = std::make_unique<MasterView>();
    m_printPrefs = std::make_unique<PrintPrefsDialog>();
    m_printReport = std::make_unique<PrintReportWindow>();
    m_simplePrint = std::make_unique<SimplePrintWindow>();
    m_find = std::make_unique<FindDialog>();
    m_internet = std::make_unique<InternetDialog>();
    m_about = std::make_unique<AboutBox>();

    m_main->setSplash(m_splash.get());
    m_main->setAboutBox(m_about.get());
    m_main->setFindDialog(m_find.get());
    // windows() starts with the main window, so dropping the first entry leaves only the other
    // windows; the splash is not in the list.
    QList<QWidget*> others = windows();
    others.removeFirst();
    m_main->setOtherWindows(others);
    // The interval is set before show so that the first showing already uses the configured delay.
    m_main->startupTimer()->setInterval(m_options.startupDelayMs);
    m_main->show();
}

// Before start has run, every entry in this list is null.
QList<QWidget*> Program::windows() const {
    return {m_main.get(),        m_prefs.get(), m_master.get(),   m_printPrefs.get(), m_printReport.get(),
            m_simplePrint.get(), m_find.get(),  m_internet.get(), m_about.get()};
}

}  // namespace rk::app
