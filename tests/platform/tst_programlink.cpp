#include "platform/network/ProgramLink.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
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
        if (!raw.waitForConnected(TestWaitMillis))
            return false;
        QSignalSpy gone(&raw, &QLocalSocket::disconnected);
        raw.write(bytes);
        raw.flush();
        return gone.wait(TestWaitMillis) && source.LinkCount() == 0;
    }

private slots:
    void sourceSendsEveryValueInOrderToTheClientsOfItsItem()
    {
        ProgramLink source;
        QVERIFY(source.Listen(name(), ReminderLink::Topic, {ReminderLink::Item, u"otherItem"_s}));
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
        QVERIFY(source->Listen(name(), ReminderLink::Topic, {ReminderLink::Item}));
        QVERIFY(client.Connect(name(), ReminderLink::Topic, ReminderLink::Item));
        QTRY_COMPARE(source->LinkCount(), 1);
        QSignalSpy closed(&client, &ProgramLink::Closed);
        source.reset();
        QVERIFY(closed.wait(TestWaitMillis));
        QVERIFY(!client.IsLinked());

        source = std::make_unique<ProgramLink>();
        QVERIFY(source->Listen(name(), ReminderLink::Topic, {ReminderLink::Item}));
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
        QVERIFY(source.Listen(name(), ReminderLink::Topic, {ReminderLink::Item}));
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

    // A client that links ever new item names, 60 KB each, is dropped at the first one the source
    // does not publish; the source keeps nothing of it and serves its real clients as before.
    void sourceDropsAClientAskingForItemsItDoesNotPublish()
    {
        ProgramLink source;
        QVERIFY(source.Listen(name(), ReminderLink::Topic, {ReminderLink::Item}));
        ProgramLink client;
        QVERIFY(client.Connect(name(), ReminderLink::Topic, ReminderLink::Item));
        QTRY_COMPARE(source.LinkCount(), 1);

        QLocalSocket flood;
        flood.connectToServer(name());
        QVERIFY(flood.waitForConnected(TestWaitMillis));
        QSignalSpy gone(&flood, &QLocalSocket::disconnected);
        for (int n = 0; n < 40 && flood.state() == QLocalSocket::ConnectedState; ++n) {
            flood.write(frame(ReminderLink::Topic, QString(30000, QLatin1Char(char('a' + n % 26))) + QString::number(n), {}));
            flood.flush();
            QCoreApplication::processEvents();
        }
        QVERIFY(gone.size() == 1 || gone.wait(TestWaitMillis));
        QCOMPARE(source.LinkCount(), 1);

        ProgramLink unknown;
        QSignalSpy closed(&unknown, &ProgramLink::Closed);
        QVERIFY(unknown.Connect(name(), ReminderLink::Topic, u"otherItem"_s));
        QVERIFY(closed.wait(TestWaitMillis));

        QSignalSpy heard(&client, &ProgramLink::Changed);
        source.SetItem(ReminderLink::Item, u"UPDATE"_s);
        QTRY_COMPARE(heard.size(), 1);
    }

    // Peers that link and then fall silent fill every place; each newcomer takes the place of the
    // one silent longest, so Orvalis still links and hears its values.
    void aFullHouseOfSilentPeersGivesWayToANewcomer()
    {
        ProgramLink source;
        QVERIFY(source.Listen(name(), ReminderLink::Topic, {ReminderLink::Item}));
        std::vector<std::unique_ptr<QLocalSocket>> silent;
        for (int n = 0; n < ProgramLink::MaxPeers; ++n) {
            silent.push_back(std::make_unique<QLocalSocket>());
            silent.back()->connectToServer(name());
            QVERIFY(silent.back()->waitForConnected(TestWaitMillis));
            silent.back()->write(frame(ReminderLink::Topic, ReminderLink::Item, {}));
            silent.back()->flush();
            QTRY_COMPARE(source.LinkCount(), n + 1);
        }
        const auto connected = [&] {
            int count = 0;
            for (const auto& socket : silent)
                count += socket->state() == QLocalSocket::ConnectedState ? 1 : 0;
            return count;
        };
        QCOMPARE(connected(), int(ProgramLink::MaxPeers));

        ProgramLink orvalis;
        QVERIFY(orvalis.Connect(name(), ReminderLink::Topic, ReminderLink::Item));
        QTRY_COMPARE(silent.front()->state(), QLocalSocket::UnconnectedState);
        QCOMPARE(connected(), int(ProgramLink::MaxPeers) - 1);
        QTRY_COMPARE(source.LinkCount(), int(ProgramLink::MaxPeers));
        QSignalSpy heard(&orvalis, &ProgramLink::Changed);
        source.SetItem(ReminderLink::Item, u"UPDATE"_s);
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(heard.first().first().toString(), u"UPDATE"_s);

        // A peer that speaks again is no longer the quietest: the next newcomer takes another place.
        QSignalSpy linked(&source, &ProgramLink::Linked);
        silent[1]->write(frame(ReminderLink::Topic, ReminderLink::Item, {}));
        silent[1]->flush();
        QVERIFY(linked.wait(TestWaitMillis));
        QLocalSocket late;
        late.connectToServer(name());
        QVERIFY(late.waitForConnected(TestWaitMillis));
        QTRY_COMPARE(silent[2]->state(), QLocalSocket::UnconnectedState);
        QCOMPARE(silent[1]->state(), QLocalSocket::ConnectedState);
        QVERIFY(orvalis.IsLinked());
    }

    // Clients that connect and ask for nothing, or for half a message, hold their places only for a
    // while: a full house of them cannot keep Orvalis from linking.
    void idleClientsCannotKeepOrvalisOut()
    {
        ProgramLink source;
        source.SetLinkDeadline(100);
        QVERIFY(source.Listen(name(), ReminderLink::Topic, {ReminderLink::Item}));
        std::vector<std::unique_ptr<QLocalSocket>> idle;
        for (int n = 0; n < ProgramLink::MaxPeers; ++n) {
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(name());
            QVERIFY(idle.back()->waitForConnected(TestWaitMillis));
        }
        idle.back()->write(frame(ReminderLink::Topic, ReminderLink::Item, {}).left(10));
        idle.back()->flush();

        ProgramLink orvalis;
        orvalis.Follow(name(), ReminderLink::Topic, ReminderLink::Item);
        QTRY_COMPARE(source.LinkCount(), 1);
        for (const auto& socket : idle)
            QTRY_COMPARE(socket->state(), QLocalSocket::UnconnectedState);
        // Once linked, a client keeps its place however long it stays quiet.
        QTest::qWait(300);
        QCOMPARE(source.LinkCount(), 1);
        QVERIFY(orvalis.IsLinked());
        QSignalSpy heard(&orvalis, &ProgramLink::Changed);
        source.SetItem(ReminderLink::Item, u"UPDATE"_s);
        QTRY_COMPARE(heard.size(), 1);
    }

    // A client that links and then reads nothing would make the source hold every value for it.
    void sourceDropsAClientThatReadsNothing()
    {
        ProgramLink source;
        QVERIFY(source.Listen(name(), ReminderLink::Topic, {ReminderLink::Item}));
        ProgramLink reader;
        QVERIFY(reader.Connect(name(), ReminderLink::Topic, ReminderLink::Item));
        QLocalSocket stalled;
        stalled.setReadBufferSize(1);
        stalled.connectToServer(name());
        QVERIFY(stalled.waitForConnected(TestWaitMillis));
        stalled.write(frame(ReminderLink::Topic, ReminderLink::Item, {}));
        stalled.flush();
        QTRY_COMPARE(source.LinkCount(), 2);

        QSignalSpy heard(&reader, &ProgramLink::Changed);
        const QString value(30000, u'ω');   // 60 KB of UTF-8
        const int sends = int(3 * ProgramLink::MaxQueued / (2 * value.size()));
        for (int n = 1; n <= sends; ++n) {
            source.SetItem(ReminderLink::Item, value);
            QTRY_COMPARE(heard.size(), n);
        }
        QTRY_COMPARE(source.LinkCount(), 1);
        QCOMPARE(heard.last().at(0).toString(), value);
    }

    // The client's side of a source that floods it: it reads a bounded piece at a time, and every
    // value still arrives, in order, with the link kept.
    void clientHearsAFloodingSourceInOrder()
    {
        QLocalServer server;
        QVERIFY(server.listen(name()));
        ProgramLink client;
        QVERIFY(client.Connect(name(), ReminderLink::Topic, ReminderLink::Item));
        QVERIFY(server.waitForNewConnection(TestWaitMillis));
        QLocalSocket* source = server.nextPendingConnection();
        const int count = 2000;
        const QString big(20000, u'λ');
        QByteArray all;
        for (int n = 0; n < count; ++n)
            all += frame(ReminderLink::Topic, ReminderLink::Item, n % 2 ? QString::number(n) : big + QString::number(n));
        source->write(all);
        all.clear();

        int heard = 0;
        bool inOrder = true;
        QObject context;
        connect(&client, &ProgramLink::Changed, &context, [&](const QString& value) {
            inOrder = inOrder && value.endsWith(QString::number(heard));
            ++heard;
        });
        QTRY_COMPARE_WITH_TIMEOUT(heard, count, 30000);
        QVERIFY(inOrder);
        QVERIFY(client.IsLinked());
    }

    void valuesTravelAsUtf8()
    {
        ProgramLink source;
        QVERIFY(source.Listen(name(), ReminderLink::Topic, {ReminderLink::Item}));
        QLocalSocket raw;
        raw.connectToServer(name());
        QVERIFY(raw.waitForConnected(TestWaitMillis));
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
    // Brinomel quits and starts again, and stays quiet once the window has let go. Its tries are
    // counted by its own timer's ticks: linked at the first tick after Brinomel is there.
    void aFollowingClientRetriesAndRelinksUntilItStops()
    {
        ProgramLink client;
        QSignalSpy heard(&client, &ProgramLink::Changed);
        client.Follow(name(), ReminderLink::Topic, ReminderLink::Item);
        QVERIFY(!client.IsLinked());
        QVERIFY(client.IsRetrying());
        QCOMPARE(client.RetryTimer().interval(), ProgramLink::RetryInterval);
        QSignalSpy tries(&client.RetryTimer(), &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(tries.size() >= 2, 30000);
        QVERIFY(!client.IsLinked());
        QVERIFY(client.IsRetrying());

        // The spy hears a tick after the client's own try has run.
        auto source = std::make_unique<ProgramLink>();
        QVERIFY(source->Listen(name(), ReminderLink::Topic, {ReminderLink::Item}));
        tries.clear();
        QTRY_VERIFY_WITH_TIMEOUT(tries.size() >= 1, 30000);
        QVERIFY(client.IsLinked());
        QVERIFY(!client.IsRetrying());
        QTRY_COMPARE(source->LinkCount(), 1);
        source->SetItem(ReminderLink::Item, u"UPDATE"_s);
        QTRY_COMPARE(heard.size(), 1);

        source.reset();
        QTRY_VERIFY(!client.IsLinked());
        QVERIFY(client.IsRetrying());
        QCOMPARE(client.RetryTimer().interval(), ProgramLink::RetryInterval);
        source = std::make_unique<ProgramLink>();
        QVERIFY(source->Listen(name(), ReminderLink::Topic, {ReminderLink::Item}));
        tries.clear();
        QTRY_VERIFY_WITH_TIMEOUT(tries.size() >= 1, 30000);
        QVERIFY(client.IsLinked());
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
        QVERIFY(source.Listen(name(), ReminderLink::Topic, {ReminderLink::Item}));
        QLocalSocket raw;
        raw.connectToServer(name());
        QVERIFY(raw.waitForConnected(TestWaitMillis));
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
        QVERIFY(source.Listen(name(), ReminderLink::Topic, {ReminderLink::Item}));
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
