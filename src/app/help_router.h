// HelpRouter: the program's help, HTML pages shipped with it and opened in the browser through
// UserDialogs::openUrl(). One page per help context: 50 the quick tutorial, 150 the internet
// search, 180 the preferences, 200 the print preferences, and the keyword "Main" the overview
// of the main window. A page is looked for in each help folder in turn (program_paths.h); a page
// found nowhere is reported in a warning box.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace rk::app {

class UserDialogs;

class HelpRouter {
public:
    static constexpr int kQuickTutorial = 50;
    static constexpr int kInternetSearch = 150;
    static constexpr int kPreferences = 180;
    static constexpr int kPrintPreferences = 200;
    static constexpr const char* kMainKeyword = "Main";

    HelpRouter(QStringList folders, UserDialogs& dialogs);

    // The page of a context or keyword ("" for none).
    static QString pageOfContext(int context);
    static QString pageOfKeyword(const QString& keyword);
    // The full path of `page` in the first folder holding it, "" when none does.
    QString findPage(const QString& page) const;

    // Open the page in the browser; false when there is no such page or nothing opened it.
    bool showContext(int context, QWidget* parent = nullptr);
    bool showKeyword(const QString& keyword, QWidget* parent = nullptr);

private:
    bool showPage(const QString& page, QWidget* parent);

    QStringList m_folders;
    UserDialogs& m_dialogs;
};

}  // namespace rk::app
