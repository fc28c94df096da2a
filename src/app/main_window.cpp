/*
 * Runs the main window's life. The constructor builds the menus, toolbar, both page sets and a
 * two-panel status bar, wires the start-up timer and the tips dialog, then installs the database
 * prompts and opens the database. The first showEvent runs formShow once, which restores the view
 * settings, starts the timer, opens and counts the data and emits ready(). closeEvent posts any
 * pending edit before saving the view settings and closing the windows and the data. Errors from
 * the data layer reach the user as error boxes through showCurrentError.
 */
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/about_box.h"
#include "app/app_messages.h"
#include "app/catalogue_data.h"
#include "app/database_prompts.h"
#include "app/help_router.h"
#include "app/tips_dialog.h"
#include "app/user_dialogs.h"
#include "app/widgets/data_grid.h"
#include "app/window_frame.h"

namespace rk::app {

MainWindow::MainWindow(MainWindowServices services, const QString& databaseFile, bool createWhenMissing,
                       QWidget* parent)
    : QMainWindow(parent),
      m_settings(services.settings),
      m_dialogs(services.dialogs),
      m_help(services.help),
      m_data(services.data) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(text::kProgramTitle);
    // These flags give a title bar, system menu, minimise and close buttons, and no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    buildMenus();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* toolbar = new QWidget(central);
    toolbar->setObjectName(QStringLiteral("panTop"));
    buildToolbar(toolbar);
    layout->addWidget(toolbar);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(4, 0, 4, 0);
    body->addWidget(buildBrowsePages());
    body->addWidget(buildEntryPages(), 1);
    layout->addLayout(body, 1);
    setCentralWidget(central);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    m_status0 = new QLabel(text::kEntryStatus, status);
    m_status0->setObjectName(QStringLiteral("StatusPanel0"));
    m_status0->setFixedWidth(150);
    m_status1 = new QLabel(text::kReady, status);
    m_status1->setObjectName(QStringLiteral("StatusPanel1"));
    m_status1->setMinimumWidth(50);
    status->addWidget(m_status0);
    status->addWidget(m_status1, 1);
    setStatusBar(status);

    // The client area below the menu bar is 711x578.
    setFixedClientSize(*this, kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    centreOnScreen(*this);

    // The timer is single-shot, so it ticks once per start(). formShow starts it and closeEvent
    // stops it, so no tick fires while the window is closing.
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setSingleShot(true);
    m_timer1->setInterval(kStartupDelayMs);
    connect(m_timer1, &QTimer::timeout, this, &MainWindow::startupTimerTick);

    m_tips = new TipsDialog(m_settings, m_settings.addresses().support, this);
    // Keeps the Help menu's check in step when the tips dialog changes its own show-at-startup
    // flag.
    connect(m_tips, &TipsDialog::showAtStartupChanged, m_mnuShowTips, &QAction::setChecked);

    connectViews();

    // The prompts go in before the database opens, because opening may ask for a password or a
    // repair. They are held by the window, so their callbacks stay installed for its lifetime.
    m_prompts = std::make_unique<DatabasePrompts>(m_data.database(), m_dialogs, this);
    // A failed open does not stop construction. The error box is shown, and formShow later skips
    // the data because databaseOpen() is false.
    try {
        m_data.openDatabase(databaseFile, createWhenMissing);
    } catch (...) {
        showCurrentError();
    }
}

MainWindow::~MainWindow() = default;

QString MainWindow::statusText(int panel) const {
    // Any panel other than 0 reads panel 1; for example, statusText(5) returns the state words.
    return (panel == 0 ? m_status0 : m_status1)->text();
}

void MainWindow::showError(const std::exception& error) {
    m_dialogs.message(this, MessageKind::Error, text::kProgramTitle, QString::fromUtf8(error.what()));
}

// Must be called only from inside a catch block. It rethrows the exception in flight so that a
// std::exception shows its what() text and anything else shows "Unknown error".
void MainWindow::showCurrentError() {
    try {
        throw;
    } catch (const std::exception& error) {
        showError(error);
    } catch (...) {
        m_dialogs.message(this, MessageKind::Error, text::kProgramTitle, QStringLiteral("Unknown error"));
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A show event comes on every showing, for example after restoring from minimised. The flag
    // makes formShow run on the first one only.
    if (!m_shownOnce) {
        m_shownOnce = true;
        formShow();
    }
}

void MainWindow::formShow() {
    applyViewSettings(m_settings.viewSettings());
    // The timer starts even with no database open, so the splash still closes and the tips still
    // appear 1500 ms later.
    m_timer1->start();
    // Without an open database there is nothing to show: its error has been reported at start.
    if (m_data.databaseOpen()) {
        try {
            m_data.openDataSet();
            m_status0->setText(text::kTotalEntries + QString::number(m_data.recordCount()));
            // StartTut 1 opens the help on the first start. It is written 0 once the data has
            // opened and been counted, whether or not the help page opened. If openDataSet throws,
            // StartTut keeps its value.
            if (m_settings.startTut() == 1) {
                m_help.showKeyword(QLatin1String(HelpRouter::kMainKeyword), this);
            }
            m_settings.setStartTut(0);
        } catch (...) {
            showCurrentError();
        }
    }
    // ready() is emitted even after a failure, so a caller waiting on start-up (such as
    // --quit-when-ready) is always released.
    emit ready();
}

void MainWindow::startupTimerTick() {
    m_timer1->stop();
    if (m_splash) {
        m_splash->close();
    }
    // applyViewSettings checked mnuShowTips unconditionally, so the item is unchecked here when
    // the restored flag is off.
    if (m_tips->showAtStartup()) {
        showTipsNow();
    } else {
        m_mnuShowTips->setChecked(false);
    }
}

void MainWindow::showTipsNow() {
    m_tips->shuffle();
    m_dialogs.runDialog(*m_tips);
}

void MainWindow::showAbout() {
    if (m_about != nullptr) {
        m_dialogs.runDialog(*m_about);
    }
}

ViewSettings MainWindow::viewSettings() const {
    ViewSettings view;
    for (int i = 0; i < 4; ++i) {
        view.customCaptions[static_cast<std::size_t>(i)] = m_labCust[i]->text();
    }
    view.tipsShowAtStartup = m_tips->showAtStartup();
    view.gridFont = m_dbGrid2->font().toString();
    view.categories.clear();
    for (int i = 0; i < m_lbCats->count(); ++i) {
        view.categories << m_lbCats->item(i)->text();
    }
    // value(0, default) falls back to the default height only when the splitter reports no sizes.
    view.categoriesHeight = m_catsSplitter->sizes().value(0, ViewSettings::kDefaultCategoriesHeight);
    return view;
}

void MainWindow::applyViewSettings(const ViewSettings& view) {
    for (int i = 0; i < 4; ++i) {
        m_labCust[i]->setText(view.customCaptions[static_cast<std::size_t>(i)]);
    }
    m_tips->setShowAtStartup(view.tipsShowAtStartup);
    m_mnuShowTips->setChecked(true);
    if (!view.gridFont.isEmpty()) {
        QFont font;
        if (font.fromString(view.gridFont)) {
            m_dbGrid2->setFont(font);
        }
    }
    // Clearing first means the stored categories replace the design ones instead of adding to
    // them; addCategory keeps the list sorted.
    m_lbCats->clear();
    for (const QString& category : view.categories) {
        addCategory(category);
    }
    // The splitter takes its height from the laid-out page.
    if (QLayout* layout = centralWidget()->layout()) {
        layout->activate();
    }
    // Example: panes of 150 and 300 give a total of 450, and a stored height of 200 becomes {200,
    // 250}. A stored height of 450 or more is ignored and the current split is kept.
    QList<int> sizes = m_catsSplitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total > view.categoriesHeight) {
        m_catsSplitter->setSizes({view.categoriesHeight, total - view.categoriesHeight});
    }
}

bool MainWindow::postPendingEdit() {
    data::DataSet& dataSet = m_data.dataSet();
    // There is nothing to post unless the dataset is open and in Edit or Insert; in that case the
    // call counts as a success.
    if (!dataSet.active() ||
        (dataSet.state() != data::DataSetState::Edit && dataSet.state() != data::DataSetState::Insert)) {
        return true;
    }
    try {
        dataSet.post();
        return true;
    } catch (const std::exception& error) {
        // Choice 0 is Discard Changes. Any other choice, such as Go Back, returns false, so the
        // caller stays with the unsaved edit.
        const int choice =
            m_dialogs.choose(this, text::kProgramTitle, text::kCannotSaveOnClose.arg(QString::fromUtf8(error.what())),
                             {text::kDiscardChanges, text::kGoBack});
        if (choice != 0) {
            return false;
        }
        try {
            dataSet.cancel();
        } catch (...) {
            // The changes are dropped with the dataset when it closes.
        }
        return true;
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open with the user's edit intact; nothing else is closed
    // or saved.
    if (!postPendingEdit()) {
        event->ignore();
        return;
    }
    m_timer1->stop();
    // The view settings are read while the widgets still show the user's layout, before any window
    // or data is closed.
    m_settings.setViewSettings(viewSettings());
    if (m_splash) {
        m_splash->close();
    }
    for (QWidget* window : m_otherWindows) {
        window->close();
    }
    m_tips->close();
    // The data closes last, after every window that may show it.
    m_data.close();
    event->accept();
}

}  // namespace rk::app
