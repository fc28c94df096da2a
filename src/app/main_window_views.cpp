// The main window's views and categories: the three views on Query1 (by category, all entries,
// marked entries), the pages and menu checks that start them, the title banners, the quick title
// search, the category list with its popup, and the preferences dialog's commands.
#include <QAbstractButton>
#include <QAction>
#include <QCollator>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>

#include "app/app_messages.h"
#include "app/catalogue_data.h"
#include "app/main_window.h"
#include "app/preferences_dialog.h"
#include "app/tips_dialog.h"
#include "app/user_dialogs.h"
#include "app/widgets/data_grid.h"
#include "app/widgets/scrolling_label.h"
#include "query/query.h"

namespace rk::app {

namespace {

// A category of lbCats: sorted by the user's locale, ignoring case.
class CategoryItem final : public QListWidgetItem {
public:
    // Made with no list; addCategory hands it to lbCats, which then owns it.
    explicit CategoryItem(const QString& name) : QListWidgetItem(name, nullptr, QListWidgetItem::UserType) {}
    // QListWidget sorting calls this, so categories order by the collator rather than by code
    // point: "comedy" sorts before "Drama" even though 'c' > 'D' in raw values.
    bool operator<(const QListWidgetItem& other) const override { return collator().compare(text(), other.text()) < 0; }

private:
    // Built once on first use and shared by every item, using the default locale with case
    // ignored.
    static const QCollator& collator() {
        static const QCollator ordering = [] {
            QCollator made;
            made.setCaseSensitivity(Qt::CaseInsensitive);
            return made;
        }();
        return ordering;
    }
};

// Page indices of m_pageControl1; they must match its tab order, since both the view actions and
// the page change handler compare against them.
constexpr int kCatPage = 0;
constexpr int kViewAllPage = 1;
constexpr int kMarkedPage = 2;

}  // namespace

// The banner text is kNowPlaying, the title, then four trailing spaces.
QString MainWindow::nowPlaying(const QString& title) {
    return text::kNowPlaying + title + QStringLiteral("    ");
}

// Needs m_lbCats, the page controls, m_viewActions, m_pageActions, m_banners and the grids to
// exist already. The filter on the list's viewport is what routes its clicks into eventFilter.
void MainWindow::connectViews() {
    m_lbCats->viewport()->installEventFilter(this);
    m_popupCats = new QMenu(this);
    m_popupCats->setObjectName(QStringLiteral("PopupCats"));
    QAction* addCat = m_popupCats->addAction(QStringLiteral("Add New Category..."));
    addCat->setObjectName(QStringLiteral("mnuAddCat"));
    connect(addCat, &QAction::triggered, this, &MainWindow::addCategoryAsked);
    QAction* modifyCats = m_popupCats->addAction(QStringLiteral("Modify Categories..."));
    modifyCats->setObjectName(QStringLiteral("mnuModifyCats"));
    connect(modifyCats, &QAction::triggered, this, &MainWindow::showPreferences);
    // These menu actions are looked up by object name and skipped if absent. Every one of them
    // opens the preferences dialog.
    for (const char* name : {"AddNewCategory1", "ModifyCategories1", "Preferences1"}) {
        if (auto* action = findChild<QAction*>(QLatin1String(name))) {
            connect(action, &QAction::triggered, this, &MainWindow::showPreferences);
        }
    }

    // When setBrowsePage changes the page, m_settingPage suppresses this handler, so the view
    // action opens its view itself and the view does not open twice.
    connect(m_pageControl1, &QTabWidget::currentChanged, this, [this] {
        if (!m_settingPage) {
            pageControl1Change();
        }
    });
    connect(m_viewActions[0], &QAction::triggered, this, &MainWindow::viewCatClick);
    connect(m_viewActions[1], &QAction::triggered, this, &MainWindow::viewAllClick);
    connect(m_viewActions[2], &QAction::triggered, this, &MainWindow::viewMarkedClick);
    // Four page actions, one per page 0..3 of m_pageControles1. Each selects its page and checks
    // itself.
    for (int page = 0; page < 4; ++page) {
        connect(m_pageActions[page], &QAction::triggered, this, [this, page] {
            m_pageControles1->setCurrentIndex(page);
            m_pageActions[page]->setChecked(true);
        });
    }
    if (auto* butFind = findChild<QAbstractButton*>(QStringLiteral("butFind"))) {
        connect(butFind, &QAbstractButton::clicked, this, &MainWindow::butFindClick);
    }
    // A cell click in any of these grids moves the current entry, so the banners are refreshed
    // with the new title.
    for (const char* name : {"DBGrid2", "DBGrid3", "DBGrid4"}) {
        connect(findChild<DataGrid*>(QLatin1String(name)), &DataGrid::cellClicked, this,
                &MainWindow::updateBannerLabels);
    }
    connect(m_editFind1, &QLineEdit::textChanged, this, &MainWindow::editFind1Change);
    // The pages' show handlers.
    m_pageControles1->widget(1)->installEventFilter(this);
    // Show events of these pages reach eventFilter, which starts their banners or refreshes
    // titles.
    m_pageControles1->widget(2)->installEventFilter(this);
    m_pageControles1->widget(3)->installEventFilter(this);
    m_pageControl1->widget(kMarkedPage)->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // lbCatsMouseUp runs before the popup, so a right click first selects row 0 and opens that
    // category, then shows the menu. Returning false lets the list handle the release too.
    if (watched == m_lbCats->viewport() && event->type() == QEvent::MouseButtonRelease) {
        lbCatsMouseUp(static_cast<QMouseEvent*>(event)->button());
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            m_popupCats->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        }
        return false;
    }
    if (event->type() == QEvent::Show) {
        if (watched == m_pageControles1->widget(1)) {
            tabDetailsShow();
        } else if (watched == m_pageControles1->widget(2)) {
            m_banners[1]->setScrolling(true);
        } else if (watched == m_pageControles1->widget(3)) {
            m_banners[2]->setScrolling(true);
        } else if (watched == m_pageControl1->widget(kMarkedPage)) {
            tabMarkedShow();
        }
    }
    // Show events are only observed; every event still goes on to the base filter.
    return QMainWindow::eventFilter(watched, event);
}

QString MainWindow::titleText() const {
    return m_dbTitle->text();
}

bool MainWindow::openView(View view) {
    // Replacing the SQL closes Query1: an entry being edited is saved first, or the view stays.
    data::DataSet& entries = m_data.dataSet();
    // Returns false, with the error already shown, if either the pending post or the new query
    // fails.
    if (entries.active() &&
        (entries.state() == data::DataSetState::Edit || entries.state() == data::DataSetState::Insert)) {
        try {
            entries.post();
        } catch (...) {
            showCurrentError();
            return false;
        }
    }
    try {
        switch (view) {
            case View::Category:
                // Only the category view takes a parameter, the category last picked in lbCats; it
                // also gets kReady where the other two get kReadyOther.
                m_data.openView(kCategorySql, m_currentCategory);
                m_status0->setText(text::kEntriesInCategory + QString::number(m_data.recordCount()));
                m_status1->setText(text::kReady);
                break;
            case View::AllEntries:
                m_data.openView(kAllEntriesSql);
                m_status0->setText(text::kTotalEntries + QString::number(m_data.recordCount()));
                m_status1->setText(text::kReadyOther);
                break;
            case View::Marked:
                m_data.openView(kMarkedSql);
                m_status0->setText(text::kMarkedEntries + QString::number(m_data.recordCount()));
                m_status1->setText(text::kReadyOther);
                break;
        }
    } catch (...) {
        showCurrentError();
        return false;
    }
    return true;
}

void MainWindow::lbCatsMouseUp(Qt::MouseButton button) {
    // A right click always moves the selection to the first category whenever the list has any, so
    // the popup acts on a chosen category.
    if (button == Qt::RightButton && m_lbCats->count() > 0) {
        m_lbCats->setCurrentRow(0);
    }
    QListWidgetItem* selected = m_lbCats->currentItem();
    // An empty list, or no category chosen: nothing to show.
    if (selected == nullptr || !selected->isSelected()) {
        return;
    }
    m_currentCategory = selected->text();
    // If the view fails to open, the banners keep their old text.
    if (!openView(View::Category)) {
        return;
    }
    m_banners[0]->setScrolling(true);
    const QString title = titleText();
    // With a title, all banners show it. Without one, only banner 0 changes, to kNoVideoSelected.
    if (!title.isEmpty()) {
        for (ScrollingLabel* banner : m_banners) {
            banner->setText(nowPlaying(title));
        }
    } else {
        m_banners[0]->setText(text::kNoVideoSelected);
    }
}

// Runs only for page changes made by the user. The category page opens nothing here, since its
// view opens when a category is clicked.
void MainWindow::pageControl1Change() {
    const int page = m_pageControl1->currentIndex();
    if (page == kMarkedPage) {
        openView(View::Marked);
    }
    if (page == kViewAllPage) {
        // Clearing non-empty text emits textChanged, so editFind1Change runs on the old view
        // before the new one opens. Focus moves to the find box only if the view opened.
        m_editFind1->clear();
        if (openView(View::AllEntries)) {
            m_editFind1->setFocus();
        }
    }
}

void MainWindow::setBrowsePage(int index) {
    // The flag is seen by the currentChanged handler because the signal is delivered synchronously
    // during setCurrentIndex. Selecting the page already shown emits nothing.
    m_settingPage = true;
    m_pageControl1->setCurrentIndex(index);
    m_settingPage = false;
}

void MainWindow::viewCatClick() {
    setBrowsePage(kCatPage);
    m_viewActions[0]->setChecked(true);
}

void MainWindow::viewAllClick() {
    setBrowsePage(kViewAllPage);
    m_viewActions[1]->setChecked(true);
    // The view opens only if the page really became current.
    if (m_pageControl1->currentIndex() == kViewAllPage) {
        m_editFind1->clear();
        if (openView(View::AllEntries)) {
            m_editFind1->setFocus();
        }
    }
}

void MainWindow::viewMarkedClick() {
    setBrowsePage(kMarkedPage);
    m_viewActions[2]->setChecked(true);
    if (m_pageControl1->currentIndex() == kMarkedPage) {
        openView(View::Marked);
    }
}

void MainWindow::butFindClick() {
    if (!openView(View::AllEntries)) {
        return;
    }
    // All entries are reopened first; if that fails the find window is not shown. raise brings an
    // already open find window to the front.
    if (m_find != nullptr) {
        m_find->show();
        m_find->raise();
    }
}

void MainWindow::updateBannerLabels() {
    // Unlike lbCatsMouseUp and tabMarkedShow, every banner gets the "now playing" form even when
    // the title is empty.
    for (ScrollingLabel* banner : m_banners) {
        banner->setText(nowPlaying(titleText()));
    }
}

void MainWindow::tabDetailsShow() {
    m_banners[0]->setScrolling(true);
    updateBannerLabels();
}

void MainWindow::tabMarkedShow() {
    m_banners[0]->setScrolling(true);
    const QString title = titleText();
    // Only banner 0 changes here; the others keep their text.
    m_banners[0]->setText(title.isEmpty() ? text::kNoVideoSelected : nowPlaying(title));
}

void MainWindow::editFind1Change(const QString& typed) {
    data::DataSet& entries = m_data.dataSet();
    // With no open view, the search is skipped but the banners still refresh.
    if (entries.active()) {
        try {
            // No match leaves the current entry where it is.
            entries.locate("title", data::Value(typed.toStdString()), {.caseInsensitive = true, .partialKey = true});
        } catch (...) {
            showCurrentError();
        }
    }
    updateBannerLabels();
}

// ---- Categories and preferences ----

void MainWindow::addCategory(const QString& name) {
    m_lbCats->addItem(new CategoryItem(name));
}

void MainWindow::addCategoryAsked() {
    const std::optional<QString> name =
        m_dialogs.inputText(this, text::kAddNewCategoryCaption, text::kAddNewCategoryPrompt, QString());
    // A cancelled prompt (no value) and a name of only spaces both count as cancelled.
    if (!name || name->trimmed().isEmpty()) {
        m_dialogs.message(this, MessageKind::Information, text::kProgramTitle, text::kCategoryCancelled);
        return;
    }
    // The limit is in UTF-8 bytes, not characters: "é" counts 2. A name of exactly
    // kCategoryMaxBytes bytes is accepted. The name is added untrimmed.
    if (name->toUtf8().size() > text::kCategoryMaxBytes) {
        m_dialogs.message(this, MessageKind::Warning, text::kProgramTitle, text::kCategoryTooLong.arg(*name));
        return;
    }
    addCategory(*name);
}

void MainWindow::showPreferences() {
    // With no preferences dialog set, the command does nothing.
    if (m_prefs != nullptr) {
        m_prefs->showModal();
    }
}

QStringList MainWindow::customCaptions() const {
    // Captions come back in the order of m_labCust, the same order setCustomCaptions writes them.
    QStringList captions;
    for (const QLabel* label : m_labCust) {
        captions << label->text();
    }
    return captions;
}

void MainWindow::setCustomCaptions(const QStringList& captions) {
    // Sets at most four labels. Given two captions, labels 0 and 1 change and labels 2 and 3 keep
    // their text. Captions beyond four are ignored.
    for (int i = 0; i < 4 && i < captions.size(); ++i) {
        m_labCust[i]->setText(captions[i]);
    }
}

void MainWindow::setCategoryListBold(bool bold) {
    // The font is copied, changed and set back, because a widget's font is replaced as a whole.
    QFont font = m_lbCats->font();
    font.setBold(bold);
    m_lbCats->setFont(font);
}

void MainWindow::setTitleGridBold(bool bold) {
    QFont font = m_dbGrid2->font();
    font.setBold(bold);
    m_dbGrid2->setFont(font);
}

void MainWindow::setShowTipsChecked(bool checked) {
    m_mnuShowTips->setChecked(checked);
}

}  // namespace rk::app
