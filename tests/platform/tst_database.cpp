/*
 * Runs the database layer against real SQLite files in a temporary directory. A new file with
 * table t is made before each test and its connection closed after it. What was really stored is
 * read back through separate connections, as another station would see it, and locks are held by
 * raw SQLite cursors or by transactions on a second connection. A Transaction that goes out of
 * scope without a commit is rolled back, and many tests use a plain block to bring that about. The
 * pattern matcher is compared with a slow reference, and a file system shim counts the journals a
 * commit opens.
 */
#include "platform/engines/Database.h"
#include "platform/engines/SqlFunctions.h"
#include "support/ScriptedMessages.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The matcher as the patterns were first defined: a recursion that tries every place for each star.
// Exponential in the stars, so only the short cases of the comparison below go through it.
bool referenceLike(QStringView s, QStringView p)
{
    // A pattern that is used up matches only a value that is used up too, so the whole value has
    // to be covered: "abcd" does not match "abc".
    if (p.isEmpty())
        return s.isEmpty();
    const QChar pc = p.front();
    if (pc == u'*') {
        // The star may take nothing or the whole rest, hence k runs up to the size itself. For
        // "ab" against "*b", k = 0 compares "ab" with "b" and fails, then k = 1 compares "b" with
        // "b" and matches.
        for (qsizetype k = 0; k <= s.size(); ++k)
            if (referenceLike(s.sliced(k), p.sliced(1)))
                return true;
        return false;
    }
    // A star can match nothing, which is why it is handled first. The signs below take exactly one
    // character, so an empty value fails them, and front() may be called from here on.
    if (s.isEmpty())
        return false;
    const QChar c = s.front();
    if (pc == u'?')
        return referenceLike(s.sliced(1), p.sliced(1));
    // isDigit accepts the decimal digits of other scripts as well as 0 to 9.
    if (pc == u'#')
        return c.isDigit() && referenceLike(s.sliced(1), p.sliced(1));
    if (pc != u'[')
        return pc == c && referenceLike(s.sliced(1), p.sliced(1));
    qsizetype j = 1;
    // The mark negates only right after the bracket. Further on in the class it is an ordinary
    // character.
    const bool negate = j < p.size() && p[j] == u'!';
    if (negate)
        ++j;
    // A closing bracket in first place is a member of the class and does not end it: "[]a]" holds
    // ] and a. The flag lets the loop pass over that one bracket.
    bool hit = false, first = true;
    while (j < p.size() && (p[j] != u']' || first)) {
        first = false;
        // A dash makes a range only with a character on both sides, the second not being the
        // closing bracket. So "[a-]" holds a and the dash, and a range written backwards, such as
        // "[b-a]", holds nothing.
        if (j + 2 < p.size() && p[j + 1] == u'-' && p[j + 2] != u']') {
            hit = hit || (c >= p[j] && c <= p[j + 2]);
            j += 3;
        } else {
            hit = hit || c == p[j];
            ++j;
        }
    }
    // A class that was never closed fails, negated or not. Otherwise the hit is turned round by
    // the mark: for "b" against "[!abc]" both flags are true, so the character is refused.
    return j < p.size() && hit != negate && referenceLike(s.sliced(1), p.sliced(j + 1));
}

// The default file system of SQLite with the journal files it opens counted: a commit of more than
// one file opens a super-journal, a commit of one file only that file's journal.
struct CountingVfs
{
    // SQLite calls xOpen as a plain C function, so the real file system, the shim and the counters
    // are static members that the function can reach without an object.
    static inline sqlite3_vfs* real = nullptr;
    static inline sqlite3_vfs shim{};
    static inline int superJournals = 0;
    static inline int journals = 0;

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        // The flags tell which kind of file is being opened, so nothing has to be read from its
        // name.
        if (flags & SQLITE_OPEN_SUPER_JOURNAL)
            ++superJournals;
        if (flags & SQLITE_OPEN_MAIN_JOURNAL)
            ++journals;
        // The call goes on with the real file system as its first argument, so the files opened
        // are those SQLite would have had without the shim.
        return real->xOpen(real, name, file, flags, outFlags);
    }
    CountingVfs()
    {
        real = sqlite3_vfs_find(nullptr);
        // A full copy leaves the other operations pointing to the real functions. Just the name,
        // the link and the open function are then changed.
        shim = *real;
        shim.zName = "counting";
        // The copied link would point into SQLite's own list of file systems. SQLite sets it when
        // the shim is registered.
        shim.pNext = nullptr;
        shim.xOpen = &CountingVfs::open;
        // The 1 makes the shim the default for connections opened from now on. Those already open
        // keep the file system they started with.
        sqlite3_vfs_register(&shim, 1);
        superJournals = journals = 0;
    }
    ~CountingVfs()
    {
        // A connection opened through the shim may still be open here and be closed later in
        // cleanup. The shim is static, so its functions stay valid for that connection.
        sqlite3_vfs_unregister(&shim);
        sqlite3_vfs_register(real, 1);
    }
};

} // namespace

class tst_Database : public QObject
{
    Q_OBJECT

private:
    // Declared before db and so destroyed after it: the connection is closed before the directory
    // and its files are removed.
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    QString path() const { return dir.filePath(QStringLiteral("t.db")); }
    QString userPath() const { return dir.filePath(QStringLiteral("u.db")); }

    // A second file with a table of its own, attached to db as "user".
    std::unique_ptr<Database> attachUserFile()
    {
        QFile::remove(userPath());
        // The temporary connection closes at the end of this statement, so the file is released
        // before db attaches it.
        Database::Create(userPath())->Execute(QStringLiteral("CREATE TABLE u (id INTEGER PRIMARY KEY, name TEXT)"));
        return db->Attach(userPath(), QStringLiteral("user"));
    }
    // Rows as another station reads them, through a connection of its own.
    static int rowsSeenElsewhere(const QString& file, const QString& table)
    {
        // The new connection sees just what has been committed, and it closes again on return, so
        // it leaves no lock for the steps that follow.
        return Database::Open(file)->Scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
    }

private slots:
    void init()
    {
        // Cleanup has closed the previous connection, so the file can be removed and the ids start
        // from 1 again, which several tests count on.
        QFile::remove(path());
        db = Database::Create(path());
        db->Execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT COLLATE GREEKCI, n INTEGER, price REAL)"));
    }
    void cleanup() { db.reset(); }

    void openRefusesMissingAndForeignFiles()
    {
        QVERIFY_THROWS_EXCEPTION(DatabaseError, Database::Open(dir.filePath(QStringLiteral("missing.db"))));
        // SQLite by default creates a file that is not there, so the test makes sure that the
        // failed open left none behind.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing.db"))));
        QFile f(dir.filePath(QStringLiteral("junk.db")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file has content but not SQLite's header, so it has to be refused as a foreign file
        // and not taken for a new, empty database.
        f.write(QByteArray(4096, 'x'));
        f.close();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, Database::Open(f.fileName()));
    }

    void valuesAreBoundNeverPasted()
    {
        // A value that looks like SQL, and one naming a column in double quotes, stay plain text.
        const QString evil = QStringLiteral("x\" OR \"1\"=\"1");
        db->Execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {evil});
        db->Execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("name")});
        bool found = false;
        QCOMPARE(db->Scalar(QStringLiteral("SELECT name FROM t WHERE name=?"), {evil}, &found).toString(), evil);
        QVERIFY(found);
        // Taken as a column, the value would compare name with itself and find both rows. Finding
        // 1 shows that it was compared as text.
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t WHERE name=?"), {QStringLiteral("name")}).toInt(), 1);
        // Double-quoted text is an identifier only; a missing column is an error, not a string.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db->Execute(QStringLiteral("SELECT * FROM t WHERE name=\"nosuch\"")));
    }

    void greekCollationIgnoresCase()
    {
        for (const char* n : {"ΑΛΦΑ", "βήτα", "άλφα", "Γάμμα", "alpha"})
            db->Execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QString::fromUtf8(n)});
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t WHERE name=?"), {QStringLiteral("γάμμα")}).toInt(), 1);
        // Both "ΑΛΦΑ" and "άλφα" are stored, yet one row is found: the collation ignores case but
        // still tells an accented letter from a plain one.
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t WHERE name=?"), {QStringLiteral("αλφα")}).toInt(), 1);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT name FROM t ORDER BY name"));
        QStringList order;
        for (; !rs->isEOF(); rs->MoveNext())
            order << rs->Fields(0).toString();
        // By code point "ά" comes before "β" as well, but the capital "Γ" would come before both.
        // The second comparison is thus the one that needs the collation.
        QVERIFY(order.indexOf(QStringLiteral("βήτα")) > order.indexOf(QStringLiteral("άλφα")));
        QVERIFY(order.indexOf(QStringLiteral("Γάμμα")) > order.indexOf(QStringLiteral("βήτα")));
    }

    void jetLike_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("match");
        QTest::newRow("star") << "Παπαδόπουλος" << "παπα*" << true;
        QTest::newRow("greek case") << "ΑΘΗΝΑ" << "αθηνα" << true;
        QTest::newRow("question") << "abc" << "a?c" << true;
        QTest::newRow("hash digit") << "a1c" << "a#c" << true;
        QTest::newRow("hash letter") << "abc" << "a#c" << false;
        QTest::newRow("class") << "b" << "[abc]" << true;
        QTest::newRow("negated class") << "b" << "[!abc]" << false;
        QTest::newRow("range") << "m" << "[a-z]" << true;
        // A class without its closing bracket matches nothing, not even the letter it lists.
        QTest::newRow("unclosed class") << "a" << "[a" << false;
        QTest::newRow("whole value") << "abcd" << "abc" << false;
        QTest::newRow("empty") << "" << "*" << true;
    }
    void jetLike()
    {
        QFETCH(QString, value);
        QFETCH(QString, pattern);
        QFETCH(bool, match);
        QCOMPARE(JetLike(value, pattern), match);
        // The SQL function has to agree with the direct call, with the value first and the pattern
        // second.
        QCOMPARE(db->Scalar(QStringLiteral("SELECT jetlike(?, ?)"), {value, pattern}).toInt(), match ? 1 : 0);
    }

    // Short random values and patterns over a few letters, digits and the pattern signs: the
    // single-pass matcher agrees with the definition on every one of them.
    void jetLikeAgreesWithTheDefinition()
    {
        // A fixed seed draws the same cases on every run, so a failure can be repeated.
        QRandomGenerator random(31);
        // The letters are all lower case because the reference compares them exactly, while the
        // matcher ignores case.
        const QString valueChars = QStringLiteral("ab1]-");
        const QString patternChars = QStringLiteral("ab1]-*?#[!");
        auto draw = [&](const QString& from, int most) {
            // bounded() leaves out its upper end, so the 1 added to the limit gives lengths from 0
            // to 7, the empty value and the empty pattern among them.
            QString out;
            for (int n = int(random.bounded(most + 1)); n > 0; --n)
                out += from[random.bounded(from.size())];
            return out;
        };
        for (int round = 0; round < 50000; ++round) {
            const QString value = draw(valueChars, 7);
            const QString pattern = draw(patternChars, 7);
            if (JetLike(value, pattern) != referenceLike(value, pattern))
                QFAIL(qPrintable(QStringLiteral("'%1' against '%2'").arg(value, pattern)));
        }
    }

    // Many stars used to cost a try for every place of every star, some 60^5 for this value: a
    // match takes no more steps than the value's length times the pattern's.
    void jetLikeStaysFastWithManyStars()
    {
        const QString value = QString(60, QLatin1Char('a'));
        // The value has no b, so the match can fail only after the stars have been tried. This is
        // the case that used to be slow.
        const QString pattern = QStringLiteral("*a*a*a*a*a*b");
        qint64 missed = 0, matched = 0;
        QVERIFY(!JetLike(value, pattern, &missed));
        QVERIFY(JetLike(value + QLatin1Char('b'), pattern, &matched));
        // The longer of the two values has 61 characters and the pattern has 12, so the limit is
        // 732 steps for both calls. That a count is above zero shows that it was filled in.
        const qint64 bound = (value.size() + 1) * pattern.size();
        QVERIFY2(missed > 0 && missed <= bound, qPrintable(QString::number(missed)));
        QVERIFY2(matched > 0 && matched <= bound, qPrintable(QString::number(matched)));
    }

    void aStatementRunAgainSeesTheSchemaAsItIsNow()
    {
        // The same text, run before and after a change of the table by this connection and by another.
        const QString all = QStringLiteral("SELECT * FROM t");
        db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('α')"));
        // The table starts with 4 columns. The two added below make it 5 and then 6, the second
        // one through another connection.
        QCOMPARE(db->OpenRecordset(all)->FieldNames().size(), 4);
        db->Execute(QStringLiteral("ALTER TABLE t ADD COLUMN extra TEXT"));
        db->Execute(QStringLiteral("UPDATE t SET extra='β'"));
        auto rs = db->OpenRecordset(all);
        QCOMPARE(rs->FieldNames().size(), 5);
        QCOMPARE(rs->Fields(QStringLiteral("extra")).toString(), QStringLiteral("β"));
        const QString none = QStringLiteral("SELECT * FROM t WHERE id=?");
        // No row has the id -1. The names have to come from the statement itself, not from a row.
        QCOMPARE(db->OpenRecordset(none, {-1})->FieldNames().size(), 5);
        Database::Open(path())->Execute(QStringLiteral("ALTER TABLE t ADD COLUMN more INTEGER"));
        QCOMPARE(db->OpenRecordset(all)->FieldNames().size(), 6);
        // Also when no row comes back.
        QCOMPARE(db->OpenRecordset(none, {-1})->FieldNames().size(), 6);
        // A statement that failed is whole the next time.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db->Execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), {1}));
        // The same text has just failed on an id already in use. Its error and its bound value
        // must not carry over to this run.
        db->Execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), {2});
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);
        // A column renamed leaves as many columns: a snapshot and a dynaset that ran before still
        // name it as it is now, and the dynaset writes it.
        const QString row = QStringLiteral("SELECT * FROM t WHERE id=?");
        QVERIFY(db->OpenRecordset(row, {2}, RecordsetType::Dynaset)->FieldNames().contains(QStringLiteral("extra")));
        db->Execute(QStringLiteral("ALTER TABLE t RENAME COLUMN extra TO later"));
        QVERIFY(db->OpenRecordset(all)->FieldNames().contains(QStringLiteral("later")));
        auto edit = db->OpenRecordset(row, {2}, RecordsetType::Dynaset);
        // The rename leaves the count at 6, so a comparison of the number of columns would not
        // notice it. The write to the new name below shows that the names were read again.
        QCOMPARE(edit->FieldNames().size(), 6);
        edit->Edit();
        edit->SetField(QStringLiteral("later"), QStringLiteral("γ"));
        edit->Update();
        QCOMPARE(db->Scalar(QStringLiteral("SELECT later FROM t WHERE id=2")).toString(), QStringLiteral("γ"));
    }

    void dynasetEditsByRow()
    {
        db->Execute(QStringLiteral("INSERT INTO t (name, n) VALUES ('a', 1), ('b', 2)"));
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM t ORDER BY n"), {}, RecordsetType::Dynaset);
        QCOMPARE(rs->FieldNames(), QStringList({"id", "name", "n", "price"}));
        // The rows are ordered by n, so one step leads to 'b'. Edit and Update then apply to that
        // row alone.
        rs->MoveNext();
        rs->Edit();
        rs->SetField(QStringLiteral("n"), 20);
        rs->Update();
        rs->AddNew();
        rs->SetField(QStringLiteral("name"), QStringLiteral("c"));
        rs->Update();
        // The two rows inserted at the start have the ids 1 and 2, so the added one gets 3.
        QCOMPARE(rs->LastModifiedId(), 3);
        QCOMPARE(db->Scalar(QStringLiteral("SELECT n FROM t WHERE name='b'")).toInt(), 20);
        // Rows of the same shape written again, to another table with the same columns, and with
        // the columns set in another order: each goes where it was meant to.
        db->Execute(QStringLiteral("CREATE TABLE t2 (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)"));
        // Table t comes a second time after t2, so a statement kept from the first round must
        // neither write to the wrong table nor be lost.
        for (const QString& table : {QStringLiteral("t"), QStringLiteral("t2"), QStringLiteral("t")}) {
            // The blanks, line breaks and small letters have to be accepted in front of the table
            // name. The condition finds no row, as adding needs just the columns.
            auto add = db->OpenRecordset(u" \n\tselect\n* FROM "_s + table + u" WHERE id=-1"_s, {}, RecordsetType::Dynaset);
            add->AddNew();
            add->SetField(QStringLiteral("name"), table + u'x');
            add->SetField(QStringLiteral("n"), 7);
            add->Update();
            add->AddNew();
            // The order is the reverse of the row above. Values tied to positions and not to names
            // would put the text into n.
            add->SetField(QStringLiteral("n"), 8);
            add->SetField(QStringLiteral("name"), table + u'y');
            add->Update();
        }
        // Table t was visited twice and so has two rows of each kind; t2 was visited once and has
        // one.
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t WHERE name='tx' AND n=7")).toInt(), 2);
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t WHERE name='ty' AND n=8")).toInt(), 2);
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t2 WHERE name='t2x' AND n=7")).toInt(), 1);
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t2")).toInt(), 2);
        auto edit = db->OpenRecordset(QStringLiteral("SELECT * FROM t2 ORDER BY n"), {}, RecordsetType::Dynaset);
        // The first row by n is 't2x' with 7. Row ids are the same in both tables, so the count
        // further down makes sure that t was left alone.
        edit->Edit();
        edit->SetField(QStringLiteral("n"), 70);
        edit->Update();
        QCOMPARE(db->Scalar(QStringLiteral("SELECT n FROM t2 WHERE name='t2x'")).toInt(), 70);
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t WHERE n=70")).toInt(), 0);
        // The first word has to be SELECT as a whole word with something after it. "SELECTED"
        // starts with the same letters and must still be refused.
        for (const QString& notOne : {u"SELECTED * FROM t"_s, u"WITH x AS (SELECT 1) SELECT * FROM t"_s, u"SELECT"_s})
            QVERIFY_THROWS_EXCEPTION(DatabaseError, db->OpenRecordset(notOne, {}, RecordsetType::Dynaset));
        // A recordset opened without a type is a snapshot, which can be read but not edited.
        auto snap = db->OpenRecordset(QStringLiteral("SELECT * FROM t"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, snap->Edit());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, snap->Fields(QStringLiteral("nosuch")));
    }

    void nestedTransactionsAndQueuedEvents()
    {
        QStringList events;
        {
            Transaction outer(*db);
            db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('outer')"));
            db->AfterCommit([&] { events << "first"; });
            {
                Transaction inner(*db);
                db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('inner')"));
                db->AfterCommit([&] { events << "second"; });
                // The inner commit only closes its own level. Its event joins the outer queue,
                // behind the one queued earlier.
                inner.Commit();
            }
            QVERIFY(events.isEmpty());   // nothing is delivered while the lock is held
            outer.Commit();
        }
        QCOMPARE(events, QStringList({"first", "second"}));
        events.clear();
        bool restored = false;
        {
            Transaction outer(*db);
            db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('lost')"));
            db->AfterCommit([&] { events << "never"; });
            // The block ends without a commit. The rollback runs this handler and drops the event
            // queued above it.
            db->OnRollback([&] { restored = true; });
        }
        QVERIFY(events.isEmpty());
        QVERIFY(restored);
        // 'outer' and 'inner' are there and 'lost' is not.
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);
        {
            // An inner failure rolls back only its own work.
            Transaction outer(*db);
            {
                Transaction inner(*db);
                db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('inner lost')"));
            }
            db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('kept')"));
            outer.Commit();
        }
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 3);
    }

    // Joined parts of a record's savepoint: their work is the savepoint's own, kept or undone with
    // it; a part that failed and was passed over makes the whole savepoint fail, never half of it
    // kept, while the transaction around it goes on.
    void joinedTransactionsAreUndoneOnlyWhole()
    {
        const auto count = [this] { return db->Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(); };
        const auto insert = [this](const char* name) {
            db->Execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QString::fromLatin1(name)});
        };
        Transaction group(*db);
        {
            Transaction record(*db);
            // While this object is in scope, a Transaction opened on the same database becomes
            // part of the one around it and makes no savepoint of its own.
            const JoinedTransactions joined(*db);
            Transaction part(*db);
            insert("stored");
            part.Commit();
            // Three Transaction objects are open, yet the depth is 2: the group and the record.
            // The part added none.
            QCOMPARE(db->TransactionDepth(), 2);
            record.Commit();
        }
        QCOMPARE(count(), 1);
        try {
            Transaction record(*db);
            insert("undone with the record");
            const JoinedTransactions joined(*db);
            Transaction part(*db);
            insert("failed part");
            // Unwinding destroys the part, then the joining scope, then the record, none of them
            // committed except the group outside. The row written before the part goes too.
            throw std::runtime_error("the part fails");
        } catch (const std::runtime_error&) {
        }
        QCOMPARE(count(), 1);
        bool refused = false;
        try {
            Transaction record(*db);
            {
                const JoinedTransactions joined(*db);
                {
                    // The part ends without a commit and without an exception. As it has no
                    // savepoint to undo, the record has to remember the failure.
                    Transaction part(*db);
                    insert("failed part, passed over");
                }
                Transaction next(*db);
                insert("a later part");
                next.Commit();
            }
            // The later part was committed, but the record still refuses here because of the
            // earlier one, and its rollback takes both rows away.
            record.Commit();
        } catch (const DatabaseError&) {
            refused = true;
        }
        QVERIFY(refused);
        // The refused record has closed its own level, and the group around it is still open and
        // usable.
        QCOMPARE(db->TransactionDepth(), 1);
        QCOMPARE(count(), 1);
        {
            // Without a joining scope each part is a savepoint of its own again.
            Transaction record(*db);
            {
                Transaction part(*db);
                insert("undone alone");
            }
            insert("kept");
            record.Commit();
        }
        group.Commit();
        // What is left is the first record's row and the one written after the part that was
        // undone alone.
        QCOMPARE(db->Scalar(QStringLiteral("SELECT group_concat(name, '|') FROM t")).toString(), QStringLiteral("stored|kept"));
    }

    void aLargeInnerRollbackRestoresEveryPage()
    {
        // Inner work that changes some megabytes of pages the outer one wrote, then fails: every
        // page comes back from the inner journal, while the outer's own rows stay and commit.
        const QString text(400, QChar(u'α'));
        {
            Transaction outer(*db);
            // This writes 8000 rows, i from 0 to 7999, with 800 bytes of text in each, since α
            // takes two bytes in UTF-8. That makes more than six megabytes.
            db->Execute(QStringLiteral("INSERT INTO t (name, n) WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 "
                                       "FROM c WHERE i < 7999) SELECT ?, i FROM c"),
                        {text});
            {
                Transaction inner(*db);
                // Changing the sign of n marks the rows the inner work has touched, so that one
                // left unrestored would be missed by the count of n >= 0.
                db->Execute(QStringLiteral("UPDATE t SET name = upper(name), n = -n"));
                db->Execute(QStringLiteral("DELETE FROM t WHERE n % 3 = 0"));
            }
            // The -1 keeps this row out of the checks on n >= 0, which should find just the 8000
            // restored rows. The plain count finds 8001.
            db->Execute(QStringLiteral("INSERT INTO t (name, n) VALUES ('kept', -1)"));
            outer.Commit();
        }
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 8001);
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t WHERE name = ? AND n >= 0"), {text}).toInt(), 8000);
        QCOMPARE(db->Scalar(QStringLiteral("SELECT sum(n) FROM t WHERE n >= 0")).toLongLong(), 7999LL * 8000 / 2);
        QCOMPARE(db->Scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    void secondStationWaitsForTheLock()
    {
        // The wait is short, a tenth of a second, because the lock is held by this same thread and
        // cannot be released while the other connection waits.
        auto other = Database::Open(path(), 100);
        Transaction tr(*db);
        db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')"));
        try {
            other->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('y')"));
            QFAIL("the second connection wrote through a held lock");
        } catch (const DatabaseError& e) {
            QVERIFY(e.isBusy());
        }
        // With the lock released, the statement that was just refused goes through unchanged.
        tr.Commit();
        other->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('y')"));
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);
        // In this journal mode a commit has to wait for readers to finish, which the tests of
        // refused commits below depend on.
        QCOMPARE(db->Scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    }

    void aLongSaveLeavesOthersReadingUntilItsCommit_data()
    {
        QTest::addColumn<bool>("onUserFile");
        QTest::newRow("the main file") << false;
        QTest::newRow("an attached file") << true;
    }
    void aLongSaveLeavesOthersReadingUntilItsCommit()
    {
        // Some megabytes of new rows in one transaction, as a large receive writes them: another
        // station, waiting for nothing, still reads the file as it was until the commit.
        QFETCH(bool, onUserFile);
        auto user = attachUserFile();
        Database& writer = onUserFile ? *user : *db;
        const QString table = onUserFile ? QStringLiteral("u") : QStringLiteral("t");
        // With no waiting time, a lock met by the reader fails its query at once and is not hidden
        // by a retry.
        auto reader = Database::Open(onUserFile ? userPath() : path(), 0);
        // The cache size belongs to one schema of the connection, so the name is that of the file
        // being written.
        const QString cacheSize = QStringLiteral("PRAGMA %1.cache_size").arg(writer.Schema());
        const QVariant cacheBefore = db->Scalar(cacheSize);
        Transaction tr(*db);
        // The printf gives 900 times x, and the number added makes the names distinct. Ten
        // thousand of them come to about nine megabytes.
        writer.Execute(QStringLiteral("INSERT INTO %1 (name) WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 "
                                      "FROM c WHERE i < 9999) SELECT printf('%.900c', 'x') || i FROM c")
                           .arg(table));
        // Pages that do not fit in the cache would have to be written to the file early, which
        // needs an exclusive lock. This query would then fail as busy.
        QCOMPARE(reader->Scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt(), 0);
        tr.Commit();
        QCOMPARE(reader->Scalar(QStringLiteral("SELECT count(DISTINCT name) FROM ") + table).toInt(), 10000);
        // Between transactions the cache is as small as before: a reader's pages are not all kept.
        QCOMPARE(db->Scalar(cacheSize), cacheBefore);
    }

    void aRefusedCommitRollsBackAndReleasesTheLock()
    {
        db->SetBusyTimeout(50);
        auto reader = Database::Open(path(), 50);
        db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('kept')"));
        sqlite3_stmt* cursor = nullptr;
        // A reader in the middle of its rows holds a shared lock that a commit must wait for.
        QCOMPARE(sqlite3_prepare_v2(reader->handle(), "SELECT * FROM t", -1, &cursor, nullptr), SQLITE_OK);
        // One step leaves the statement in the middle of its rows, and the shared lock is held
        // until it is finalized.
        QCOMPARE(sqlite3_step(cursor), SQLITE_ROW);
        bool delivered = false;
        try {
            // Beginning and inserting still succeed beside a reader. The wait comes at the commit,
            // which needs the file to itself.
            Transaction tr(*db);
            db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('refused')"));
            db->AfterCommit([&] { delivered = true; });
            tr.Commit();
            QFAIL("the commit went through a reader's lock");
        } catch (const DatabaseError& e) {
            QVERIFY(e.isBusy());
        }
        // The cursor's lock has to go before anything below can write to the file.
        sqlite3_finalize(cursor);
        QCOMPARE(db->TransactionDepth(), 0);
        // An event queued for a commit that was refused must not reach its handler.
        QVERIFY(!delivered);
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
        // The lock is free again: the other station writes.
        reader->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('other')"));
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);
    }

    void anAttachedFileIsReachedThroughItsOwnObject()
    {
        auto user = attachUserFile();
        QCOMPARE(user->Schema(), QStringLiteral("user"));
        QCOMPARE(user->TableNames(), QStringList{QStringLiteral("u")});
        // Both objects use one connection, but each looks just in its own schema.
        QVERIFY(!db->TableExists(QStringLiteral("u")));
        QCOMPARE(user->FieldNames(QStringLiteral("u")), (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
        // A dynaset opened through the attached file writes into it.
        auto rs = user->OpenRecordset(QStringLiteral("SELECT * FROM u WHERE id=?"), {1}, RecordsetType::Dynaset);
        rs->AddNew();
        rs->SetField(QStringLiteral("name"), QStringLiteral("a"));
        rs->Update();
        // The row is seen from outside without an explicit transaction, so Update stored it at
        // once and in the attached file.
        QCOMPARE(rowsSeenElsewhere(userPath(), QStringLiteral("u")), 1);
        QCOMPARE(user->Scalar(QStringLiteral("PRAGMA user.journal_mode")).toString(), QStringLiteral("delete"));
        // A missing file is not made by the attach; a file can not join a transaction already open.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db->Attach(dir.filePath(QStringLiteral("none.db")), QStringLiteral("x")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.db"))));
        Transaction tr(*db);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db->Attach(userPath(), QStringLiteral("y")));
    }

    void oneTransactionCoversBothFiles_data()
    {
        QTest::addColumn<bool>("readerOnUserFile");
        QTest::newRow("reader on the main file") << false;
        QTest::newRow("reader on the attached file") << true;
    }
    void oneTransactionCoversBothFiles()
    {
        QFETCH(bool, readerOnUserFile);
        auto user = attachUserFile();
        db->SetBusyTimeout(50);
        auto reader = Database::Open(readerOnUserFile ? userPath() : path(), 50);
        sqlite3_stmt* cursor = nullptr;
        // Another station in the middle of its rows holds a shared lock that the commit must wait for.
        QCOMPARE(sqlite3_prepare_v2(reader->handle(), "SELECT * FROM sqlite_master", -1, &cursor, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(cursor), SQLITE_ROW);
        bool restored = false;
        // The same work is run twice: first against the reader's lock, where it has to fail, then
        // with the lock gone, where it has to succeed.
        const auto write = [&] {
            Transaction tr(*db);
            db->OnRollback([&] { restored = true; });
            db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('main')"));
            // The user file's own transaction is part of the main one, whoever opens it.
            Transaction inner(*user);
            user->Execute(QStringLiteral("INSERT INTO u (name) VALUES ('user')"));
            inner.Commit();
            tr.Commit();
        };
        // The inner commit goes through and the outer one is refused, so the user file's row has
        // to be undone although its own part reported no error.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, write());
        QVERIFY(restored);
        QCOMPARE(db->TransactionDepth(), 0);
        // Neither file may keep its row, whichever of the two the reader was holding.
        QCOMPARE(rowsSeenElsewhere(path(), QStringLiteral("t")), 0);
        QCOMPARE(rowsSeenElsewhere(userPath(), QStringLiteral("u")), 0);
        sqlite3_finalize(cursor);
        write();
        QCOMPARE(rowsSeenElsewhere(path(), QStringLiteral("t")), 1);
        QCOMPARE(rowsSeenElsewhere(userPath(), QStringLiteral("u")), 1);
    }

    void aCommitTakesInOnlyTheFilesItWrites()
    {
        attachUserFile().reset();
        // A connection keeps the file system it was opened with, so db is closed before the
        // counting one is installed and opened again after it.
        db.reset();
        CountingVfs vfs;
        db = Database::Open(path());
        auto user = db->Attach(userPath(), QStringLiteral("user"));
        const auto save = [&](Database& first, Database* second) {
            Transaction tr(first);
            // The main file has table t and the attached one has u, so the schema of the first
            // object tells which statement fits.
            first.Execute(first.Schema() == QStringLiteral("main") ? QStringLiteral("INSERT INTO t (name) VALUES ('a')")
                                                                   : QStringLiteral("INSERT INTO u (name) VALUES ('a')"));
            if (second) {
                Transaction inner(*second);
                second->Execute(QStringLiteral("INSERT INTO u (name) VALUES ('b')"));
                inner.Commit();
            }
            tr.Commit();
        };
        save(*db, nullptr);
        QCOMPARE(CountingVfs::superJournals, 0);
        // The counters are not reset between saves: one journal after the first save, two after
        // the second, and still no super-journal.
        QCOMPARE(CountingVfs::journals, 1);
        save(*user, nullptr);
        QCOMPARE(CountingVfs::superJournals, 0);
        QCOMPARE(CountingVfs::journals, 2);
        // A save of both files still commits them as one.
        save(*db, user.get());
        QCOMPARE(CountingVfs::superJournals, 1);
        // Table t was written by the first and third saves, u by the second and third, which makes
        // two rows in both.
        QCOMPARE(rowsSeenElsewhere(path(), QStringLiteral("t")), 2);
        QCOMPARE(rowsSeenElsewhere(userPath(), QStringLiteral("u")), 2);

        // A save of the attached file leaves the main file free for another station.
        auto other = Database::Open(path(), 50);
        {
            Transaction tr(*user);
            user->Execute(QStringLiteral("INSERT INTO u (name) VALUES ('c')"));
            // This write comes while the transaction on the attached file is still open. It would
            // be refused as busy if that transaction had locked the main file too.
            other->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('elsewhere')"));
            tr.Commit();
        }
        // While another station writes the main file, a save of it waits and then gives up, with
        // no transaction left open.
        db->SetBusyTimeout(50);
        {
            Transaction held(*other);
            other->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('held')"));
            try {
                // The constructor itself has to throw: the write lock is taken when a transaction
                // begins, not at its first write.
                Transaction tr(*db);
                QFAIL("a save began through another station's write lock");
            } catch (const DatabaseError& e) {
                QVERIFY(e.isBusy());
            }
            QCOMPARE(db->TransactionDepth(), 0);
            held.Commit();
        }
        save(*db, nullptr);
        // The two earlier rows, 'elsewhere', 'held' and the last save make five.
        QCOMPARE(rowsSeenElsewhere(path(), QStringLiteral("t")), 5);
    }

    void anOuterCommitRefusesWhileAnInnerIsOpen()
    {
        Transaction outer(*db);
        Transaction inner(*db);
        db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')"));
        // The refusal must leave both levels as they were, since the same two objects are then
        // committed in the right order.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, outer.Commit());
        inner.Commit();
        outer.Commit();
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
    }

    void aFailingHandlerAfterTheCommitLeavesTheCommitDone()
    {
        ScriptedMessages msgs;
        msgs.expect(MsgResult::Ok);
        bool later = false;
        Transaction tr(*db);
        db->Execute(QStringLiteral("INSERT INTO t (name) VALUES ('stored')"));
        // This handler throws after the data is stored. Commit must not pass the error on, as the
        // caller would take it for a failed save, and the handler queued next has to run all the
        // same.
        db->AfterCommit([] { throw DatabaseError(5, QStringLiteral("handler failed")); });
        db->AfterCommit([&] { later = true; });
        tr.Commit();
        QVERIFY(later);
        QCOMPARE(msgs.count(), 1);
        // The error reaches the user in a box that starts with the number given to the exception.
        QVERIFY(msgs.lastText().startsWith(QStringLiteral("Σφάλμα: 5")));
        QCOMPARE(db->Scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
    }

    void streamedRowsReadAsTheSnapshotDoes()
    {
        // The columns have no type, so SQLite stores the values as they are bound and does not
        // convert them.
        db->Execute(QStringLiteral("CREATE TABLE v (a, b, c, d, e)"));
        // The integer is 2^53 + 1, which a double cannot hold: a detour through one would give a
        // number ending in 992. The blob starts with a zero byte, which would cut it short if it
        // were read as a C string.
        db->Execute(QStringLiteral("INSERT INTO v VALUES (?, ?, ?, ?, ?)"),
                    {qlonglong(9007199254740993), 2.5, QStringLiteral("Αθήνα 12"), QByteArray("\0\x01\xff", 3), QVariant()});
        db->Execute(QStringLiteral("INSERT INTO v VALUES (?, ?, ?, ?, ?)"), {QStringLiteral("17"), QVariant(), QString(), QVariant(), -3});
        const QString sql = QStringLiteral("SELECT a, b, c, d, e FROM v WHERE rowid >= ? ORDER BY rowid");
        const auto snapshot = db->OpenRecordset(sql, {1});
        int at = 0;
        db->StreamRows(sql, {1}, [&](const StreamedRow& row) {
            // Both readings use the same order, so a running index is enough to pair a streamed
            // row with its row in the snapshot.
            const QVariantList& want = snapshot->rows().at(size_t(at++));
            for (int c = 0; c < want.size(); ++c) {
                QCOMPARE(row.value(c), want.at(c));
                QCOMPARE(row.isNull(c), IsNull(want.at(c)));
                // A blob is left out because the expected bytes are built by way of text, which
                // would not keep 0xff.
                if (want.at(c).typeId() != QMetaType::QByteArray)
                    QCOMPARE(row.bytes(c), IsNull(want.at(c)) ? QByteArray() : want.at(c).toString().toUtf8());
                // Text is left out because NullToZero throws for text that is no number, such as
                // the one in column c.
                if (want.at(c).typeId() != QMetaType::QString && want.at(c).typeId() != QMetaType::QByteArray)
                    QCOMPARE(row.integer(c), NullToZero(want.at(c)));
            }
            QCOMPARE(row.real(1), want.at(1).toDouble());
            // Column a holds the text "17" in the second row, so this checks, outside the loop,
            // that numeric text is read as an integer.
            QCOMPARE(row.integer(0), NullToZero(want.at(0)));
        });
        QCOMPARE(at, 2);

        // A reader that stops early leaves nothing open: the file takes a write at once, here and
        // at another station.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db->StreamRows(sql, {1}, [](const StreamedRow&) {
            throw std::runtime_error("enough");
        }));
        // Without waiting time the write below succeeds only if the statement that was broken off
        // holds no lock any more.
        auto other = Database::Open(path(), 0);
        other->Execute(QStringLiteral("INSERT INTO v (a) VALUES (1)"));
        {
            Transaction tr(*db);
            int rows = 0;
            db->StreamRows(QStringLiteral("SELECT a FROM v"), {}, [&](const StreamedRow&) { ++rows; });
            // Two rows from the start and the one the other station has just added. The commit
            // after it shows that the finished statement is closed.
            QCOMPARE(rows, 3);
            tr.Commit();
        }
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db->StreamRows(QStringLiteral("SELECT nosuch FROM v"), {}, [](const StreamedRow&) {}));
    }

    void schemaNamesAreExact()
    {
        QVERIFY(db->TableExists(QStringLiteral("t")));
        // SQLite itself takes T and t for the same table, so the comparison of case has to be made
        // by these functions.
        QVERIFY(!db->TableExists(QStringLiteral("T")));
        QVERIFY(db->FieldExists(QStringLiteral("t"), QStringLiteral("name")));
        QVERIFY(!db->FieldExists(QStringLiteral("t"), QStringLiteral("Name")));
        // A missing table is an error and not a plain no, so a mistyped table name does not pass
        // for a missing field.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db->FieldExists(QStringLiteral("nosuch"), QStringLiteral("x")));
    }

    void nullHelpers()
    {
        QVERIFY(IsNull(EmptyToNull(QString())));
        // Zero is a value and stays one. Empty text and null are what turn into null.
        QCOMPARE(EmptyToNull(0).toInt(), 0);
        QVERIFY(IsNull(EmptyToNull(QVariant())));
        QCOMPARE(NullToEmpty(QVariant()).toString(), QString());
        QCOMPARE(NullToEmpty(5).typeId(), QMetaType::Int);
        QCOMPARE(NullToNbsp(QString()), QStringLiteral("&nbsp;"));
        QCOMPARE(NullToNbsp(QVariant()), QStringLiteral("&nbsp;"));
        QCOMPARE(NullToNbsp(0), QStringLiteral("0"));
        QCOMPARE(NullToZero(QVariant()), 0);
        // The number is above 2147483647, the largest 32-bit integer, so it would be spoiled on
        // the way through an int.
        QCOMPARE(NullToZero(qlonglong(2201010000)), 2201010000LL);
        // Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4. Rounding halves up would give 3
        // here, and cutting off would give 3 on the next line.
        QCOMPARE(NullToZero(2.5), 2);
        QCOMPARE(NullToZero(3.5), 4);
        QCOMPARE(NullToZero(QStringLiteral("2201010000")), 2201010000LL);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, NullToZero(QStringLiteral("abc")));
        // A real beyond 64 bits, as another program may store it, is held to the range.
        QCOMPARE(NullToZero(1e30), std::numeric_limits<qint64>::max());
        // Converting a double outside the range of the integer type is undefined in C++, so the
        // limits have to be applied before the conversion.
        QCOMPARE(NullToZero(-1e30), std::numeric_limits<qint64>::min());
        QCOMPARE(NullToZero(QStringLiteral("1e300")), std::numeric_limits<qint64>::max());
    }
};

QTEST_MAIN(tst_Database)
#include "tst_database.moc"
