/*
 * Builds the three-page preferences dialog and moves values between the stored settings, the main
 * window and the user. The constructor builds the pages once and keeps their controls in members;
 * showModal refills them on every showing, so attach must come first, because showModal uses
 * m_settings, m_main and m_dialogs directly. The category buttons change the dialog's list and the
 * main window's list together. Ok hands captions, fonts and the tips flag to the main window, and
 * Cancel restores the captions kept in m_remembered. done runs on every close and stores the
 * window state and check boxes.
 */
#include "app/preferences_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/app_messages.h"
#include "app/app_settings.h"
#include "app/help_router.h"
#include "app/main_window.h"
#include "app/tips_dialog.h"
#include "app/user_dialogs.h"
#include "app/window_frame.h"

namespace rk::app {

namespace {

// Starts from the label's own font, which it inherits from the parent, and turns on bold only, so
// the heading keeps the page's family and size.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Word wrap lets long sentences break inside the page instead of asking for more width than the
// fixed client area gives.
QLabel* line(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// The caller keeps the returned pointer; the object name also lets the box be found with
// findChild.
QCheckBox* checkBox(const QString& name, const QString& caption, bool checked, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

}  // namespace

PreferencesDialog::PreferencesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormPrefs"));
    setWindowTitle(QStringLiteral("Preferences"));
    // setWindowFlags replaces every flag at once, so Qt::Dialog has to be listed again beside the
    // hints; the flags include no minimise or maximise hint.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    // Each builder stores its controls in members, so all three pages must be built before
    // showModal, done or any handler touches those members.
    pages->addTab(buildCategoriesPage(), QStringLiteral("Categories"));
    pages->addTab(buildCustomFieldsPage(), QStringLiteral("Custom Fields"));
    pages->addTab(buildOtherSettingsPage(), QStringLiteral("Other Settings"));
    layout->addWidget(pages, 1);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("butHelp"));
    // The help button exists before attach, so a click before attach does nothing instead of using
    // a null router.
    connect(help, &QPushButton::clicked, this, [this] {
        if (m_help != nullptr) {
            m_help->showContext(HelpRouter::kPreferences, this);
        }
    });
    buttons->addWidget(help);
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("butOk"));
    // As the default button, Ok is the one the Enter key presses in a QDialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &PreferencesDialog::butOkClick);
    buttons->addWidget(ok);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("butCancel"));
    connect(cancel, &QPushButton::clicked, this, &PreferencesDialog::butCancelClick);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Sizing comes after every control and layout exists, and centring comes after sizing.
    setFixedClientSize(*this, kClientWidth, kClientHeight);
    centreOnScreen(*this);
}

// The list gets stretch 1 and so takes the row's spare width; the stretch under the buttons keeps
// them at the top of their column.
QWidget* PreferencesDialog::buildCategoriesPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabCategories"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(QStringLiteral("Adding and Removing Categories"), page));
    layout->addWidget(
        line(QStringLiteral("To add a Category, simply click the Add button and enter a Category title."), page));
    layout->addWidget(
        line(QStringLiteral("To Remove a Category, select it in the List and click the Delete button."), page));
    auto* row = new QHBoxLayout;
    // Row i of this list must name the same category as row i of the main window's list, because
    // delete removes by row in both.
    m_lbCatsPrefs = new QListWidget(page);
    m_lbCatsPrefs->setObjectName(QStringLiteral("lbCatsPrefs"));
    row->addWidget(m_lbCatsPrefs, 1);
    auto* buttons = new QVBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Add New Category"), page);
    add->setObjectName(QStringLiteral("butAddCat"));
    connect(add, &QPushButton::clicked, this, &PreferencesDialog::butAddCatClick);
    auto* remove = new QPushButton(QStringLiteral("Delete Selected Category"), page);
    remove->setObjectName(QStringLiteral("butDeleteCat"));
    connect(remove, &QPushButton::clicked, this, &PreferencesDialog::butDeleteCatClick);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    return page;
}

QWidget* PreferencesDialog::buildCustomFieldsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabCustomFields"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(QStringLiteral("What would you like to call these Fields?"), page));
    layout->addWidget(
        line(QStringLiteral("These are the Fields that are displayed in the 'Common' and 'Details' Tabs."), page));
    // number = group * 2 + i + 1 gives 1 and 2 for the Common group and 3 and 4 for the Details
    // group, so number - 1 fills m_editCust[0] to m_editCust[3] exactly once.
    const char* groups[] = {"Common Tab", "Details Tab"};
    for (int group = 0; group < 2; ++group) {
        auto* box = new QGroupBox(QString::fromLatin1(groups[group]), page);
        auto* grid = new QGridLayout(box);
        for (int i = 0; i < 2; ++i) {
            const int number = group * 2 + i + 1;
            auto* label = new QLabel(QStringLiteral("Custom %1:").arg(number), box);
            // The "Custom-N" text is only a starting value; showModal overwrites it with the main
            // window's captions.
            auto* edit = new QLineEdit(QStringLiteral("Custom-%1").arg(number), box);
            edit->setObjectName(QStringLiteral("editCust%1").arg(number));
            label->setBuddy(edit);
            grid->addWidget(label, i, 0);
            grid->addWidget(edit, i, 1);
            m_editCust[number - 1] = edit;
        }
        layout->addWidget(box);
    }
    layout->addStretch();
    return page;
}

QWidget* PreferencesDialog::buildOtherSettingsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabOtherSettings"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(QStringLiteral("Other Application-wide preference settings"), page));
    layout->addWidget(line(QStringLiteral("These settings are mosly self-explanitory. Details of each are covered in "
                                          "the Help system."),
                           page));
    // These starting states last only until showModal sets the boxes from the stored state.
    m_cbShowTips = checkBox(QStringLiteral("cbShowTips"), QStringLiteral("Show Tooltips"), true, page);
    m_cbTipOfDay = checkBox(QStringLiteral("cbTipOfDay"), QStringLiteral("Show Tip-of-the-Day on Startup"), true, page);
    m_cbBoldCat = checkBox(QStringLiteral("cbBoldCat"), QStringLiteral("Bold Font in Category List box"), true, page);
    m_cbBoldList = checkBox(QStringLiteral("cbBoldList"), QStringLiteral("Bold Font in Titles List box"), false, page);
    // The user's click changes the tips flag at once.
    connect(m_cbTipOfDay, &QCheckBox::clicked, this, [this](bool checked) {
        // The connection exists from construction, so a click before attach must not reach a null
        // main window.
        if (m_main != nullptr) {
            m_main->tipsDialog().setShowAtStartup(checked);
        }
    });
    // The boxes go on the page in the same order that showModal and done use for the stored
    // checks.
    for (QCheckBox* box : {m_cbShowTips, m_cbTipOfDay, m_cbBoldCat, m_cbBoldList}) {
        layout->addWidget(box);
    }
    layout->addStretch();
    return page;
}

// Only pointers are kept; calling attach again points the dialog at the new objects.
void PreferencesDialog::attach(MainWindow& main, AppSettings& settings, UserDialogs& dialogs, HelpRouter& help) {
    m_main = &main;
    m_settings = &settings;
    m_dialogs = &dialogs;
    m_help = &help;
}

// The order matters: the boxes take the stored checks first, then cbTipOfDay is overwritten by the
// tips dialog's flag. For example, a stored false for that box with showAtStartup true leaves it
// checked.
int PreferencesDialog::showModal() {
    const PreferencesState state = m_settings->preferencesState();
    setWindowState(state.maximized ? Qt::WindowMaximized : Qt::WindowNoState);
    // Index 0 to 3 here matches state.checks and the order in done.
    QCheckBox* boxes[] = {m_cbShowTips, m_cbTipOfDay, m_cbBoldCat, m_cbBoldList};
    for (std::size_t i = 0; i < 4; ++i) {
        boxes[i]->setChecked(state.checks[i]);
    }
    // Clearing first stops repeated showings from appending the categories a second time.
    m_lbCatsPrefs->clear();
    QListWidget* main = m_main->categoryList();
    for (int i = 0; i < main->count(); ++i) {
        m_lbCatsPrefs->addItem(main->item(i)->text());
    }
    // QStringList::value returns an empty string past the end, so two captions leave editCust3 and
    // editCust4 empty.
    m_remembered = m_main->customCaptions();
    for (int i = 0; i < 4; ++i) {
        m_editCust[i]->setText(m_remembered.value(i));
    }
    m_cbTipOfDay->setChecked(m_main->tipsDialog().showAtStartup());
    // The result is whatever runDialog returns for this dialog.
    return m_dialogs->runDialog(*this);
}

// Accept, reject and closing the window all pass through here, so even after Cancel the check
// boxes are stored. For example, ticking cbBoldList and pressing Cancel shows it ticked next time,
// while the grid font stays unchanged.
void PreferencesDialog::done(int result) {
    if (m_settings != nullptr) {
        PreferencesState state;
        state.maximized = windowState().testFlag(Qt::WindowMaximized);
        state.checks = {m_cbShowTips->isChecked(), m_cbTipOfDay->isChecked(), m_cbBoldCat->isChecked(),
                        m_cbBoldList->isChecked()};
        m_settings->setPreferencesState(state);
    }
    QDialog::done(result);
}

void PreferencesDialog::butAddCatClick() {
    // No value means the user cancelled the input; a name of only spaces gets the same message and
    // adds nothing.
    const std::optional<QString> name =
        m_dialogs->inputText(this, text::kAddCategoryCaption, text::kAddCategoryPrompt, QString());
    if (!name || name->trimmed().isEmpty()) {
        m_dialogs->message(this, MessageKind::Information, text::kProgramTitle, text::kCategoryCancelled);
        return;
    }
    // The limit counts UTF-8 bytes, not characters, so a name of accented letters reaches it at
    // about half as many characters.
    if (name->toUtf8().size() > text::kCategoryMaxBytes) {
        m_dialogs->message(this, MessageKind::Warning, text::kProgramTitle, text::kCategoryTooLong.arg(*name));
        return;
    }
    m_main->addCategory(*name);
    // The dialog's list shows the main list's order.
    QListWidget* main = m_main->categoryList();
    // The whole list is rebuilt rather than appended to, because addCategory decides where the new
    // name sits in the main list.
    m_lbCatsPrefs->clear();
    for (int i = 0; i < main->count(); ++i) {
        m_lbCatsPrefs->addItem(main->item(i)->text());
    }
}

void PreferencesDialog::butDeleteCatClick() {
    // In Qt a list can have a current item that is not selected, so both conditions are checked
    // before anything is removed.
    QListWidgetItem* selected = m_lbCatsPrefs->currentItem();
    if (selected == nullptr || !selected->isSelected()) {
        m_dialogs->message(this, MessageKind::Information, text::kProgramTitle, text::kNoCategorySelected);
        return;
    }
    const QString name = selected->text();
    if (!m_dialogs->confirm(this, text::kProgramTitle, text::kDeleteCategory.arg(name))) {
        return;
    }
    // The row is read before the item is taken; takeItem hands the item over, so it is deleted
    // here.
    const int row = m_lbCatsPrefs->row(selected);
    delete m_lbCatsPrefs->takeItem(row);
    // The two lists hold the same names in the same order.
    QListWidget* main = m_main->categoryList();
    // The same row is removed from the main list only when that row exists there. For example,
    // deleting the third name removes row 2 in both lists.
    if (row < main->count()) {
        delete main->takeItem(row);
    }
    m_dialogs->message(this, MessageKind::Information, text::kProgramTitle, text::kCategoryRemoved.arg(name));
}

void PreferencesDialog::butOkClick() {
    QStringList captions;
    // The captions list is built in edit order 1 to 4, the order that showModal reads back through
    // customCaptions.
    for (QLineEdit* edit : m_editCust) {
        captions << edit->text();
    }
    m_main->setCustomCaptions(captions);
    m_main->setCategoryListBold(m_cbBoldCat->isChecked());
    m_main->setTitleGridBold(m_cbBoldList->isChecked());
    // The tips flag and the main window's show-tips check both take cbTipOfDay's value.
    m_main->tipsDialog().setShowAtStartup(m_cbTipOfDay->isChecked());
    m_main->setShowTipsChecked(m_cbTipOfDay->isChecked());
    // accept comes after every change is handed over, so done stores the state last.
    accept();
}

void PreferencesDialog::butCancelClick() {
    // The main window's captions were never changed, because only Ok passes them on; only the
    // edits are reset here.
    for (int i = 0; i < 4; ++i) {
        m_editCust[i]->setText(m_remembered.value(i));
    }
    reject();
}

}  // namespace rk::app
