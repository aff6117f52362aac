#include "platform/engines/ServerDialect.h"
#include "platform/engines/Database.h"
#include "platform/engines/SqlFunctions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

bool isCounter(const QString& type)
{
    return type.contains(QStringLiteral("PRIMARY KEY"), Qt::CaseInsensitive);
}

// A declared type as the server spells it: whole numbers are 64-bit there as on the files, and the
// collation is the one the server's functions made. A text without one orders and compares by code
// point as on the files, whatever locale the database was made with ("C"; a server installed in
// Greek makes its databases el_GR.UTF-8, where "10:00" comes before "1/2/2026").
QString serverType(const QString& type)
{
    QString t = type;
    t.replace(QStringLiteral("AUTOINCREMENT"), QString(), Qt::CaseInsensitive);
    t.replace(QRegularExpression(QStringLiteral("\\bINTEGER\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("bigint"));
    t.replace(QRegularExpression(QStringLiteral("\\bREAL\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("double precision"));
    t.replace(QRegularExpression(QStringLiteral("\\bCOLLATE\\s+GREEKCI\\b"), QRegularExpression::CaseInsensitiveOption),
              QStringLiteral("COLLATE main.greekci"));
    if (!t.contains(QStringLiteral("COLLATE"), Qt::CaseInsensitive))
        t.replace(QRegularExpression(QStringLiteral("\\bTEXT\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("text COLLATE \"C\""));
    return t.simplified();
}

// A counted key's next number, given as a row is added.
QString counterTrigger(const QString& table)
{
    return table.toLower() + QStringLiteral("_counter");
}

// A counted key keeps its highest number given when the highest row is deleted.
QString counterGoneTrigger(const QString& table)
{
    return table.toLower() + QStringLiteral("_counter_gone");
}

// What the server keeps beside a table made by CreateTable, by the names it gives them: the key of
// a counted table, the rowid's uniqueness and, where no counted key is the rowid, its sequence.
QString keyIndex(const QString& table)
{
    return table.toLower() + QStringLiteral("_pkey");
}

QString rowidIndex(const QString& table)
{
    return table.toLower() + QStringLiteral("_rowid_key");
}

QString rowidSequence(const QString& table)
{
    return table.toLower() + QStringLiteral("_rowid_seq");
}

} // namespace

// Names on a server are in lower case, so that the statements' unquoted names find them.
QString ServerDialect::StoredName(const QString& name) const
{
    return name.toLower();
}

QString ServerDialect::StoredType(const QString& declared) const
{
    QString t = serverType(declared);
    // The type alone, as the catalogue spells it: what follows it (a collation, the key, a default)
    // is no part of it.
    t.remove(QRegularExpression(QStringLiteral("\\s+(COLLATE|PRIMARY|DEFAULT|NOT|UNIQUE)\\b.*$"), QRegularExpression::CaseInsensitiveOption));
    return t.toLower();
}

void ServerDialect::PrepareSchema(Database& db) const
{
    // The other schemas' columns and views reach them through the search path.
    if (db.Schema() == QStringLiteral("main"))
        InstallServerFunctions(db);
}

// The server keeps a name in lower case; where the files spell it with capitals, the column's
// comment keeps their spelling, by which the layer names the column as the files do.
void ServerDialect::keepSpelling(Database& db, const QString& table, const QString& column) const
{
    if (column == StoredName(column))
        return;
    db.Execute(QStringLiteral("COMMENT ON COLUMN %1.%2 IS '%3'")
                   .arg(db.Qualified(StoredName(table)), quoted(StoredName(column)), QString(column).replace(u'\'', QStringLiteral("''"))));
}

void ServerDialect::CreateTable(Database& db, const QString& table, const std::vector<ColumnDecl>& columns) const
{
    QStringList cols;
    QString counted;
    for (const auto& c : columns) {
        cols << quoted(StoredName(c.name)) + QLatin1Char(' ') + serverType(c.type);
        if (isCounter(c.type))
            counted = StoredName(c.name);
    }
    // Where the files have their rowid: a key of every row, hidden from SELECT *, that orders the
    // rows as they were added and finds a row again. In a table with a counted key the files'
    // rowid is that key, and so it is here.
    cols << (counted.isEmpty() ? QStringLiteral("rowid bigserial NOT NULL UNIQUE")
                               : QStringLiteral("rowid bigint GENERATED ALWAYS AS (%1) STORED UNIQUE").arg(quoted(counted)));
    db.Execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(db.Qualified(StoredName(table)), cols.join(QStringLiteral(", "))));
    for (const auto& c : columns) {
        if (isCounter(c.type))
            createCounter(db, table, c.name);
        keepSpelling(db, table, c.name);
    }
}

// A server made by an earlier version numbers its rows again as this one does. What CreateTable made
// beside the table and holds no rows of its own is made again where it went: the key and the
// rowid's uniqueness where the rows allow them (rows that share a key stay as they are, and the key
// stays missing, named by the check), the rowid's sequence, and a sequence behind the highest rowid
// set past it (its next row would be refused as a second one).
void ServerDialect::RenewTable(Database& db, const QString& table, const std::vector<ColumnDecl>& columns) const
{
    QString counted;
    for (const auto& c : columns)
        if (isCounter(c.type)) {
            createCounter(db, table, c.name);
            counted = quoted(StoredName(c.name));
        }
    const QString t = db.Qualified(StoredName(table));
    const QString literal = QStringLiteral("'%1'").arg(QString(t).replace(u'\'', QStringLiteral("''")));
    const QString sequence = db.Qualified(rowidSequence(table));
    const QString sequenceLiteral = QStringLiteral("'%1'").arg(QString(sequence).replace(u'\'', QStringLiteral("''")));
    QString block = QStringLiteral("DO $f$ DECLARE top bigint; BEGIN ");
    if (!counted.isEmpty())
        block += QStringLiteral("IF NOT EXISTS (SELECT 1 FROM pg_index WHERE indrelid = to_regclass(%1) AND indisprimary) THEN "
                                "IF NOT EXISTS (SELECT 1 FROM %2 WHERE %3 IS NULL) "
                                "AND NOT EXISTS (SELECT 1 FROM %2 GROUP BY %3 HAVING count(*) > 1) THEN "
                                "ALTER TABLE %2 ADD CONSTRAINT %4 PRIMARY KEY (%3); END IF; END IF; ")
                     .arg(literal, t, counted, quoted(keyIndex(table)));
    block += QStringLiteral("IF NOT EXISTS (SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                            "AND a.attnum = ANY(i.indkey) WHERE i.indrelid = to_regclass(%1) AND i.indisunique AND i.indnatts = 1 "
                            "AND a.attname = 'rowid') THEN "
                            "IF NOT EXISTS (SELECT 1 FROM %2 GROUP BY rowid HAVING count(*) > 1) THEN "
                            "ALTER TABLE %2 ADD CONSTRAINT %3 UNIQUE (rowid); END IF; END IF; ")
                 .arg(literal, t, quoted(rowidIndex(table)));
    if (counted.isEmpty())
        block += QStringLiteral("IF to_regclass(%1) IS NULL THEN CREATE SEQUENCE %2 OWNED BY %3.rowid; "
                                "ALTER TABLE %3 ALTER COLUMN rowid SET DEFAULT nextval(%1); END IF; "
                                "SELECT max(rowid) INTO top FROM %3; "
                                "IF top IS NOT NULL AND top >= (SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END "
                                "FROM %2) THEN PERFORM setval(%1, top); END IF; ")
                     .arg(sequenceLiteral, sequence, t);
    db.Execute(block + QStringLiteral("END $f$"));
}

// A trigger the program makes that was left off (CREATE OR REPLACE keeps it as it was).
void ServerDialect::enableTrigger(Database& db, const QString& trigger, const QString& table) const
{
    const QString t = db.Qualified(StoredName(table));
    db.Execute(QStringLiteral("DO $f$ BEGIN IF EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = to_regclass('%1') AND tgname = '%2' "
                              "AND tgenabled NOT IN ('O', 'A')) THEN ALTER TABLE %3 ENABLE TRIGGER %4; END IF; END $f$")
                   .arg(QString(t).replace(u'\'', QStringLiteral("''")), StoredName(trigger), t, quoted(StoredName(trigger))));
}

// A counted key numbered as the files' AUTOINCREMENT numbers it: the next number after the highest
// ever given or stored. The highest row is read from the key's index; the counter table's row keeps
// only what no row shows any more (a highest row deleted, or a counter set ahead by a copy). Writing
// that row for every added row would make a transaction that adds many rows slow down with each one
// (its own row versions pile up under one key), so an add only locks it, and a delete writes it
// only where the highest row goes. The lock is held to the commit: a second writer, the program or
// any other, waits for the first (numbers become visible in order, no two alike) and a rollback
// gives its numbers back (no holes).
// The highest row is read as the last entry of the key's index, and planned without whole-table
// scans nor reads of the whole index: a session plans the trigger's look-up once, at its first row,
// and where the table's statistics said it was empty (a table emptied and vacuumed, as the change
// notices are once they expire) the plan read the whole table, or every entry of its key, for each
// row added, a receive of thousands of records slowing down with each one.
void ServerDialect::createCounter(Database& db, const QString& declared, const QString& column) const
{
    const QString table = StoredName(declared);
    const QString col = quoted(StoredName(column));
    const QString counters = db.Qualified(QStringLiteral("orvalis_counters"));
    const QString fn = db.Qualified(counterTrigger(table));
    const QString gone = db.Qualified(counterGoneTrigger(table));
    db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name text PRIMARY KEY, last bigint NOT NULL)").arg(counters));
    db.Execute(QStringLiteral("INSERT INTO %1 (name, last) SELECT ?, COALESCE(max(%2), 0) FROM %3 ON CONFLICT (name) DO NOTHING")
                   .arg(counters, col, db.Qualified(table)),
               {table});
    db.Execute(QStringLiteral(
                   "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SET enable_seqscan = off SET enable_bitmapscan = off AS $f$ BEGIN "
                   "PERFORM 1 FROM %3 WHERE name = '%4' FOR UPDATE; "
                   "IF NEW.%2 IS NULL THEN "
                   "SELECT greatest(c.last, (SELECT %2 FROM %5 WHERE %2 IS NOT NULL ORDER BY %2 DESC LIMIT 1)) + 1 "
                   "INTO NEW.%2 FROM %3 c WHERE c.name = '%4'; "
                   "END IF; RETURN NEW; END $f$")
                   .arg(fn, col, counters, table, db.Qualified(table)));
    db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
                   .arg(quoted(counterTrigger(table)), db.Qualified(table), fn));
    enableTrigger(db, counterTrigger(table), table);
    db.Execute(QStringLiteral(
                   "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                   "UPDATE %3 c SET last = g.top FROM (SELECT max(%2) AS top FROM gone) g WHERE c.name = '%4' "
                   "AND g.top > c.last AND g.top > COALESCE((SELECT max(%2) FROM %5), 0); "
                   "RETURN NULL; END $f$")
                   .arg(gone, col, counters, table, db.Qualified(table)));
    db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER DELETE ON %2 REFERENCING OLD TABLE AS gone "
                              "FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                   .arg(quoted(counterGoneTrigger(table)), db.Qualified(table), gone));
    enableTrigger(db, counterGoneTrigger(table), table);
}

void ServerDialect::AddColumn(Database& db, const QString& table, const ColumnDecl& column) const
{
    db.Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                   .arg(db.Qualified(StoredName(table)), quoted(StoredName(column.name)), serverType(addableType(column.type))));
    keepSpelling(db, table, column.name);
}

void ServerDialect::CreateIndex(Database& db, const QString& index, const QString& table, const QString& column) const
{
    db.Execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                   .arg(quoted(StoredName(index)), db.Qualified(StoredName(table)), quoted(StoredName(column))));
}

void ServerDialect::TableFilled(Database& db, const QString& table) const
{
    // A station that does not own the table is only warned, and its looks stay as they were.
    db.Execute(QStringLiteral("ANALYZE %1").arg(db.Qualified(StoredName(table))));
}

namespace {

// What reads the program's text columns whose order a step changes: the views over them (and
// over the program's views, which it makes again), the triggers that watch them, and what it can
// not make again as it was, which stops it (a materialized view, a rule, a policy, a generated
// column, a function whose body reads them, a view whose owner or grants the program's user could
// not give back). With `working` on, each view and trigger is written down as it is made again,
// with its options, owner, grants, comments and switch, then dropped, and the columns altered. In
// one run on the server: nothing of what it makes again is read by the program, which would take
// it for its own text.
const char* const TakeDown = R"sql(DO $f$
DECLARE
    parts jsonb := '%1';
    working boolean := %2;
    me oid := (SELECT oid FROM pg_roles WHERE rolname = current_user);
    super boolean := (SELECT rolsuper FROM pg_roles WHERE rolname = current_user);
    one record;
    field record;
BEGIN
    DROP TABLE IF EXISTS pg_temp.orvalis_altered, pg_temp.orvalis_views, pg_temp.orvalis_readers, pg_temp.orvalis_in_the_way;
    CREATE TEMP TABLE orvalis_in_the_way (seq serial, name text, kind text, owner text, place text, reason text) ON COMMIT DROP;
    CREATE TEMP TABLE IF NOT EXISTS orvalis_remade (level integer, seq serial, statement text, bare text, acl aclitem[]) ON COMMIT DROP;
    CREATE TEMP TABLE orvalis_altered ON COMMIT DROP AS
        SELECT c.oid AS rel, a.attnum, format('%I.%I', n.nspname, c.relname) AS tab, a.attname,
               format_type(a.atttypid, a.atttypmod) AS type
        FROM jsonb_array_elements(parts) p CROSS JOIN jsonb_array_elements(p->'columns') tc
        JOIN pg_namespace n ON n.nspname = p->>'schema'
        JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = tc->>0 AND c.relkind = 'r'
        JOIN pg_attribute a ON a.attrelid = c.oid AND a.attname = tc->>1 AND a.attnum > 0 AND NOT a.attisdropped
        WHERE a.attcollation = 'pg_catalog.default'::regcollation;
    CREATE TEMP TABLE orvalis_views ON COMMIT DROP AS
        WITH RECURSIVE roots(oid) AS (
            SELECT c.oid FROM jsonb_array_elements(parts) p CROSS JOIN jsonb_array_elements_text(p->'views') v
            JOIN pg_namespace n ON n.nspname = p->>'schema' JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = v AND c.relkind = 'v'
        ), reading(oid, level) AS (
            SELECT oid, 0 FROM roots
            UNION ALL
            SELECT w.ev_class, 1 FROM orvalis_altered a
            JOIN pg_depend d ON d.classid = 'pg_rewrite'::regclass AND d.refclassid = 'pg_class'::regclass
                 AND d.refobjid = a.rel AND d.refobjsubid = a.attnum
            JOIN pg_rewrite w ON w.oid = d.objid JOIN pg_class v ON v.oid = w.ev_class
            WHERE w.rulename = '_RETURN' AND v.relkind = 'v'
        ), views(oid, level) AS (
            SELECT oid, level FROM reading
            UNION ALL
            SELECT w.ev_class, views.level + 1 FROM views
            JOIN pg_depend d ON d.classid = 'pg_rewrite'::regclass AND d.refclassid = 'pg_class'::regclass AND d.refobjid = views.oid
            JOIN pg_rewrite w ON w.oid = d.objid JOIN pg_class v ON v.oid = w.ev_class
            WHERE w.rulename = '_RETURN' AND v.relkind = 'v' AND w.ev_class <> views.oid
        )
        SELECT v.oid, max(v.level) AS level, bool_or(v.oid IN (SELECT oid FROM roots)) AS program,
               format('%I.%I', n.nspname, c.relname) AS name, c.relowner, pg_get_userbyid(c.relowner) AS owner,
               c.relnamespace, c.reltype, c.reloptions, c.relacl
        FROM views v JOIN pg_class c ON c.oid = v.oid JOIN pg_namespace n ON n.oid = c.relnamespace
        GROUP BY v.oid, n.nspname, c.relname, c.relowner, c.relnamespace, c.reltype, c.reloptions, c.relacl;
    CREATE TEMP TABLE orvalis_readers ON COMMIT DROP AS
        SELECT DISTINCT d.classid, d.objid, d.objsubid FROM pg_depend d
        WHERE d.deptype IN ('n', 'a')
          AND ((d.refclassid = 'pg_class'::regclass AND (d.refobjid, d.refobjsubid) IN (SELECT rel, attnum FROM orvalis_altered))
               OR (d.refclassid = 'pg_class'::regclass AND d.refobjid IN (SELECT oid FROM orvalis_views))
               OR (d.refclassid = 'pg_type'::regclass AND d.refobjid IN (SELECT reltype FROM orvalis_views)));

    -- What can not be made again as it is.
    INSERT INTO orvalis_in_the_way (name, kind, owner, place, reason)
    SELECT CASE WHEN t.relkind = 'm' THEN format('%I.%I', n.nspname, t.relname) ELSE format('%I.%I', n.nspname, w.rulename) END,
           CASE WHEN t.relkind = 'm' THEN 'materialized view' ELSE 'rule' END, pg_get_userbyid(t.relowner),
           CASE WHEN t.relkind = 'm' THEN '' ELSE format('%I.%I', n.nspname, t.relname) END, 'reads'
    FROM orvalis_readers x JOIN pg_rewrite w ON x.classid = 'pg_rewrite'::regclass AND w.oid = x.objid
    JOIN pg_class t ON t.oid = w.ev_class JOIN pg_namespace n ON n.oid = t.relnamespace
    WHERE NOT (w.rulename = '_RETURN' AND t.relkind = 'v');
    INSERT INTO orvalis_in_the_way (name, kind, owner, place, reason)
    SELECT format('%I.%I', n.nspname, y.polname), 'policy', pg_get_userbyid(t.relowner), format('%I.%I', n.nspname, t.relname), 'reads'
    FROM orvalis_readers x JOIN pg_policy y ON x.classid = 'pg_policy'::regclass AND y.oid = x.objid
    JOIN pg_class t ON t.oid = y.polrelid JOIN pg_namespace n ON n.oid = t.relnamespace;
    INSERT INTO orvalis_in_the_way (name, kind, owner, place, reason)
    SELECT format('%I.%I.%I', n.nspname, t.relname, a.attname), 'generated column', pg_get_userbyid(t.relowner), format('%I.%I', n.nspname, t.relname), 'reads'
    FROM orvalis_readers x JOIN pg_attrdef ad ON x.classid = 'pg_attrdef'::regclass AND ad.oid = x.objid
    JOIN pg_attribute a ON a.attrelid = ad.adrelid AND a.attnum = ad.adnum JOIN pg_class t ON t.oid = ad.adrelid
    JOIN pg_namespace n ON n.oid = t.relnamespace
    WHERE a.attgenerated <> '';
    INSERT INTO orvalis_in_the_way (name, kind, owner, place, reason)
    SELECT format('%I.%I(%s)', n.nspname, f.proname, pg_get_function_identity_arguments(f.oid)), 'function', pg_get_userbyid(f.proowner), '', 'reads'
    FROM orvalis_readers x JOIN pg_proc f ON x.classid = 'pg_proc'::regclass AND f.oid = x.objid JOIN pg_namespace n ON n.oid = f.pronamespace;
    INSERT INTO orvalis_in_the_way (name, kind, owner, place, reason)
    SELECT format('%I.%I', n.nspname, g.tgname), 'trigger', pg_get_userbyid(t.relowner), format('%I.%I', n.nspname, t.relname), 'reads'
    FROM orvalis_readers x JOIN pg_trigger g ON x.classid = 'pg_trigger'::regclass AND g.oid = x.objid
    JOIN pg_class t ON t.oid = g.tgrelid JOIN pg_namespace n ON n.oid = t.relnamespace
    WHERE g.tgparentid <> 0;
    INSERT INTO orvalis_in_the_way (name, kind, owner, place, reason)
    SELECT pg_describe_object(x.classid, x.objid, x.objsubid), 'other', '', '', 'reads'
    FROM orvalis_readers x
    WHERE x.classid NOT IN ('pg_rewrite'::regclass, 'pg_policy'::regclass, 'pg_attrdef'::regclass, 'pg_proc'::regclass,
                            'pg_trigger'::regclass, 'pg_constraint'::regclass, 'pg_statistic_ext'::regclass)
      AND NOT (x.classid = 'pg_class'::regclass AND (SELECT relkind FROM pg_class WHERE oid = x.objid) IN ('i', 'I', 'S'));
    -- A view made again by another role than its owner's, or with grants its owner did not give, would not be the same view.
    INSERT INTO orvalis_in_the_way (name, kind, owner, place, reason)
    SELECT v.name, 'view', v.owner, '', 'owner' FROM orvalis_views v
    WHERE v.relowner <> me AND NOT super
      AND NOT (pg_has_role(v.relowner, 'USAGE') AND has_schema_privilege(v.relowner, v.relnamespace, 'CREATE')
               AND CASE WHEN current_setting('server_version_num')::integer >= 160000 THEN pg_has_role(v.relowner, 'SET')
                        ELSE pg_has_role(v.relowner, 'MEMBER') END);
    INSERT INTO orvalis_in_the_way (name, kind, owner, place, reason)
    SELECT v.name, 'view', v.owner, '', 'grantor' FROM orvalis_views v
    WHERE EXISTS (SELECT 1 FROM aclexplode(v.relacl) g WHERE g.grantor <> v.relowner)
       OR EXISTS (SELECT 1 FROM pg_attribute a CROSS JOIN LATERAL aclexplode(a.attacl) g
                  WHERE a.attrelid = v.oid AND a.attnum > 0 AND g.grantor <> v.relowner);
    IF NOT working OR EXISTS (SELECT 1 FROM orvalis_in_the_way) THEN
        RETURN;
    END IF;

    -- Each view and trigger as it is: made again, given back to its owner, granted, described and switched as it was.
    FOR one IN SELECT * FROM orvalis_views ORDER BY level, oid LOOP
        IF NOT one.program THEN
            INSERT INTO orvalis_remade (level, statement) VALUES (one.level, format('CREATE VIEW %s%s AS %s', one.name,
                CASE WHEN one.reloptions IS NULL THEN '' ELSE format(' WITH (%s)', array_to_string(one.reloptions, ', ')) END,
                pg_get_viewdef(one.oid)));
        END IF;
        IF one.relowner <> me THEN
            INSERT INTO orvalis_remade (level, statement) VALUES (one.level, format('ALTER VIEW %s OWNER TO %I', one.name, one.owner));
        END IF;
        INSERT INTO orvalis_remade (level, bare, acl) VALUES (one.level, one.name, one.relacl);
        INSERT INTO orvalis_remade (level, statement)
        SELECT one.level, format('COMMENT ON VIEW %s IS %L', one.name, obj_description(one.oid, 'pg_class'))
        WHERE obj_description(one.oid, 'pg_class') IS NOT NULL;
        FOR field IN SELECT a.attnum, a.attname, a.attacl, col_description(one.oid, a.attnum) AS comment, pg_get_expr(ad.adbin, ad.adrelid) AS def
                 FROM pg_attribute a LEFT JOIN pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = a.attnum
                 WHERE a.attrelid = one.oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum LOOP
            IF field.def IS NOT NULL THEN
                INSERT INTO orvalis_remade (level, statement) VALUES (one.level, format('ALTER VIEW %s ALTER COLUMN %I SET DEFAULT %s', one.name, field.attname, field.def));
            END IF;
            IF field.comment IS NOT NULL THEN
                INSERT INTO orvalis_remade (level, statement) VALUES (one.level, format('COMMENT ON COLUMN %s.%I IS %L', one.name, field.attname, field.comment));
            END IF;
            INSERT INTO orvalis_remade (level, statement)
            SELECT one.level, format('GRANT %s (%I) ON %s TO %s%s', g.privilege_type, field.attname, one.name,
                                   CASE WHEN g.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(g.grantee)) END,
                                   CASE WHEN g.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END)
            FROM aclexplode(field.attacl) WITH ORDINALITY g ORDER BY g.ordinality;
        END LOOP;
    END LOOP;
    FOR one IN SELECT g.oid, g.tgname, g.tgenabled, format('%I.%I', n.nspname, t.relname) AS tab
             FROM orvalis_readers x JOIN pg_trigger g ON x.classid = 'pg_trigger'::regclass AND g.oid = x.objid
             JOIN pg_class t ON t.oid = g.tgrelid JOIN pg_namespace n ON n.oid = t.relnamespace
             WHERE NOT g.tgisinternal ORDER BY g.oid LOOP
        INSERT INTO orvalis_remade (level, statement) VALUES (2147483647, pg_get_triggerdef(one.oid));
        INSERT INTO orvalis_remade (level, statement)
        SELECT 2147483647, format('ALTER TABLE %s %s TRIGGER %I', one.tab,
                                  CASE one.tgenabled WHEN 'D' THEN 'DISABLE' WHEN 'R' THEN 'ENABLE REPLICA' ELSE 'ENABLE ALWAYS' END, one.tgname)
        WHERE one.tgenabled <> 'O';
        INSERT INTO orvalis_remade (level, statement)
        SELECT 2147483647, format('COMMENT ON TRIGGER %I ON %s IS %L', one.tgname, one.tab, obj_description(one.oid, 'pg_trigger'))
        WHERE obj_description(one.oid, 'pg_trigger') IS NOT NULL;
        EXECUTE format('DROP TRIGGER %I ON %s', one.tgname, one.tab);
    END LOOP;
    FOR one IN SELECT name FROM orvalis_views ORDER BY level DESC, oid DESC LOOP
        EXECUTE 'DROP VIEW ' || one.name;
    END LOOP;
    FOR one IN SELECT format('ALTER TABLE %s %s', tab, string_agg(format('ALTER COLUMN %I TYPE %s COLLATE "C"', attname, type), ', ' ORDER BY attnum)) AS altering
             FROM orvalis_altered GROUP BY tab LOOP
        EXECUTE one.altering;
    END LOOP;
END $f$)sql";

// What TakeDown wrote down, made again once the program's views are.
const char* const MakeAgain = R"sql(DO $f$
DECLARE
    r record;
    g record;
BEGIN
    FOR r IN SELECT statement, bare, acl FROM pg_temp.orvalis_remade ORDER BY level, seq LOOP
        IF r.statement IS NOT NULL THEN
            EXECUTE r.statement;
            CONTINUE;
        END IF;
        -- A view made again holds what the default privileges give a new one: each privilege it
        -- holds now, on it and on its columns, is taken away, and what it held is given (its
        -- owner's default where it had none of its own), unless it holds none as it held none.
        IF r.acl IS NULL AND (SELECT relacl FROM pg_class WHERE oid = r.bare::regclass) IS NULL THEN
            CONTINUE;
        END IF;
        FOR g IN SELECT x.grantee FROM pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) x WHERE c.oid = r.bare::regclass
                 UNION SELECT x.grantee FROM pg_attribute a CROSS JOIN LATERAL aclexplode(a.attacl) x
                 WHERE a.attrelid = r.bare::regclass AND a.attnum > 0 LOOP
            EXECUTE format('REVOKE ALL ON %s FROM %s', r.bare,
                           CASE WHEN g.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(g.grantee)) END);
        END LOOP;
        FOR g IN SELECT x.privilege_type, x.grantee, x.is_grantable
                 FROM aclexplode(coalesce(r.acl, (SELECT acldefault('r', relowner) FROM pg_class WHERE oid = r.bare::regclass)))
                      WITH ORDINALITY x ORDER BY x.ordinality LOOP
            EXECUTE format('GRANT %s ON %s TO %s%s', g.privilege_type, r.bare,
                           CASE WHEN g.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(g.grantee)) END,
                           CASE WHEN g.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END);
        END LOOP;
    END LOOP;
    DROP TABLE pg_temp.orvalis_remade;
END $f$)sql";

// The columns and views of the office's schemas, as TakeDown reads them.
QString partsOf(const std::vector<const OwnText*>& parts)
{
    QJsonArray all;
    for (const OwnText* part : parts) {
        QJsonArray columns, views;
        for (const auto& [table, column] : part->columns)
            columns.append(QJsonArray{table, column});
        for (const auto& [name, select] : part->views)
            views.append(name.toLower());
        all.append(QJsonObject{{QStringLiteral("schema"), part->schema}, {QStringLiteral("columns"), columns},
                               {QStringLiteral("views"), views}});
    }
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)).replace(u'\'', QStringLiteral("''"));
}

} // namespace

// An office made before its text columns were declared "C" has them in the database's own
// collation. Every schema of the office is looked at first, so that a step refused in the second
// leaves the first unchanged too.
void ServerDialect::OrderTextAsFiles(Database& db, const OwnText& declared, const std::vector<OwnText>& alsoDeclared) const
{
    // The counters' table is the program's own as well, made by this dialect rather than declared.
    const auto withCounters = [](OwnText part) {
        part.columns.emplace_back(QStringLiteral("orvalis_counters"), QStringLiteral("name"));
        return part;
    };
    const OwnText own = withCounters(declared);
    std::vector<OwnText> alsoChecked;
    for (const OwnText& other : alsoDeclared)
        alsoChecked.push_back(withCounters(other));
    std::vector<const OwnText*> office{&own};
    for (const OwnText& other : alsoChecked)
        office.push_back(&other);
    const QString takeDown = QString::fromUtf8(TakeDown);
    db.Execute(QString(takeDown).replace(QStringLiteral("%2"), QStringLiteral("false")).replace(QStringLiteral("%1"), partsOf(office)));
    std::vector<ObjectInTheWay> inTheWay;
    const auto rs = db.OpenRecordset(QStringLiteral("SELECT name, kind, owner, place, reason FROM pg_temp.orvalis_in_the_way ORDER BY seq"));
    for (const QVariantList& row : rs->rows())
        inTheWay.push_back({row.value(0).toString(), row.value(1).toString(), row.value(2).toString(), row.value(3).toString(),
                            row.value(4).toString()});
    if (!inTheWay.empty())
        throw ObjectsInTheWay(std::move(inTheWay));
    db.Execute(QString(takeDown).replace(QStringLiteral("%2"), QStringLiteral("true")).replace(QStringLiteral("%1"), partsOf({&own})));
    CreateViews(db, own.views);
    db.Execute(QString::fromUtf8(MakeAgain));
}

void ServerDialect::CreateViews(Database& db, const std::vector<std::pair<QString, QString>>& views) const
{
    // The server makes no view "if not exists"; one that is there keeps the columns it was made with.
    if (views.empty())
        return;
    const QHash<QString, QString> present = db.SchemaObjects();
    for (const auto& [name, select] : views)
        if (!present.contains(name.toLower()))
            db.Execute(QStringLiteral("CREATE VIEW %1 AS %2").arg(db.Qualified(StoredName(name)), select));
}

void ServerDialect::CreateVersionTriggers(Database& db, const QString& declared, const QString& column, const QStringList& watched,
                                          const QString& added, const QString& changed) const
{
    const QString table = StoredName(declared);
    QStringList cols;
    for (const QString& w : watched)
        cols << quoted(StoredName(w));
    const QString fn = db.Qualified(table + QStringLiteral("_row_version"));
    // Random over the whole 64-bit range, as the files' random() gives it.
    db.Execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                              "NEW.%2 := floor((random() - 0.5) * 18446744073709551615.0)::bigint; RETURN NEW; END $f$")
                   .arg(fn, quoted(StoredName(column))));
    db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
                   .arg(quoted(StoredName(added)), db.Qualified(table), fn));
    db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 BEFORE UPDATE OF %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %4()")
                   .arg(quoted(StoredName(changed)), cols.join(QLatin1Char(',')), db.Qualified(table), fn));
    for (const QString& trigger : {added, changed})
        enableTrigger(db, trigger, table);
}

void ServerDialect::DropTrigger(Database& db, const QString& trigger, const QString& table) const
{
    db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(quoted(StoredName(trigger)), db.Qualified(StoredName(table))));
}

QString ServerDialect::noticeTrigger(const QString& table) const
{
    return StoredName(table) + QStringLiteral("_notify");
}

// Once per statement that writes notices, sent when its transaction commits: a station reads
// every notice since its mark anyway, so the message carries nothing.
void ServerDialect::CreateNoticeTrigger(Database& db, const QString& table, const QString& channel) const
{
    const QString fn = db.Qualified(noticeTrigger(table));
    db.Execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                              "PERFORM pg_notify('%2', ''); RETURN NULL; END $f$")
                   .arg(fn, channel));
    db.Execute(QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER INSERT ON %2 FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                   .arg(quoted(noticeTrigger(table)), db.Qualified(StoredName(table)), fn));
    enableTrigger(db, noticeTrigger(table), table);
}

std::vector<SchemaObjectName> ServerDialect::ObjectsBeside(const QString& table, const std::vector<ColumnDecl>& columns) const
{
    std::vector<SchemaObjectName> objects{{QStringLiteral("index"), rowidIndex(table)}};
    bool counted = false;
    for (const auto& c : columns)
        if (isCounter(c.type)) {
            counted = true;
            objects.push_back({QStringLiteral("index"), keyIndex(table)});
            objects.push_back({QStringLiteral("table"), QStringLiteral("orvalis_counters")});
            objects.push_back({QStringLiteral("trigger"), counterTrigger(table)});
            objects.push_back({QStringLiteral("trigger"), counterGoneTrigger(table)});
        }
    if (!counted)
        objects.push_back({QStringLiteral("sequence"), rowidSequence(table)});
    return objects;
}

bool ServerDialect::WriteToLog(Database& db, const QString& line) const
{
    // Any role may raise a LOG line, which the server writes to its log and sends no client. A
    // block takes no parameter: the line comes through a setting of the session.
    db.Scalar(QStringLiteral("SELECT pg_catalog.set_config('orvalis.log_line', ?, false)"), {line});
    db.Execute(QStringLiteral("DO $f$ BEGIN RAISE LOG '%', pg_catalog.current_setting('orvalis.log_line'); END $f$"));
    return true;
}

std::vector<SchemaObjectName> ServerDialect::NoticeObjects(const QString& table) const
{
    return {{QStringLiteral("trigger"), noticeTrigger(table)}};
}
