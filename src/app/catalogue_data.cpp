#include "app/catalogue_data.h"

#include <QDir>
#include <QFileInfo>

#include "app/app_messages.h"
#include "app/catalogue_schema.h"
#include "query/query.h"

namespace rk::app {

CatalogueData::CatalogueData() {
    m_database.setName("dbVideos");
    m_database.setDatabaseName(text::kDatabaseName.toStdString());
    m_database.setSessionName(text::kSessionName.toStdString());
    m_database.setExclusive(false);
    m_database.setMultiUser(false);
    m_database.setMaxConnections(500);

    m_query = std::make_unique<Query>();
    m_query->setName("Query1");
    m_query->setSessionName(text::kSessionName.toStdString());
    m_query->setDatabaseName(text::kDatabaseName.toStdString());
    m_query->setRequestLive(true);
    m_query->setReadOnly(false);
    m_query->setInMemory(false);
    m_query->setFilterText({});
    m_query->setFiltered(true);
    m_query->setSql(kStartSql);

    m_dataSource = std::make_unique<data::DataSource>(m_query.get());
}

CatalogueData::~CatalogueData() {
    close();
    m_dataSource->setDataSet(nullptr);
}

data::DataSet& CatalogueData::dataSet() {
    return *m_query;
}

void CatalogueData::openDatabase(const QString& file, bool createWhenMissing) {
    m_database.setDatabaseFileName(QFile::encodeName(file).toStdString());
    if (createWhenMissing && !QFileInfo::exists(file)) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        m_database.createDatabase();
    }
    m_database.open();
    if (!m_database.readOnly() && !m_database.tableExists(kDetailsTable)) {
        createCatalogueSchema(m_database);
    }
}

void CatalogueData::openDataSet() {
    if (!m_query->active()) {
        m_query->open();
    }
}

void CatalogueData::openView(const char* sql, const std::optional<QString>& param) {
    // The text is replaced as a whole: the query closes even when the text is the same, so that a
    // new parameter value runs it again.
    m_query->close();
    m_query->setSql(sql);
    if (param) {
        m_query->params().at(0).setAsString(param->toStdString());
    }
    m_query->setRequestLive(true);
    m_query->open();
}

std::int64_t CatalogueData::recordCount() {
    return m_query->active() ? m_query->recordCount() : 0;
}

void CatalogueData::close() {
    try {
        m_query->close();
    } catch (...) {
        // The program is ending: a query that cannot close cleanly is left to the database.
    }
    try {
        m_database.close();
    } catch (...) {
        // Nothing more can be done at the end.
    }
}

}  // namespace rk::app
