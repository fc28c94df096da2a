// The main window's widgets: menus, toolbar, the browsing pages and the entry pages. Every
// control keeps its design object name; every data-aware control is bound to DataSource2.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/catalogue_data.h"
#include "app/help_router.h"
#include "app/main_window.h"
#include "app/tips_dialog.h"
#include "app/toolbar_pictures.h"
#include "app/widgets/data_check_box.h"
#include "app/widgets/data_combo_box.h"
#include "app/widgets/data_edit.h"
#include "app/widgets/data_grid.h"
#include "app/widgets/data_memo.h"
#include "app/widgets/data_radio_group.h"
#include "app/widgets/scrolling_label.h"

namespace rk::app {

namespace {

// A raised panel carrying a caption, over a list or a grid.
QLabel* captionPanel(const QString& caption, const QString& name, QWidget* parent) {
    auto* panel = new QLabel(caption, parent);
    panel->setObjectName(name);
    panel->setAlignment(Qt::AlignCenter);
    // The raised panel frame gives the caption its look. The bold font is derived from the label's
    // own font, so its family and size carry over.
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    QFont bold = panel->font();
    bold.setBold(true);
    panel->setFont(bold);
    return panel;
}

// The title banner at the top of an entry page: a pixel-font label, standing still until an
// event sets it scrolling.
ScrollingLabel* banner(const QString& name, QWidget* parent) {
    auto* label = new ScrollingLabel(parent);
    label->setObjectName(name);
    // This placeholder stays until updateBannerLabels replaces it with "Now Playing..." and the
    // title.
    label->setText(QStringLiteral("No Video Selected..."));
    label->setSpeed(ScrollingLabel::kDefaultSpeed);
    return label;
}

// A plain caption label carrying its design object name; addRow pairs it with its control.
QLabel* fieldLabel(const QString& caption, const QString& name, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

// The action is owned by the window, so it lives as long as the window does. An empty key sequence
// leaves it without a shortcut, and the action is appended to the end of `menu`.
QAction* MainWindow::addAction(QMenu* menu, const QString& objectName, const QString& caption,
                               const QKeySequence& shortcut) {
    auto* action = new QAction(caption, this);
    action->setObjectName(objectName);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
    }
    menu->addAction(action);
    return action;
}

// Handlers are connected here only for Exit and for the Help items other than the website entry.
// The View actions are kept in m_viewActions and m_pageActions.
void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("File1"));
    addAction(file, QStringLiteral("Save1"), QStringLiteral("Save Entry"), QKeySequence(Qt::CTRL | Qt::Key_S));
    addAction(file, QStringLiteral("PrintReport1"), QStringLiteral("Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
    file->addSeparator();
    QAction* exit =
        addAction(file, QStringLiteral("Exit1"), QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Exit closes the window the same way as the title-bar button, so it goes through closeEvent
    // and its pending-edit check.
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    addAction(edit, QStringLiteral("Cut1"), QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X));
    addAction(edit, QStringLiteral("Copy1"), QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    addAction(edit, QStringLiteral("Paste1"), QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    edit->addSeparator();
    addAction(edit, QStringLiteral("AddNewEntry1"), QStringLiteral("Add New Entry"));
    addAction(edit, QStringLiteral("DeleteCurrentEntry1"), QStringLiteral("Delete Current Entry"));
    addAction(edit, QStringLiteral("MarkorUnMarkCurrentEntry1"), QStringLiteral("Mark or UnMark Current Entry"),
              QKeySequence(Qt::CTRL | Qt::Key_M));
    edit->addSeparator();
    addAction(edit, QStringLiteral("AddNewCategory1"), QStringLiteral("Add New Category..."));
    addAction(edit, QStringLiteral("ModifyCategories1"), QStringLiteral("Modify Categories..."));
    edit->addSeparator();
    addAction(edit, QStringLiteral("Find1"), QStringLiteral("Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("View1"));
    // An exclusive group: checking one of the three browse views unchecks the others. By Category
    // starts checked, matching PageControl1's first page.
    auto* browseGroup = new QActionGroup(this);
    browseGroup->setObjectName(QStringLiteral("ViewGroup1"));
    browseGroup->setExclusive(true);
    int item = 0;
    // m_viewActions[0..2] follow this order (Category, AllEntries, Marked), the same order as the
    // View enum.
    for (const auto& [name, caption] : {std::pair{"ViewCat", "By Category"}, std::pair{"ViewAll", "All Entries"},
                                        std::pair{"ViewMarked", "Marked Entries"}}) {
        QAction* action = addAction(view, QString::fromLatin1(name), QString::fromLatin1(caption));
        action->setCheckable(true);
        action->setChecked(QLatin1String(name) == QLatin1String("ViewCat"));
        browseGroup->addAction(action);
        m_viewActions[item++] = action;
    }
    view->addSeparator();
    // A second exclusive group covers the four entry pages. Index i of m_pageActions matches tab i
    // of PageControles1 (Common, Details, AV, Stars).
    auto* pageGroup = new QActionGroup(this);
    pageGroup->setObjectName(QStringLiteral("ViewGroup2"));
    pageGroup->setExclusive(true);
    item = 0;
    for (const auto& [name, caption] : {std::pair{"ViewCommon", "Common"}, std::pair{"ViewDetails", "Details"},
                                        std::pair{"ViewAV", "AV (Audio/Video)"}, std::pair{"ViewStars", "Stars"}}) {
        QAction* action = addAction(view, QString::fromLatin1(name), QString::fromLatin1(caption));
        action->setCheckable(true);
        action->setChecked(QLatin1String(name) == QLatin1String("ViewCommon"));
        pageGroup->addAction(action);
        m_pageActions[item++] = action;
    }
    view->addSeparator();
    addAction(view, QStringLiteral("MasterView1"), QStringLiteral("Master View..."));

    QMenu* special = bar->addMenu(QStringLiteral("Special"));
    special->setObjectName(QStringLiteral("Special1"));
    addAction(special, QStringLiteral("SearchtheNet1"), QStringLiteral("Search the Net..."));
    addAction(special, QStringLiteral("Preferences1"), QStringLiteral("Preferences..."));

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction* tutorial = addAction(help, QStringLiteral("QuickTutorial1"), QStringLiteral("Quick Tutorial..."));
    // Opens help context 50; a missing page becomes HelpRouter's warning box, not an error here.
    connect(tutorial, &QAction::triggered, this, [this] { m_help.showContext(HelpRouter::kQuickTutorial, this); });
    // This item and F1 open the keyword page, the same page formShow opens on the first start.
    QAction* using_ = addAction(help, QStringLiteral("UsingReelkeep1"), QStringLiteral("Help using Reelkeep"),
                                QKeySequence(Qt::Key_F1));
    connect(using_, &QAction::triggered, this,
            [this] { m_help.showKeyword(QLatin1String(HelpRouter::kMainKeyword), this); });
    help->addSeparator();
    // The item starts checked, and clicking it writes its new state straight into the tips
    // dialog's flag. The dialog's showAtStartupChanged, connected in the constructor, sets the
    // check back, so the two stay in step.
    m_mnuShowTips = addAction(help, QStringLiteral("mnuShowTips"), QStringLiteral("Show 'Tip of the Day' at Startup"));
    m_mnuShowTips->setCheckable(true);
    m_mnuShowTips->setChecked(true);
    connect(m_mnuShowTips, &QAction::triggered, this, [this](bool checked) { m_tips->setShowAtStartup(checked); });
    QAction* tipNow =
        addAction(help, QStringLiteral("ShowTipoftheDay1"), QStringLiteral("Show 'Tip of the Day' now..."));
    connect(tipNow, &QAction::triggered, this, &MainWindow::showTipsNow);
    help->addSeparator();
    addAction(help, QStringLiteral("ReelkeepWebsite1"), QStringLiteral("Reelkeep Website..."));
    QAction* about = addAction(help, QStringLiteral("About1"), QStringLiteral("About Reelkeep..."));
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::buildToolbar(QWidget* panel) {
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    QFont captionFont = panel->font();
    // The captions use the panel's font one point smaller.
    captionFont.setPointSizeF(captionFont.pointSizeF() - 1);
    struct Button {
        const char* name;
        const char* caption;
        const char* hint;
        ToolbarPicture picture;
    };
    // Eight buttons in toolbar order, each using its hint as both tooltip and status-bar tip. No
    // handler is attached to any of them here.
    const Button buttons[] = {
        {"butSave", "Save Database", "Save the current Entry", ToolbarPicture::Save},
        {"butNew", "New Video", "Insert a New Entry", ToolbarPicture::New},
        {"butTrash", "Trash Video", "Delete the selected Entry", ToolbarPicture::Trash},
        {"butMark", "Mark Video", "Mark and UnMark the selected Entry", ToolbarPicture::Mark},
        {"butFind", "Find Video", "Find an Entry", ToolbarPicture::Find},
        {"butSearchNet", "Search the Net", "Opens the Online Internet Movie Database search dialog box.",
         ToolbarPicture::SearchNet},
        {"butMaster", "Master View", "Simple Master view of all Entries", ToolbarPicture::Master},
        {"butPrint", "Print", "Opens the Print Dialog box", ToolbarPicture::Print},
    };
    for (const Button& entry : buttons) {
        auto* button = new QToolButton(panel);
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setText(QString::fromLatin1(entry.caption));
        button->setToolTip(QString::fromLatin1(entry.hint));
        button->setStatusTip(QString::fromLatin1(entry.hint));
        button->setIcon(toolbarPicture(entry.picture));
        // Each button has a fixed 88x60 size, with its text under a 32x32 icon. The stretch added
        // after the loop packs the buttons to the left.
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setFont(captionFont);
        button->setFixedSize(QSize(88, 60));
        layout->addWidget(button);
    }
    layout->addStretch();
}

QWidget* MainWindow::buildBrowsePages() {
    // The browse pages are fixed at 230 pixels wide; the entry pages beside them take the rest of
    // the row (stretch 1 in the constructor).
    m_pageControl1 = new QTabWidget;
    m_pageControl1->setObjectName(QStringLiteral("PageControl1"));
    m_pageControl1->setFixedWidth(230);
    // All three grids bind to this one data source, as every data-aware entry control does, so
    // they show whatever result the current view opened.
    data::DataSource* source = &m_data.dataSource();

    auto* tabCat = new QWidget;
    tabCat->setObjectName(QStringLiteral("tabCat"));
    auto* catLayout = new QVBoxLayout(tabCat);
    catLayout->setContentsMargins(2, 2, 2, 2);
    catLayout->addWidget(captionPanel(QStringLiteral("Categories"), QStringLiteral("panCategories"), tabCat));
    m_catsSplitter = new QSplitter(Qt::Vertical, tabCat);
    m_catsSplitter->setObjectName(QStringLiteral("RxSplitter1"));
    // The user cannot drag either the category list or the titles pane shut.
    m_catsSplitter->setChildrenCollapsible(false);
    m_lbCats = new QListWidget(m_catsSplitter);
    m_lbCats->setObjectName(QStringLiteral("lbCats"));
    // With sorting on, each added category lands in its alphabetical place. applyViewSettings
    // later replaces these design categories with the stored ones.
    m_lbCats->setSortingEnabled(true);
    QFont boldList = m_lbCats->font();
    boldList.setBold(true);
    m_lbCats->setFont(boldList);
    for (const QString& category : ViewSettings::designCategories()) {
        addCategory(category);
    }
    // The lower pane wraps the Titles caption and DBGrid2 in one widget, so the splitter resizes
    // them together.
    auto* titles = new QWidget(m_catsSplitter);
    auto* titlesLayout = new QVBoxLayout(titles);
    titlesLayout->setContentsMargins(0, 0, 0, 0);
    titlesLayout->addWidget(captionPanel(QStringLiteral("Titles"), QStringLiteral("panTitles"), titles));
    m_dbGrid2 = new DataGrid(titles);
    m_dbGrid2->setObjectName(QStringLiteral("DBGrid2"));
    m_dbGrid2->setColumns({QStringLiteral("Title")});
    m_dbGrid2->setDataSource(source);
    titlesLayout->addWidget(m_dbGrid2);
    // Re-adding the children fixes the pane order: the list at index 0 and the titles at index 1.
    // viewSettings reads index 0 as the categories height.
    m_catsSplitter->addWidget(m_lbCats);
    m_catsSplitter->addWidget(titles);
    // The starting split puts the default categories height over 300 for the titles, until
    // applyViewSettings restores a stored height.
    m_catsSplitter->setSizes({ViewSettings::kDefaultCategoriesHeight, 300});
    catLayout->addWidget(m_catsSplitter, 1);
    m_pageControl1->addTab(tabCat, QStringLiteral("Category"));

    auto* tabViewAll = new QWidget;
    tabViewAll->setObjectName(QStringLiteral("tabViewAll"));
    auto* allLayout = new QVBoxLayout(tabViewAll);
    allLayout->setContentsMargins(2, 2, 2, 2);
    allLayout->addWidget(
        fieldLabel(QStringLiteral("Quick Title Search:"), QStringLiteral("labQuickSearch"), tabViewAll));
    // editFind1 is the quick title search; picking the View All page empties it.
    m_editFind1 = new QLineEdit(tabViewAll);
    m_editFind1->setObjectName(QStringLiteral("editFind1"));
    allLayout->addWidget(m_editFind1);
    allLayout->addWidget(captionPanel(QStringLiteral("Viewing All Entries"), QStringLiteral("panViewAll"), tabViewAll));
    // DBGrid3 and DBGrid4 stay local, while DBGrid2 is kept as a member because its font is stored
    // with the view settings.
    auto* dbGrid3 = new DataGrid(tabViewAll);
    dbGrid3->setObjectName(QStringLiteral("DBGrid3"));
    dbGrid3->setColumns({QStringLiteral("Title")});
    dbGrid3->setDataSource(source);
    allLayout->addWidget(dbGrid3, 1);
    m_pageControl1->addTab(tabViewAll, QStringLiteral("View All"));

    auto* tabMarked = new QWidget;
    tabMarked->setObjectName(QStringLiteral("tabMarked"));
    auto* markedLayout = new QVBoxLayout(tabMarked);
    markedLayout->setContentsMargins(2, 2, 2, 2);
    markedLayout->addWidget(
        captionPanel(QStringLiteral("Viewing Marked Entries"), QStringLiteral("panMarked"), tabMarked));
    auto* dbGrid4 = new DataGrid(tabMarked);
    dbGrid4->setObjectName(QStringLiteral("DBGrid4"));
    dbGrid4->setColumns({QStringLiteral("Title")});
    dbGrid4->setDataSource(source);
    markedLayout->addWidget(dbGrid4, 1);
    m_pageControl1->addTab(tabMarked, QStringLiteral("Marked"));

    // Category is the first page, matching the checked By Category action.
    m_pageControl1->setCurrentIndex(0);
    return m_pageControl1;
}

QWidget* MainWindow::buildEntryPages() {
    m_pageControles1 = new QTabWidget;
    m_pageControles1->setObjectName(QStringLiteral("PageControles1"));
    m_pageControles1->addTab(buildCommonPage(), QStringLiteral("Common"));
    m_pageControles1->addTab(buildDetailsPage(), QStringLiteral("Details"));
    m_pageControles1->addTab(buildAvPage(), QStringLiteral("AV"));
    m_pageControles1->addTab(buildStarsPage(), QStringLiteral("Stars"));
    // Common is shown first, matching the checked ViewCommon action.
    m_pageControles1->setCurrentIndex(0);
    return m_pageControles1;
}

namespace {

// Creates a data-aware control of any type with its parent, design object name, data source and
// field. Every bound editor, combo box, check box, radio group and memo on the entry pages is made
// through it.
template <typename Control>
Control* bound(QWidget* parent, const QString& name, const QString& field, data::DataSource* source) {
    auto* control = new Control(parent);
    control->setObjectName(name);
    control->setDataSource(source);
    control->setFieldName(field);
    return control;
}

// A labelled row of the page's grid.
void addRow(QGridLayout* grid, QLabel* label, QWidget* control) {
    // Appends the pair in the row after the last one used, so rows stack in the order of the
    // calls.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
    label->setBuddy(control);
}

QGridLayout* pageGrid(QWidget* page) {
    auto* grid = new QGridLayout;
    // Column 1, which holds the controls, takes all spare width; the labels in column 0 keep their
    // natural size.
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(4);
    // Precondition: the page already has a QVBoxLayout, as newPage makes. The grid is appended
    // below anything added before it, such as a banner.
    auto* outer = qobject_cast<QVBoxLayout*>(page->layout());
    outer->addLayout(grid);
    return grid;
}

// Each entry page is a named widget with a vertical layout; pageGrid and the trailing stretches
// build on that layout.
QWidget* newPage(const QString& name) {
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 4, 6, 4);
    return page;
}

}  // namespace

QWidget* MainWindow::buildCommonPage() {
    data::DataSource* source = &m_data.dataSource();
    QWidget* page = newPage(QStringLiteral("tbSheetes1"));
    QGridLayout* grid = pageGrid(page);

    // The Title editor is kept in m_dbTitle; the other editors are reached only through the widget
    // tree.
    m_dbTitle = bound<DataEdit>(page, QStringLiteral("db_Title"), QStringLiteral("Title"), source);
    addRow(grid, fieldLabel(QStringLiteral("Title"), QStringLiteral("labTitle"), page), m_dbTitle);
    auto* comboCats = bound<DataComboBox>(page, QStringLiteral("comboCats"), QStringLiteral("Category"), source);
    // The list of the category combo box is the category list of lbCats, taken when it opens.
    connect(comboCats, &DataComboBox::aboutToDropDown, this, [this, comboCats] {
        QStringList items;
        for (int i = 0; i < m_lbCats->count(); ++i) {
            items << m_lbCats->item(i)->text();
        }
        comboCats->setItems(items);
    });
    // Before the first drop-down the combo holds the design categories. From then on, each
    // drop-down reloads the list from lbCats, so categories added since appear.
    comboCats->setItems(ViewSettings::designCategories());
    addRow(grid, fieldLabel(QStringLiteral("Category"), QStringLiteral("labCategory"), page), comboCats);
    addRow(grid, fieldLabel(QStringLiteral("Directed by"), QStringLiteral("labDirector"), page),
           bound<DataEdit>(page, QStringLiteral("db_Director"), QStringLiteral("Director"), source));
    // The Media Format, Rated and Personal Rating combos get fixed item lists, unlike the category
    // combo.
    auto* format = bound<DataComboBox>(page, QStringLiteral("db_MediaFormat"), QStringLiteral("Format"), source);
    format->setItems({"DVD", "VCD", "VHS", "SVHS", "Laser Disc", "BETA", "8mm", "Hi8", "File", "Other"});
    addRow(grid, fieldLabel(QStringLiteral("Media Format"), QStringLiteral("labFormat"), page), format);

    auto* runtimeRow = new QWidget(page);
    auto* runtimeLayout = new QHBoxLayout(runtimeRow);
    runtimeLayout->setContentsMargins(0, 0, 0, 0);
    runtimeLayout->addWidget(
        bound<DataEdit>(runtimeRow, QStringLiteral("DBEditRuntime"), QStringLiteral("Runtime"), source));
    // The "^" button sits beside the Runtime editor in one row widget, so addRow treats the pair
    // as that row's control.
    auto* butRuntime = new QPushButton(QStringLiteral("^"), runtimeRow);
    butRuntime->setObjectName(QStringLiteral("butRuntime"));
    butRuntime->setFixedWidth(24);
    runtimeLayout->addWidget(butRuntime);
    addRow(grid, fieldLabel(QStringLiteral("Run Time"), QStringLiteral("labRuntime"), page), runtimeRow);

    // m_labCust[0..3] are the captions of User1 to User4; the last two are on the Details page.
    // viewSettings and applyViewSettings read and write them as the custom captions.
    m_labCust[0] = fieldLabel(QStringLiteral("Custom-1"), QStringLiteral("labCust1"), page);
    addRow(grid, m_labCust[0], bound<DataEdit>(page, QStringLiteral("DBEdit1"), QStringLiteral("User1"), source));
    m_labCust[1] = fieldLabel(QStringLiteral("Custom-2"), QStringLiteral("labCust2"), page);
    addRow(grid, m_labCust[1], bound<DataEdit>(page, QStringLiteral("DBEdit2"), QStringLiteral("User2"), source));

    auto* rated = bound<DataComboBox>(page, QStringLiteral("DBComboBox1"), QStringLiteral("Rated"), source);
    rated->setItems({"G - General audiences", "PG - Parental Guidance", "PG-13 - Parental Guidance", "R - Restricted",
                     "NC-17 - No Children under 17"});
    addRow(grid, fieldLabel(QStringLiteral("Rated (MPAA Rating)"), QStringLiteral("labRated"), page), rated);
    auto* rating = bound<DataComboBox>(page, QStringLiteral("DBComboBox2"), QStringLiteral("Rating"), source);
    rating->setItems({"* * * * * Excellent", "* * * * Good", "* * * Fair", "* * Bad", "* Burn this"});
    addRow(grid, fieldLabel(QStringLiteral("Personal Rating"), QStringLiteral("labRating"), page), rating);
    addRow(grid, fieldLabel(QStringLiteral("Price"), QStringLiteral("labPrice"), page),
           bound<DataEdit>(page, QStringLiteral("DBEdit5"), QStringLiteral("Price"), source));

    auto* multi = bound<DataCheckBox>(page, QStringLiteral("DBchkMulti"), QStringLiteral("Multiset"), source);
    multi->setText(QStringLiteral("Multi-Set"));
    // The Multi-Set box takes column 1 of a row of its own, with no label beside it.
    grid->addWidget(multi, grid->rowCount(), 1);
    auto* tapesRow = new QWidget(page);
    auto* tapesLayout = new QHBoxLayout(tapesRow);
    tapesLayout->setContentsMargins(0, 0, 0, 0);
    auto* tapes = bound<DataEdit>(tapesRow, QStringLiteral("DBEditTapes"), QStringLiteral("Tapes"), source);
    // The Tapes editor, its spin box (from 0, no wrap) and their label all start disabled; nothing
    // in this file enables them.
    tapes->setEnabled(false);
    tapesLayout->addWidget(tapes);
    auto* upDown = new QSpinBox(tapesRow);
    upDown->setObjectName(QStringLiteral("UpDown1"));
    upDown->setMinimum(0);
    upDown->setValue(0);
    upDown->setWrapping(false);
    upDown->setFixedWidth(20);
    upDown->setEnabled(false);
    tapesLayout->addWidget(upDown);
    auto* labNumOf = fieldLabel(QStringLiteral("Number of DVD's, Tapes, etc."), QStringLiteral("labNumOf"), page);
    labNumOf->setEnabled(false);
    labNumOf->setWordWrap(true);
    addRow(grid, labNumOf, tapesRow);

    // The visible mark mirrors the hidden data-aware one.
    auto* dbChkMark = bound<DataCheckBox>(page, QStringLiteral("DBchkMark"), QStringLiteral("Marked"), source);
    dbChkMark->hide();
    auto* bitChkMark = new QCheckBox(QStringLiteral("Marked"), page);
    bitChkMark->setObjectName(QStringLiteral("BitchkMark"));
    bitChkMark->setToolTip(QStringLiteral("Mark or UnMark this Video"));
    // This link is one-way: when the hidden box's state changes, for example as a record's Marked
    // value loads, the visible box follows. Clicks on BitchkMark are not passed back through this
    // connection.
    connect(dbChkMark, &QCheckBox::toggled, bitChkMark, &QCheckBox::setChecked);
    grid->addWidget(bitChkMark, grid->rowCount(), 1);
    // The trailing stretch keeps the rows packed at the top of the page.
    qobject_cast<QVBoxLayout*>(page->layout())->addStretch();
    return page;
}

QWidget* MainWindow::buildDetailsPage() {
    data::DataSource* source = &m_data.dataSource();
    QWidget* page = newPage(QStringLiteral("tbSheetes2"));
    // The Details, AV and Stars pages each open with a banner above their grid. m_banners[0..2]
    // let updateBannerLabels set all three.
    m_banners[0] = banner(QStringLiteral("BMLabel"), page);
    page->layout()->addWidget(m_banners[0]);
    QGridLayout* grid = pageGrid(page);
    addRow(grid, fieldLabel(QStringLiteral("Produced by"), QStringLiteral("labProducer"), page),
           bound<DataEdit>(page, QStringLiteral("DBEdit3"), QStringLiteral("Producer"), source));
    m_labCust[2] = fieldLabel(QStringLiteral("Custom-3"), QStringLiteral("labCust3"), page);
    addRow(grid, m_labCust[2], bound<DataEdit>(page, QStringLiteral("DBEdit7"), QStringLiteral("User3"), source));
    m_labCust[3] = fieldLabel(QStringLiteral("Custom-4"), QStringLiteral("labCust4"), page);
    addRow(grid, m_labCust[3], bound<DataEdit>(page, QStringLiteral("DBEdit8"), QStringLiteral("User4"), source));
    addRow(grid, fieldLabel(QStringLiteral("Release Year"), QStringLiteral("labYear"), page),
           bound<DataEdit>(page, QStringLiteral("DBEdit4"), QStringLiteral("Year"), source));
    addRow(grid, fieldLabel(QStringLiteral("ID"), QStringLiteral("labID"), page),
           bound<DataEdit>(page, QStringLiteral("DBEdit6"), QStringLiteral("ID"), source));
    auto* content = bound<DataRadioGroup>(page, QStringLiteral("DBRadioGroup1"), QStringLiteral("Content"), source);
    content->setTitle(QStringLiteral("Content Type"));
    content->setItems({"Movie", "Televsion", "Video Clip", "Home Movie"});
    grid->addWidget(content, grid->rowCount(), 0, 1, 2);
    auto* summary = bound<DataMemo>(page, QStringLiteral("DBMemo1"), QStringLiteral("Summary"), source);
    addRow(grid, fieldLabel(QStringLiteral("Summary"), QStringLiteral("labSummary"), page), summary);
    // The last row, which holds the summary memo, takes the page's spare height, so this page gets
    // no trailing stretch.
    grid->setRowStretch(grid->rowCount() - 1, 1);
    return page;
}

QWidget* MainWindow::buildAvPage() {
    data::DataSource* source = &m_data.dataSource();
    QWidget* page = newPage(QStringLiteral("tbSheetes3"));
    m_banners[1] = banner(QStringLiteral("BMLabel2"), page);
    page->layout()->addWidget(m_banners[1]);
    QGridLayout* grid = pageGrid(page);
    auto* captions = bound<DataCheckBox>(page, QStringLiteral("DBCheckBox3"), QStringLiteral("Close_cap"), source);
    captions->setText(QStringLiteral("Close Captioned"));
    // The check boxes and radio groups on this page each span both grid columns on a row of their
    // own, with no label.
    grid->addWidget(captions, grid->rowCount(), 0, 1, 2);
    auto* surround = bound<DataCheckBox>(page, QStringLiteral("DBCheckBox2"), QStringLiteral("Surround"), source);
    surround->setText(QStringLiteral("Surround Sound"));
    grid->addWidget(surround, grid->rowCount(), 0, 1, 2);
    auto* clip = bound<DataRadioGroup>(page, QStringLiteral("dbRadGroupClip"), QStringLiteral("Av_clip"), source);
    clip->setTitle(QStringLiteral("Clip Type"));
    clip->setItems({"Video", "Audio"});
    grid->addWidget(clip, grid->rowCount(), 0, 1, 2);
    auto* display = bound<DataRadioGroup>(page, QStringLiteral("DBRadioGroup2"), QStringLiteral("Display"), source);
    display->setTitle(QStringLiteral("Display Format"));
    display->setItems({"Standard", "Wide Screen"});
    grid->addWidget(display, grid->rowCount(), 0, 1, 2);
    auto* trailer = fieldLabel(QStringLiteral("Movie Trailer (or audio clip)"), QStringLiteral("labClipFile"), page);
    // The clip-file caption and its Clipfile editor each take a full row, the caption above the
    // editor.
    grid->addWidget(trailer, grid->rowCount(), 0, 1, 2);
    grid->addWidget(bound<DataEdit>(page, QStringLiteral("dbEditMMFile"), QStringLiteral("Clipfile"), source),
                    grid->rowCount(), 0, 1, 2);
    qobject_cast<QVBoxLayout*>(page->layout())->addStretch();
    return page;
}

QWidget* MainWindow::buildStarsPage() {
    data::DataSource* source = &m_data.dataSource();
    QWidget* page = newPage(QStringLiteral("tbSheetes4"));
    m_banners[2] = banner(QStringLiteral("BMLabel3"), page);
    page->layout()->addWidget(m_banners[2]);
    QGridLayout* grid = pageGrid(page);
    // The object names do not follow the star numbers: DBEdit11, DBEdit13, DBEdit12 and DBEdit14
    // carry Star1 to Star4 in that order.
    const std::pair<const char*, const char*> stars[] = {
        {"DBEdit11", "Star1"}, {"DBEdit13", "Star2"}, {"DBEdit12", "Star3"}, {"DBEdit14", "Star4"}};
    int number = 1;
    for (const auto& [name, field] : stars) {
        // The loop counter numbers the captions "Star 1" to "Star 4" and the labels labStar1 to
        // labStar4.
        addRow(grid, fieldLabel(QStringLiteral("Star %1").arg(number), QStringLiteral("labStar%1").arg(number), page),
               bound<DataEdit>(page, QString::fromLatin1(name), QString::fromLatin1(field), source));
        ++number;
    }
    qobject_cast<QVBoxLayout*>(page->layout())->addStretch();
    return page;
}

}  // namespace rk::app
