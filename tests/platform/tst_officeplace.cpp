// How a place is named, compared and kept, and a folder's notes of a move, whichever way it was typed.
#include "platform/engines/OfficePlace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_OfficePlace : public QObject
{
    Q_OBJECT

private slots:
    void namedWithoutPassword_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("server");
        const QString cwd = QDir::currentPath();
        QTest::newRow("folder") << u"/srv/office"_s << u"/srv/office"_s << u"/srv/office"_s << u"/srv/office"_s << false << false;
        QTest::newRow("folder with a slash and a step back")
            << u"/srv/x/../office/"_s << u"/srv/x/../office/"_s << u"/srv/office"_s << u"/srv/office"_s << false << false;
        QTest::newRow("relative folder") << u"office"_s << u"office"_s << cwd + u"/office"_s << cwd + u"/office"_s << false << false;
        QTest::newRow("address") << u"postgresql://orvalis@db.example/office"_s << u"postgresql://orvalis@db.example/office"_s
                                 << u"postgresql://orvalis@db.example/office"_s << u"postgresql://orvalis@db.example/office"_s
                                 << false << true;
        QTest::newRow("address with a password") << u"postgresql://orvalis:secret@db.example/office"_s
                                                 << u"postgresql://orvalis@db.example/office"_s
                                                 << u"postgresql://orvalis@db.example/office"_s
                                                 << u"postgresql://orvalis:secret@db.example/office"_s << true << true;
        QTest::newRow("password in the query") << u"postgres://orvalis@db.example/office?password=secret&sslmode=require"_s
                                               << u"postgres://orvalis@db.example/office?sslmode=require"_s
                                               << u"postgres://orvalis@db.example/office?sslmode=require"_s
                                               << u"postgres://orvalis@db.example/office?password=secret&sslmode=require"_s
                                               << true << true;
    }
    void namedWithoutPassword()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QFETCH(QString, normal);
        QFETCH(QString, named);
        QFETCH(bool, password);
        QFETCH(bool, server);
        const auto place = OfficePlace::Of(given);
        QCOMPARE(place->Shown(), shown);
        QCOMPARE(place->Normal(), normal);
        QCOMPARE(place->Named(), named);
        QCOMPARE(place->CarriesPassword(), password);
        QCOMPARE(place->NamedAsServer(), server);
        // A server has no folder a restore could lock, and its two databases are at its one address.
        QCOMPARE(place->FilesFolder().isEmpty(), server);
        QCOMPARE(place->DatabasePath(u"User.MDB"_s) == given, server);
    }

    // A note cut while it was written still marks the place; a missing one marks nothing.
    void aFolderKeepsItsNotes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto place = OfficePlace::Of(dir.path());
        using Note = OfficePlace::Note;
        QVERIFY(!place->ReadNote(Note::MovedTo));
        QVERIFY(!place->HoldsAnyOf({u"Orvalis.MDB"_s, u"User.MDB"_s}));
        place->WriteNote(Note::MovedTo, u"postgresql://orvalis@db.example/office"_s);
        QCOMPARE(place->ReadNote(Note::MovedTo).value_or(u"none"_s), u"postgresql://orvalis@db.example/office"_s);
        QVERIFY(!place->ReadNote(Note::MovingFrom));
        QFile cut(dir.filePath(u"Orvalis.moving"_s));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.close();
        QCOMPARE(place->ReadNote(Note::MovingFrom).value_or(u"none"_s), QString());
        place->ClearNote(Note::MovingFrom);
        place->ClearNote(Note::MovedTo);
        QVERIFY(!place->ReadNote(Note::MovedTo));
        QVERIFY(!place->ReadNote(Note::MovingFrom));
        QVERIFY(OfficePlace::Of(u"postgresql://orvalis@db.example/office"_s)->HoldsAnyOf({u"Orvalis.MDB"_s}));
    }
};

QTEST_GUILESS_MAIN(tst_OfficePlace)
#include "tst_officeplace.moc"
