// MainWindow: the catalogue's main window ("Reelkeep"): a fixed 711x578 client with a minimise
// box only, centred; a toolbar of eight picture buttons, the File, Edit, View, Special and Help
// menus, the browsing pages on the left (PageControl1: Category with lbCats over a splitter and
// the titles grid DBGrid2, View All with the quick title search and DBGrid3, Marked with DBGrid4),
// the entry pages on the right (PageControles1: Common, Details, AV, Stars, every control bound to
// DataSource2), and a status bar of two panels.
//
// Life: the constructor builds the window and opens the catalogue database (its error goes to an
// error box and the window stays up with empty views). The first showing restores the stored
// properties ("VSet1"), starts the start-up timer, opens the data, writes "Total Entries: N" into
// panel 0 and, on the first start of the program ("StartTut" 1), opens the help; "StartTut" is
// then written 0; ready() fires. The timer's tick closes the splash and shows the tips when their
// flag is set (otherwise it unchecks mnuShowTips). Closing posts a pending edit (asking whether
// to discard it or go back when it fails), saves "VSet1", closes the other windows and then the
// data.
//
// Views: each view replaces Query1's SQL as a whole, sets parameter 0 by position, asks for a live
// result and opens it, then writes the count into panel 0 and "Ready..." (category view) or
// "Ready... " (the others) into panel 1. Before the SQL is replaced a pending edit is posted: when
// that fails its error is shown and the view stays as it was, the typed values kept; an error of
// the query is shown and leaves the status texts. The category view runs on the release of any
// mouse button over lbCats (the right button first selects the first category and also opens
// PopupCats; with an empty list or nothing selected nothing runs); picking the View All page
// empties the quick search and opens all entries, the Marked page the marked entries, the Category
// page nothing; the View menu's first group does the same from code and alone moves its checks.
// The three banners follow the table of events (see updateBannerLabels()).
//
// Commands of later work (save, new, delete, mark, master view, print, internet) are actions with
// their object names and nothing connected yet. Owned by the program; the services given outlive
// it.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/app_settings.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;

namespace rk::app {

class CatalogueData;
class DatabasePrompts;
class DataGrid;
class HelpRouter;
class TipsDialog;
class AboutBox;
class PreferencesDialog;
class ScrollingLabel;
class UserDialogs;

struct MainWindowServices {
    AppSettings& settings;
    UserDialogs& dialogs;
    HelpRouter& help;
    CatalogueData& data;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 711;
    static constexpr int kClientHeight = 578;
    static constexpr int kStartupDelayMs = 1500;

    // Builds the window and opens `databaseFile` (creating it when `createWhenMissing` and it does
    // not exist).
    MainWindow(MainWindowServices services, const QString& databaseFile, bool createWhenMissing,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The splash window the start-up timer closes, and the other windows closing closes.
    void setSplash(QWidget* splash) { m_splash = splash; }
    void setOtherWindows(const QList<QWidget*>& windows) { m_otherWindows = windows; }

    QTimer* startupTimer() const { return m_timer1; }
    // The start-up timer's tick (what the timer runs).
    void startupTimerTick();
    // The status bar panels' texts (0: counts, 1: state words).
    QString statusText(int panel) const;
    TipsDialog& tipsDialog() const { return *m_tips; }
    // The About box the Help menu shows (a window of the program, not owned).
    void setAboutBox(AboutBox* about) { m_about = about; }
    DatabasePrompts& databasePrompts() const { return *m_prompts; }
    // Whether the first showing has run.
    bool shownOnce() const { return m_shownOnce; }

    // The stored properties as the window shows them now, and putting stored ones in place.
    ViewSettings viewSettings() const;
    void applyViewSettings(const ViewSettings& settings);

    // Help menu commands.
    void showTipsNow();
    void showAbout();

    // ---- Views ----
    static constexpr const char* kCategorySql = "select * from details WHERE Category=:theCat ORDER BY title";
    static constexpr const char* kAllEntriesSql = "select * from details ORDER BY title";
    static constexpr const char* kMarkedSql = "select * from details WHERE Marked = True";
    enum class View { Category, AllEntries, Marked };
    // Posts a pending edit, then opens `view` (the category view with CurrentCategory); false when
    // the edit or the query failed (the error was shown).
    bool openView(View view);
    const QString& currentCategory() const { return m_currentCategory; }
    // The release of `button` over lbCats.
    void lbCatsMouseUp(Qt::MouseButton button);
    // The user picked a page of PageControl1 (not fired when the program sets the page).
    void pageControl1Change();
    void viewCatClick();
    void viewAllClick();
    void viewMarkedClick();
    void butFindClick();
    // Sets PageControl1's page from code (no pageControl1Change()).
    void setBrowsePage(int index);
    // All three banners := "Now Playing...   " + title + "    ".
    void updateBannerLabels();
    void editFind1Change(const QString& text);
    static QString nowPlaying(const QString& title);
    // The Find dialog butFindClick shows (a window of the program, not owned).
    void setFindDialog(QWidget* find) { m_find = find; }

    // ---- Categories and preferences ----
    void setPreferencesDialog(PreferencesDialog* prefs) { m_prefs = prefs; }
    QListWidget* categoryList() const { return m_lbCats; }
    // Adds `name` to lbCats in its sorted place (duplicates allowed).
    void addCategory(const QString& name);
    // mnuAddCatClick: asks for a name and adds it.
    void addCategoryAsked();
    void showPreferences();
    QStringList customCaptions() const;
    void setCustomCaptions(const QStringList& captions);
    void setCategoryListBold(bool bold);
    void setTitleGridBold(bool bold);
    void setShowTipsChecked(bool checked);
    QMenu* categoriesPopup() const { return m_popupCats; }

signals:
    // The first showing has finished: the data is open and counted (or failed).
    void ready();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Layout (main_window_layout.cpp).
    void buildMenus();
    void buildToolbar(QWidget* panel);
    QWidget* buildBrowsePages();
    QWidget* buildEntryPages();
    QWidget* buildCommonPage();
    QWidget* buildDetailsPage();
    QWidget* buildAvPage();
    QWidget* buildStarsPage();
    QAction* addAction(class QMenu* menu, const QString& objectName, const QString& caption,
                       const QKeySequence& shortcut = {});

    void formShow();
    // Views (main_window_views.cpp).
    void connectViews();
    void tabDetailsShow();
    void tabMarkedShow();
    QString titleText() const;
    void showError(const std::exception& error);
    void showCurrentError();
    // Posts a pending edit; false when the user chose to go back to it.
    bool postPendingEdit();

    AppSettings& m_settings;
    UserDialogs& m_dialogs;
    HelpRouter& m_help;
    CatalogueData& m_data;
    std::unique_ptr<DatabasePrompts> m_prompts;

    QPointer<QWidget> m_splash;
    QList<QWidget*> m_otherWindows;
    QTimer* m_timer1 = nullptr;
    TipsDialog* m_tips = nullptr;
    AboutBox* m_about = nullptr;
    bool m_shownOnce = false;

    QLabel* m_status0 = nullptr;
    QLabel* m_status1 = nullptr;
    QTabWidget* m_pageControl1 = nullptr;
    QTabWidget* m_pageControles1 = nullptr;
    QListWidget* m_lbCats = nullptr;
    QSplitter* m_catsSplitter = nullptr;
    DataGrid* m_dbGrid2 = nullptr;
    QLabel* m_labCust[4] = {};
    QAction* m_mnuShowTips = nullptr;
    QAction* m_viewActions[3] = {};
    QAction* m_pageActions[4] = {};
    QLineEdit* m_editFind1 = nullptr;
    QLineEdit* m_dbTitle = nullptr;
    ScrollingLabel* m_banners[3] = {};
    QMenu* m_popupCats = nullptr;
    QWidget* m_find = nullptr;
    PreferencesDialog* m_prefs = nullptr;
    QString m_currentCategory;
    bool m_settingPage = false;
};

}  // namespace rk::app
