#include "app/catalogue_schema.h"

#include <QFile>

#include "components/database.h"
#include "query/query.h"

namespace rk::app {

QString catalogueSchemaScript() {
    QFile script(QStringLiteral(":/schema/catalogue_schema.sql"));
    // The resource is part of the program; were it missing, running an empty text fails with
    // "No SQL statement available".
    if (!script.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(script.readAll());
}

void createCatalogueSchema(Database& database) {
    Query schema;
    schema.setSessionName(database.sessionName());
    schema.setDatabaseName(database.databaseName());
    // The script holds no parameters; a ":" in a comment must not make one.
    schema.setParamCheck(false);
    schema.setSql(catalogueSchemaScript().toStdString());
    schema.execSql();
}

}  // namespace rk::app
