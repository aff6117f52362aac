// The publishing run's confirmations survive whatever ends the run: a run killed right after a reply
// came in posts nothing again at the next run but the post in flight, also to a site that refuses
// a second add; and the next run trusts no log it finds.

#include "support/FileBytes.h"
#include "WebFixture.h"
#include "adverts/Advert.h"
#include "core/AppState.h"
#include "core/ElementStrings.h"
#include "core/SystemHelpers.h"
#include "core/Settings.h"
#include "webpublish/ConfirmationLog.h"
#include "webpublish/ConfirmationStore.h"
#include "webpublish/WebPost.h"
#include "webpublish/WebPublishRun.h"
#include "webpublish/WebReset.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <limits>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const char* const CrashOption = "--publish-and-crash-after";

// Every estate still to add, marked as the manager marks them.
void markPending(PublishList& estates)
{
    auto rs = dbMain->OpenRecordset(u"SELECT est_id FROM estates ORDER BY est_id"_s);
    for (; !rs->isEOF(); rs->MoveNext()) {
        auto item = PublishItemPtr::create();
        item->LoadEstate(rs->Fields(0).toInt());
        item->markForPost();
        estates.Add(item);
    }
}

// The second process: publishes every pending estate of the office (the folder's files, or the
// server's database at `office`) and is killed, as by a crash, the moment the reply to its post
// number `replies` has come in.
int publishAndCrash(int replies, const QString& folder, quint16 port, const QString& office)
{
    SetAppFolder(folder);
    SetAppExeName(u"Orvalis"_s);
    settings().DBFolder = office.isEmpty() ? folder : office;
    if (office.isEmpty())
        OpenDatabasePair(folder + u"Orvalis.MDB"_s, folder + u"User.MDB"_s);
    else
        OpenDatabasePair(office, office);
    ScriptedMessages messages;
    messages.answerAllWith(MsgResult::Ok);
    WebFixture::UseSite(port, folder);
    PublishList estates;
    markPending(estates);
    WebPublishRun w;
    w.SetLists(&estates, nullptr);
    // However long the run, no group is stored before the crash.
    w.SetConfirmationGroup(1000, 3'600'000);
    int done = 0;
    QObject::connect(&w.Post(), &WebPost::StateChange, [&](WebPost::TransferState state) {
        if (state == WebPost::TransferState::Done && ++done == replies)
            ::kill(::getpid(), SIGKILL);
    });
    w.Run();
    return 0;
}

// A run over every estate of the folder, each marked as the manager marks it.
struct EveryEstateRun
{
    PublishList estates;
    WebPublishRun w;
    EveryEstateRun()
    {
        markPending(estates);
        w.SetLists(&estates, nullptr);
        w.Run();
    }
};

// A log line with its check, as the log writes it.
QByteArray checkedLine(const QByteArray& text)
{
    return text + ' ' + QByteArray::number(qChecksum(text), 16).rightJustified(4, '0') + '\n';
}

struct Chunk
{
    QString table, action;
    qint32 id = 0;
    QString key() const { return table + u'/' + QString::number(id); }
};

QList<Chunk> chunksOf(const LoopbackHttpServer::SitePost& post)
{
    QList<Chunk> chunks;
    for (const QString& chunk : SplitXMLElements(GetXMLValue(post.data(), u"xml"_s, ValueKind::Text).toString(), u"chunk"_s))
        if (!chunk.isEmpty())
            chunks << Chunk{GetXMLValue(chunk, u"table"_s, ValueKind::Text).toString(), GetXMLValue(chunk, u"action"_s, ValueKind::Text).toString(),
                            GetXMLValue(GetXMLValue(chunk, u"data"_s, ValueKind::Text), u"id"_s, ValueKind::Whole).toInt()};
    return chunks;
}

// What the database says stands on the site: every estate advertisement and web picture that is
// published or to update.
QSet<QString> onSiteByDatabase()
{
    QSet<QString> things;
    for (const auto& [table, sql] : {qMakePair(u"objects"_s, u"SELECT est_id FROM est_advertise WHERE adv_postaction IN (2, 4)"_s),
                                     qMakePair(u"images"_s, u"SELECT img_id FROM est_images WHERE img_webimage<>0 AND img_postaction IN (2, 4)"_s),
                                     qMakePair(u"requests"_s, u"SELECT req_id FROM req_advertise WHERE adv_postaction IN (2, 4)"_s)})
        for (auto rs = dbMain->OpenRecordset(sql); !rs->isEOF(); rs->MoveNext())
            things << table + u'/' + rs->Fields(0).toString();
    return things;
}

// Runs the killing process until its kill.
void publishAndCrashIn(WebFixture& f, int replies)
{
    QProcess crashing;
    crashing.setProcessChannelMode(QProcess::ForwardedChannels);
    crashing.start(QCoreApplication::applicationFilePath(),
                   {QString::fromLatin1(CrashOption), QString::number(replies), f.folder.path(), QString::number(f.site.port()),
                    f.folder.serverAddress()});
    QEventLoop wait;
    QObject::connect(&crashing, &QProcess::finished, &wait, &QEventLoop::quit);
    QTimer::singleShot(120'000, &wait, &QEventLoop::quit);
    wait.exec();
    QCOMPARE(crashing.state(), QProcess::NotRunning);
    QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
    QCOMPARE(f.site.SitePosts().size(), replies);
}

int advState(WebFixture& f, qint32 id)
{
    return f.scalar(u"SELECT adv_postaction FROM est_advertise WHERE est_id=?"_s, {id}).toInt();
}

} // namespace

class TestConfirmationLog : public QObject
{
    Q_OBJECT

private slots:
    // Three estates with two new pictures each: posts 1-3 the first estate and its pictures, 4-6
    // the second, 7-9 the third. The run is killed between the site's reply and its line; the
    // site refuses to add twice what it holds, and either took the post in flight or never got it.
    void crashPostsAgainAtMostTheItemInFlight_data()
    {
        QTest::addColumn<int>("replies");
        QTest::addColumn<bool>("siteTookIt");
        QTest::addColumn<bool>("addedAgain");
        // A picture the site may hold is taken off it first, then added.
        QTest::newRow("at a picture's reply, the site took it") << 5 << true << true;
        QTest::newRow("at a picture's reply, the site never got it") << 5 << false << true;
        // The site's list says whether it holds the estate. Its two pictures are noted on the log
        // by then and neither went: each is taken off the site to be sure and added once.
        QTest::newRow("at an estate's reply, the site took it") << 7 << true << false;
        QTest::newRow("at an estate's reply, the site never got it") << 7 << false << true;
    }
    void crashPostsAgainAtMostTheItemInFlight()
    {
        QFETCH(int, replies);
        QFETCH(bool, siteTookIt);
        QFETCH(bool, addedAgain);
        WebFixture f;
        WebFixture::CatalogueSent();
        f.site.RefuseSecondAdd = true;
        QSet<QString> things;
        for (const QString& code : {u"E1"_s, u"E2"_s, u"E3"_s}) {
            const qint32 id = f.addEstate(code, 1);
            things << u"objects/"_s + QString::number(id);
            for (const QString& name : {code + u"a.jpg"_s, code + u"b.jpg"_s})
                things << u"images/"_s + QString::number(WebFixture::WebImage(id, name, 1));
        }
        publishAndCrashIn(f, replies);
        if (QTest::currentTestFailed())
            return;

        const Chunk inFlight = chunksOf(f.site.SitePosts().last()).first();
        QVERIFY(f.site.SiteHolds.contains(inFlight.key()));
        if (!siteTookIt) {
            // The site lost what it answered for.
            f.site.SiteHolds.remove(inFlight.key());
            f.site.SiteEstates.removeIf([&](const auto& estate) { return estate.first == inFlight.id; });
        }

        EveryEstateRun again;
        QCOMPARE(again.w.RunEnd(), WebPublishRun::End::Finished);
        QVERIFY(again.w.ReportEntries().filter(u"Σφάλμα"_s).isEmpty());
        QStringList addedTwice;
        for (qsizetype i = replies; i < f.site.SitePosts().size(); ++i)
            for (const Chunk& chunk : chunksOf(f.site.SitePosts().at(i)))
                if (chunk.action == u"add"_s && chunk.key() != inFlight.key()) {
                    for (qsizetype k = 0; k < replies; ++k)
                        for (const Chunk& before : chunksOf(f.site.SitePosts().at(k)))
                            if (before.key() == chunk.key())
                                addedTwice << chunk.key();
                }
        QVERIFY2(addedTwice.isEmpty(), qPrintable(addedTwice.join(u' ')));
        int inFlightAdds = 0;
        for (qsizetype i = replies; i < f.site.SitePosts().size(); ++i)
            for (const Chunk& chunk : chunksOf(f.site.SitePosts().at(i)))
                inFlightAdds += chunk.action == u"add"_s && chunk.key() == inFlight.key();
        QCOMPARE(inFlightAdds, addedAgain ? 1 : 0);
        // The site holds every thing once, and each is published.
        QCOMPARE(f.site.SiteHolds, things);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM est_advertise WHERE adv_postaction<>4"_s).toInt(), 0);
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM est_images WHERE img_postaction<>4"_s).toInt(), 0);
        // Nothing is in doubt any more: a further run posts nothing.
        const qsizetype posts = f.site.SitePosts().size();
        PublishList none;
        WebPublishRun third;
        third.SetLists(&none, nullptr);
        third.Run();
        QCOMPARE(third.RunEnd(), WebPublishRun::End::Finished);
        QCOMPARE(f.site.SitePosts().size(), posts);
    }

    // A picture whose add is in doubt (the run killed between the site's reply and its line, or the
    // connection dropped once the site took the post) is taken off the site and put back on it by
    // the next run, whichever estates that run holds; the site then holds what the database says.
    // E1 with picture a and E2 with picture b: posts E1, E1a, E2, E2b.
    void pictureInDoubtGoesBackOnTheSite_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QStringList>("laterRunHolds");
        QTest::newRow("killed, a later run of no estate") << true << QStringList();
        QTest::newRow("killed, a later run of the other estate") << true << QStringList{u"E2"_s};
        QTest::newRow("dropped, a later run of no estate") << false << QStringList();
        QTest::newRow("dropped, a later run of the other estate") << false << QStringList{u"E2"_s};
    }
    void pictureInDoubtGoesBackOnTheSite()
    {
        QFETCH(bool, killed);
        QFETCH(QStringList, laterRunHolds);
        WebFixture f;
        WebFixture::CatalogueSent();
        f.site.RefuseSecondAdd = true;
        f.site.keepAlive = true;
        QHash<QString, qint32> estates;
        for (const QString& code : {u"E1"_s, u"E2"_s})
            estates.insert(code, f.addEstate(code, 1));
        const qint32 picture = WebFixture::WebImage(estates.value(u"E1"_s), u"E1a.jpg"_s, 1);
        WebFixture::WebImage(estates.value(u"E2"_s), u"E2b.jpg"_s, 1);
        const QString inDoubt = u"images/"_s + QString::number(picture);
        if (killed) {
            publishAndCrashIn(f, 2);
            if (QTest::currentTestFailed())
                return;
        } else {
            f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::Results);
            f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::Dropped);
            EveryEstateRun first;
            QCOMPARE(first.w.ReportEntries().filter(u"Σφάλμα αποστολής εικόνας"_s).size(), 1);
        }
        QVERIFY(f.site.SiteHolds.contains(inDoubt));
        QCOMPARE(f.scalar(u"SELECT img_postaction FROM est_images WHERE img_id=?"_s, {picture}).toInt(), 1);

        const qsizetype before = f.site.SitePosts().size();
        PublishList later;
        for (const QString& code : laterRunHolds) {
            auto item = PublishItemPtr::create();
            item->LoadEstate(estates.value(code));
            item->markForPost();
            later.Add(item);
        }
        WebPublishRun run;
        run.SetLists(&later, nullptr);
        run.Run();
        QCOMPARE(run.RunEnd(), WebPublishRun::End::Finished);
        QVERIFY2(run.ReportEntries().filter(u"Σφάλμα"_s).isEmpty(), qPrintable(run.ReportEntries().join(u'\n')));
        // Taken off once and put back once.
        QStringList actions;
        for (qsizetype i = before; i < f.site.SitePosts().size(); ++i)
            for (const Chunk& chunk : chunksOf(f.site.SitePosts().at(i)))
                if (chunk.key() == inDoubt)
                    actions << chunk.action;
        QCOMPARE(actions, (QStringList{u"delete"_s, u"add"_s}));
        QCOMPARE(f.scalar(u"SELECT img_postaction FROM est_images WHERE img_id=?"_s, {picture}).toInt(), 4);
        QCOMPARE(f.site.SiteHolds, onSiteByDatabase());

        // Nothing is left in doubt: a further run of no estate posts nothing.
        const qsizetype posts = f.site.SitePosts().size();
        PublishList none;
        WebPublishRun third;
        third.SetLists(&none, nullptr);
        third.Run();
        QCOMPARE(third.RunEnd(), WebPublishRun::End::Finished);
        QCOMPARE(f.site.SitePosts().size(), posts);
        QCOMPARE(f.site.SiteHolds, onSiteByDatabase());
    }

    // The same for a request advertisement whose add went and whose reply was lost.
    void requestInDoubtGoesBackOnTheSite()
    {
        WebFixture f;
        WebFixture::CatalogueSent();
        f.site.RefuseSecondAdd = true;
        const qint32 id = f.addRequest(u"R1"_s, 1);
        const QString key = u"requests/"_s + QString::number(id);
        {
            PublishList requests;
            auto item = PublishItemPtr::create();
            item->LoadRequest(id);
            item->markForPost();
            requests.Add(item);
            f.site.QueueAnswer(LoopbackHttpServer::SiteAnswer::Dropped);
            WebPublishRun first;
            first.SetLists(nullptr, &requests);
            first.Run();
            QCOMPARE(first.RunEnd(), WebPublishRun::End::Failed);
        }
        QVERIFY(f.site.SiteHolds.contains(key));
        const qsizetype before = f.site.SitePosts().size();
        WebPublishRun later;
        later.Run();
        QCOMPARE(later.RunEnd(), WebPublishRun::End::Finished);
        QStringList actions;
        for (qsizetype i = before; i < f.site.SitePosts().size(); ++i)
            for (const Chunk& chunk : chunksOf(f.site.SitePosts().at(i)))
                if (chunk.key() == key)
                    actions << chunk.action;
        QCOMPARE(actions, (QStringList{u"delete"_s, u"add"_s}));
        QCOMPARE(f.scalar(u"SELECT adv_postaction FROM req_advertise WHERE req_id=?"_s, {id}).toInt(), 4);
        QCOMPARE(f.site.SiteHolds, onSiteByDatabase());
    }

    // A confirmation left unstored in the log by a run that ended, and what happened since. The
    // site took the add of the advertisement. sentAs: how the next run sends the advertisement
    // ("" not at all); it ends published.
    void confirmationMarksOnlyThePostedState_data()
    {
        QTest::addColumn<QString>("since");
        QTest::addColumn<bool>("olderForm");
        QTest::addColumn<QString>("sentAs");
        QTest::newRow("nothing") << u"nothing"_s << false << QString();
        QTest::newRow("advertisement edited") << u"edited"_s << false << u"update"_s;
        QTest::newRow("estate changed by a partner's receive") << u"received"_s << false << u"update"_s;
        QTest::newRow("web reset") << u"reset"_s << false << u"add"_s;
        // A line of the older form names no state: the site's list decides, and an advertisement
        // it holds is sent again as an update, never marked published unseen.
        QTest::newRow("older form, nothing") << u"nothing"_s << true << u"update"_s;
        QTest::newRow("older form, advertisement edited") << u"edited"_s << true << u"update"_s;
        QTest::newRow("older form, the site emptied") << u"emptied"_s << true << u"add"_s;
    }
    void confirmationMarksOnlyThePostedState()
    {
        QFETCH(QString, since);
        QFETCH(bool, olderForm);
        QFETCH(QString, sentAs);
        WebFixture f;
        WebFixture::CatalogueSent();
        f.site.RefuseSecondAdd = true;
        const qint32 id = f.addEstate(u"E1"_s, 1);
        const QString key = u"objects/"_s + QString::number(id);
        f.site.SiteHolds.insert(key);
        f.site.SiteEstates << qMakePair(id, u"E1"_s);
        const Confirmed confirmed{WebTable::Objects, id, QDate(2026, 3, 4), WebFixture::Stamp, WebPublishStore::PostedState(WebTable::Objects, id),
                                  WebPublishStore::WebEpoch()};
        const QString path = ConfirmationLogPath();
        if (olderForm) {
            const QString uid = NewUID();
            WebPublishStore::RegisterConfirmationLog(uid);
            const QByteArray line = "1 9 " + QByteArray::number(id) + " 2026-03-04 " + QByteArray::number(WebFixture::Stamp);
            WriteFileBytes(path, "OrvalisWebPosted 1 " + uid.toLatin1() + '\n' + checkedLine(line));
        } else {
            ConfirmationLog log;
            ConfirmationLog::Found found;
            QVERIFY(log.Take(path, found));
            QVERIFY(log.Append({confirmed}));
        }
        if (since == u"edited"_s) {
            Advert advert;
            advert.Load(id, Advert::EstateAdvert);
            advert.AdvText = u"<GR>Ανακαινισμένο διαμέρισμα</GR>"_s;
            advert.Save(id);
        } else if (since == u"received"_s) {
            // What a partner's receive writes: the record's columns, not the advertisement.
            dbMain->Execute(u"UPDATE estates SET est_scopeprice=99000, last_update=2603041100 WHERE est_id=?"_s, {id});
        } else if (since == u"reset"_s || since == u"emptied"_s) {
            f.site.SiteHolds.clear();
            f.site.SiteEstates.clear();
            if (since == u"reset"_s)
                ResetWebPostStates();
        }

        EveryEstateRun run;
        QCOMPARE(run.w.RunEnd(), WebPublishRun::End::Finished);
        QStringList sent;
        for (const auto& post : f.site.SitePosts())
            for (const Chunk& chunk : chunksOf(post))
                if (chunk.key() == key)
                    sent << chunk.action;
        QCOMPARE(sent, sentAs.isEmpty() ? QStringList() : QStringList{sentAs});
        if (since == u"edited"_s)
            QVERIFY(f.site.SitePosts().last().data().contains(u"Ανακαινισμένο"_s));
        QCOMPARE(advState(f, id), 4);
        QVERIFY(f.site.SiteHolds.contains(key));
    }

    // Every add is on the log by the time the site has it, also when the file is cut back between
    // the adds noted ahead and their posts (a group stored after every reply); the adds of an
    // estate the site refused, which never went, leave no doubt behind.
    void everyAddIsOnTheLogWhenTheSiteHasIt_data()
    {
        QTest::addColumn<qint64>("groupMillis");
        QTest::addColumn<bool>("refuseFirst");
        QTest::newRow("groups as usual") << qint64(3'600'000) << false;
        QTest::newRow("a group after every reply") << qint64(0) << false;
        QTest::newRow("the first estate refused") << qint64(0) << true;
    }
    void everyAddIsOnTheLogWhenTheSiteHasIt()
    {
        QFETCH(qint64, groupMillis);
        QFETCH(bool, refuseFirst);
        WebFixture f;
        WebFixture::CatalogueSent();
        f.site.RefuseSecondAdd = true;
        QList<qint32> estates;
        for (const QString& code : {u"E1"_s, u"E2"_s}) {
            estates << f.addEstate(code, 1);
            for (const QString& name : {code + u"a.jpg"_s, code + u"b.jpg"_s})
                WebFixture::WebImage(estates.last(), name, 1);
        }
        if (refuseFirst)
            f.site.FailChunk(u"objects"_s, estates.first());
        const QHash<QString, WebTable> tables = {{u"objects"_s, WebTable::Objects}, {u"images"_s, WebTable::Images}};
        // The things the log holds in doubt now, as "table/id" of the stored table numbers.
        const auto noted = [] {
            QSet<QString> things;
            for (const QByteArray& line : FileBytes(ConfirmationLogPath()).split('\n'))
                if (const QList<QByteArray> parts = line.split(' '); parts.size() == 9 && parts[1] == "P")
                    things << QString::fromLatin1(parts[2] + '/' + parts[3]);
            return things;
        };
        QStringList missing;
        PublishList list;
        markPending(list);
        WebPublishRun w;
        w.SetLists(&list, nullptr);
        w.SetConfirmationGroup(1000, groupMillis);
        connect(&w.Post(), &WebPost::StateChange, this, [&](WebPost::TransferState state) {
            if (state == WebPost::TransferState::Sending || f.site.SitePosts().isEmpty())
                return;
            const QSet<QString> held = noted();
            for (const Chunk& chunk : chunksOf(f.site.SitePosts().last()))
                if (chunk.action == u"add"_s && tables.contains(chunk.table))
                    if (const QString key = QString::number(StoredTable(tables.value(chunk.table))) + u'/' + QString::number(chunk.id); !held.contains(key))
                        missing << chunk.key();
        });
        w.Run();
        QCOMPARE(w.RunEnd(), refuseFirst ? WebPublishRun::End::Failed : WebPublishRun::End::Finished);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
        QCOMPARE(f.site.SitePosts().size(), refuseFirst ? 1 : 6);
        // Nothing is left in doubt: the next run takes nothing off the site.
        QCOMPARE(noted(), QSet<QString>());
        const qsizetype before = f.site.SitePosts().size();
        EveryEstateRun again;
        for (qsizetype i = before; i < f.site.SitePosts().size(); ++i)
            for (const Chunk& chunk : chunksOf(f.site.SitePosts().at(i)))
                QVERIFY2(chunk.action != u"delete"_s, qPrintable(chunk.key()));
    }

    // A line numbered at the counter's end is stored, and the lines after it are read by the
    // next recovery: the log goes on under new numbers.
    void counterAtItsEndGoesOn_data()
    {
        QTest::addColumn<qint64>("number");
        QTest::newRow("2^63-1") << std::numeric_limits<qint64>::max();
        QTest::newRow("near the end") << std::numeric_limits<qint64>::max() - 1;
        QTest::newRow("past the renumbering") << ConfirmationLog::RenumberAt + 1;
    }
    void counterAtItsEndGoesOn()
    {
        QFETCH(qint64, number);
        WebFixture f;
        const qint32 first = f.addEstate(u"E1"_s, 1), second = f.addEstate(u"E2"_s, 1);
        const QString path = ConfirmationLogPath();
        const auto confirmation = [](qint32 id) {
            return Confirmed{WebTable::Objects, id, QDate(2026, 3, 4), WebFixture::Stamp, WebPublishStore::PostedState(WebTable::Objects, id),
                             WebPublishStore::WebEpoch()};
        };
        {
            ConfirmationLog log;
            ConfirmationLog::Found found;
            QVERIFY(log.Take(path, found));
        }
        const QByteArray bytes = FileBytes(path);
        const Confirmed c = confirmation(first);
        const QByteArray text = QByteArray::number(number) + " C 9 " + QByteArray::number(first) + " 2026-03-04 "
            + QByteArray::number(c.stamp) + ' ' + QByteArray::number(c.epoch) + ' ' + QByteArray::number(c.state);
        WriteFileBytes(path, bytes + checkedLine(text));
        {
            ConfirmationStore store;
            ConfirmationLog::Found found;
            store.Open(path, found);
            QCOMPARE(found.unstored, QList<Confirmed>{c});
            QCOMPARE(advState(f, first), 4);
            store.SetGroup(1000, 3'600'000);
            // Kept on the log, and the run ends without storing it.
            store.Keep({confirmation(second)});
        }
        ConfirmationLog next;
        ConfirmationLog::Found found;
        QVERIFY(next.Take(path, found));
        QCOMPARE(found.unstored, QList<Confirmed>{confirmation(second)});
        QVERIFY(!found.damaged);
        QVERIFY(next.Last() < ConfirmationLog::RenumberAt);
    }

    // The log's name held by a link is not followed: what the link points to stays as it was, the
    // link is kept aside, and the run says so and keeps a log of its own.
    void linkedLogIsNotFollowed_data()
    {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("a link to an empty file") << true;
        QTest::newRow("a link to nowhere") << false;
    }
    void linkedLogIsNotFollowed()
    {
        QFETCH(bool, targetExists);
        WebFixture f;
        WebFixture::CatalogueSent();
        const qint32 id = f.addEstate(u"E1"_s, 1);
        const QString path = ConfirmationLogPath();
        const QString target = f.folder.path() + u"elsewhere.txt"_s;
        if (targetExists)
            WriteFileBytes(target, QByteArray());
        QVERIFY(QFile::link(target, path));

        EveryEstateRun run;
        QCOMPARE(run.w.RunEnd(), WebPublishRun::End::Finished);
        QCOMPARE(advState(f, id), 4);
        QCOMPARE(QFileInfo::exists(target), targetExists);
        if (targetExists)
            QCOMPARE(FileBytes(target), QByteArray());
        const QStringList report = run.w.ReportEntries().filter(u"δεν ακολουθήθηκε"_s);
        QCOMPARE(report.size(), 1);
        QVERIFY(report.first().contains(path.toHtmlEscaped()));
        const QFileInfo log(path);
        QVERIFY(!log.isSymLink());
        QVERIFY(FileBytes(path).startsWith("OrvalisWebPosted 2 "));
        const QStringList aside = QDir(log.absolutePath()).entryList({log.fileName() + u".*"_s}, QDir::System | QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY(QFileInfo(log.absolutePath() + u'/' + aside.first()).isSymLink());
        QCOMPARE(QFileInfo(log.absolutePath() + u'/' + aside.first()).symLinkTarget(), target);
    }

    // What a run finds in the log it takes. The two estates' advertisements were confirmed and
    // written to the log by a run that then ended without storing them; the file is then as each
    // row says. states: the advertisements' post states after the run; sent: which of the two the
    // run posted.
    void recoveryTrustsNoLogItFinds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QList<int>>("sent");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("keptAside");
        const QString damaged = u"είχε γραμμές που δεν διαβάζονται"_s;
        const QString foreign = u"δεν είναι αρχείο επιβεβαιώσεων αυτής της βάσης δεδομένων"_s;
        const QList<int> both{0, 1}, none;
        QTest::newRow("as written") << u"intact"_s << QList<int>{4, 4} << none << QString() << false;
        QTest::newRow("last line cut") << u"cut"_s << QList<int>{4, 4} << none << QString() << false;
        QTest::newRow("garbage between the lines") << u"garbage"_s << QList<int>{4, 4} << none << damaged << true;
        QTest::newRow("a line that does not check out") << u"altered"_s << QList<int>{4, 4} << QList<int>{1} << damaged << true;
        // Changed since and not marked for this run: the change is still to publish.
        QTest::newRow("lines stored already") << u"stored"_s << QList<int>{2, 2} << none << QString() << false;
        QTest::newRow("not a log") << u"foreign"_s << QList<int>{4, 4} << both << foreign << true;
        QTest::newRow("log of another database") << u"other"_s << QList<int>{4, 4} << both << foreign << true;
        QTest::newRow("too big to be a log") << u"huge"_s << QList<int>{4, 4} << both << foreign << true;
        QTest::newRow("empty") << u"empty"_s << QList<int>{4, 4} << both << QString() << false;
    }
    void recoveryTrustsNoLogItFinds()
    {
        QFETCH(QString, file);
        QFETCH(QList<int>, states);
        QFETCH(QList<int>, sent);
        QFETCH(QString, entry);
        QFETCH(bool, keptAside);
        WebFixture f;
        WebFixture::CatalogueSent();
        const QList<qint32> ids{f.addEstate(u"E1"_s, 1), f.addEstate(u"E2"_s, 1)};
        const QString path = ConfirmationLogPath();
        {
            ConfirmationLog log;
            ConfirmationLog::Found found;
            QVERIFY(log.Take(path, found));
            for (qint32 id : ids)
                QVERIFY(log.Append({Confirmed{WebTable::Objects, id, QDate(2026, 3, 4), WebFixture::Stamp,
                                              WebPublishStore::PostedState(WebTable::Objects, id), WebPublishStore::WebEpoch()}}));
            if (file == u"stored"_s) {
                // Stored, but the cut of the file never reached the disk; the estates were changed since.
                WebPublishStore::StoreConfirmed({}, log.Uid(), log.Last());
                dbMain->Execute(u"UPDATE est_advertise SET adv_postaction=2"_s);
            }
        }
        QByteArray bytes = FileBytes(path);
        const qsizetype header = bytes.indexOf('\n') + 1;
        if (file == u"cut"_s)
            bytes += "3 9 7 2026-03-0";
        else if (file == u"garbage"_s)
            bytes.insert(bytes.indexOf('\n', header) + 1, "\x01\xff garbage <xml>\n\n");
        else if (file == u"altered"_s)
            bytes.replace(bytes.lastIndexOf("2026-03-04"), 10, "2026-03-09");
        else if (file == u"foreign"_s)
            bytes = "Λίστα για τα ψώνια\nγάλα\n";
        else if (file == u"other"_s)
            bytes.replace(header - 33, 32, QByteArray(32, 'A'));
        else if (file == u"huge"_s)
            bytes += QByteArray(ConfirmationLog::MaxBytes, '\n');
        else if (file == u"empty"_s)
            bytes.clear();
        WriteFileBytes(path, bytes);

        PublishList estates;
        markPending(estates);
        if (file == u"stored"_s)
            for (int i = 1; i <= estates.ListCount(); ++i)
                estates.List(i)->WebAction = PostState::None;
        WebPublishRun w;
        w.SetLists(&estates, nullptr);
        w.Run();
        QCOMPARE(w.RunEnd(), WebPublishRun::End::Finished);
        // What the log confirmed is stored, shows in the items and is not sent again.
        QList<int> posted;
        for (const auto& post : f.site.SitePosts())
            for (const Chunk& chunk : chunksOf(post))
                posted << int(ids.indexOf(chunk.id));
        QCOMPARE(posted, sent);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(advState(f, ids[i]), states[i]);
            QCOMPARE(StoredPost(estates.List(i + 1)->AdvPostAction), states[i]);
        }
        const QStringList report = w.ReportEntries().filter(u"Αρχείο επιβεβαιώσεων"_s);
        QCOMPARE(report.size(), entry.isEmpty() ? 0 : 1);
        if (!entry.isEmpty()) {
            QVERIFY(report.first().contains(entry));
            QVERIFY(report.first().contains(path.toHtmlEscaped()));
        }
        // Nothing is lost: a file not used whole is kept aside as it was.
        const QFileInfo log(path);
        const QStringList aside = QDir(log.absolutePath()).entryList({log.fileName() + u".*"_s});
        QCOMPARE(aside.size(), keptAside ? 1 : 0);
        if (keptAside) {
            QCOMPARE(FileBytes(log.absolutePath() + u'/' + aside.first()), bytes);
            QVERIFY(report.first().contains(aside.first()));
        }
        // The log left for the next run holds its first line alone.
        const QByteArray left = FileBytes(path);
        QVERIFY(left.startsWith("OrvalisWebPosted 2 "));
        QCOMPARE(left.count('\n'), 1);
    }

    // While another run holds the log, each reply is stored as it comes in.
    void heldLogStoresEachReplyAtOnce()
    {
        WebFixture f;
        WebFixture::CatalogueSent();
        f.addEstate(u"E1"_s, 1);
        f.addEstate(u"E2"_s, 1);
        ConfirmationLog other;
        ConfirmationLog::Found found;
        QVERIFY(other.Take(ConfirmationLogPath(), found));
        PublishList estates;
        markPending(estates);
        WebPublishRun w;
        w.SetLists(&estates, nullptr);
        w.SetConfirmationGroup(1000, 3'600'000);
        QList<int> stored;
        connect(&w.Post(), &WebPost::StateChange, this, [&](WebPost::TransferState state) {
            if (state == WebPost::TransferState::Sending)
                stored << f.scalar(u"SELECT COUNT(*) FROM est_advertise WHERE adv_postaction=4"_s).toInt();
        });
        w.Run();
        QCOMPARE(w.RunEnd(), WebPublishRun::End::Finished);
        QCOMPARE(stored, (QList<int>{0, 1}));
        QCOMPARE(FileBytes(ConfirmationLogPath()).count('\n'), 1);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 6 && qstrcmp(argv[1], CrashOption) == 0)
        return publishAndCrash(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]), quint16(QByteArray(argv[4]).toUInt()),
                               QString::fromLocal8Bit(argv[5]));
    TestConfirmationLog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_confirmationlog.moc"
