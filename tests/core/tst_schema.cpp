/*
 * Checks that the declared schema and the SQLite files built from it agree, and that files of an
 * older state are brought up to date with their own rows kept. fresh() builds and opens a new
 * file, the tests query it with plain SQL, and column() and indexedColumns() turn the answers into
 * lists that can be compared. The upgrade tests either build old tables by hand or set
 * user_version back, and then call ApplySchema, which has to supply what is absent and run the
 * steps still due. The files lie in one temporary folder shared by the tests, so a name may be
 * used again only through a removal first.
 */
#include "core/Schema.h"
#include "platform/engines/Database.h"

#include <QRegularExpression>
#include <QSet>
#include <sqlite3.h>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

// Gives DbFile to Qt's meta-type system, through which addColumn and QFETCH carry it in a data
// row.
Q_DECLARE_METATYPE(DbFile)

namespace {

// Takes the first field of each row as text, so numbers come back as digits and NULL as an empty
// string. No rows give an empty list. The order is the query's own: a caller that compares several
// rows needs an ORDER BY or a sort.
QStringList column(Database& db, const QString& sql, const QVariantList& params = {})
{
    QStringList out;
    for (auto rs = db.OpenRecordset(sql, params); !rs->isEOF(); rs->MoveNext())
        out << rs->Fields(0).toString();
    return out;
}

// Joins the table's indexes to the columns of each. A column in two indexes is listed twice, and
// one that stands second in a composite index counts as well, so callers should ask only whether a
// name is contained.
QStringList indexedColumns(Database& db, const QString& table)
{
    return column(db, u"SELECT ii.name FROM pragma_index_list(?) il JOIN pragma_index_info(il.name) ii"_s, {table});
}

} // namespace

class tst_Schema : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // The old file goes first because several tests use the same name, such as m.db, and each
    // expects only the delivered rows. A test that needs two databases at once has to give them
    // different names, as a.db and b.db below.
    std::unique_ptr<Database> fresh(const QString& name, DbFile file)
    {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        CreateDatabaseFile(path, file);
        return Database::Open(path);
    }

private slots:
    // The names are written out here and not taken from the declaration, so a table or view added
    // or dropped fails until this list is changed too. Their order is free, since the test sorts
    // both sides.
    void everyFileHoldsItsTables_data()
    {
        QTest::addColumn<DbFile>("file");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QStringList>("views");
        QTest::newRow("main") << DbFile::Main
            << QStringList{u"users"_s, u"employees"_s, u"info"_s, u"dbupdates"_s, u"lan_sync"_s, u"locations"_s,
                           u"scopes"_s, u"languages"_s, u"types"_s, u"type_fields"_s, u"type_values"_s,
                           u"clients"_s, u"est_advertise"_s, u"req_advertise"_s, u"est_images"_s, u"estates"_s,
                           u"est_terms"_s, u"est_notes"_s, u"requests"_s, u"est_history"_s, u"est_promotions"_s,
                           u"web_posted"_s}
            << QStringList{u"loc_paths"_s, u"client_names"_s, u"image_count"_s, u"estate_basicimages"_s};
        QTest::newRow("user") << DbFile::User
            << QStringList{u"coworkers"_s, u"calendar"_s, u"templates"_s, u"notice_templates"_s,
                           u"removed_items"_s, u"sync_workgroups"_s, u"sync_stations"_s, u"sync_post"_s,
                           u"sync_get"_s, u"sync_log"_s, u"sync_removed"_s, u"office_identity"_s}
            << QStringList{};
        QTest::newRow("appointments") << DbFile::Appointments << QStringList{u"appointments"_s} << QStringList{};
    }

    void everyFileHoldsItsTables()
    {
        QFETCH(DbFile, file);
        QFETCH(QStringList, tables);
        QFETCH(QStringList, views);
        auto db = fresh(u"f.db"_s, file);

        QStringList have = db->TableNames();
        // SQLite makes this table itself for AUTOINCREMENT keys; it is not part of the declared
        // schema.
        have.removeAll(u"sqlite_sequence"_s);
        have.sort();
        tables.sort();
        QCOMPARE(have, tables);
        QStringList haveViews = db->ViewNames();
        haveViews.sort();
        views.sort();
        QCOMPARE(haveViews, views);

        for (const auto& t : DeclaredSchema().tables()) {
            if (t.file != file)
                continue;
            QVERIFY2(db->TableExists(t.name), qPrintable(t.name));
            QStringList declared;
            for (const auto& c : t.columns)
                declared << c.name;
            // Same names, same case, same order: positional inserts and the LAN copy depend on it.
            QCOMPARE(column(*db, u"SELECT name FROM pragma_table_info(?) ORDER BY cid"_s, {t.name}), declared);
            const QStringList indexed = indexedColumns(*db, t.name);
            for (const auto& col : t.indexed) {
                QVERIFY2(indexed.contains(col), qPrintable(t.name + u'.' + col));
                // Passes for the other columns and fails only when the indexed column itself is
                // declared with GREEKCI. An index in that collation could not be checked by a tool
                // that lacks it, which the last part of this test relies on.
                for (const auto& c : t.columns)
                    QVERIFY2(c.name != col || !c.type.contains(u"GREEKCI"_s), qPrintable(col));
            }
        }
        // SQLite resolves a view's columns when the view is queried, not when it is created, so a
        // view over a column that is gone shows up only here.
        for (const auto& v : views)
            db->OpenRecordset(u"SELECT * FROM "_s + v);
        QCOMPARE(db->Scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        QCOMPARE(db->Scalar(u"PRAGMA user_version"_s).toInt(), SchemaVersion);

        // A plain SQLite tool, without the program's collation, can still check the file and read the views.
        sqlite3* handle = nullptr;
        const int opened = sqlite3_open_v2(db->Path().toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
        // A failed open usually still hands back a handle that must be closed. It gets its owner
        // before the result is compared, because a failing QCOMPARE returns at once.
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> raw(handle, &sqlite3_close);
        QCOMPARE(opened, SQLITE_OK);
        QStringList statements{u"PRAGMA integrity_check"_s};
        for (const auto& v : views)
            statements << u"SELECT * FROM "_s + v;
        for (const auto& sql : statements) {
            char* error = nullptr;
            // An unknown collation fails the statement itself, so the return code tells it and no
            // row callback is needed.
            const int rc = sqlite3_exec(raw.get(), sql.toUtf8().constData(), nullptr, nullptr, &error);
            // The text is null when the statement succeeded, and it has to be copied before
            // sqlite3_free releases it.
            const QString message = QString::fromUtf8(error ? error : "");
            sqlite3_free(error);
            QVERIFY2(rc == SQLITE_OK, qPrintable(sql + u": "_s + message));
        }
    }

    void theMainAndTheUserFileShareNoName()
    {
        // The user file is reached through the main file's connection, where an unqualified name
        // finds the main file's table first.
        QSet<QString> main;
        for (const auto& t : DeclaredSchema().tables())
            if (t.file == DbFile::Main)
                main.insert(t.name.toLower());
        // Views count along with tables because SQLite keeps both in one name space. Names go in
        // as lower case since SQLite does not tell Users from users.
        for (const auto& v : DeclaredSchema().views())
            if (v.file == DbFile::Main)
                main.insert(v.name.toLower());
        for (const auto& t : DeclaredSchema().tables())
            if (t.file == DbFile::User)
                QVERIFY2(!main.contains(t.name.toLower()), qPrintable(t.name));
    }

    // everyFileHoldsItsTables looks only for the indexes the declaration names, so one dropped
    // from the declaration would pass there. This fixed list of link columns would still miss it
    // and fail.
    void linkColumnsAreIndexed()
    {
        auto db = fresh(u"m.db"_s, DbFile::Main);
        const struct { const char16_t* table; const char16_t* col; } links[] = {
            {u"clients", u"cl_uid"}, {u"estates", u"est_uid"}, {u"estates", u"est_ownerid"},
            {u"estates", u"est_clientid"}, {u"requests", u"req_uid"}, {u"requests", u"client_id"},
            {u"est_terms", u"est_id"}, {u"est_notes", u"est_id"}, {u"est_advertise", u"est_id"},
            {u"est_promotions", u"est_id"}, {u"est_images", u"est_id"}, {u"est_images", u"img_uid"},
            {u"est_history", u"est_id"}, {u"est_history", u"cl_id"}, {u"est_history", u"hist_uid"},
            {u"req_advertise", u"req_id"}, {u"type_values", u"estate_id"}, {u"type_values", u"field_id"},
            {u"types", u"type_uid"}, {u"type_fields", u"field_uid"}, {u"scopes", u"scope_uid"},
            {u"locations", u"loc_uid"}};
        for (const auto& l : links) {
            const QString table = QString::fromUtf16(l.table);
            QVERIFY2(indexedColumns(*db, table).contains(QString::fromUtf16(l.col)),
                     qPrintable(table + u'.' + QString::fromUtf16(l.col)));
        }
    }

    // Checks the rows a new main file starts with: one administrator, one info row, two scopes and
    // ten types. Other code may count on their ids and flags, so the ids are checked through the
    // order and through the next id given out.
    void deliveredRows()
    {
        auto db = fresh(u"m.db"_s, DbFile::Main);
        auto user = db->OpenRecordset(u"SELECT * FROM users"_s);
        QCOMPARE(user->RecordCount(), 1);
        QCOMPARE(user->Fields(u"user_id"_s).toInt(), 1);
        QCOMPARE(user->Fields(u"user_name"_s).toString(), u"Διαχειριστής"_s);
        // NULL, not an empty text: the delivered user has no password stored.
        QVERIFY(user->Fields(u"user_pass"_s).isNull());
        QCOMPARE(user->Fields(u"user_viewobjects"_s).toString(), u"1111"_s);
        QCOMPARE(user->Fields(u"user_alterobjects"_s).toString(), u"1111"_s);
        for (const char16_t* flag : {u"user_isadmin", u"user_canpublish", u"clients_view", u"history_view", u"user_default"})
            QCOMPARE(user->Fields(QString::fromUtf16(flag)).toInt(), 1);
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM info WHERE info_id = 1"_s).toInt(), 1);

        // Ordered by id, so the sale row must come before the rent row.
        QCOMPARE(column(*db, u"SELECT scope_name FROM scopes ORDER BY scope_id"_s),
                 (QStringList{u"<GR>Πώληση</GR>"_s, u"<GR>Ενοικίαση</GR>"_s}));
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM scopes WHERE scope_isstatic = 1 AND scope_objtype = 1"_s).toInt(), 2);

        // Every type sits under a category, and the catalogue's order puts each category before its types.
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM types WHERE type_parentid = 0"_s).toInt(), 3);
        // Counts offenders, and none may be found: a type whose parent does not exist, whose
        // parent has a parent itself, or whose parent does not come earlier. Equal orders offend
        // too: a category at 5 with a type at 5 is counted.
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM types t LEFT JOIN types c ON c.type_id = t.type_parentid "
                            "WHERE t.type_parentid <> 0 AND (c.type_id IS NULL OR c.type_parentid <> 0 "
                            "OR c.type_order >= t.type_order)"_s).toInt(), 0);
        QCOMPARE(db->Scalar(u"SELECT type_name FROM types WHERE type_id = "
                            "(SELECT type_parentid FROM types WHERE type_name = ?)"_s,
                            {u"<GR>Μεζονέτα</GR>"_s}).toString(), u"<GR>Κατοικία</GR>"_s);
        // Compared with the whole count, so one type lacking either flag is enough to fail.
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM types WHERE type_isstatic = 1 AND type_postaction = 1"_s).toInt(),
                 db->Scalar(u"SELECT count(*) FROM types"_s).toInt());

        // Rows added later continue after the delivered ones and take the column defaults.
        db->Execute(u"INSERT INTO types (type_uid, type_name, type_parentid, type_isstatic, type_postaction) "
                    "VALUES ('A', '<GR>Νέο</GR>', 0, 0, 1)"_s);
        // The ten delivered types end at id 10, so the next is 11. In the same way the third scope
        // follows the two delivered ones.
        QCOMPARE(db->LastInsertId(), 11);
        QCOMPARE(db->Scalar(u"SELECT type_order FROM types WHERE type_id = 11"_s).toInt(), 0);
        db->Execute(u"INSERT INTO scopes (scope_uid, scope_name, scope_postaction, scope_isstatic) "
                    "VALUES ('B', '<GR>Αντιπαροχή</GR>', 1, 0)"_s);
        QCOMPARE(db->LastInsertId(), 3);
        QCOMPARE(db->Scalar(u"SELECT scope_objtype FROM scopes WHERE scope_id = 3"_s).toInt(), 1);
    }

    // Builds two files separately and expects the same uid on the same row in both. Uids drawn
    // when a file is created would differ here.
    void builtInUidsAreTheSameEverywhere()
    {
        // The letter and the id tie a uid to its row, as in s2: or t7: before the 32 hex digits.
        // Two uids that changed places would therefore show as a difference, and a scope cannot be
        // taken for a type with the same id.
        const QString sql = u"SELECT 's' || scope_id || ':' || scope_uid FROM scopes UNION ALL "
                            "SELECT 't' || type_id || ':' || type_uid FROM types"_s;
        // UNION ALL without an ORDER BY promises no order, so both lists are sorted before they
        // are compared.
        const auto sorted = [&](Database& db) {
            QStringList all = column(db, sql);
            std::sort(all.begin(), all.end());   // by code point, on either engine
            return all;
        };
        auto first = fresh(u"a.db"_s, DbFile::Main);
        auto second = fresh(u"b.db"_s, DbFile::Main);
        const QStringList uids = sorted(*first);
        // Two scopes and ten types.
        QCOMPARE(uids.size(), 12);
        QCOMPARE(sorted(*second), uids);
        const QRegularExpression hex(u"^[st]\\d+:[0-9A-F]{32}$"_s);
        for (const auto& u : uids)
            QVERIFY2(hex.match(u).hasMatch(), qPrintable(u));
        QCOMPARE(QSet<QString>(uids.begin(), uids.end()).size(), uids.size());
    }

    // Builds by hand a small old file with two tables, one client and one scope of the office's
    // own, and lets ApplySchema complete it. Tables, columns, indexes, views and delivered rows
    // have to appear around the rows already there, and a second run must leave the counts as they
    // are.
    void olderDatabaseCatchesUp()
    {
        const QString path = dir.filePath(u"old.db"_s);
        QFile::remove(path);
        {
            // The block ends the first connection before the file is opened again below.
            auto db = Database::Create(path);
            db->Execute(u"CREATE TABLE clients (cl_id INTEGER PRIMARY KEY AUTOINCREMENT, cl_uid TEXT, cl_lastname TEXT)"_s);
            db->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('U1', 'Παπάς')"_s);
            db->Execute(u"CREATE TABLE scopes (scope_id INTEGER PRIMARY KEY AUTOINCREMENT, scope_uid TEXT, scope_name TEXT, "
                        "scope_postaction INTEGER, scope_isstatic INTEGER, scope_objtype INTEGER, last_update INTEGER)"_s);
            // The first row of the table, so it takes id 1, the id a delivered scope has in a new
            // file.
            db->Execute(u"INSERT INTO scopes (scope_uid, scope_name, scope_postaction, scope_isstatic, scope_objtype) "
                        "VALUES ('OWN', '<GR>Δική μας</GR>', 4, 1, 1)"_s);
        }
        auto db = Database::Open(path);
        ApplySchema(*db, DbFile::Main);

        QVERIFY(db->TableExists(u"estates"_s));
        QVERIFY(db->FieldExists(u"clients"_s, u"InDate"_s));
        QVERIFY(db->FieldExists(u"clients"_s, u"update_mode"_s));
        // The old table had no first name column. The view works once the column is added, and its
        // NULL leaves the last name alone, with no blank after it.
        QCOMPARE(db->Scalar(u"SELECT cl_name FROM client_names WHERE cl_id = 1"_s).toString(), u"Παπάς"_s);
        QVERIFY(indexedColumns(*db, u"clients"_s).contains(u"cl_uid"_s));
        // A disposition the office already has under id 1 is kept; the missing rent row is added.
        QCOMPARE(column(*db, u"SELECT scope_uid FROM scopes ORDER BY scope_id"_s),
                 (QStringList{u"OWN"_s, u"4EB887EE535940C0B915E297A9A15D91"_s}));
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM users WHERE user_id = 1"_s).toInt(), 1);
        QCOMPARE(db->Scalar(u"PRAGMA user_version"_s).toInt(), SchemaVersion);
        // The row that was there gets a version at its first change; the mark of a sent record is none.
        const auto version = [&db] { return db->Scalar(u"SELECT row_version FROM clients WHERE cl_id = 1"_s); };
        QVERIFY(version().isNull());
        db->Execute(u"UPDATE clients SET cl_lastname = 'Παππάς' WHERE cl_id = 1"_s);
        const QVariant changed = version();
        QVERIFY(!changed.isNull());
        db->Execute(u"UPDATE clients SET update_mode = 1 WHERE cl_id = 1"_s);
        QCOMPARE(version(), changed);

        // Applying again changes nothing.
        const int types = db->Scalar(u"SELECT count(*) FROM types"_s).toInt();
        ApplySchema(*db, DbFile::Main);
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM types"_s).toInt(), types);
        // Still the office's own row and the rent row: a second run must not bring in the sale row
        // whose id is taken.
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM scopes"_s).toInt(), 2);
        QCOMPARE(db->Scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
    }

    // Two stations start on a file of an older version at once: the second waits for the first's
    // upgrade, and finds it done, one-time steps and all.
    void anUpgradeAnotherStationHoldsIsNotRunTwice()
    {
        auto ours = fresh(u"shared.mdb"_s, DbFile::User);
        // An empty calendar and a lower version put the file back before the step that fills it,
        // so the step is due for whichever station comes first.
        ours->Execute(u"DELETE FROM calendar"_s);
        ours->Execute(u"PRAGMA user_version = 2"_s);
        auto theirs = Database::Open(ours->Path());
        // In an optional so that the busy handler can commit it and end it in the middle of the
        // other station's wait. It is opened before ApplySchema, so the upgrade stays uncommitted,
        // and its lock held, until then.
        std::optional<Transaction> upgrading(std::in_place, *theirs);
        ApplySchema(*theirs, DbFile::User);
        const int days = theirs->Scalar(u"SELECT count(*) FROM calendar"_s).toInt();
        // With no days filled in, the comparison at the end would prove nothing.
        QVERIFY(days > 0);

        // The other station commits while this one waits for its lock.
        struct Waiting
        {
            std::optional<Transaction>* other;
            int calls = 0;
        } waiting{&upgrading};
        // SQLite calls this when our connection meets the other's lock. The first call commits the
        // other station's upgrade, which frees the lock; the value returned tells SQLite whether
        // to try again.
        sqlite3_busy_handler(
            ours->handle(),
            [](void* p, int) -> int {
                auto* w = static_cast<Waiting*>(p);
                if (*w->other) {
                    (*w->other)->Commit();
                    w->other->reset();
                }
                // Anything but 0 means try again. The count allows 99 retries and gives up on the
                // 100th call, so a lock that stays ends in a busy error and not in an endless
                // wait.
                return ++w->calls < 100;
            },
            &waiting);
        ApplySchema(*ours, DbFile::User);
        // SQLite keeps one busy handler for a connection, so setting a timeout replaces the one
        // above, which points at a local of this test.
        ours->SetBusyTimeout(10000);
        // Empty only if the handler ran, which proves that the second station really met the lock.
        QVERIFY(!upgrading);
        // A second run of the filling step that added its rows again would raise this count.
        QCOMPARE(ours->Scalar(u"SELECT count(*) FROM calendar"_s).toInt(), days);
        QCOMPARE(ours->Scalar(u"PRAGMA user_version"_s).toInt(), SchemaVersion);
    }

    void monthNameDatesBecomeTheStoredForm()
    {
        // A file from before the step, with dates a station under C.UTF-8 stored through its locale.
        auto db = fresh(u"months.db"_s, DbFile::Main);
        // One row with a short month name, a numeric date, free text and a long form with its
        // weekday. Only the first and the last are to change, to 13/12/2026 and 06/09/2026.
        db->Execute(u"INSERT INTO estates (est_code, est_indate, est_donedate, est_deadline, est_lastbriefing) "
                    "VALUES ('1', '13 Dec 2026', '01/02/2020', 'σε δύο μήνες', 'Sunday, 6 September 2026')"_s);
        // 31 Feb names a month but no real day, so it cannot be converted. 3/5/24 is numeric and
        // keeps its short form, without added zeros.
        db->Execute(u"INSERT INTO estates (est_code, est_indate, est_deadline) VALUES ('2', '3/5/24', '31 Feb 2026')"_s);
        // Month names in Greek are read as well, and a day of one digit is padded: 05/05/2025.
        db->Execute(u"INSERT INTO requests (req_code, req_indate) VALUES ('1', '5 Μαΐ 2025')"_s);
        db->Execute(u"INSERT INTO est_history (est_id, hist_date) VALUES (1, '1 Jan 2027')"_s);
        // Puts the file back before the conversion, so that ApplySchema finds the step still due.
        db->Execute(u"PRAGMA user_version = 3"_s);
        ApplySchema(*db, DbFile::Main);

        // In SQL one NULL makes the whole joined text NULL, which column() gives as an empty
        // string, so a date that was cleared instead of converted fails here.
        QCOMPARE(column(*db, u"SELECT est_indate || '|' || est_donedate || '|' || est_deadline || '|' || est_lastbriefing "
                              "FROM estates WHERE est_code = '1'"_s),
                 QStringList{u"13/12/2026|01/02/2020|σε δύο μήνες|06/09/2026"_s});
        // Numeric forms are read as they are; a month name that makes no day stays as it was.
        QCOMPARE(column(*db, u"SELECT est_indate || '|' || est_deadline FROM estates WHERE est_code = '2'"_s),
                 QStringList{u"3/5/24|31 Feb 2026"_s});
        QCOMPARE(column(*db, u"SELECT req_indate FROM requests"_s), QStringList{u"05/05/2025"_s});
        QCOMPARE(column(*db, u"SELECT hist_date FROM est_history"_s), QStringList{u"01/01/2027"_s});
    }

    // Each location's path names the location itself and those above it, so everything under a
    // place is found by searching the paths for its id.
    void locationPathsHoldEveryAncestor()
    {
        auto db = fresh(u"m.db"_s, DbFile::Main);
        // 1 country > 2 municipality > 3 city > 4 area; 5 another country; 6 and 7 point at each other.
        const int parents[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {6, 7}, {7, 6}};
        for (const auto& p : parents)
            db->Execute(u"INSERT INTO locations (loc_id, loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                        "VALUES (?, ?, '<GR>x</GR>', ?, 0, 1)"_s,
                        {p[0], QString::number(p[0]), p[1]});
        // One row for each location, 6 and 7 included: the view's walk upwards has to end even
        // when two places name each other as parent.
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM loc_paths"_s).toInt(), 7);
        // The angle brackets belong to the pattern, so a search for <1> cannot find 11 or 21.
        const QString below = u"SELECT loc_id FROM loc_paths WHERE jetlike(id_path, ?) ORDER BY loc_id"_s;
        QCOMPARE(column(*db, below, {u"*<1>*"_s}), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
        QCOMPARE(column(*db, below, {u"*<3>*"_s}), (QStringList{u"3"_s, u"4"_s}));
        QCOMPARE(column(*db, below, {u"*<5>*"_s}), QStringList{u"5"_s});
        // Each of the two has the other in its path, so a search for either finds both.
        QCOMPARE(column(*db, below, {u"*<6>*"_s}), (QStringList{u"6"_s, u"7"_s}));

        // The location window's usage count over the view.
        db->Execute(u"INSERT INTO estates (est_uid, est_location) VALUES ('E1', 4), ('E2', 2), ('E3', 5)"_s);
        // The right join keeps locations without estates, and counting est_id leaves out their
        // NULLs. Under 1 lie locations 1 to 4, with estates at 4 and 2, so the count is 2; E3 at
        // location 5 stays out.
        const QString count = u"SELECT count(estates.est_id) FROM estates RIGHT JOIN loc_paths "
                              "ON estates.est_location = loc_paths.loc_id WHERE jetlike(loc_paths.id_path, ?)"_s;
        QCOMPARE(db->Scalar(count, {u"*<1>*"_s}).toInt(), 2);
        QCOMPARE(db->Scalar(count, {u"*<4>*"_s}).toInt(), 1);
    }

    void clientNamesAndImageQueries()
    {
        auto db = fresh(u"m.db"_s, DbFile::Main);
        // One client for each case of the joined name: both parts, first name NULL, last name
        // empty, and a last name that begins with an underscore.
        db->Execute(u"INSERT INTO clients (cl_id, cl_uid, cl_lastname, cl_firstname, cl_mobile) VALUES "
                    "(1, 'A', 'Παπάς', 'Γιώργος', '697'), (2, 'B', 'Νίκου', NULL, NULL), (3, 'C', '', 'Άννα', NULL), "
                    "(4, 'D', '_Κρυφός', 'Κ', NULL)"_s);
        // The blank stands only between two parts that are both there, so neither Νίκου nor Άννα
        // has one at an end.
        QCOMPARE(column(*db, u"SELECT cl_name FROM client_names ORDER BY cl_id"_s),
                 (QStringList{u"Παπάς Γιώργος"_s, u"Νίκου"_s, u"Άννα"_s, u"_Κρυφός Κ"_s}));
        QCOMPARE(db->Scalar(u"SELECT cl_mobile FROM client_names WHERE cl_id = 1"_s).toString(), u"697"_s);
        // The underscore has to be an ordinary character in this pattern. Were it a wildcard for
        // one character, as in LIKE, all four names would match and the count would be 0, not 3.
        QCOMPARE(db->Scalar(u"SELECT count(*) FROM client_names WHERE NOT jetlike(cl_name, '_*')"_s).toInt(), 3);

        // Estate 10 has two images, one of them basic; estate 11 has one that is not. The count
        // lists both estates, while the view of basic images leaves 11 out.
        db->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name, img_basic) VALUES "
                    "('I1', 10, 'a.jpg', 0), ('I2', 10, 'b.jpg', 1), ('I3', 11, 'c.jpg', 0)"_s);
        QCOMPARE(column(*db, u"SELECT est_id || ':' || img_count FROM image_count ORDER BY est_id"_s),
                 (QStringList{u"10:2"_s, u"11:1"_s}));
        QCOMPARE(column(*db, u"SELECT est_id || ':' || img_name FROM estate_basicimages"_s), QStringList{u"10:b.jpg"_s});
    }
};

// Runs without a GUI application, since nothing here needs a window.
QTEST_GUILESS_MAIN(tst_Schema)
#include "tst_schema.moc"
