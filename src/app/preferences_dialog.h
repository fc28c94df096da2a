// PreferencesDialog: "Preferences", a fixed dialog frame, always on top, 450x316, centred: the
// category list, the captions of the four custom fields, the tips flag and the fonts, on the pages
// "Categories", "Custom Fields" and "Other Settings", with "Ok", "Cancel" and a help button
// (context 180).
//
// Protocol: showModal() is each showing: it reads the dialog's stored state ("RKP10",
// "CustomFields": window state and the four check boxes), copies lbCats into lbCatsPrefs, puts the
// captions in force on the main window into editCust1..4 and remembers them (for Cancel), sets
// cbTipOfDay from the tips flag, and then runs the dialog modally through UserDialogs. Adding or
// deleting a category changes both lists at once (no button undoes it); cbTipOfDay changes the
// tips flag at once. Ok gives the main window the captions, the fonts (lbCats bold by cbBoldCat,
// DBGrid2 by cbBoldList) and the tips flag with mnuShowTips' check; Cancel puts the remembered
// captions back into the edits. Every close writes the stored state.
//
// The window exists once for the whole run; it holds the main window and the services, which
// outlive it.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace rk::app {

class AppSettings;
class HelpRouter;
class MainWindow;
class UserDialogs;

class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 450;
    static constexpr int kClientHeight = 316;

    explicit PreferencesDialog(QWidget* parent = nullptr);
    // The main window and services the dialog works for; required before showModal().
    void attach(MainWindow& main, AppSettings& settings, UserDialogs& dialogs, HelpRouter& help);

    // Each showing (see the header comment); returns the dialog's result.
    int showModal();

    // The buttons' handlers.
    void butAddCatClick();
    void butDeleteCatClick();
    void butOkClick();
    void butCancelClick();

    QListWidget* categoryList() const { return m_lbCatsPrefs; }
    QLineEdit* customEdit(int index) const { return m_editCust[index]; }

    void done(int result) override;

private:
    QWidget* buildCategoriesPage();
    QWidget* buildCustomFieldsPage();
    QWidget* buildOtherSettingsPage();

    MainWindow* m_main = nullptr;
    AppSettings* m_settings = nullptr;
    UserDialogs* m_dialogs = nullptr;
    HelpRouter* m_help = nullptr;
    QListWidget* m_lbCatsPrefs = nullptr;
    QLineEdit* m_editCust[4] = {};
    QStringList m_remembered;
    QCheckBox* m_cbShowTips = nullptr;
    QCheckBox* m_cbTipOfDay = nullptr;
    QCheckBox* m_cbBoldCat = nullptr;
    QCheckBox* m_cbBoldList = nullptr;
};

}  // namespace rk::app
