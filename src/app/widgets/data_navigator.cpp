/*
 * Wires five tool buttons to a dataset through a DataLink subclass. Every open, data, scroll and
 * edit-state notification calls updateButtons(). Each click calls run(), which performs the
 * matching DataSet operation, shows any exception through showError(), and then updates the
 * buttons. A button's position in kButtons and m_buttons equals the integer value of its Button
 * enumerator, so the table's order must match the enum.
 */
#include "app/widgets/data_navigator.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

#include "app/widgets/message_sink.h"
#include "data/data_link.h"

namespace rk::app {

// Follows the dataset's position and state for the buttons.
class DataNavigator::Link : public data::DataLink {
public:
    explicit Link(DataNavigator& navigator) : m_navigator(navigator) {}

protected:
    // Each of these notifications can move the dataset to or from its ends or open and close it,
    // so each one recomputes the enabled states.
    void activeChanged() override { m_navigator.updateButtons(); }
    void dataSetChanged() override { m_navigator.updateButtons(); }
    void dataSetScrolled(int /*distance*/) override { m_navigator.updateButtons(); }
    void editingChanged() override { m_navigator.updateButtons(); }

private:
    DataNavigator& m_navigator;
};

DataNavigator::DataNavigator(QWidget* parent) : QWidget(parent), m_link(std::make_unique<Link>(*this)) {
    struct ButtonInfo {
        const char* name;
        QStyle::StandardPixmap icon;
        const char* tip;
    };
    static constexpr ButtonInfo kButtons[] = {
        {"navFirst", QStyle::SP_MediaSkipBackward, "First record"},
        {"navPrior", QStyle::SP_MediaSeekBackward, "Prior record"},
        {"navNext", QStyle::SP_MediaSeekForward, "Next record"},
        {"navLast", QStyle::SP_MediaSkipForward, "Last record"},
        {"navRefresh", QStyle::SP_BrowserReload, "Refresh data"},
    };
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // The count 5 is the size of both kButtons and m_buttons. Position i is also cast back to a
    // Button in the click handler.
    for (int i = 0; i < 5; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(kButtons[i].name));
        button->setIcon(style()->standardIcon(kButtons[i].icon));
        button->setToolTip(QString::fromLatin1(kButtons[i].tip));
        connect(button, &QToolButton::clicked, this, [this, i] { run(static_cast<Button>(i)); });
        layout->addWidget(button);
        m_buttons[i] = button;
    }
    updateButtons();
}

DataNavigator::~DataNavigator() = default;

data::DataSource* DataNavigator::dataSource() const {
    return m_link->dataSource();
}

void DataNavigator::setDataSource(data::DataSource* source) {
    m_link->setDataSource(source);
    updateButtons();
}

QToolButton* DataNavigator::button(Button which) const {
    return m_buttons[static_cast<int>(which)];
}

void DataNavigator::run(Button which) {
    data::DataSet* dataSet = m_link->dataSet();
    // With no dataset, or a closed one, a click or a call does nothing.
    if (dataSet == nullptr || !m_link->active()) {
        return;
    }
    try {
        switch (which) {
            case Button::First:
                dataSet->first();
                break;
            case Button::Prior:
                dataSet->prior();
                break;
            case Button::Next:
                dataSet->next();
                break;
            case Button::Last:
                dataSet->last();
                break;
            case Button::Refresh:
                dataSet->refresh();
                break;
        }
    } catch (...) {
        showError(std::current_exception());
    }
    // Runs even after a failure, so the buttons match wherever the dataset ended up.
    updateButtons();
}

void DataNavigator::updateButtons() {
    data::DataSet* dataSet = m_link->dataSet();
    const bool active = m_link->active() && dataSet != nullptr;
    // A closed dataset counts as being at both ends, so every move button is disabled. For
    // example, right after first() bof() is true, so First and Prior go grey while Next and Last
    // stay enabled.
    const bool atStart = !active || dataSet->bof();
    const bool atEnd = !active || dataSet->eof();
    // Positions 0 and 1 are First and Prior, 2 and 3 are Next and Last, and 4 is Refresh, which
    // only needs an open dataset.
    m_buttons[0]->setEnabled(!atStart);
    m_buttons[1]->setEnabled(!atStart);
    m_buttons[2]->setEnabled(!atEnd);
    m_buttons[3]->setEnabled(!atEnd);
    m_buttons[4]->setEnabled(active);
}

}  // namespace rk::app
