// AppSettings: the program's settings, kept in ini files in the user's configuration folder
// ($XDG_CONFIG_HOME/reelkeep/, or a folder given by a test):
//
//   RKP100.ini  [Startup]    StartTut: 1 (the default) until the first start has opened the help
//               [VSet1]      the main window's stored properties: labCust1.Caption to
//                            labCust4.Caption, TipsDlg.ShowAtStartup, DBGrid2.Font, lbCats.Items,
//                            lbCats.Height (no window position or size is stored)
//               [Addresses]  Website and Support, written with their defaults at the first start
//   RKP10       [CustomFields] the preferences dialog's window state and its four check boxes
//   RKP100      [FindForm]   the Find dialog's position
//               [ShowTips]   the tips dialog's own state (the last tip shown)
//
// Reading never fails: a missing key, or a value that is not of its kind or out of its range
// (a height that is no positive number, a font that does not parse), reads as its default.
// Writes go to the file at once (each call syncs). Not thread-safe: used on the GUI thread.
#pragma once

#include <array>
#include <optional>

#include <QPoint>
#include <QString>
#include <QStringList>

namespace rk::app {

// The main window's stored properties (section VSet1).
struct ViewSettings {
    static constexpr int kDefaultCategoriesHeight = 160;
    static constexpr int kMaxCategoriesHeight = 4000;

    std::array<QString, 4> customCaptions{QStringLiteral("Custom-1"), QStringLiteral("Custom-2"),
                                          QStringLiteral("Custom-3"), QStringLiteral("Custom-4")};
    bool tipsShowAtStartup = false;
    // QFont::toString() of the title grid's font; empty: the window's own font.
    QString gridFont;
    QStringList categories = designCategories();
    int categoriesHeight = kDefaultCategoriesHeight;

    static QStringList designCategories();
    bool operator==(const ViewSettings&) const = default;
};

// The product's web site and the support address (section Addresses).
struct Addresses {
    static const QString kDefaultWebsite;
    static const QString kDefaultSupport;
    QString website = kDefaultWebsite;
    QString support = kDefaultSupport;
};

// The preferences dialog's own stored state (file RKP10, section CustomFields).
// The check boxes in order: Show Tooltips, Show Tip-of-the-Day on Startup, Bold Font in Category
// List box, Bold Font in Titles List box; absent ones read as the dialog's design state.
struct PreferencesState {
    bool maximized = false;
    std::array<bool, 4> checks{true, true, true, false};
    bool operator==(const PreferencesState&) const = default;
};

class AppSettings {
public:
    static const QString kMainFile;   // "RKP100.ini"
    static const QString kPrefsFile;  // "RKP10"
    static const QString kFormsFile;  // "RKP100"

    // Settings in `folder` (created when first written).
    explicit AppSettings(QString folder = defaultFolder());
    // $XDG_CONFIG_HOME/reelkeep (the platform's generic configuration folder).
    static QString defaultFolder();
    const QString& folder() const { return m_folder; }
    QString filePath(const QString& file) const;

    // [Startup] StartTut: 1 when absent or not a number.
    int startTut() const;
    void setStartTut(int value);

    ViewSettings viewSettings() const;
    void setViewSettings(const ViewSettings& settings);

    Addresses addresses() const;
    // Writes the addresses that are missing with their defaults.
    void ensureAddresses();

    PreferencesState preferencesState() const;
    void setPreferencesState(const PreferencesState& state);

    std::optional<QPoint> findFormPosition() const;
    void setFindFormPosition(QPoint position);

    // The position of the last tip shown, -1 when none.
    int lastTip() const;
    void setLastTip(int tip);

private:
    QString m_folder;
};

}  // namespace rk::app
