/*
 * Fills both office databases, overwrites a few pages of one on disk, and shows that opening them
 * stays silent while the later page check reports the damage and offers the restore. One
 * data-driven test does it all: insert rows, close, damage, reopen through OpenDatabases, run
 * CheckOfficePages and wait for its callback. ScriptedMessages answers the question and a counter
 * stands in for the restore, so both can be compared afterwards. The row without damage takes the
 * same path and must end with no message.
 */
#include "core/Databases.h"
#include "core/PageCheck.h"
#include "core/Settings.h"
#include "core/StartupHooks.h"
#include "platform/engines/Database.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_PageCheck : public QObject
{
    Q_OBJECT

private slots:
    // Pages in the middle of a table overwritten, the header and the schema whole: the files open
    // without a word, and the check behind the window finds it and offers the restore.
    void aDamagedPageIsFoundAfterTheStartAndOffersTheRestore_data()
    {
        QTest::addColumn<QString>("damaged");
        QTest::newRow("whole") << QString();
        QTest::newRow("a page of the clients") << u"Orvalis.MDB"_s;
        QTest::newRow("a page of the partner agents") << u"User.MDB"_s;
    }
    void aDamagedPageIsFoundAfterTheStartAndOffersTheRestore()
    {
        QFETCH(QString, damaged);
        TestFolder folder;
        {
            Transaction tr(*dbMain);
            // 300 Greek letters take 600 bytes in UTF-8, so 400 rows bring about 240 KB of notes
            // to each table, enough leaf pages to skip five and still find more.
            for (int i = 0; i < 400; ++i) {
                dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname, cl_notes) VALUES (?, ?, ?)"_s,
                                {u"%1"_s.arg(i, 32, 10, QLatin1Char('0')), u"Παπαδόπουλος %1"_s.arg(i), QString(300, u'Α')});
                dbUser->Execute(u"INSERT INTO coworkers (co_uid, co_lname, co_notes) VALUES (?, ?, ?)"_s,
                                {u"%1"_s.arg(i, 32, 10, QLatin1Char('0')), u"Συνεργάτης %1"_s.arg(i), QString(300, u'Β')});
            }
            tr.Commit();
        }
        if (!damaged.isEmpty()) {
            Database& db = damaged == u"User.MDB"_s ? *dbUser : *dbMain;
            const QString table = damaged == u"User.MDB"_s ? u"coworkers"_s : u"clients"_s;
            const QString schema = damaged == u"User.MDB"_s ? u"user"_s : u"main"_s;
            // Asked while the database is still open. Skipping five leaves puts the damage inside
            // the table's data, away from the header and schema at the start of the file.
            const QVariantList pages = db.OpenRecordset(u"SELECT pageno FROM dbstat(?) WHERE name = ? AND pagetype = 'leaf' "
                                                        "ORDER BY pageno LIMIT 3 OFFSET 5"_s,
                                                        {schema, table})
                                           ->rows()
                                           .front();
            const qint64 page = pages.front().toLongLong();
            const qint64 size = db.Scalar(u"PRAGMA page_size"_s).toLongLong();
            folder.closeDatabases();
            QFile file(folder.file(damaged));
            QVERIFY(file.open(QIODevice::ReadWrite));
            // SQLite counts pages from 1: with pages of 4096 bytes, page 8 starts at byte 28672.
            QVERIFY(file.seek((page - 1) * size));
            file.write(QByteArray(int(size * 3), '\x5a'));
            file.close();
        } else {
            folder.closeDatabases();
        }
        settings().DBFolder = folder.path();
        int offered = 0;
        StartupHooks::Get().offerRestore = [&offered] { ++offered; };
        ScriptedMessages msgs;
        // Queued before the opening, yet the count must still be 0 after it: the question belongs
        // to the check.
        msgs.expect(MsgResult::Yes);
        QVERIFY(OpenDatabases());
        QCOMPARE(msgs.count(), 0);

        bool done = false;
        CheckOfficePages([&done] { done = true; });
        // Keeps the event loop turning, so a callback that comes later can still arrive.
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        // The hook refers to a local of this test and must not outlive it.
        StartupHooks::Get().offerRestore = nullptr;
        CloseDatabases();
        if (damaged.isEmpty()) {
            QCOMPARE(msgs.count(), 0);
            QCOMPARE(offered, 0);
            return;
        }
        QCOMPARE(msgs.count(), 1);
        const MsgRequest& told = msgs.shown().front();
        QVERIFY2(told.text.startsWith(u"Ο έλεγχος του αρχείου %1 βρήκε κατεστραμμένες σελίδες"_s
                                          .arg(QDir::toNativeSeparators(folder.file(damaged)))),
                 qPrintable(told.text));
        QVERIFY(told.text.endsWith(u"Να ανοίξει τώρα η επαναφορά από αντίγραφο ασφαλείας;"_s));
        QCOMPARE(told.buttons, MsgButtons::YesNo);
        QCOMPARE(offered, 1);
    }
};

QTEST_MAIN(tst_PageCheck)
#include "tst_pagecheck.moc"
