#include "platform/ProgramLink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray lengthOf(qsizetype size)
{
    QByteArray head(4, Qt::Uninitialized);
    qToBigEndian(quint32(size), head.data());
    return head;
}

// Written out by hand, as a peer in another language would: each part its length and UTF-8 bytes.
QByteArray frame(const QString& topic, const QString& item, const QString& value)
{
    QByteArray payload;
    for (const QString& part : {topic, item, value})
        payload += lengthOf(part.toUtf8().size()) + part.toUtf8();
    return lengthOf(payload.size()) + payload;
}

} // namespace

class tst_ProgramLink : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString name() const { return dir.filePath(u"link"_s); }

    // A client that speaks raw bytes, as a foreign or broken peer would.
    bool sourceDropsRawClient(ProgramLink& source, const QByteArray& bytes)
    {
        QLocalSocket raw;
        raw.connectToServer(name());
        if (!raw.waitForConnected(1000))
            return false;
        QSignalSpy gone(&raw, &QLocalSocket::disconnected);
        raw.write(bytes);
        raw.flush();
        return gone.wait(2000) && source.LinkCount() == 0;
    }

private slots:
    void sourceSendsEveryValueInOrderToTheClientsOfItsItem()
    {
        ProgramLink source;
        QVERIFY(source.Listen(name(), ReminderLink::Topic));
        ProgramLink first, second, other;
        QVERIFY(first.Connect(name(), ReminderLink::Topic, ReminderLink::Item));
        QVERIFY(second.Connect(name(), ReminderLink::Topic, ReminderLink::Item));
        QVERIFY(other.Connect(name(), ReminderLink::Topic, u"otherItem"_s));
        QTRY_COMPARE(source.LinkCount(), 3);
        QSignalSpy firstHeard(&first, &ProgramLink::Changed);
        QSignalSpy secondHeard(&second, &ProgramLink::Changed);
        QSignalSpy otherHeard(&other, &ProgramLink::Changed);

        source.SetItem(ReminderLink::Item, u"UPDATE"_s);
        source.SetItem(ReminderLink::Item, QString());

        QTRY_COMPARE(firstHeard.size(), 2);
        QTRY_COMPARE(secondHeard.size(), 2);
        QCOMPARE(firstHeard.at(0).at(0).toString(), u"UPDATE"_s);
        QCOMPARE(firstHeard.at(1).at(0).toString(), QString());
        QCOMPARE(secondHeard.at(0).at(0).toString(), u"UPDATE"_s);
        QCOMPARE(secondHeard.at(1).at(0).toString(), QString());
        QTest::qWait(50);
        QCOMPARE(otherHeard.size(), 0);
    }

    void clientLearnsWhenTheSourceEndsAndLinksAgainOnceItIsBack()
    {
        ProgramLink client;
        QVERIFY(!client.Connect(name(), ReminderLink::Topic, ReminderLink::Item));
        QVERIFY(!client.IsLinked());

        auto source = std::make_unique<ProgramLink>();
        QVERIFY(source->Listen(name(), ReminderLink::Topic));
        QVERIFY(client.Connect(name(), ReminderLink::Topic, ReminderLink::Item));
        QTRY_COMPARE(source->LinkCount(), 1);
        QSignalSpy closed(&client, &ProgramLink::Closed);
        source.reset();
        QVERIFY(closed.wait(2000));
        QVERIFY(!client.IsLinked());

        source = std::make_unique<ProgramLink>();
        QVERIFY(source->Listen(name(), ReminderLink::Topic));
        QVERIFY(client.Connect(name(), ReminderLink::Topic, ReminderLink::Item));
        QTRY_COMPARE(source->LinkCount(), 1);
        // Ending the link from the client's side is no news to the client itself.
        client.Disconnect();
        QTRY_COMPARE(source->LinkCount(), 0);
        QCOMPARE(closed.size(), 1);
    }

    void sourceDropsPeersThatDoNotSpeakItsTopic()
    {
        ProgramLink source;
        QVERIFY(source.Listen(name(), ReminderLink::Topic));
        QVERIFY(sourceDropsRawClient(source, frame(u"otherTopic"_s, ReminderLink::Item, QString())));
        QByteArray oversized(4, '\xff');
        QVERIFY(sourceDropsRawClient(source, oversized + QByteArray(16, 'x')));
        QByteArray garbage = frame(ReminderLink::Topic, ReminderLink::Item, QString());
        garbage.chop(3);
        qToBigEndian(quint32(garbage.size() - 4), garbage.data());
        QVERIFY(sourceDropsRawClient(source, garbage));
        const QByteArray notUtf8 = "\xff\xfe";
        QByteArray badTopic = lengthOf(notUtf8.size()) + notUtf8 + lengthOf(0) + lengthOf(0);
        QVERIFY(sourceDropsRawClient(source, lengthOf(badTopic.size()) + badTopic));
    }

    void valuesTravelAsUtf8()
    {
        ProgramLink source;
        QVERIFY(source.Listen(name(), ReminderLink::Topic));
        QLocalSocket raw;
        raw.connectToServer(name());
        QVERIFY(raw.waitForConnected(1000));
        raw.write(frame(ReminderLink::Topic, ReminderLink::Item, QString()));
        raw.flush();
        QTRY_COMPARE(source.LinkCount(), 1);
        const QString value = u"Υπενθύμιση"_s;
        source.SetItem(ReminderLink::Item, value);
        const QByteArray expected = frame(ReminderLink::Topic, ReminderLink::Item, value);
        QTRY_COMPARE(raw.bytesAvailable(), qint64(expected.size()));
        QCOMPARE(raw.readAll(), expected);
    }

    // The day book's side: it tries every half second until Brinomel is there, links again after
    // Brinomel quits and starts again, and stays quiet once the window has let go.
    void aFollowingClientRetriesAndRelinksUntilItStops()
    {
        ProgramLink client;
        QSignalSpy heard(&client, &ProgramLink::Changed);
        client.Follow(name(), ReminderLink::Topic, ReminderLink::Item);
        QVERIFY(!client.IsLinked());
        QVERIFY(client.IsRetrying());
        QTest::qWait(ProgramLink::RetryInterval + 200);
        QVERIFY(!client.IsLinked());
        QVERIFY(client.IsRetrying());

        auto source = std::make_unique<ProgramLink>();
        QVERIFY(source->Listen(name(), ReminderLink::Topic));
        QElapsedTimer waited;
        waited.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.IsLinked(), 2000);
        QVERIFY(waited.elapsed() <= ProgramLink::RetryInterval + 300);
        QVERIFY(!client.IsRetrying());
        QTRY_COMPARE(source->LinkCount(), 1);
        source->SetItem(ReminderLink::Item, u"UPDATE"_s);
        QTRY_COMPARE(heard.size(), 1);

        source.reset();
        QTRY_VERIFY(!client.IsLinked());
        QVERIFY(client.IsRetrying());
        source = std::make_unique<ProgramLink>();
        QVERIFY(source->Listen(name(), ReminderLink::Topic));
        waited.restart();
        QTRY_VERIFY_WITH_TIMEOUT(client.IsLinked(), 2000);
        QVERIFY(waited.elapsed() <= ProgramLink::RetryInterval + 300);
        QTRY_COMPARE(source->LinkCount(), 1);

        client.StopFollowing();
        QTRY_COMPARE(source->LinkCount(), 0);
        QVERIFY(!client.IsRetrying());
        source.reset();
        QTest::qWait(ProgramLink::RetryInterval + 100);
        QVERIFY(!client.IsRetrying());
    }

    void aMessageArrivingInPiecesStillLinks()
    {
        ProgramLink source;
        QVERIFY(source.Listen(name(), ReminderLink::Topic));
        QLocalSocket raw;
        raw.connectToServer(name());
        QVERIFY(raw.waitForConnected(1000));
        const QByteArray bytes = frame(ReminderLink::Topic, ReminderLink::Item, QString());
        for (char byte : bytes) {
            raw.write(&byte, 1);
            raw.flush();
            QTest::qWait(1);
        }
        QTRY_COMPARE(source.LinkCount(), 1);
        source.SetItem(ReminderLink::Item, u"UPDATE"_s);
        QTRY_COMPARE(raw.bytesAvailable(), qint64(frame(ReminderLink::Topic, ReminderLink::Item, u"UPDATE"_s).size()));
    }

    void listenClearsWhatACrashedRunLeftAndOnlyTheUserMayConnect()
    {
        QFile leftover(name());
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        ProgramLink source;
        QVERIFY(source.Listen(name(), ReminderLink::Topic));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(name()).permissions() & others, QFile::Permissions());
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
        QCOMPARE(ProgramLink::ServerName(ReminderLink::Program), dir.filePath(u"Brinomel"_s));
        if (runtime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime);
    }
};

QTEST_MAIN(tst_ProgramLink)
#include "tst_programlink.moc"
