/*
 * Runs all statements but the last for their effect, then turns the last one's outcome into a
 * single line of text. Parts are joined by " | ": field names, rows, then the id and change count
 * where they apply.
 */
#include "support/EngineAnswer.h"

#include "platform/engines/Database.h"
#include "platform/engines/StatementText.h"

#include <sqlite3.h>

QString AnswerOf(Database& d, const QStringList& statements, const QVariantList& params, bool exact)
{
    for (qsizetype i = 0; i + 1 < statements.size(); ++i)
        d.Execute(statements.at(i));
    // The list must hold at least one statement.
    const QString last = statements.last();
    QStringList said;
    int changed = 0;
    try {
        // A write with RETURNING yields rows, so it is read as a recordset like a query.
        if (statement::ShapeOf(last.toUtf8()).write && !last.contains(u" RETURNING ")) {
            changed = d.Execute(last, params);
        } else {
            const auto rs = d.OpenRecordset(last, params);
            said << rs->FieldNames().join(u' ');
            for (const QVariantList& row : rs->rows()) {
                QStringList values;
                for (const QVariant& v : row)
                    values << (exact && IsNull(v) ? QStringLiteral("∅") : v.toString());
                said << values.join(u' ');
            }
        }
    } catch (const DatabaseError& e) {
        // Only SQLITE_MISUSE counts as a refusal; the first shape found in the message, in this
        // order, names it.
        if (e.code() != SQLITE_MISUSE)
            throw;
        for (const char* shape : {"rowid", "ORDER BY", "CASE"})
            if (e.message().contains(QLatin1String(shape)))
                return QStringLiteral("refused: %1").arg(QLatin1String(shape));
        return QStringLiteral("refused: ") + e.message();
    }
    // Another write's id is that of an INSERT before it: what it was is not this statement's answer.
    const statement::Shape shape = statement::ShapeOf(last.toUtf8());
    if (shape.write && (!exact || !shape.insertTable.isEmpty())) {
        said << QStringLiteral("id %1").arg(d.LastInsertId());
        if (exact)
            said << QStringLiteral("changed %1").arg(changed);
    }
    return said.join(u" | ");
}
