// DataNavigator: the record navigator of a browsing window: first, prior, next, last and refresh
// buttons over a data source (object names navFirst, navPrior, navNext, navLast, navRefresh). First
// and prior are enabled while the dataset is not at its beginning (Bof), next and last while it is
// not at its end (Eof), refresh while it is open; all are disabled for a closed dataset. A failing
// operation shows its error (message_sink.h).
#pragma once

#include <memory>

#include <QWidget>

#include "data/data_source.h"

class QToolButton;

namespace rk::app {

class DataNavigator : public QWidget {
    Q_OBJECT
public:
    enum class Button { First, Prior, Next, Last, Refresh };

    explicit DataNavigator(QWidget* parent = nullptr);
    ~DataNavigator() override;

    data::DataSource* dataSource() const;
    void setDataSource(data::DataSource* source);
    QToolButton* button(Button which) const;
    // Runs the operation of a button (as a click does).
    void run(Button which);

private:
    class Link;
    void updateButtons();

    std::unique_ptr<Link> m_link;
    QToolButton* m_buttons[5] = {};
};

}  // namespace rk::app
