/*
 * Binds a plain-text editor to a memo field through FieldBinder hooks. The load hook reads the
 * field's BLOB stream as UTF-8; the store hook writes the text back, clearing the field for empty
 * text; the setReadOnly hook passes the flag straight to the editor. Edits made outside loading
 * mark the binder modified and emit changed().
 */
#include "app/widgets/data_memo.h"

#include <memory>

#include "data/dataset.h"

namespace rk::app {

DataMemo::DataMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    FieldBinder::Hooks hooks;
    hooks.load = [this](data::Field* field) {
        const QString shown = field != nullptr ? readContent(*field) : QString();
        // Replacing the text only when it differs keeps the cursor and undo history when a reload
        // brings the same content.
        if (shown != toPlainText()) {
            setPlainText(shown);
        }
    };
    hooks.store = [this](data::Field& field) { writeContent(field, toPlainText()); };
    hooks.setReadOnly = [this](bool readOnly) { setReadOnly(readOnly); };
    m_binder = new FieldBinder(this, std::move(hooks));
    m_binder->setMultiLine(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Text set by the load hook happens while the binder is loading, so it is neither a
        // modification nor a changed() signal.
        if (!m_binder->loading()) {
            m_binder->markModified();
            emit changed();
        }
    });
    m_binder->refresh();
}

void DataMemo::insertFromMimeData(const QMimeData* source) {
    // When the edit cannot start, the paste or drop is dropped without inserting anything.
    if (m_binder->beginChange()) {
        QPlainTextEdit::insertFromMimeData(source);
    }
}

QString DataMemo::readContent(data::Field& field) {
    data::DataSet* dataSet = field.dataSet();
    if (dataSet == nullptr || !dataSet->active() || field.isNull()) {
        return {};
    }
    std::unique_ptr<data::BlobStream> stream = dataSet->createBlobStream(field, data::BlobStreamMode::Read);
    QByteArray bytes;
    char chunk[4096];
    // Reads 4096-byte chunks until read() returns 0, appending each chunk.
    for (std::size_t got = stream->read(chunk, sizeof chunk); got > 0; got = stream->read(chunk, sizeof chunk)) {
        bytes.append(chunk, static_cast<qsizetype>(got));
    }
    return QString::fromUtf8(bytes);
}

void DataMemo::writeContent(data::Field& field, const QString& text) {
    if (text.isEmpty()) {
        // Empty text stores NULL rather than an empty BLOB.
        field.clear();
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<data::BlobStream> stream = field.dataSet()->createBlobStream(field, data::BlobStreamMode::Write);
    stream->write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

DataMemo::~DataMemo() {
    // Detaches the binder before the editor part of this object is torn down.
    m_binder->detach();
}

}  // namespace rk::app
