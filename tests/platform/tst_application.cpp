/*
 * Checks how failures are put to the user. An exception thrown while an event is handled must end
 * in a message box, with the program still running; DatabaseErrorText must give a fitting Greek
 * sentence for a result code; and errors from a real database must come out of DescribeForUser as
 * that same sentence. The first test uses made-up exceptions, the last a locked and a damaged
 * file.
 */
#include "platform/desktop/Application.h"
#include "platform/engines/Database.h"
#include "platform/engines/DatabaseErrorText.h"
#include "support/ScriptedMessages.h"

#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Stands for a handler that fails: it runs the given function on QEvent::User and treats other
// events as a plain QObject does.
class Throwing : public QObject
{
public:
    explicit Throwing(std::function<void()> fail) : m_fail(std::move(fail)) {}
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            m_fail();
        return QObject::event(e);
    }

private:
    std::function<void()> m_fail;
};
} // namespace

class tst_Application : public QObject
{
    Q_OBJECT

private slots:
    void anUncaughtErrorIsShownAndTheRunGoesOn()
    {
        // Qt keeps using argc and argv for as long as the application object lives, so they are
        // declared before it and outlive it.
        int argc = 1;
        char name[] = "tst_application";
        char* argv[] = {name, nullptr};
        Application app(argc, argv);
        ScriptedMessages msgs;
        // One answer for each of the two exceptions below.
        msgs.expect(MsgResult::Ok);
        msgs.expect(MsgResult::Ok);
        Throwing db([] { throw DatabaseError(5, QStringLiteral("database is locked")); });
        QEvent e(QEvent::User);
        // sendEvent delivers through the application object, so app must exist by now. Reaching
        // the next line shows that the exception did not leave the call. The event stays ours and
        // is sent again below.
        QCoreApplication::sendEvent(&db, &e);
        // The engine's words stay out of the box: the user reads what happened and what to do.
        QCOMPARE(msgs.lastText(), QStringLiteral("Σφάλμα: 5\n") + DatabaseErrorText(5));
        QCOMPARE(msgs.shown().last().icon, MsgIcon::Warning);
        Throwing other([] { throw std::invalid_argument("type mismatch"); });
        QCoreApplication::sendEvent(&other, &e);
        // An exception that is not a DatabaseError carries no result code: it is shown as 0, with
        // its own what() text.
        QCOMPARE(msgs.lastText(), QStringLiteral("Σφάλμα: 0\ntype mismatch"));
    }

    // Each engine result the user may meet has its own sentence; extended codes read as their primary.
    void databaseErrorsSpeakGreek_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("busy") << 5 << QStringLiteral("άλλο σταθμό εργασίας");
        QTest::newRow("locked") << 6 << QStringLiteral("δοκιμάστε ξανά σε λίγο");
        QTest::newRow("read-only") << 8 << QStringLiteral("δεν επιτρέπει την εγγραφή");
        // The low byte of an extended code is the primary one: 8 | (1 << 8) is 264, and 264 & 255
        // is 8 again. The input/output row works alike, 778 giving 10.
        QTest::newRow("read-only, extended") << (8 | (1 << 8)) << QStringLiteral("δικαιώματα πρόσβασης");
        QTest::newRow("disk full") << 13 << QStringLiteral("γεμάτος");
        QTest::newRow("damaged") << 11 << QStringLiteral("αντίγραφο ασφαλείας");
        QTest::newRow("no database") << 26 << QStringLiteral("κατεστραμμένο");
        QTest::newRow("can not open") << 14 << QStringLiteral("δεν βρέθηκε ή δεν είναι δυνατό να ανοιχτεί");
        QTest::newRow("input/output") << (10 | (3 << 8)) << QStringLiteral("ανάγνωση ή την εγγραφή");
        QTest::newRow("any other") << 1 << QStringLiteral("σφάλμα στη βάση δεδομένων");
    }
    void databaseErrorsSpeakGreek()
    {
        QFETCH(int, code);
        QFETCH(QString, says);
        // Looks for a telling fragment only, so the rest of a sentence may be reworded.
        QVERIFY2(DatabaseErrorText(code).contains(says), qPrintable(DatabaseErrorText(code)));
    }

    // Real engine results: a write while another connection holds the lock, and a damaged file.
    void engineResultsReachTheUserWithoutEngineText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Orvalis.MDB"));
        auto first = Database::Create(path);
        first->Execute(QStringLiteral("CREATE TABLE clients (cl_id INTEGER PRIMARY KEY, cl_lastname TEXT)"));
        auto second = Database::Open(path, 0);
        // Has to stay open past the second connection's insert: the row written below is
        // uncommitted until then, and that keeps the other writer out.
        Transaction holding(*first);
        first->Execute(QStringLiteral("INSERT INTO clients (cl_lastname) VALUES ('Α')"));
        try {
            second->Execute(QStringLiteral("INSERT INTO clients (cl_lastname) VALUES (?)"), {QStringLiteral("Β")});
            // Reached only if nothing was thrown; without it a write that went through would pass
            // unnoticed.
            QFAIL("the second station wrote through the lock");
        } catch (const DatabaseError& e) {
            QVERIFY(e.isBusy());
            const QString shown = DescribeForUser(e);
            QCOMPARE(shown, DatabaseErrorText(5));
            QVERIFY(!shown.contains(QStringLiteral("INSERT")));
        }

        QFile damaged(dir.filePath(QStringLiteral("User.MDB")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // A page of 'x' lacks the header a database file starts with, so the engine answers with
        // code 26, not a database.
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();
        try {
            Database::Open(damaged.fileName());
            QFAIL("a damaged file opened");
        } catch (const DatabaseError& e) {
            QCOMPARE(DescribeForUser(e), DatabaseErrorText(26));
        }
    }
};

// No application object is made here, since the first test creates its own and Qt allows just one
// at a time.
QTEST_APPLESS_MAIN(tst_Application)
#include "tst_application.moc"
