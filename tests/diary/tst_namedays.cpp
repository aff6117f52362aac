/*
 * Checks the list of fixed name days that goes into the calendar table of a user database. The
 * expected content comes from FixedNameDays(), so the counts follow the list when it grows. Two
 * tests read real database files made in a temporary directory, one new and one set back to look
 * older. The third checks the list itself for impossible dates, stray spaces and repeats.
 */
#include "core/Schema.h"
#include "diary/NameDays.h"
#include "platform/engines/Database.h"

#include <QDate>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_NameDays : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so every file made during the run stays until the end. Qt
    // deletes the directory with the object.
    QTemporaryDir dir;

    std::unique_ptr<Database> freshUserFile(const QString& name)
    {
        const QString path = dir.filePath(name);
        CreateDatabaseFile(path, DbFile::User);
        return Database::Open(path);
    }

    static QStringList namesOn(Database& db, int day, int month)
    {
        QStringList names;
        auto rs = db.OpenRecordset(u"SELECT cal_name FROM calendar WHERE cal_day = ? AND cal_month = ? ORDER BY rowid"_s,
                                   {day, month});
        for (; !rs->isEOF(); rs->MoveNext())
            names << rs->Fields(0).toString();
        return names;
    }

    static int rowCount(Database& db)
    {
        return db.Scalar(u"SELECT count(*) FROM calendar"_s).toInt();
    }

private slots:
    void aNewUserFileHoldsTheFixedFeasts_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("St George") << 23 << 4 << QStringList{u"Γεώργιος"_s};
        QTest::newRow("Sts Constantine and Helen") << 21 << 5 << QStringList{u"Κωνσταντίνος"_s, u"Ελένη"_s};
        QTest::newRow("Dormition") << 15 << 8 << QStringList{u"Μαρία"_s};
        QTest::newRow("St Nicholas") << 6 << 12 << QStringList{u"Νικόλαος"_s};
    }
    void aNewUserFileHoldsTheFixedFeasts()
    {
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(QStringList, names);
        auto db = freshUserFile(u"anchors.mdb"_s);
        const QStringList stored = namesOn(*db, day, month);
        // Looks for each expected name instead of comparing the lists, so a day may hold more
        // names than the row gives. 21 May must hold both of its names.
        for (const QString& name : names)
            QVERIFY2(stored.contains(name), qPrintable(name));
        QCOMPARE(rowCount(*db), int(FixedNameDays().size()));
    }

    void everyDayIsARealDayOfEveryYearAndNoNameRepeats()
    {
        QSet<QString> seen;
        for (const NameDay& d : FixedNameDays()) {
            const QString name = QString::fromUtf16(d.name);
            // 2023 has no 29 February: a name day must fall in every year.
            QVERIFY2(QDate(2023, d.month, d.day).isValid(), qPrintable(u"%1/%2 %3"_s.arg(d.day).arg(d.month).arg(name)));
            QVERIFY2(!name.trimmed().isEmpty() && name == name.trimmed(), qPrintable(name));
            // The day and month are part of the key, so one name may stand on several dates. Only
            // the same name twice on one date fails.
            const QString key = u"%1/%2/%3"_s.arg(d.day).arg(d.month).arg(name);
            QVERIFY2(!seen.contains(key), qPrintable(key));
            seen.insert(key);
        }
    }

    // The list is the user's once it is there: deletions and corrections survive every later open.
    void anOlderFileGetsTheListOnceAndKeepsTheUsersChanges()
    {
        auto db = freshUserFile(u"older.mdb"_s);
        db->Execute(u"DELETE FROM calendar"_s);
        db->Execute(u"INSERT INTO calendar (cal_day, cal_month, cal_name, cal_type) VALUES (1, 1, 'Δικό μου', 1)"_s);
        // With the version set back to 2, the next ApplySchema has to treat the file as older and
        // add the list beside the one row already there, hence the size plus 1 below.
        db->Execute(u"PRAGMA user_version = 2"_s);

        ApplySchema(*db, DbFile::User);
        QCOMPARE(rowCount(*db), int(FixedNameDays().size()) + 1);
        QVERIFY(namesOn(*db, 1, 1).contains(u"Δικό μου"_s));

        db->Execute(u"DELETE FROM calendar WHERE cal_day = 23 AND cal_month = 4"_s);
        db->Execute(u"UPDATE calendar SET cal_name = 'Ελενη' WHERE cal_name = 'Ελένη'"_s);
        const int kept = rowCount(*db);
        // Neither call may fill the calendar again. A second fill would raise the count, bring
        // back 23 April and restore the accented spelling that the update took away.
        ApplySchema(*db, DbFile::User);
        ApplySchema(*db, DbFile::User, true);
        QCOMPARE(rowCount(*db), kept);
        QVERIFY(namesOn(*db, 23, 4).isEmpty());
        QCOMPARE(namesOn(*db, 21, 5).contains(u"Ελένη"_s), false);
    }
};

QTEST_MAIN(tst_NameDays)
#include "tst_namedays.moc"
