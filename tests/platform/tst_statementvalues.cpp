// Every statement text of the source run on both engines with each of a table of values at the
// edges bound to all its parameters, on the same small office, and the answers compared: the same
// rows, or the same kind of failure. A value that answers apart on one engine is what the census,
// which only compiles, can not see.
#include "platform/engines/Database.h"
#include "platform/engines/ServerEngine.h"
#include "platform/engines/StatementText.h"
#include "core/Schema.h"
#include "support/EngineAnswer.h"
#include "support/ServerCluster.h"
#include "support/SourceStatements.h"
#include "support/WholeOffice.h"

#include <sqlite3.h>
#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>
#include <numeric>

#ifndef ORVALIS_SOURCE_TREE
#error "the build names the source tree the test reads"
#endif

namespace {

// One value to bind and the label it goes by in the trace and in a fault. The label is printed as
// Latin-1, so a Greek one would come out garbled there.
struct Edge
{
    const char* name;
    QVariant value;
};

// A long Greek text as an address or a note is typed: tonos, dialytika, a final sigma.
QString longGreek()
{
    // Whole phrases are added until the text holds at least 1000 UTF-16 units, so it ends up
    // somewhat longer and is not cut inside a word.
    QString text;
    while (text.size() < 1000)
        text += QStringLiteral("Άγιος Νικόλαος, οδός Ελευθερίου Βενιζέλου· Ϊ ΐ ΰ, τριώροφος οικίας ");
    return text;
}

const QList<Edge>& edges()
{
    // Null stands first on purpose to remember: a statement without parameters is run with the
    // first entry alone, so that entry is the one its result is reported under.
    static const QList<Edge> all{
        {"Null", QVariant()},
        {"''", QStringLiteral("")},
        {"0", QVariant(qlonglong(0))},
        {"-1", QVariant(qlonglong(-1))},
        {"huge", QVariant(std::numeric_limits<qlonglong>::max())},
        {"Greek", longGreek()},
        {"%", QStringLiteral("%")},
        {"\\", QStringLiteral("\\")},
    };
    return all;
}

// The answer's rows, the order left aside.
QString unordered(const QString& answer)
{
    // The first part is the heading (the column names, or an INSERT's id) and stays in place; the
    // rest are rows. "a | 2 | 1" becomes "a | 1 | 2", while an answer with one row or none has
    // nothing to sort.
    QStringList parts = answer.split(QStringLiteral(" | "));
    if (parts.size() > 2)
        std::sort(parts.begin() + 1, parts.end());
    return parts.join(QStringLiteral(" | "));
}

// What the two engines answered, and why a failure failed.
struct Answers
{
    // files and server hold what is compared. The two reasons hold the engines' own messages,
    // which are worded differently, so they serve the rules and the report but not the comparison;
    // they stay empty when the statement succeeds.
    QString files, server, whyFiles, whyServer;
};

// The tables whose key is counted: an INSERT's id is that key. Another table's is its hidden row
// number.
QSet<QString> countedTables;

bool isText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString;
}

// Differences known and kept, each with why. A rule names the statements and values it covers.
struct Named
{
    const char* reason;
    bool (*covers)(const QString& sql, const Edge& edge, const Answers& a);
};
// Tried from the top, and the first rule that covers a difference takes it, so the order decides
// which line of the tally it is counted under. A rule is asked only once the answers are known to
// differ.
const Named named[] = {
    // Known from the shapes' own tests; no statement of the source has them today.
    {"LIMIT ? bound to Null: the files refuse it, the server answers every row",
     [](const QString& sql, const Edge& edge, const Answers&) {
         return sql.contains(QStringLiteral("LIMIT ?")) && IsNull(edge.value);
     }},
    {"a bound divisor (x / ?) bound to 0: the files answer Null, the server fails (it keeps the parameter's type "
     "from the other side of the division)",
     [](const QString& sql, const Edge& edge, const Answers& a) {
         static const QRegularExpression divisor(QStringLiteral("[/%]\\s*\\?"));
         // The bracketed code in the server's message ties the rule to this one failure: if the
         // same statement fails there for another reason, it is still reported.
         return divisor.match(sql).hasMatch() && edge.value == QVariant(qlonglong(0)) && a.whyServer.contains(u"[22012]");
     }},
    {"an INSERT into a table without a counted key reports its hidden row number, which the files give again after a "
     "rollback and the server's sequence does not (no program code reads that number)",
     [](const QString& sql, const Edge&, const Answers& a) {
         // insertTable names the table an INSERT writes to and is empty for other statements,
         // which this rule must leave alone.
         const QByteArray table = statement::ShapeOf(sql.toUtf8()).insertTable;
         static const QRegularExpression id(QStringLiteral("^id \\d+ \\| "));
         // Only the number is taken out: "id 5 | changed 1" and "id 9 | changed 1" both leave
         // "changed 1". A differing count of changed rows, or a failure on one side, still leaves
         // the two apart.
         return !table.isEmpty() && !countedTables.contains(QString::fromUtf8(table).toLower())
             && QString(a.files).remove(id) == QString(a.server).remove(id);
     }},
    {"an INSERT that added no row reports the id of the last row added before it, which the runs before it left "
     "apart on the two engines",
     [](const QString& sql, const Edge&, const Answers& a) {
         // Anchored at both ends and asked of both answers, so an INSERT that adds a row on one
         // engine and none on the other is not covered here.
         static const QRegularExpression id(QStringLiteral("^id \\d+ \\| changed 0$"));
         return !statement::ShapeOf(sql.toUtf8()).insertTable.isEmpty() && id.match(a.files).hasMatch()
             && id.match(a.server).hasMatch();
     }},
    {"an expression's column without AS: the files name it by its text, the server by its function or ?column? "
     "(the program reads such a column by its place, never by that name)",
     [](const QString&, const Edge&, const Answers& a) {
         // Compares everything after the heading. The test for a separator matters: two failures
         // of different kinds have no second part, and their empty remainders would otherwise
         // count as equal.
         return a.files.contains(u" | ") && a.files.section(QStringLiteral(" | "), 1) == a.server.section(QStringLiteral(" | "), 1);
     }},
    {"a statement that leaves its order open (no ORDER BY) answers its rows in another order on the server",
     [](const QString& sql, const Edge&, const Answers& a) {
         // An ORDER BY anywhere in the text, even in a subquery, takes the statement out of this
         // rule.
         return !sql.contains(u"ORDER BY", Qt::CaseInsensitive) && unordered(a.files) == unordered(a.server);
     }},
    {"a row's version is a number each engine draws at random as the row is written",
     [](const QString& sql, const Edge&, const Answers& a) {
         // A number of twelve digits or more that closes a row, before the next separator or the
         // end. Putting back group 1 keeps the separator, so the rows stay divided and their other
         // columns are still compared.
         static const QRegularExpression drawn(QStringLiteral(" -?\\d{12,}( \\||$)"));
         return a.files.section(QStringLiteral(" | "), 0, 0).endsWith(u"row_version")
             && QString(a.files).replace(drawn, QStringLiteral("\\1")) == QString(a.server).replace(drawn, QStringLiteral("\\1"));
     }},
    {"a value other than 0 and 1 bound where the server reads a yes or no: the files take any number, the server "
     "refuses it (the program binds 0 or 1 there)",
     [](const QString&, const Edge& edge, const Answers& a) {
         return edge.value.typeId() == QMetaType::LongLong && a.whyServer.contains(u"type boolean");
     }},
    {"a text that is no number compared with a number column: the files compare and find nothing, the server "
     "refuses the text as a number (the program binds numbers there)",
     [](const QString&, const Edge& edge, const Answers& a) {
         // The server must have failed with this code; a text that it accepts and answers
         // differently is still a fault.
         return isText(edge.value) && a.server.startsWith(u"fails: ") && a.whyServer.contains(u"[22P02]");
     }},
    {"json_each() of a bare number: the files walk it as one value, the server's walks arrays only (the program "
     "binds a list there)",
     [](const QString& sql, const Edge& edge, const Answers& a) {
         return sql.contains(u"json_each(?)") && edge.value.typeId() == QMetaType::LongLong
             && a.whyServer.contains(u"[22023]");
     }},
};

// The pointer leads into named and serves as the key of the tally, so it must not point to a copy.
// Null means that no rule explains the difference.
const Named* namedFor(const QString& sql, const Edge& edge, const Answers& a)
{
    for (const Named& n : named)
        if (n.covers(sql, edge, a))
            return &n;
    return nullptr;
}

QString kindOf(int code)
{
    // The low byte is SQLite's primary code; the higher bits only refine it. A unique violation,
    // 2067, gives 19, SQLITE_CONSTRAINT, the same kind as any other broken constraint. The
    // server's failures pass through here too, so their codes are read in the same numbering.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("busy");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("constraint");
    case SQLITE_MISMATCH:
        return QStringLiteral("mismatch");
    case SQLITE_MISUSE:
        return QStringLiteral("misuse");
    case SQLITE_RANGE:
        return QStringLiteral("range");
    case SQLITE_TOOBIG:
        return QStringLiteral("too big");
    case SQLITE_ERROR:
        return QStringLiteral("error");
    default:
        // A kind not listed keeps its number, so two different unlisted failures do not pass as
        // the same one.
        return QStringLiteral("code %1").arg(code & 0xff);
    }
}

// For the report only; the comparison and the rules work on the whole text.
QString cut(const QString& text)
{
    return text.size() > 400 ? text.left(400) + QStringLiteral("…") : text;
}

} // namespace

class tst_StatementValues : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<Database> files, filesUser, filesAppointments;
    QString address;
    std::unique_ptr<Database> office, officeUser, officeAppointments;

    // The statement run on d in a transaction that rolls back: its answer, or the kind of its failure.
    static QString answerOn(Database& d, const QString& sql, const QVariantList& params, QString* why)
    {
        // Not committed, so the change is undone on return and on failure alike, and the next
        // value meets the same rows. Begun outside the try: a failure to begin is not taken for
        // the statement's answer.
        Transaction t(d);
        try {
            return AnswerOf(d, {sql}, params, true);
        } catch (const DatabaseError& e) {
            *why = e.message();
            return QStringLiteral("fails: ") + kindOf(e.code());
        } catch (const std::exception& e) {
            *why = QString::fromUtf8(e.what());
            return QStringLiteral("raises");
        }
    }

    // A few rows in every table, the same on both engines: Greek names and their case twin, an
    // empty text, a Null; keys as each table gives them.
    void fill(const QList<std::pair<Database*, Database*>>& pairs)
    {
        // The three lists are read by the same row number and must stay of equal length, since the
        // loop counts by texts alone.
        const QVariantList texts{QStringLiteral("Άγιος Νικόλαος"), QStringLiteral("ΆΓΙΟΣ ΝΙΚΌΛΑΟΣ"), QStringLiteral(""), QVariant()};
        const QVariantList integers{qlonglong(1), qlonglong(2), qlonglong(0), QVariant()};
        const QVariantList reals{1.5, 2.0, 0.0, QVariant()};
        for (const auto& [filesDb, serverDb] : pairs) {
            // Tables and columns are read from the files' side and used for both, so a table that
            // only the server has gets no rows.
            const QHash<QString, QStringList> tables = filesDb->TableColumns();
            for (auto t = tables.cbegin(); t != tables.cend(); ++t) {
                if (t.key().startsWith(u"sqlite_") || t.key() == u"schema_version")
                    continue;
                for (int row = 0; row < texts.size(); ++row) {
                    QStringList columns;
                    QVariantList values;
                    for (const QString& column : t.value()) {
                        const auto declared = filesDb->DeclaredColumn(t.key(), column);
                        const QString type = declared ? declared->type.toUpper() : QString();
                        // Left out of the INSERT so that the engine numbers the row itself. The
                        // table is noted here because the rule on hidden row numbers depends on
                        // it, so filling must come before the statements run.
                        if (declared && declared->counted) {
                            countedTables.insert(t.key());
                            continue;
                        }
                        // A key needs a value of its own in each row, which the lists with their
                        // Null can not give: integer keys run from 101 to 104, text keys carry the
                        // row number.
                        const bool key = declared && declared->key;
                        QVariant v;
                        // The type is recognised by a piece of its declared name, so INTEGER and
                        // BIGINT both match INT. A column with no declaration found has an empty
                        // type and is filled as text.
                        if (type.contains(u"INT"))
                            v = key ? QVariant(qlonglong(101 + row)) : integers.at(row);
                        else if (type.contains(u"REAL") || type.contains(u"DOUB") || type.contains(u"FLOA"))
                            v = reals.at(row);
                        else if (type.contains(u"BLOB"))
                            v = row == 3 ? QVariant() : QVariant(QByteArray("\x01\x02", 2));
                        else
                            v = key ? QVariant(QStringLiteral("κλειδί %1").arg(row)) : texts.at(row);
                        columns << column;
                        values << v;
                    }
                    QStringList marks(columns.size(), QStringLiteral("?"));
                    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(filesDb->Qualified(t.key()), columns.join(u", "), marks.join(u", "));
                    QString onFiles, onServer;
                    try {
                        filesDb->Execute(sql, values);
                    } catch (const DatabaseError& e) {
                        onFiles = e.message();
                    }
                    try {
                        serverDb->Execute(sql, values);
                    } catch (const DatabaseError& e) {
                        onServer = e.message();
                    }
                    // A row refused by both engines, such as a Null where none is allowed, is
                    // simply left out. Refused by one alone, it would make the offices differ and
                    // falsify the later comparisons. The macro returns from fill() only, not from
                    // its caller.
                    QVERIFY2(onFiles.isEmpty() == onServer.isEmpty(),
                             qPrintable(QStringLiteral("%1: files «%2», server «%3»").arg(sql, onFiles, onServer)));
                }
            }
        }
    }

private slots:
    void initTestCase()
    {
        // The test's own statements are not the program's: the census compiles those recorded.
        qunsetenv("ORVALIS_STATEMENT_LOG");
        MakeWholeFilesOffice(dir.path(), files, filesUser, filesAppointments);
        address = ServerCluster::Shared().officeDatabase();
        // The schema has to exist before it is attached below, and its tables before the rows are
        // filled in.
        Database::CreateServerSchema(address, QStringLiteral("appointments"));
        office = Database::Open(address);
        officeUser = office->Attach(address, QStringLiteral("user"));
        officeAppointments = office->Attach(address, QStringLiteral("appointments"));
        ApplySchema(*officeAppointments, DbFile::Appointments);
        // A station keeps its appointments in a file of its own on either engine; the census tries
        // their statements on the server too, and so does this test, with the file's tables found
        // as on the files.
        office->Execute(QStringLiteral("SET search_path TO main, \"user\", appointments"));
        fill({{files.get(), office.get()}, {filesUser.get(), officeUser.get()},
              {filesAppointments.get(), officeAppointments.get()}});
        // Each office draws an identity of its own as it is made: these two are one office here.
        for (Database* d : {files.get(), office.get()})
            d->Execute(QStringLiteral("UPDATE info SET office_uid = 'DAA75D67E9C64C6B982373296C832730'"));
    }
    void cleanupTestCase()
    {
        // All handles are released before the drop, since the server by default refuses to drop a
        // database that still has sessions.
        filesAppointments.reset();
        filesUser.reset();
        files.reset();
        officeAppointments.reset();
        officeUser.reset();
        office.reset();
        ServerCluster::Shared().drop(address);
    }

    void eachStatementAnswersAlikeForEachValue()
    {
        const SourceStatements source = ReadSourceStatements(QStringLiteral(ORVALIS_SOURCE_TREE));
        QStringList texts = source.statements.keys();
        texts.sort();
        int runs = 0, alike = 0, statements = 0, skipped = 0;
        QHash<const Named*, int> apart;
        // Gathered rather than failed on at once, so one run reports all the differences.
        QStringList faults;
        QElapsedTimer clock;
        clock.start();
        // ORVALIS_VALUES_ONLY runs the statements that contain it, when looking into one.
        const QString only = qEnvironmentVariable("ORVALIS_VALUES_ONLY");
        const bool trace = !qEnvironmentVariableIsEmpty("ORVALIS_VALUES_TRACE");
        for (const QString& sql : texts) {
            // With the variable unset the filter is empty, and any text contains that, so nothing
            // is left out.
            if (!sql.contains(only))
                continue;
            if (FilledAsItRuns(sql) || OneEngineOf(sql) || !statement::ShapeOf(sql.toUtf8()).refused.isEmpty()) {
                ++skipped;
                continue;
            }
            int count = 0;
            // Called for the number of parameters alone; the translated text is dropped and both
            // engines are handed the source's own.
            server::Translate(sql, &count);
            ++statements;
            for (const Edge& edge : edges()) {
                const QVariantList params(count, edge.value);
                // Printed before the run, so a statement that hangs or crashes is the last one
                // shown.
                if (trace)
                    qDebug().noquote() << "run" << sql << edge.name;
                Answers a;
                a.files = answerOn(*files, sql, params, &a.whyFiles);
                a.server = answerOn(*office, sql, params, &a.whyServer);
                ++runs;
                // Two failures of the same kind count as alike too.
                if (a.files == a.server) {
                    ++alike;
                } else if (const Named* n = namedFor(sql, edge, a)) {
                    ++apart[n];
                } else {
                    // One arg() call fills all the places in a single pass. Chained calls would
                    // take a "%1" inside a statement or an answer for a place still to fill.
                    faults << QStringLiteral("%1 (%2) bound to %3:\n  files:  %4%5\n  server: %6%7")
                                  .arg(sql, source.statements.value(sql), QLatin1String(edge.name), cut(a.files),
                                       a.whyFiles.isEmpty() ? QString() : QStringLiteral(" (") + cut(a.whyFiles) + u')',
                                       cut(a.server), a.whyServer.isEmpty() ? QString() : QStringLiteral(" (") + a.whyServer + u')');
                }
                if (count == 0)
                    break;   // no value to bind: one run says it all
            }
        }
        qInfo().noquote() << QStringLiteral("%1 statements of the source (%2 of one engine, filled as they run or refused "
                                            "on both left to the census), %3 runs of a statement with a value on both "
                                            "engines in %4 s: %5 alike, %6 apart as named, %7 apart unnamed")
                                 .arg(statements).arg(skipped).arg(runs).arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                                 .arg(alike).arg(std::accumulate(apart.cbegin(), apart.cend(), 0)).arg(faults.size());
        // Rules with a count of 0 are printed as well, which shows those that no longer cover
        // anything.
        for (const Named& n : named)
            qInfo().noquote() << QStringLiteral("  %1 apart: %2").arg(apart.value(&n)).arg(QString::fromUtf8(n.reason));
        for (const QString& fault : faults)
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), "a statement answers apart on the engines for a value: see above");
    }
};

QTEST_GUILESS_MAIN(tst_StatementValues)
#include "tst_statementvalues.moc"
