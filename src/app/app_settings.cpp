/*
 * Reads and writes the program's settings in three ini files inside one folder. Every call opens
 * its own QSettings on its file, and every write syncs, so no state is cached between calls.
 * Getters pass raw values through readInt and readBool, which turn absent or malformed text into
 * nothing, so each field falls back to the default of the struct being returned. ViewSettings and
 * PreferencesState are read and written as whole groups. The addresses have no setter:
 * ensureAddresses fills only the blank ones.
 */
#include "app/app_settings.h"

#include <QDir>
#include <QFont>
#include <QSettings>
#include <QStandardPaths>

namespace rk::app {

namespace {

// Integer value of a key, or nothing when absent or not a whole number.
std::optional<int> readInt(const QSettings& settings, const QString& key) {
    // An absent key gives an invalid QVariant, which is told apart here from a present but
    // non-numeric value.
    const QVariant value = settings.value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    bool ok = false;
    // Surrounding spaces are ignored, so " 12 " reads as 12, while "12px" or "1.5" fails toInt and
    // reads as absent.
    const int number = value.toString().trimmed().toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return number;
}

// After trimming and lowering the case, only true, false, 1 and 0 count. Any other text reads as
// nothing, and so does an absent key, which gives an empty text. QSettings writes bools as true or
// false, so the setters' values read back.
std::optional<bool> readBool(const QSettings& settings, const QString& key) {
    const QString text = settings.value(key).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) {
        return true;
    }
    if (text == QLatin1String("false") || text == QLatin1String("0")) {
        return false;
    }
    return std::nullopt;
}

// Callers pass 1 to 4, giving labCust1.Caption to labCust4.Caption.
QString captionKey(int number) {
    return QStringLiteral("labCust%1.Caption").arg(number);
}

}  // namespace

// These defaults serve both as the Addresses member initialisers and as the values ensureAddresses
// writes.
const QString Addresses::kDefaultWebsite = QStringLiteral("https://reelkeep.example.org/");
const QString Addresses::kDefaultSupport = QStringLiteral("support@reelkeep.example.org");

// QSettings uses each name exactly as given, so RKP100 and RKP100.ini are two different files.
const QString AppSettings::kMainFile = QStringLiteral("RKP100.ini");
const QString AppSettings::kPrefsFile = QStringLiteral("RKP10");
const QString AppSettings::kFormsFile = QStringLiteral("RKP100");

// The categories a ViewSettings holds when lbCats.Items is absent from the file.
QStringList ViewSettings::designCategories() {
    return {QStringLiteral("Action"), QStringLiteral("Action-Adventure"), QStringLiteral("Comedy"),
            QStringLiteral("Drama"),  QStringLiteral("Fiction"),          QStringLiteral("Science Fiction")};
}

AppSettings::AppSettings(QString folder) : m_folder(std::move(folder)) {}

QString AppSettings::defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("reelkeep"));
}

QString AppSettings::filePath(const QString& file) const {
    return QDir(m_folder).filePath(file);
}

int AppSettings::startTut() const {
    QSettings settings(filePath(kMainFile), QSettings::IniFormat);
    // An absent or non-numeric value gives 1.
    return readInt(settings, QStringLiteral("Startup/StartTut")).value_or(1);
}

void AppSettings::setStartTut(int value) {
    QSettings settings(filePath(kMainFile), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Startup/StartTut"), value);
    settings.sync();
}

ViewSettings AppSettings::viewSettings() const {
    QSettings settings(filePath(kMainFile), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("VSet1"));
    ViewSettings view;
    // A caption is replaced only when its key exists. A key present with an empty value yields an
    // empty caption, not the Custom-N default.
    for (int i = 0; i < 4; ++i) {
        const QVariant caption = settings.value(captionKey(i + 1));
        if (caption.isValid()) {
            view.customCaptions[static_cast<std::size_t>(i)] = caption.toString();
        }
    }
    view.tipsShowAtStartup = readBool(settings, QStringLiteral("TipsDlg.ShowAtStartup")).value_or(false);
    const QString font = settings.value(QStringLiteral("DBGrid2.Font")).toString();
    // A font as QFont::toString() writes it: the family and at least nine numbers after it.
    QFont parsed;
    // The comma count rejects short font texts before parsing. For example, "Arial,10" has one
    // comma and keeps gridFont empty. When the text is accepted, it is stored as written, not
    // re-serialised from the parsed QFont.
    if (font.count(QLatin1Char(',')) >= 9 && parsed.fromString(font)) {
        view.gridFont = font;
    }
    const QVariant items = settings.value(QStringLiteral("lbCats.Items"));
    // A present key, even with an empty list, replaces the design categories. Only an absent key
    // keeps them.
    if (items.isValid()) {
        QStringList categories = items.toStringList();
        // An empty list is written as one empty text.
        categories.removeAll(QString());
        view.categories = categories;
    }
    const std::optional<int> height = readInt(settings, QStringLiteral("lbCats.Height"));
    // Only heights from 1 to 4000 are kept. A stored 0 or 5000 leaves the default 160.
    if (height && *height > 0 && *height <= ViewSettings::kMaxCategoriesHeight) {
        view.categoriesHeight = *height;
    }
    return view;
}

void AppSettings::setViewSettings(const ViewSettings& view) {
    QSettings settings(filePath(kMainFile), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("VSet1"));
    for (int i = 0; i < 4; ++i) {
        settings.setValue(captionKey(i + 1), view.customCaptions[static_cast<std::size_t>(i)]);
    }
    settings.setValue(QStringLiteral("TipsDlg.ShowAtStartup"), view.tipsShowAtStartup);
    settings.setValue(QStringLiteral("DBGrid2.Font"), view.gridFont);
    // An empty list is written as one empty text, which viewSettings removes again. The key
    // therefore stays present and an empty list reads back as empty, not as the design categories.
    settings.setValue(QStringLiteral("lbCats.Items"),
                      view.categories.isEmpty() ? QVariant(QString()) : view.categories);
    settings.setValue(QStringLiteral("lbCats.Height"), view.categoriesHeight);
    settings.endGroup();
    settings.sync();
}

Addresses AppSettings::addresses() const {
    QSettings settings(filePath(kMainFile), QSettings::IniFormat);
    Addresses addresses;
    const QString website = settings.value(QStringLiteral("Addresses/Website")).toString().trimmed();
    const QString support = settings.value(QStringLiteral("Addresses/Support")).toString().trimmed();
    // A value that is blank after trimming counts as missing and keeps the default.
    if (!website.isEmpty()) {
        addresses.website = website;
    }
    if (!support.isEmpty()) {
        addresses.support = support;
    }
    return addresses;
}

void AppSettings::ensureAddresses() {
    QSettings settings(filePath(kMainFile), QSettings::IniFormat);
    // Only blank entries are filled, so addresses already in the file are left as they are.
    if (settings.value(QStringLiteral("Addresses/Website")).toString().trimmed().isEmpty()) {
        settings.setValue(QStringLiteral("Addresses/Website"), Addresses::kDefaultWebsite);
    }
    if (settings.value(QStringLiteral("Addresses/Support")).toString().trimmed().isEmpty()) {
        settings.setValue(QStringLiteral("Addresses/Support"), Addresses::kDefaultSupport);
    }
    settings.sync();
}

PreferencesState AppSettings::preferencesState() const {
    QSettings settings(filePath(kPrefsFile), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("CustomFields"));
    PreferencesState state;
    state.maximized = readBool(settings, QStringLiteral("Maximized")).value_or(false);
    for (int i = 0; i < 4; ++i) {
        // An absent or malformed CheckN keeps the struct's design value. For example, a missing
        // Check4 stays false while a missing Check1 stays true.
        state.checks[static_cast<std::size_t>(i)] = readBool(settings, QStringLiteral("Check%1").arg(i + 1))
                                                        .value_or(state.checks[static_cast<std::size_t>(i)]);
    }
    return state;
}

void AppSettings::setPreferencesState(const PreferencesState& state) {
    QSettings settings(filePath(kPrefsFile), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("CustomFields"));
    settings.setValue(QStringLiteral("Maximized"), state.maximized);
    for (int i = 0; i < 4; ++i) {
        settings.setValue(QStringLiteral("Check%1").arg(i + 1), state.checks[static_cast<std::size_t>(i)]);
    }
    settings.endGroup();
    settings.sync();
}

std::optional<QPoint> AppSettings::findFormPosition() const {
    QSettings settings(filePath(kFormsFile), QSettings::IniFormat);
    const std::optional<int> left = readInt(settings, QStringLiteral("FindForm/Left"));
    const std::optional<int> top = readInt(settings, QStringLiteral("FindForm/Top"));
    // Both coordinates are needed. A file holding only Left gives no position at all.
    if (!left || !top) {
        return std::nullopt;
    }
    return QPoint(*left, *top);
}

void AppSettings::setFindFormPosition(QPoint position) {
    QSettings settings(filePath(kFormsFile), QSettings::IniFormat);
    settings.setValue(QStringLiteral("FindForm/Left"), position.x());
    settings.setValue(QStringLiteral("FindForm/Top"), position.y());
    settings.sync();
}

int AppSettings::lastTip() const {
    QSettings settings(filePath(kFormsFile), QSettings::IniFormat);
    const std::optional<int> tip = readInt(settings, QStringLiteral("ShowTips/LastTip"));
    // A negative or absent value reads as -1. For example, a stored -5 gives -1.
    return tip && *tip >= 0 ? *tip : -1;
}

void AppSettings::setLastTip(int tip) {
    QSettings settings(filePath(kFormsFile), QSettings::IniFormat);
    settings.setValue(QStringLiteral("ShowTips/LastTip"), tip);
    settings.sync();
}

}  // namespace rk::app
