#include "core/AppState.h"
#include "core/DatabaseSwap.h"
#include "core/Databases.h"
#include "support/ScriptedMessages.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {
// The process ending where the swap calls its rename.
struct Stopped
{
};
} // namespace

// What a start does with a swap that a copy-back left in the database folder.
class tst_DatabaseSwap : public QObject
{
    Q_OBJECT

    std::optional<TestFolder> folder;
    QString token;
    QByteArray crashJournal;

    QString live(const QString& name) const { return folder->file(name); }
    QString copyOf(const QString& name) const { return SwapCopyPath(folder->path(), name, token); }
    // Something stands at the path, a link taken as itself.
    static bool stands(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }
    static QByteArray bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }

    // A whole copy of a live file, with one row of its own.
    void makeCopy(const QString& name)
    {
        QVERIFY(QFile::copy(live(name), copyOf(name)));
        auto db = Database::Open(copyOf(name));
        if (name == u"Orvalis.MDB"_s)
            db->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES ('copy', 'Αντίγραφο')"_s);
        else
            db->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES ('copy', 'Αντίγραφο')"_s);
    }
    void place(const QString& name, const QString& kind)
    {
        const QString copy = copyOf(name);
        if (kind == u"whole"_s) {
            makeCopy(name);
        } else if (kind == u"empty"_s) {
            write(copy, {});
        } else if (kind == u"random"_s) {
            QByteArray noise(1 << 16, '\0');
            for (int i = 0; i < noise.size(); ++i)
                noise[i] = char((i * 131 + 7) & 0xff);
            write(copy, noise);
        } else if (kind == u"foreign"_s) {
            Database::Create(copy)->Execute(u"CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT)"_s);
        } else if (kind == u"link"_s) {
            QVERIFY(QFile::link(live(name), copy));
        } else if (kind == u"directory"_s) {
            QVERIFY(QDir().mkpath(copy));
        } else if (kind == u"rebuilt"_s) {
            makeCopy(name);
            auto db = Database::Open(copy);
            db->Execute(u"DROP TABLE clients"_s);
            db->Execute(u"CREATE TABLE clients (cl_id INTEGER PRIMARY KEY AUTOINCREMENT, cl_uid TEXT, cl_name TEXT)"_s);
        }
    }
    void writeMarker() { write(live(u"Orvalis.swap"_s), token.toLatin1() + '\n'); }

    // The live main file as a write cut off by a crash leaves it: some pages of the write already in
    // the file, what they held before in the journal beside it.
    void crashWhileWriting()
    {
        const QString main = live(u"Orvalis.MDB"_s);
        const QString cut = live(u"cut.MDB"_s);
        {
            auto db = Database::Open(main);
            Transaction tr(*db);
            for (int i = 0; i < 300; ++i)
                db->Execute(u"INSERT INTO clients (cl_uid, cl_lastname, cl_notes) VALUES (?, 'Παλιός', ?)"_s,
                            {u"old%1"_s.arg(i), QString(500, u'x')});
            tr.Commit();
        }
        {
            auto db = Database::Open(main);
            db->Execute(u"PRAGMA cache_size = 8"_s);
            Transaction tr(*db);
            db->Execute(u"UPDATE clients SET cl_notes = 'torn'"_s);
            QVERIFY(QFile::copy(main, cut));
            QVERIFY(QFile::copy(main + u"-journal"_s, cut + u"-journal"_s));
        }
        QVERIFY(QFile::remove(main));
        QVERIFY(QFile::rename(cut, main));
        QVERIFY(QFile::rename(cut + u"-journal"_s, main + u"-journal"_s));
        crashJournal = bytes(main + u"-journal"_s);
        QVERIFY(!crashJournal.isEmpty());
        // Without its journal the file would keep half the write.
        QVERIFY(QFile::copy(main, cut));
        QVERIFY(Database::Open(cut)->Scalar(u"SELECT COUNT(*) FROM clients WHERE cl_notes = 'torn'"_s).toInt() > 0);
        QVERIFY(QFile::remove(cut));
    }

    // "live" or "copy": whose rows each file at the live names holds, once a journal beside it was
    // played back; "damaged" or "torn" when the main file is not whole or keeps half a write.
    QString pair()
    {
        auto main = Database::Open(live(u"Orvalis.MDB"_s));
        auto user = main->Attach(live(u"User.MDB"_s), u"user"_s);
        if (main->Scalar(u"PRAGMA integrity_check"_s).toString() != u"ok"_s)
            return u"damaged"_s;
        if (main->Scalar(u"SELECT COUNT(*) FROM clients WHERE cl_notes = 'torn'"_s).toInt() > 0)
            return u"torn"_s;
        if (main->Scalar(u"SELECT COUNT(*) FROM clients WHERE cl_uid LIKE 'live_'"_s).toInt() != 3)
            return u"other"_s;
        const auto owner = [](Database& db, const QString& table, const QString& uid) {
            return db.Scalar(u"SELECT COUNT(*) FROM %1 WHERE %2 = 'copy'"_s.arg(db.Qualified(table), uid)).toInt() ? u"copy"_s : u"live"_s;
        };
        return owner(*main, u"clients"_s, u"cl_uid"_s) + u'/' + owner(*user, u"coworkers"_s, u"co_uid"_s);
    }

private slots:
    void init()
    {
        folder.emplace();
        for (int i = 1; i <= 3; ++i)
            dbMain->Execute(u"INSERT INTO clients (cl_uid, cl_lastname) VALUES (?, 'Τοπικός')"_s, {u"live%1"_s.arg(i)});
        dbUser->Execute(u"INSERT INTO coworkers (co_uid, co_lname) VALUES ('live', 'Τοπικός')"_s);
        folder->closeDatabases();
        token = NewSwapToken();
    }
    void cleanup() { folder.reset(); }

    void aSwapThatWouldCostTheLiveFilesIsKeptAside_data()
    {
        QTest::addColumn<QString>("mainCopy");
        QTest::addColumn<QString>("userCopy");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<QStringList>("named");
        const QStringList both{u"Orvalis.MDB"_s, u"User.MDB"_s};
        QTest::newRow("0-byte copies") << "empty" << "empty" << "token" << false << both;
        QTest::newRow("random bytes, live file with a hot journal") << "random" << "whole" << "token" << true << QStringList{u"Orvalis.MDB"_s};
        QTest::newRow("another program's SQLite file") << "whole" << "foreign" << "token" << false << QStringList{u"User.MDB"_s};
        QTest::newRow("a link to the live file") << "link" << "whole" << "token" << false << QStringList{u"Orvalis.MDB"_s};
        QTest::newRow("a directory in the copy's place, live file with a hot journal")
            << "directory" << "whole" << "token" << true << QStringList{u"Orvalis.MDB"_s};
        QTest::newRow("a table rebuilt with other columns") << "rebuilt" << "whole" << "token" << false << QStringList{u"Orvalis.MDB"_s};
        QTest::newRow("a marker naming a missing copy") << "whole" << "missing" << "token" << false << QStringList{u"User.MDB"_s};
        QTest::newRow("a marker that is a directory") << "missing" << "missing" << "directory" << false << QStringList{u"Orvalis.swap"_s};
    }
    void aSwapThatWouldCostTheLiveFilesIsKeptAside()
    {
        QFETCH(QString, mainCopy);
        QFETCH(QString, userCopy);
        QFETCH(QString, marker);
        QFETCH(bool, crashed);
        QFETCH(QStringList, named);
        place(u"Orvalis.MDB"_s, mainCopy);
        place(u"User.MDB"_s, userCopy);
        if (crashed)
            crashWhileWriting();
        if (marker == u"directory"_s)
            QVERIFY(QDir().mkpath(live(u"Orvalis.swap"_s)));
        else
            writeMarker();
        QStringList left{live(u"Orvalis.swap"_s)};
        for (const QString& name : {u"Orvalis.MDB"_s, u"User.MDB"_s})
            if (stands(copyOf(name)))
                left << copyOf(name);
        QHash<QString, QByteArray> before;
        QHash<QString, bool> wasLink;
        for (const QString& path : left) {
            before[path] = bytes(path);
            wasLink[path] = QFileInfo(path).isSymLink();
        }

        ScriptedMessages messages;
        messages.expect(MsgResult::Ok);
        QVERIFY(OpenDatabases());
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.shown().first().icon, MsgIcon::Warning);
        const QString text = messages.lastText();
        QVERIFY2(text.contains(u'"' + DatabaseFolder() + u'"'), qPrintable(text));
        for (const QString& name : named) {
            const QString file = name == u"Orvalis.swap"_s ? name : QFileInfo(copyOf(name)).fileName();
            QVERIFY2(text.contains(u'"' + file + u'"'), qPrintable(text));
        }
        // Nothing the swap left is gone: each lies under a new name that the text gives.
        for (const QString& path : left) {
            QVERIFY(!stands(path));
            const QString aside = path + u".refused"_s;
            QVERIFY2(stands(aside), qPrintable(aside));
            QCOMPARE(QFileInfo(aside).isSymLink(), wasLink.value(path));
            QCOMPARE(bytes(aside), before.value(path));
            QVERIFY2(text.contains(u'"' + QFileInfo(aside).fileName() + u'"'), qPrintable(text));
        }
        QVERIFY(!QFileInfo(live(u"Orvalis.MDB"_s)).isSymLink());
        CloseDatabases();
        QCOMPARE(pair(), u"live/live"_s);

        // Told once: the next start finds nothing to refuse.
        QVERIFY(OpenDatabases());
        QCOMPARE(messages.count(), 1);
        CloseDatabases();
    }

    // The live main file's journal from a crashed write is moved aside only for the rename of the
    // copy over the file: a rename that fails, or a run that stops before it, gives it back.
    void theLiveFilesJournalLastsUntilTheRenameIsDone_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("the rename fails") << "";
        QTest::newRow("the run stops before the rename") << "before";
        QTest::newRow("the run stops right after the rename") << "after";
    }
    void theLiveFilesJournalLastsUntilTheRenameIsDone()
    {
        QFETCH(QString, stop);
        makeCopy(u"Orvalis.MDB"_s);
        makeCopy(u"User.MDB"_s);
        crashWhileWriting();
        writeMarker();
        const QString journal = live(u"Orvalis.MDB-journal"_s);

        if (stop == u"before"_s) {
            QVERIFY_THROWS_EXCEPTION(Stopped, FinishDatabaseSwap(folder->path(), [](const QString&, const QString&) -> bool {
                throw Stopped{};
            }));
            QVERIFY(!stands(journal));
        }
        if (stop == u"after"_s) {
            QVERIFY_THROWS_EXCEPTION(Stopped, FinishDatabaseSwap(folder->path(), [](const QString& from, const QString& to) -> bool {
                std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
                throw Stopped{};
            }));
        } else {
            // Another station of the share holds the file.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, FinishDatabaseSwap(folder->path(), [](const QString&, const QString&) {
                errno = EBUSY;
                return false;
            }));
            QCOMPARE(bytes(journal), crashJournal);
            QVERIFY(stands(live(u"Orvalis.swap"_s)) && stands(copyOf(u"Orvalis.MDB"_s)) && stands(copyOf(u"User.MDB"_s)));
        }

        // Once the rename works, the new file takes the place without the old file's journal.
        QCOMPARE(FinishDatabaseSwap(folder->path()), QString());
        QVERIFY(!stands(journal));
        QVERIFY(!stands(live(u"Orvalis.swap"_s)));
        QCOMPARE(pair(), u"copy/copy"_s);
    }
};

QTEST_MAIN(tst_DatabaseSwap)
#include "tst_databaseswap.moc"
