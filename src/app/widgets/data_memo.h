// DataMemo: a multi-line text control bound to a memo field, reading and writing the content
// through the field's BLOB stream (UTF-8 text). An empty text writes NULL. Tab and Backtab move
// the focus (they never insert a tab); Return inserts a line break and counts as a change.
#pragma once

#include <QPlainTextEdit>

#include "app/widgets/field_binder.h"

namespace rk::app {

class DataMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DataMemo(QWidget* parent = nullptr);
    ~DataMemo() override;

    FieldBinder& binder() { return *m_binder; }
    void setDataSource(data::DataSource* source) { m_binder->setDataSource(source); }
    void setFieldName(const QString& name) { m_binder->setFieldName(name); }

signals:
    void changed();

protected:
    // Paste and drop start the edit first (AutoEdit) and are refused when it cannot start.
    void insertFromMimeData(const QMimeData* source) override;

private:
    static QString readContent(data::Field& field);
    static void writeContent(data::Field& field, const QString& text);

    FieldBinder* m_binder = nullptr;
};

}  // namespace rk::app
