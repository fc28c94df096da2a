// DataCheckBox: a check box bound to a field. On a boolean field it shows and writes the logical
// value; on any other field it compares the text with valueChecked() and valueUnchecked()
// ("True" and "False" by default, compared ignoring case) and writes one of them. A null value or
// any other text shows unchecked and is left as it is until the user clicks. A click (mouse or
// space) is a change: AutoEdit first, then the new state is written at once.
//
// stateChanged()/toggled() fire whenever the shown state changes, the user's click or another
// record shown alike.
#pragma once

#include <QCheckBox>

#include "app/widgets/field_binder.h"

namespace rk::app {

class DataCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DataCheckBox(QWidget* parent = nullptr);
    ~DataCheckBox() override;

    FieldBinder& binder() { return *m_binder; }
    void setDataSource(data::DataSource* source) { m_binder->setDataSource(source); }
    void setFieldName(const QString& name) { m_binder->setFieldName(name); }

    QString valueChecked() const { return m_valueChecked; }
    void setValueChecked(const QString& value);
    QString valueUnchecked() const { return m_valueUnchecked; }
    void setValueUnchecked(const QString& value);

protected:
    void nextCheckState() override;

private:
    void showField(data::Field* field);

    FieldBinder* m_binder = nullptr;
    QString m_valueChecked = QStringLiteral("True");
    QString m_valueUnchecked = QStringLiteral("False");
    bool m_readOnly = true;
};

}  // namespace rk::app
