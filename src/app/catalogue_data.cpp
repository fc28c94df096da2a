#include "app/catalogue_data.h"

#include <QDir>
#include <QFileInfo>

#include "app/app_messages.h"
#include "app/catalogue_schema.h"
#include "components/table.h"

namespace rk::app {

CatalogueData::CatalogueData() {
    m_database.setName("dbVideos");
    m_database.setDatabaseName(text::kDatabaseName.toStdString());
    m_database.setSessionName(text::kSessionName.toStdString());
    m_database.setExclusive(false);
    m_database.setMultiUser(false);
    m_database.setMaxConnections(500);

    // The catalogue's SQL query ("select * from details") replaces this table component here.
    m_table = std::make_unique<Table>();
    m_table->setName("Query1");
    m_table->setSessionName(text::kSessionName.toStdString());
    m_table->setDatabaseName(text::kDatabaseName.toStdString());
    m_table->setTableName(kDetailsTable);

    m_dataSource = std::make_unique<data::DataSource>(m_table.get());
}

CatalogueData::~CatalogueData() {
    close();
    m_dataSource->setDataSet(nullptr);
}

data::DataSet& CatalogueData::dataSet() {
    return *m_table;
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
    if (m_table->active()) {
        return;
    }
    // The entries in title order when the table has an index led by Title.
    m_table->updateIndexDefs();
    for (const data::IndexDef& index : m_table->indexDefs()) {
        const std::vector<std::string> fields = data::splitFieldNames(index.fields);
        if (!fields.empty() && QString::fromStdString(fields.front()).compare("Title", Qt::CaseInsensitive) == 0) {
            m_table->setIndexName(index.name);
            break;
        }
    }
    m_table->open();
}

std::int64_t CatalogueData::recordCount() {
    return m_table->active() ? m_table->recordCount() : 0;
}

void CatalogueData::close() {
    try {
        m_table->close();
    } catch (...) {
        // The program is ending: a dataset that cannot close cleanly is left to the database.
    }
    try {
        m_database.close();
    } catch (...) {
        // Nothing more can be done at the end.
    }
}

}  // namespace rk::app
