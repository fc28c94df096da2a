// Saves a picture (QWidget::grab) of every data-aware control, bound to a catalogue in memory,
// as PNG files into the folder given as the only argument: the title grid, the Master View grid,
// the edits, memo, combo box, check box, radio group and navigator; then of the program itself,
// started on a temporary catalogue of a few entries: the splash, the main window on each of its
// browsing and entry pages, the tips, the About box, the password dialog and the progress
// dialog. Exit code 0 when every picture was written.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QTabWidget>

#include "support/temp_dir.h"

#include "app/about_box.h"
#include "app/app_fixture.h"
#include "app/credits_panel.h"
#include "app/main_window.h"
#include "app/password_dialog.h"
#include "app/preferences_dialog.h"
#include "app/program.h"
#include "app/splash_window.h"
#include "app/tips_dialog.h"
#include "app/user_dialogs.h"
#include "app/wait_dialog.h"
#include "app/widgets/data_check_box.h"
#include "app/widgets/data_combo_box.h"
#include "app/widgets/data_edit.h"
#include "app/widgets/data_grid.h"
#include "app/widgets/data_memo.h"
#include "app/widgets/data_navigator.h"
#include "app/widgets/data_radio_group.h"
#include "app/widgets/scrolling_label.h"

namespace {

// Shows the widget at the given size and processes events, so layout and painting are done before
// grab. On success it prints the PNG path to stdout; otherwise it reports to stderr and returns
// false.
bool save(QWidget& widget, const QDir& folder, const QString& name, QSize size) {
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    const QString path = folder.filePath(name + ".png");
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Dialogs that answer nothing and open nothing: the pictures need no one to click.
class SilentDialogs final : public rk::app::UserDialogs {
public:
    // Messages are printed to stderr, so anything the program would have shown still appears in
    // the run's output.
    void message(QWidget*, rk::app::MessageKind, const QString&, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    // Every question gets the negative or empty answer and every dialog counts as rejected.
    // openUrl reports success without opening anything, so no step waits for input.
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    int choose(QWidget*, const QString&, const QString&, const QStringList&) override { return 0; }
    std::optional<QString> inputText(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int runDialog(QDialog&) override { return QDialog::Rejected; }
    bool openUrl(const QUrl&) override { return true; }
};

// Pictures of a window as it is on screen.
bool saveWindow(QWidget& window, const QDir& folder, const QString& name) {
    // Unlike save, this keeps the window's own size. raise puts it in front of the other shown
    // windows before the grab.
    window.show();
    window.raise();
    QApplication::processEvents();
    const QString path = folder.filePath(name + ".png");
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Builds a whole Program on throwaway folders, fills it with five entries and grabs each window
// and page in turn. The result is true only when every grab was written.
bool saveProgram(const QDir& folder) {
    const rk::test::TempDir temp;
    SilentDialogs dialogs;
    rk::app::ProgramOptions options;
    options.programFolder = QString::fromStdString(temp.path());
    options.configFolder = QString::fromStdString(temp.file("config"));
    options.helpFolders = {QString::fromStdString(temp.path())};
    // At a full day the startup delay cannot run out during the run, so the startup step happens
    // only when startupTimerTick is called below, after the splash is pictured.
    options.startupDelayMs = 24 * 3600 * 1000;
    // Written before the Program is built, so it reads this setting when it starts.
    rk::app::AppSettings(options.configFolder).setStartTut(0);
    bool ok = true;
    rk::app::Program program(options, dialogs);
    program.start();
    // The grab is called before the && so that later pictures are still attempted after one fails.
    // Every line below follows the same pattern.
    ok = saveWindow(*program.splash(), folder, "splash") && ok;
    rk::app::MainWindow& window = program.mainWindow();
    window.startupTimerTick();
    rk::data::DataSet& entries = program.data().dataSet();
    const char* titles[] = {"Brazil", "Alien", "Heat", "The Third Man", "Casablanca"};
    for (const char* title : titles) {
        // Each entry is appended, filled and posted before the next append starts.
        entries.append();
        entries.fieldByName("Title").setAsString(title);
        entries.fieldByName("Category").setAsString("Drama");
        entries.fieldByName("Director").setAsString("Somebody");
        entries.fieldByName("Format").setAsString("DVD");
        entries.fieldByName("Content").setAsString("Movie");
        entries.fieldByName("Display").setAsString("Wide Screen");
        entries.fieldByName("Star1").setAsString("A Star");
        entries.post();
    }
    entries.first();
    auto* browse = window.findChild<QTabWidget*>("PageControl1");
    auto* pages = window.findChild<QTabWidget*>("PageControles1");
    const char* entryPages[] = {"common", "details", "av", "stars"};
    // The page names are taken by tab index. When the browse control has fewer tabs than the entry
    // pages, it falls back to its first tab.
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        browse->setCurrentIndex(i < browse->count() ? i : 0);
        ok = saveWindow(window, folder, QStringLiteral("main_window_%1").arg(entryPages[i])) && ok;
    }
    pages->setCurrentIndex(0);
    browse->setCurrentIndex(0);
    // The views: a category clicked, all entries with a quick search, the marked entries; the
    // banner of the Details page scrolled a little way in.
    auto* lbCats = window.findChild<QListWidget*>("lbCats");
    // value(0) gives null when no item matches, instead of failing the lookup.
    lbCats->setCurrentItem(lbCats->findItems("Drama", Qt::MatchExactly).value(0));
    // Calling the handler directly runs the category click on the item selected above, without a
    // real mouse event.
    window.lbCatsMouseUp(Qt::LeftButton);
    pages->setCurrentIndex(1);
    // advance(1500) moves the banner partway through its scroll, so the picture is not its
    // starting frame.
    window.findChild<rk::app::ScrollingLabel*>("BMLabel")->advance(1500);
    ok = saveWindow(window, folder, "view_category") && ok;
    window.viewAllClick();
    window.findChild<QLineEdit*>("editFind1")->setText("the");
    ok = saveWindow(window, folder, "view_all_search") && ok;
    window.viewMarkedClick();
    ok = saveWindow(window, folder, "view_marked") && ok;
    window.viewCatClick();
    pages->setCurrentIndex(0);
    // The preferences dialog's three pages.
    auto& prefs = *dynamic_cast<rk::app::PreferencesDialog*>(program.windows()[1]);
    prefs.showModal();
    prefs.show();
    auto* prefsPages = prefs.findChild<QTabWidget*>();
    const char* prefsNames[] = {"preferences_categories", "preferences_custom_fields", "preferences_other"};
    for (int i = 0; i < prefsPages->count(); ++i) {
        prefsPages->setCurrentIndex(i);
        ok = saveWindow(prefs, folder, prefsNames[i]) && ok;
    }
    prefs.hide();
    window.tipsDialog().shuffle();
    ok = saveWindow(window.tipsDialog(), folder, "tips") && ok;
    window.tipsDialog().hide();
    rk::app::AboutBox& about = program.aboutBox();
    about.show();
    // Steps the credits half the box height in lines; a box 300 high takes 150 steps, scrolling
    // the text partway in.
    for (int i = 0; i < about.height() / 2; ++i) {
        about.credits().step();
    }
    ok = saveWindow(about, folder, "about") && ok;
    about.hide();
    // The dialogs are parented to the main window and live on the stack, so they are destroyed
    // when this function returns.
    rk::app::PasswordDialog password(&window);
    password.edit()->setText("secret");
    ok = saveWindow(password, folder, "password") && ok;
    password.hide();
    rk::app::WaitDialog wait(&window);
    // start and setProgress(35) put the dialog in its running state with a partly filled bar;
    // finish ends that state after the grab.
    wait.start("Repairing Database...");
    wait.setProgress(35);
    ok = saveWindow(wait, folder, "wait") && ok;
    wait.finish();
    return ok;
}

}  // namespace

// The exit code is 2 for a wrong command line, 0 when every picture was written and 1 otherwise.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // A catalogue of 200 records gives the grids more rows than they can show at once.
    auto dataSet = rk::app::test::makeCatalogue(200);
    rk::data::DataSource source(dataSet.get());
    dataSet->open();
    // Widths are read by field index, so the list needs an entry for each field. Zero keeps a
    // field's default width.
    const std::vector<int> widths = rk::app::test::masterViewWidths();
    for (int i = 0; i < dataSet->fieldCount(); ++i) {
        if (widths[static_cast<std::size_t>(i)] > 0) {
            dataSet->fields().at(i).setDisplayWidth(widths[static_cast<std::size_t>(i)]);
        }
    }
    bool ok = true;
    {
        rk::app::DataGrid titles;
        titles.setColumns({"Title"});
        titles.setDataSource(&source);
        ok = save(titles, folder, "title_grid", {220, 300}) && ok;
        rk::app::DataGrid master;
        master.setBoldTitles(true);
        master.setColumnsResizable(true);
        master.setDataSource(&source);
        // Moving to record 3 before the grab shows the grid on that record, and the bound controls
        // after it show that record's values.
        dataSet->setRecNo(3);
        ok = save(master, folder, "master_grid", {700, 400}) && ok;
        rk::app::DataEdit edit;
        edit.setDataSource(&source);
        edit.setFieldName("Title");
        ok = save(edit, folder, "edit", {300, 26}) && ok;
        rk::app::DataMemo memo;
        memo.setDataSource(&source);
        memo.setFieldName("Summary");
        ok = save(memo, folder, "memo", {300, 120}) && ok;
        rk::app::DataComboBox combo;
        // The items are set before binding, so the field's value can be matched against them when
        // the control first reads it.
        combo.setItems({"Action", "Comedy", "Drama"});
        combo.setDataSource(&source);
        combo.setFieldName("Category");
        ok = save(combo, folder, "combo_box", {200, 26}) && ok;
        rk::app::DataCheckBox check;
        check.setText("Close Captioned");
        check.setDataSource(&source);
        check.setFieldName("Close_cap");
        ok = save(check, folder, "check_box", {200, 26}) && ok;
        rk::app::DataRadioGroup radio;
        radio.setTitle("Content Type");
        radio.setItems({"Movie", "Televsion", "Video Clip", "Home Movie"});
        radio.setDataSource(&source);
        radio.setFieldName("Content");
        ok = save(radio, folder, "radio_group", {200, 150}) && ok;
        rk::app::DataNavigator navigator;
        navigator.setDataSource(&source);
        ok = save(navigator, folder, "navigator", {200, 30}) && ok;
    }
    dataSet->close();
    // The program's pictures come after the controls' catalogue is closed and use their own
    // temporary catalogue.
    ok = saveProgram(folder) && ok;
    return ok ? 0 : 1;
}
