/*
 * Turns help contexts and keywords into page file names, finds each page in the first folder that
 * holds it, and opens it through UserDialogs. Both show calls funnel into showPage, which reports
 * a missing page or a failed open in a warning box and returns false.
 */
#include "app/help_router.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "app/app_messages.h"
#include "app/user_dialogs.h"

namespace rk::app {

HelpRouter::HelpRouter(QStringList folders, UserDialogs& dialogs) : m_folders(std::move(folders)), m_dialogs(dialogs) {}

QString HelpRouter::pageOfContext(int context) {
    // An unknown context gives an empty name, which showPage reports as missing with "?" in place
    // of the page.
    switch (context) {
        case kQuickTutorial:
            return QStringLiteral("tutorial.html");
        case kInternetSearch:
            return QStringLiteral("internet.html");
        case kPreferences:
            return QStringLiteral("preferences.html");
        case kPrintPreferences:
            return QStringLiteral("print_preferences.html");
        default:
            return {};
    }
}

QString HelpRouter::pageOfKeyword(const QString& keyword) {
    // The match ignores case, so "main" or "MAIN" also give the overview page; any other keyword
    // gives an empty name.
    if (keyword.compare(QLatin1String(kMainKeyword), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("index.html");
    }
    return {};
}

QString HelpRouter::findPage(const QString& page) const {
    // Folders are tried in list order and the first regular file wins, so an entry of that name
    // that is a directory is skipped.
    for (const QString& folder : m_folders) {
        const QFileInfo file(QDir(folder).filePath(page));
        if (file.isFile()) {
            return file.absoluteFilePath();
        }
    }
    return {};
}

bool HelpRouter::showContext(int context, QWidget* parent) {
    return showPage(pageOfContext(context), parent);
}

bool HelpRouter::showKeyword(const QString& keyword, QWidget* parent) {
    return showPage(pageOfKeyword(keyword), parent);
}

bool HelpRouter::showPage(const QString& page, QWidget* parent) {
    // An empty page name skips the search and goes straight to the missing-page warning.
    const QString path = page.isEmpty() ? QString() : findPage(page);
    if (path.isEmpty()) {
        m_dialogs.message(parent, MessageKind::Warning, text::kProgramTitle,
                          text::kHelpPageMissing.arg(page.isEmpty() ? QStringLiteral("?") : page));
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    // A page found on disk can still fail when nothing opens the URL; that failure is reported
    // with the address rather than the page name.
    if (!m_dialogs.openUrl(url)) {
        m_dialogs.message(parent, MessageKind::Warning, text::kProgramTitle,
                          text::kCannotOpenAddress.arg(url.toString()));
        return false;
    }
    return true;
}

}  // namespace rk::app
