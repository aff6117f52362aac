#include "exchange/ExchangeFixture.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/LocationCatalogue.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/AppState.h"
#include "core/RecordSave.h"
#include "estates/Estate.h"
#include "core/ElementStrings.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "exchange/RefusedPictures.h"
#include "exchange/SyncEngine.h"
#include "exchange/WorkGroup.h"
#include "images/ImageConverter.h"
#include "images/ImageFiles.h"
#include "images/UuCodec.h"
#include "parties/Client.h"
#include "platform/engines/OfficePlace.h"
#include "platform/engines/SqlFunctions.h"
#include "platform/files/OwnFiles.h"
#include "platform/files/CodePage.h"
#include "platform/files/PictureCheck.h"
#include "support/ServerCluster.h"
#include "support/WireProxy.h"
#include "support/ExchangeServer.h"
#include "support/FileBytes.h"
#include "support/FullDisk.h"
#include "support/ScriptedMessages.h"
#include "types/TypeCatalogue.h"
#include "webpublish/WebPost.h"

#include <algorithm>
#include <libpq-fe.h>
#include <zlib.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QNetworkProxy>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

class tst_ExchangeRun : public QObject
{
    Q_OBJECT

    std::optional<ExchangeFixture> fx;

    // The partner's station, with databases of its own.
    void becomePartner()
    {
        fx->Leave();
        fx->Join(u"BB-22"_s);
        fx->StoreWorkgroup();
    }
    static QString tag(ObjectKind kind, qint32 id, ChangeAction action = ChangeAction::Added)
    {
        return u"<ID>%1</ID><TYPE>%2</TYPE><ACTION>%3</ACTION>"_s.arg(id).arg(qint32(kind)).arg(qint32(action));
    }
    static qint32 addClient(const QString& last, const QString& notes = {})
    {
        Client c;
        c.LName = last;
        c.Notes = notes;
        c.Save();
        return c.ID;
    }

    // A record a partner sent, waiting on the server for this station.
    void received(ObjectKind kind, const QString& uid, const QString& data, ChangeAction action = ChangeAction::Changed)
    {
        ExchangeServer::Object o;
        o.recipient = 3;
        o.sender = 12;
        o.logdate = u"2601010000"_s;
        o.uid = uid;
        o.type = QString::number(qint32(kind));
        o.action = QString::number(qint32(action));
        o.objdata = GetXMLValue(MakeXMLElementEscaped(u"d"_s, data), u"d"_s, ValueKind::Text).toString();
        fx->server.objects << o;
    }
    static QString clientRecord(const QString& last, qint64 stamp)
    {
        return u"<lname>%1</lname><update>%2</update>"_s.arg(last).arg(stamp);
    }
    static QString uidOf(QChar c) { return QString(32, c); }
    // Receives that many new clients: each is stored, and the partner's server clears its queue.
    void receiveNewClients(int records)
    {
        for (int i = 0; i < records; ++i)
            received(ObjectKind::Client, u"%1"_s.arg(i, 32, 10, QChar(u'0')), clientRecord(u"Πελάτης %1"_s.arg(i), 2601010000));
        Receive r;
        r.engine.GetObjects();
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.value(0).value(0).toString()));
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), records);
        QVERIFY(cleared());
    }
    // Client i and an estate for rent that names it as its owner, with notes and terms of its own;
    // changed, a later version of both that differs in a field of each, its estate's terms and notes.
    void receivedOwnerAndEstate(int i, bool changed = false)
    {
        const QString owner = u"%1"_s.arg(i, 32, 10, QChar(u'0'));
        const qint64 stamp = changed ? 2602010000 : 2601010000;
        received(ObjectKind::Client, owner, clientRecord(u"Πελάτης %1"_s.arg(i), stamp) + (changed ? u"<phone1>210</phone1>"_s : QString()));
        received(ObjectKind::Estate, u"E%1"_s.arg(i, 31, 10, QChar(u'0')),
                 u"<code>Κ-%1</code><scope>4EB887EE535940C0B915E297A9A15D91</scope>"
                 "<owner><uid>%2</uid><name>Πελάτης %1</name></owner><sm>80,5</sm>"
                 "<price>%3</price><notes>%4</notes><terms><guaranty>%5</guaranty><text>όροι</text></terms>"
                 "<update>%6</update>"_s.arg(i).arg(owner).arg(changed ? 1200 : 1000).arg(changed ? u"νέα σημείωση"_s : u"σημείωση"_s)
                     .arg(changed ? 400 : 300).arg(stamp));
    }
    // A small JPEG picture in the UU text form a partner's server offers; its blocks of colour give
    // it more data than tables, as a photo has.
    static QByteArray pictureText(const QByteArray& jpegBytes = ImageFiles::QtJpeg(ImageFiles::Blocks(160, 120, 17)))
    {
        QTemporaryDir dir;
        const QString jpeg = dir.filePath(u"p.jpg"_s), uue = dir.filePath(u"p.uue"_s);
        QFile picture(jpeg), file(uue);
        if (!picture.open(QIODevice::WriteOnly) || picture.write(jpegBytes) != jpegBytes.size())
            return {};
        picture.close();
        if (!UUEncodeFile(jpeg, uue) || !file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }
    // The image record of picture F (or another uid) of estate E, waiting on the server; its file
    // is at /sync/img/<the uid's first letter>, or /sync/img/F.
    void receivedPicture(const QString& uid = uidOf(u'F'), const QString& extension = u"jpg"_s)
    {
        const QString path = uid == uidOf(u'F') ? u"/sync/img/F"_s : u"/sync/img/"_s + uid;
        received(ObjectKind::Image, uid,
                 u"<estate>%1</estate><name>%2.%4</name><desc>Πρόσοψη</desc><isbasic>1</isbasic><webimage>0</webimage>"
                 "<postaction>1</postaction><update>2601010000</update><imgurl>%3</imgurl>"_s
                     .arg(uidOf(u'E'), uid, fx->http.url(path).toString(), extension));
    }
    // A PNG of RGB rows, 8 or 16 bits a sample, written a row at a time: no picture of its size is
    // held in memory here, so the only one a test makes is the receive's own.
    static QByteArray largePng(int width, int height, int depth)
    {
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        const auto be32 = [](quint32 v) {
            const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
            return QByteArray(bytes, 4);
        };
        const auto chunk = [&png, &be32](const char* type, const QByteArray& data) {
            const QByteArray body = QByteArray(type, 4) + data;
            png += be32(quint32(data.size())) + body
                   + be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
        };
        const char colour[5] = {char(depth), 2, 0, 0, 0};   // RGB, deflate, no interlace
        const QByteArray header = be32(quint32(width)) + be32(quint32(height)) + QByteArray(colour, 5);
        chunk("IHDR", header);
        z_stream z{};
        deflateInit(&z, 1);
        const int sample = depth / 8;
        QByteArray row(1 + qsizetype(width) * 3 * sample, '\0'), out(1 << 20, '\0'), data;
        for (int y = 0; y < height; ++y) {
            // Bands that change every 64 pixels: a plan's large plain areas, which deflate keeps small.
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3 * sample; ++c)
                    row[1 + qsizetype(x) * 3 * sample + c] = char(((x / 64) * (c + 1) + y / 64) & 0xFF);
            z.next_in = reinterpret_cast<Bytef*>(row.data());
            z.avail_in = uInt(row.size());
            const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
            do {
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = uInt(out.size());
                deflate(&z, flush);
                data += out.left(out.size() - qsizetype(z.avail_out));
            } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
        }
        deflateEnd(&z);
        chunk("IDAT", data);
        chunk("IEND", QByteArray());
        return png;
    }
    // A type of estate here with `count` fields of its own (uids A, B, …); the received values of
    // its fields, one for each.
    static QString addTypeWithFields(const QString& typeUid, int count)
    {
        dbMain->Execute(u"INSERT INTO types (type_uid, type_name, type_parentid, type_isstatic, type_postaction, type_order, "
                        "last_update) VALUES (?, 'Διαμέρισμα', 0, 0, 1, 1, 2401010000)"_s, {typeUid});
        const qint64 type = dbMain->Scalar(u"SELECT type_id FROM types WHERE type_uid=?"_s, {typeUid}).toLongLong();
        QString fields;
        for (int f = 0; f < count; ++f) {
            const QString fieldUid = uidOf(QChar(u'A' + f));
            dbMain->Execute(u"INSERT INTO type_fields (field_uid, type_id, field_caption, field_type, field_static, field_web, "
                            "field_print, field_postaction, field_order, last_update) VALUES (?, ?, ?, 4, 0, 1, 1, 1, ?, 2401010000)"_s,
                            {fieldUid, type, u"Πεδίο %1"_s.arg(f), f});
            fields += u"<field><fuid>%1</fuid><fvalue>%2</fvalue></field>"_s.arg(fieldUid).arg(f * 10);
        }
        return fields;
    }
    bool cleared() const { return fx->server.requests().contains(u"objects/clear"_s); }
    // This station's side of a receive: its boxes (each answered), its engine, and
    // the errors the engine reported.
    struct Receive
    {
        ScriptedMessages messages;
        SyncEngine engine;
        QSignalSpy errors{&engine, &SyncEngine::SyncError};
        Receive()
        {
            messages.answerAllWith(MsgResult::Ok);
        }
    };

    // Records read a few at a time: on a server the records after those a group applies are read
    // beside it, on a second connection, and a record taken back has the group read them itself.
    static void readAheadCases()
    {
        QTest::addColumn<int>("ahead");
        QTest::newRow("many read together") << 0;
        QTest::newRow("few read together") << 7;
    }

private slots:
    void init()
    {
        fx.emplace();
        fx->StoreWorkgroup();
    }
    void cleanup()
    {
        SyncEngine::SetReadAheadRecords(0);
        SyncEngine::SetApplyGroupMillis(0);
        SyncEngine::SetGroupClock({});
        fx.reset();
    }

    void sentRecordsReachThePartnerParentsFirst()
    {
        const qint32 client = addClient(u"Παππάς"_s, u"γραμμή 1\nγραμμή 2"_s);
        const QString clientUid = dbMain->Scalar(u"SELECT cl_uid FROM clients"_s).toString();
        dbMain->Execute(u"INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                        "VALUES ('AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA', '<GR>Ελλάδα</GR>', 0, 0, 1)"_s);
        dbMain->Execute(u"INSERT INTO locations (loc_uid, loc_name, loc_parent, loc_type, loc_postaction) "
                        "VALUES ('BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB', '<GR>Αττική</GR>', 1, 1, 1)"_s);
        dbUser->Execute(u"INSERT INTO sync_removed VALUES ('CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC', 9, 'Παλιός', 1, 2401010000)"_s);

        SyncEngine sender;
        QSignalSpy errors(&sender, &SyncEngine::SyncError);
        sender.CollectObjects({tag(ObjectKind::Location, 2), tag(ObjectKind::Client, client),
                               tag(ObjectKind::Client, 9, ChangeAction::Deleted)});
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_post"_s).toInt(), 4);
        sender.SendObjects();
        QCOMPARE(errors.count(), 0);
        const qsizetype sends = fx->server.requests().size();
        QVERIFY(sends >= 1 && fx->server.requests().count(u"objects/add"_s) == sends);
        QCOMPARE(fx->server.objects.size(), 4);
        QCOMPARE(fx->server.objects[0].recipient, 12);
        QCOMPARE(dbMain->Scalar(u"SELECT update_mode FROM clients"_s).toInt(), 1);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM locations WHERE update_mode=1"_s).toInt(), 2);
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_post"_s).toInt(), 0);
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_removed"_s).toInt(), 0);
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_log"_s).toInt(), 1);
        QVERIFY(QFile::exists(SyncEngine::TraceFile()));

        becomePartner();
        ScriptedMessages messages;
        SyncEngine receiver;
        QStringList deletions;
        receiver.ConfirmDeletions = [&] {
            for (auto rs = dbUser->OpenRecordset(u"SELECT obj_data FROM sync_get WHERE obj_action=3"_s); !rs->isEOF(); rs->MoveNext())
                deletions << rs->Fields(0).toString();
        };
        QList<int> progress;
        connect(&receiver, &SyncEngine::GettingObjects, this,
                [&](const QString&, qint32 count, qint32, bool&) { progress << int(count); });
        receiver.GetObjects();
        QCOMPARE(messages.count(), 0);
        QCOMPARE(deletions, QStringList{u"<desc>Παλιός</desc><update>2401010000</update>"_s});
        QCOMPARE(progress, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        const qint32 id = GetIDByUID(*dbMain, clientUid, ObjectKind::Client);
        Client received;
        QVERIFY(received.Load(id));
        QCOMPARE(received.Notes, u"γραμμή 1\nγραμμή 2"_s);
        QCOMPARE(dbMain->Scalar(u"SELECT loc_parent FROM locations WHERE loc_uid='BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB'"_s).toInt(),
                 GetIDByUID(*dbMain, u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"_s, ObjectKind::Location));
        QCOMPARE(fx->server.requests().mid(sends), (QStringList{u"objects/get"_s, u"objects/clear"_s}));
        QVERIFY(fx->server.objects.isEmpty());
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_get"_s).toInt(), 0);
    }

    void anImageTravelsWithItsFile()
    {
        const qint32 owner = addClient(u"Ιδιοκτήτης"_s);
        dbMain->Execute(u"INSERT INTO estates (est_uid, est_code, est_scope, est_type, est_ownerid) "
                        "VALUES ('EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE', 'Φ1', 1, 0, ?)"_s, {owner});
        const qint32 estate = qint32(dbMain->LastInsertId());
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save(settings().PhotosFolder + u"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF.jpg"_s));
        dbMain->Execute(u"INSERT INTO est_images (img_uid, est_id, img_name, img_descr, img_basic, img_webimage, "
                        "img_postaction) VALUES ('FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF', ?, "
                        "'FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF.jpg', 'Πρόσοψη', 1, 0, 1)"_s, {estate});
        const qint32 image = qint32(dbMain->LastInsertId());
        SyncEngine sender;
        sender.CollectObjects({tag(ObjectKind::Estate, estate), tag(ObjectKind::Image, image)});
        sender.SendObjects();
        QCOMPARE(fx->server.objects.size(), 4);   // the owner, the disposition, the estate, the image

        becomePartner();
        ScriptedMessages messages;
        SyncEngine receiver;
        QSignalSpy errors(&receiver, &SyncEngine::SyncError);
        receiver.GetObjects();
        QCOMPARE(errors.count(), 0);
        QCOMPARE(messages.count(), 0);
        auto rs = dbMain->OpenRecordset(u"SELECT img_name, img_descr, img_basic FROM est_images"_s);
        QVERIFY(!rs->isEOF());
        QCOMPARE(rs->Fields(1).toString(), u"Πρόσοψη"_s);
        QCOMPARE(rs->Fields(2).toInt(), 1);
        QImage arrived(settings().PhotosFolder + rs->Fields(0).toString());
        QCOMPARE(arrived.size(), QSize(40, 30));
    }

    void batchesAreCutPastTheLimit()
    {
        // Three clients; the second takes the batch past 1024 characters.
        const qint32 a = addClient(u"Α"_s);
        const qint32 b = addClient(u"Β"_s, QString(900, u'χ'));
        const qint32 c = addClient(u"Γ"_s);
        SyncEngine sender;
        QList<std::pair<int, int>> counts;
        connect(&sender, &SyncEngine::PostingObjects, this,
                [&](const QString&, qint32 count, qint32 max, bool&) { counts << std::pair{int(count), int(max)}; });
        sender.CollectObjects({tag(ObjectKind::Client, a), tag(ObjectKind::Client, b), tag(ObjectKind::Client, c)});
        sender.SendObjects();
        QCOMPARE(counts, (QList<std::pair<int, int>>{{2, 3}, {3, 3}}));
        QCOMPARE(fx->server.requests(), (QStringList{u"objects/add"_s, u"objects/add"_s}));
    }

    void refusedBatchMarksNothing()
    {
        const qint32 a = addClient(u"Α"_s);
        for (int i = 0; i < 11; ++i)
            dbUser->Execute(u"INSERT INTO sync_log VALUES(?)"_s, {qint64(2401010000) + i});
        SyncEngine sender;
        QSignalSpy errors(&sender, &SyncEngine::SyncError);
        QSignalSpy ended(&sender, &SyncEngine::SyncEnd);
        sender.CollectObjects({tag(ObjectKind::Client, a)});
        fx->server.nextResult = u"-100"_s;
        sender.SendObjects();
        QCOMPARE(errors.count(), 1);
        QVERIFY(!errors.at(0).at(0).toString().isEmpty());
        QCOMPARE(ended.count(), 1);
        QCOMPARE(dbMain->Scalar(u"SELECT update_mode FROM clients"_s).toInt(), 0);
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_log"_s).toInt(), 11);
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_post"_s).toInt(), 0);

        // Accepted: the oldest of eleven goes, the new one comes.
        sender.CollectObjects({tag(ObjectKind::Client, a)});
        sender.SendObjects();
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_log"_s).toInt(), 11);
        QCOMPARE(dbUser->Scalar(u"SELECT min(date_num) FROM sync_log"_s).toLongLong(), 2401010001LL);
    }

    void unansweredBatchIsAFailure_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("empty reply") << 0;
        QTest::newRow("connection dropped") << 1;
        QTest::newRow("reply cut, no length") << 2;
    }
    void unansweredBatchIsAFailure()
    {
        QFETCH(int, fault);
        const qint32 a = addClient(u"Α"_s);
        dbUser->Execute(u"INSERT INTO sync_removed VALUES (?, 9, 'Παλιός', 1, 2401010000)"_s, {uidOf(u'C')});
        dbUser->Execute(u"INSERT INTO sync_removed VALUES (?, 8, 'Άλλος', 1, 2401010000)"_s, {uidOf(u'D')});
        fx->server.damage = [fault](const QString&, LoopbackHttpServer::Response& r) {
            if (fault == 0)
                r.body.clear();
            r.drop = fault == 1;
            if (fault == 2) {
                r.body = "<xml><res";
                r.withoutLength = true;
            }
        };
        SyncEngine sender;
        QSignalSpy errors(&sender, &SyncEngine::SyncError);
        sender.CollectObjects({tag(ObjectKind::Client, a), tag(ObjectKind::Client, 9, ChangeAction::Deleted)});
        sender.SendObjects();
        QCOMPARE(errors.count(), 1);
        QVERIFY(!errors.at(0).at(0).toString().isEmpty());
        // The server saw the batch once: never a second time behind the user's back.
        QCOMPARE(fx->server.requests(), QStringList{u"objects/add"_s});
        QCOMPARE(dbMain->Scalar(u"SELECT update_mode FROM clients"_s).toInt(), 0);
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_log"_s).toInt(), 0);
        // The deletion of the failed send waits for the next one, as does the one not sent at all.
        QCOMPARE(dbUser->Scalar(u"SELECT count(*) FROM sync_removed"_s).toInt(), 2);

        fx->server.damage = nullptr;
        sender.CollectObjects({tag(ObjectKind::Client, a), tag(ObjectKind::Client, 9, ChangeAction::Deleted)});
        sender.SendObjects();
        QCOMPARE(dbMain->Scalar(u"SELECT update_mode FROM clients"_s).toInt(), 1);
        QCOMPARE(dbUser->Scalar(u"SELECT item_id FROM sync_removed"_s).toInt(), 8);
    }

    void failedApplyKeepsTheRecordsOnTheServer()
    {
        received(ObjectKind::Client, uidOf(u'A'), clientRecord(u"Άλφα"_s, 2601010000));
        received(ObjectKind::Client, uidOf(u'B'), clientRecord(u"Βήτα"_s, 2601010000));
        CreateRefusingTrigger(*dbMain, u"refuse"_s, u"BEFORE INSERT ON clients"_s, u"NEW.cl_lastname='Βήτα'"_s);
        Receive r;
        r.engine.GetObjects();
        QCOMPARE(r.messages.count(), 1);
        QVERIFY(r.messages.shown().at(0).text.contains(uidOf(u'B')));
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 1);
        QVERIFY(!cleared());
        QCOMPARE(fx->server.objects.size(), 2);
        QCOMPARE(r.errors.count(), 1);
        QVERIFY(r.errors.at(0).at(0).toString().contains(u"θα ζητηθούν ξανά"_s));

        // The next receive takes both again: the applied one harmlessly, the other for good.
        DropRefusingTrigger(*dbMain, u"refuse"_s, u"clients"_s);
        r.engine.GetObjects();
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 2);
        QVERIFY(cleared());
        QVERIFY(fx->server.objects.isEmpty());
    }

    // A large receive in which records fail: at the very start, at the start of a hundred read ahead
    // and in the middle (the consume of their received rows refused, a write the server is sent
    // without a wait for it), and at the very end (their row refused). Each fails alone: every other record is stored as
    // it would be alone, under the keys in the order received, with its notice, and the failed ones
    // are each reported once, in order, and stay on the partner's server, however the machine's
    // speed cuts the receive into groups, or a clock that ticks as it is read cuts it into many.
    void failingRecordsAmongManyFailAlone_data()
    {
        QTest::addColumn<int>("ahead");
        QTest::addColumn<bool>("ticking");
        QTest::newRow("many read together") << 0 << false;
        QTest::newRow("few read together") << 7 << false;
        QTest::newRow("groups of a few records") << 7 << true;
    }
    void failingRecordsAmongManyFailAlone()
    {
        QFETCH(int, ahead);
        QFETCH(bool, ticking);
        SyncEngine::SetReadAheadRecords(ahead);
        qint64 ticks = 0;
        if (ticking) {
            SyncEngine::SetApplyGroupMillis(20);
            SyncEngine::SetGroupClock([&ticks] { return ++ticks; });
        }
        constexpr int Records = 2000;
        const QList<int> failing{0, 100, 1000, Records - 1};
        for (int i = 0; i < Records; ++i)
            received(ObjectKind::Client, u"%1"_s.arg(i, 32, 10, QChar(u'0')), clientRecord(u"Πελάτης %1"_s.arg(i), 2601010000 + i));
        const qint64 base = NullToZero(dbMain->Scalar(u"SELECT MAX(cl_id) FROM clients"_s));
        CreateRefusingTrigger(*dbMain, u"refuse_row"_s, u"BEFORE INSERT ON clients"_s,
                              u"NEW.cl_lastname IN ('Πελάτης 0', 'Πελάτης %1')"_s.arg(Records - 1));
        // The consume of the middle ones' received rows is refused: a write sent after the record's
        // row, as the change notice is, whose failure is found after the record's own statements.
        const auto uid = [](int i) { return u"%1"_s.arg(i, 32, 10, QChar(u'0')); };
        // (The user file is attached to the main connection: there the trigger names its schema.)
        const QString consume = dbUser->IsServer() ? u"refuse_consume"_s : dbUser->Qualified(u"refuse_consume"_s);
        CreateRefusingTrigger(*dbUser, consume, u"BEFORE DELETE ON sync_get"_s,
                              u"OLD.obj_uid IN ('%1', '%2')"_s.arg(uid(failing.at(1)), uid(failing.at(2))));
        dbMain->Execute(u"DELETE FROM dbupdates"_s);
        Receive r;
        // Gone once the clients are applied, before the receive empties sync_get.
        bool dropped = false, moved = false;
        connect(&r.engine, &SyncEngine::GettingObjects, this, [&](const QString& group, qint32 step, qint32, bool&) {
            // Once received, the first one's row is written again: on a server it then lies last,
            // and only the order the partner sent them in tells its failure first.
            if (group.isEmpty() && !moved) {
                moved = true;
                dbUser->Execute(u"UPDATE sync_get SET st_id = st_id WHERE obj_uid = ?"_s, {uid(0)});
            }
            if (step > 5 && !dropped) {
                dropped = true;
                DropRefusingTrigger(*dbMain, u"refuse_row"_s, u"clients"_s);
                DropRefusingTrigger(*dbUser, consume, u"sync_get"_s);
            }
        });
        r.engine.GetObjects();
        QVERIFY(dropped && moved);

        if (r.messages.count() != failing.size())
            for (const MsgRequest& shown : r.messages.shown())
                qInfo("told: %s", qPrintable(shown.text));
        QCOMPARE(r.messages.count(), failing.size());
        for (qsizetype k = 0; k < failing.size(); ++k)
            QVERIFY2(r.messages.shown().at(k).text.contains(u"%1"_s.arg(failing.at(k), 32, 10, QChar(u'0'))),
                     qPrintable(r.messages.shown().at(k).text));
        QVERIFY(!cleared());
        QCOMPARE(fx->server.objects.size(), Records);
        QList<QVariantList> expected, notices;
        qint64 key = base;
        for (int i = 0; i < Records; ++i)
            if (!failing.contains(i)) {
                expected << QVariantList{++key, u"Πελάτης %1"_s.arg(i), qint64(2601010000) + i, u"%1"_s.arg(i, 32, 10, QChar(u'0'))};
                notices << QVariantList{key, qint32(ChangeAction::Added)};
            }
        QList<QVariantList> stored, noticed;
        for (auto rs = dbMain->OpenRecordset(u"SELECT cl_id, cl_lastname, last_update, cl_uid FROM clients WHERE cl_id>? "
                                             "ORDER BY cl_id"_s, {base});
             !rs->isEOF(); rs->MoveNext())
            stored << QVariantList{NullToZero(rs->Fields(0)), rs->Fields(1).toString(), NullToZero(rs->Fields(2)),
                                   rs->Fields(3).toString()};
        for (auto rs = dbMain->OpenRecordset(u"SELECT obj_id, obj_action FROM dbupdates WHERE obj_name=? ORDER BY seq"_s,
                                             {qint32(ObjectKind::Client)});
             !rs->isEOF(); rs->MoveNext())
            noticed << QVariantList{NullToZero(rs->Fields(0)), qint32(NullToZero(rs->Fields(1)))};
        QCOMPARE(stored.size(), expected.size());
        QCOMPARE(stored, expected);
        QCOMPARE(noticed, notices);
    }

    // Records are applied many to a savepoint: one refused for its text (a flag that is no number),
    // in the middle of such a run, fails alone as it would in a savepoint of its own. The records
    // before it in the run are stored once, under the keys in the order received, and those after it.
    void aRecordRefusedForItsTextAmongManyFailsAlone()
    {
        // More records before it than a statement writes rows of a table on a server (64).
        constexpr int Records = 150;
        constexpr int Refused = 75;
        const auto uid = [](int i) { return u"%1"_s.arg(i, 32, 10, QChar(u'0')); };
        for (int i = 0; i < Records; ++i)
            received(ObjectKind::Client, uid(i),
                     clientRecord(u"Πελάτης %1"_s.arg(i), 2601010000) + (i == Refused ? u"<isbuyer>ναι</isbuyer>"_s : QString()));
        const qint64 base = NullToZero(dbMain->Scalar(u"SELECT MAX(cl_id) FROM clients"_s));
        Receive r;
        r.engine.GetObjects();
        QCOMPARE(r.messages.count(), 1);
        QVERIFY2(r.messages.shown().at(0).text.contains(uid(Refused)), qPrintable(r.messages.shown().at(0).text));
        QVERIFY(!cleared());
        QCOMPARE(fx->server.objects.size(), Records);
        QStringList expected, stored;
        for (int i = 0; i < Records; ++i)
            if (i != Refused)
                expected << u"%1 %2"_s.arg(base + expected.size() + 1).arg(uid(i));
        for (auto rs = dbMain->OpenRecordset(u"SELECT cl_id, cl_uid FROM clients WHERE cl_id>? ORDER BY cl_id"_s, {base}); !rs->isEOF();
             rs->MoveNext())
            stored << u"%1 %2"_s.arg(NullToZero(rs->Fields(0))).arg(rs->Fields(1).toString());
        QCOMPARE(stored, expected);
    }

    // An estate whose own write fails once the estates after it ran is undone with what it did to
    // its owner: the next estate of the same owner, run again, marks the owner itself, and only the
    // failed one is reported and kept on the partner's server.
    void anUndoneEstateTakesBackWhatItDidToItsOwner()
    {
        // Records before them, so that theirs are statements the connection has prepared already.
        constexpr int Before = 20;
        for (int i = 0; i < Before; ++i)
            receivedOwnerAndEstate(i);
        const QString owner = uidOf(u'B');
        received(ObjectKind::Client, owner, clientRecord(u"Ιδιοκτήτης"_s, 2601010000));
        const auto estate = [&](QChar letter) {
            received(ObjectKind::Estate, uidOf(letter),
                     u"<code>Κ-%1</code><scope>4EB887EE535940C0B915E297A9A15D91</scope>"
                     "<owner><uid>%2</uid><name>Ιδιοκτήτης</name></owner><update>2601010000</update>"_s.arg(letter).arg(owner));
        };
        estate(u'C');
        estate(u'D');
        const QString consume = dbUser->IsServer() ? u"refuse_consume"_s : dbUser->Qualified(u"refuse_consume"_s);
        CreateRefusingTrigger(*dbUser, consume, u"BEFORE DELETE ON sync_get"_s, u"OLD.obj_uid = '%1'"_s.arg(uidOf(u'C')));
        Receive r;
        bool dropped = false;
        connect(&r.engine, &SyncEngine::GettingObjects, this, [&](const QString&, qint32 step, qint32, bool&) {
            if (step > 7 && !dropped) {
                dropped = true;
                DropRefusingTrigger(*dbUser, consume, u"sync_get"_s);
            }
        });
        r.engine.GetObjects();
        QVERIFY(dropped);

        QCOMPARE(r.messages.count(), 1);
        QVERIFY2(r.messages.shown().at(0).text.contains(uidOf(u'C')), qPrintable(r.messages.shown().at(0).text));
        QCOMPARE(fx->server.objects.size(), 2 * Before + 3);
        QVERIFY(!cleared());
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM estates WHERE est_uid=?"_s, {uidOf(u'C')}).toInt(), 0);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM estates WHERE est_uid=?"_s, {uidOf(u'D')}).toInt(), 1);
        const qint64 ownerID = NullToZero(dbMain->Scalar(u"SELECT cl_id FROM clients WHERE cl_uid=?"_s, {owner}));
        QCOMPARE(NullToZero(dbMain->Scalar(u"SELECT islessor FROM clients WHERE cl_id=?"_s, {ownerID})), 1);
        // The owner's change told once: by the estate that stayed.
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM dbupdates WHERE obj_name=? AND obj_id=? AND obj_action=?"_s,
                                {qint32(ObjectKind::Client), ownerID, qint32(ChangeAction::Changed)}).toInt(),
                 1);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM estates"_s).toInt(), Before + 1);
    }

    // A changed estate writes again only the child rows whose values changed: its terms, promotion
    // and field values, received as it holds them (the values in another order), are left as they are
    // (on a server no new row version of them: the transaction that wrote each stays the older
    // receive's), a text changed in its terms or one field's value is written, and the estate's change
    // is told once either way.
    void aChangedEstateLeavesItsChildRowsThatHoldTheReceivedValues_data()
    {
        QTest::addColumn<QString>("terms");
        QTest::addColumn<bool>("termsWritten");
        QTest::addColumn<QString>("lastValue");
        QTest::newRow("as held") << u"όροι"_s << false << u"20"_s;
        QTest::newRow("terms and a field changed") << u"νέοι όροι"_s << true << u"21"_s;
    }
    void aChangedEstateLeavesItsChildRowsThatHoldTheReceivedValues()
    {
        QFETCH(QString, terms);
        QFETCH(bool, termsWritten);
        QFETCH(QString, lastValue);
        const QString estateUid = uidOf(u'E');
        const QString fields = addTypeWithFields(uidOf(u'7'), 3);
        TypeList().LoadTypes();
        const auto receive = [&](const QString& notes, const QString& text, qint64 stamp) {
            const bool older = stamp < 2601010000;
            // The later version sends the fields in another order, its last value as the case has it.
            QStringList sent = SplitXMLElements(fields, u"field"_s).filter(u"<field>"_s);
            if (!older) {
                std::reverse(sent.begin(), sent.end());
                sent.first().replace(u"<fvalue>20</fvalue>"_s, u"<fvalue>%1</fvalue>"_s.arg(lastValue));
            }
            const QString fieldElements = sent.join(QString());
            received(ObjectKind::Estate, estateUid,
                     u"<code>Κ-Ε</code><type>%4</type><scope>4EB887EE535940C0B915E297A9A15D91</scope><notes>%1</notes>"
                     "<terms><guaranty>300</guaranty><stamp>0,5</stamp><text>%2</text></terms>"
                     "<promotion><firstpage>1</firstpage><allpages>0</allpages><postaction>1</postaction></promotion>"
                     "<fields>%5</fields><update>%3</update>"_s.arg(notes, text).arg(stamp).arg(uidOf(u'7'), fieldElements));
            Receive r;
            r.engine.GetObjects();
            QCOMPARE(r.messages.count(), 0);
            QCOMPARE(r.errors.count(), 0);
            fx->server.objects.clear();
        };
        receive(u"παλιά σημείωση"_s, u"όροι"_s, 2501010000);
        if (QTest::currentTestFailed())
            return;
        const qint64 id = NullToZero(dbMain->Scalar(u"SELECT est_id FROM estates WHERE est_uid=?"_s, {estateUid}));
        QVERIFY(id > 0);
        // On a server: the transaction that wrote each child row last.
        const auto writers = [&] {
            QStringList by;
            if (dbMain->IsServer())
                for (const char* table : {"est_terms", "est_promotions", "est_notes"})
                    by << dbMain->Scalar(u"SELECT CAST(xmin AS text) FROM %1 WHERE est_id=?"_s.arg(QLatin1String(table)), {id}).toString();
            if (dbMain->IsServer())
                for (auto rs = dbMain->OpenRecordset(u"SELECT CAST(xmin AS text) FROM type_values WHERE estate_id=? ORDER BY field_id"_s, {id});
                     !rs->isEOF(); rs->MoveNext())
                    by << rs->Fields(0).toString();
            return by;
        };
        const QStringList before = writers();
        const qint64 noticed = NullToZero(dbMain->Scalar(u"SELECT MAX(seq) FROM dbupdates"_s));
        receive(u"σημείωση"_s, terms, 2601010000);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(dbMain->Scalar(u"SELECT est_notes FROM est_notes WHERE est_id=?"_s, {id}).toString(), u"σημείωση"_s);
        QCOMPARE(dbMain->Scalar(u"SELECT Terms FROM est_terms WHERE est_id=?"_s, {id}).toString(), terms);
        QCOMPARE(dbMain->Scalar(u"SELECT Guaranty FROM est_terms WHERE est_id=?"_s, {id}).toDouble(), 300.0);
        QCOMPARE(dbMain->Scalar(u"SELECT Stamp FROM est_terms WHERE est_id=?"_s, {id}).toDouble(), 0.5);
        QCOMPARE(NullToZero(dbMain->Scalar(u"SELECT on_first_page FROM est_promotions WHERE est_id=?"_s, {id})), 1);
        QStringList values;
        for (auto rs = dbMain->OpenRecordset(u"SELECT field_value FROM type_values WHERE estate_id=? ORDER BY field_id"_s, {id});
             !rs->isEOF(); rs->MoveNext())
            values << rs->Fields(0).toString();
        QCOMPARE(values, (QStringList{u"0"_s, u"10"_s, lastValue}));
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM est_terms WHERE est_id=?"_s, {id}).toInt(), 1);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM est_promotions WHERE est_id=?"_s, {id}).toInt(), 1);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM dbupdates WHERE seq>? AND obj_name=? AND obj_id=? AND obj_action=?"_s,
                                {noticed, qint32(ObjectKind::Estate), id, qint32(ChangeAction::Changed)}).toInt(),
                 1);
        if (dbMain->IsServer()) {
            const QStringList after = writers();
            QCOMPARE(after.at(0) != before.at(0), termsWritten);
            QCOMPARE(after.at(1), before.at(1));
            QVERIFY(after.at(2) != before.at(2));
            QCOMPARE(after.size(), 6);
            for (int v = 3; v < 6; ++v)
                QCOMPARE(after.at(v) != before.at(v), termsWritten);
        }
    }

    // An owner that an estate marks as its lessor is marked once, though the mark waits for the end
    // of the run to be written: the second version of that estate has the records after it read
    // ahead again, the owner among them, whose row does not show the mark yet.
    void anOwnerMarkedInARunIsMarkedOnce_data() { readAheadCases(); }
    void anOwnerMarkedInARunIsMarkedOnce()
    {
        // One record read at a time: on a server the estates after the first are read beside the
        // group, where the owner's row does not show the mark the group gave it.
        QFETCH(int, ahead);
        SyncEngine::SetReadAheadRecords(ahead == 0 ? 0 : 1);
        const QString owner = uidOf(u'B');
        received(ObjectKind::Client, owner, clientRecord(u"Ιδιοκτήτης"_s, 2601010000));
        const auto estate = [&](QChar letter, qint64 stamp) {
            received(ObjectKind::Estate, uidOf(letter),
                     u"<code>Κ-%1</code><scope>4EB887EE535940C0B915E297A9A15D91</scope>"
                     "<owner><uid>%2</uid><name>Ιδιοκτήτης</name></owner><update>%3</update>"_s.arg(letter).arg(owner).arg(stamp));
        };
        estate(u'C', 2601010000);
        estate(u'C', 2501010000);
        estate(u'D', 2601010000);
        Receive r;
        r.engine.GetObjects();
        QCOMPARE(r.messages.count(), 0);
        QVERIFY(cleared());
        const qint64 ownerID = NullToZero(dbMain->Scalar(u"SELECT cl_id FROM clients WHERE cl_uid=?"_s, {owner}));
        QCOMPARE(NullToZero(dbMain->Scalar(u"SELECT islessor FROM clients WHERE cl_id=?"_s, {ownerID})), 1);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM dbupdates WHERE obj_name=? AND obj_id=? AND obj_action=?"_s,
                                {qint32(ObjectKind::Client), ownerID, qint32(ChangeAction::Changed)}).toInt(),
                 1);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM estates"_s).toInt(), 2);
    }

    // A receive writes what its records write that nothing reads before their commit (the notices,
    // an estate's child rows and field values, the removal of the received rows) together at the end
    // of each run of records, many rows to a statement. The office it leaves is the one each record
    // leaves on its own: an owner and its estate, the estate received beside one that fails and so
    // run in a savepoint of its own, store what every pair of a large receive stores, table by table
    // in the order of the keys; among those a second, older version of one estate, and one estate
    // that fails in the middle of a run, reported alone and kept on the partner's server. Changed:
    // the same records kept here already in an older version, each changed by the receive, which
    // tells each owner's and estate's change once; the estates that fail are changed ones, at the
    // start, in the middle and at the end, refused at their advertisement's write, and keep what
    // they held.
    void aReceiveStoresWhatEachRecordStoresAlone_data()
    {
        QTest::addColumn<int>("ahead");
        QTest::addColumn<bool>("changed");
        QTest::newRow("many read together") << 0 << false;
        QTest::newRow("few read together") << 7 << false;
        QTest::newRow("changed, many read together") << 0 << true;
        QTest::newRow("changed, few read together") << 7 << true;
    }
    void aReceiveStoresWhatEachRecordStoresAlone()
    {
        QFETCH(int, ahead);
        QFETCH(bool, changed);
        SyncEngine::SetReadAheadRecords(ahead);
        // A field unknown here adds no value.
        const QString fields = addTypeWithFields(uidOf(u'7'), 3) + u"<field><fuid>%1</fuid><fvalue>x</fvalue></field>"_s.arg(uidOf(u'D'));
        TypeList().LoadTypes();
        CreateRefusingTrigger(*dbMain, u"refuse_advert"_s, u"BEFORE INSERT ON est_advertise"_s, u"NEW.adv_text = 'άρνηση'"_s);
        CreateRefusingTrigger(*dbMain, u"refuse_changed_advert"_s, u"BEFORE UPDATE ON est_advertise"_s,
                              u"NEW.adv_text = 'άρνηση'"_s);
        const auto uid = [](QChar pass, QChar kind, int i) { return QString(pass) + kind + u"%1"_s.arg(i, 30, 10, QChar(u'0')); };
        // An older version (kept here before a changed receive) differs in every table an estate writes.
        const auto estate = [&](const QString& estateUid, const QString& owner, const QString& advert, qint64 stamp) {
            const bool older = stamp < 2601010000;
            const QString ownerElement = owner.isEmpty() ? QString() : u"<owner><uid>%1</uid><name>Ιδιοκτήτης</name></owner>"_s.arg(owner);
            received(ObjectKind::Estate, estateUid,
                     u"<code>%1</code><type>%2</type><scope>4EB887EE535940C0B915E297A9A15D91</scope>%3<sm>80,5</sm>"
                     "<price>%4</price><notes>%8</notes><terms><guaranty>%9</guaranty><text>όροι</text></terms>"
                     "<advertisment><text>%5</text><postaction>1</postaction></advertisment>"
                     "<promotion><firstpage>%10</firstpage><allpages>0</allpages><postaction>1</postaction></promotion>"
                     "<fields>%6</fields><update>%7</update>"_s.arg(estateUid.right(6), uidOf(u'7'), ownerElement)
                         .arg(older ? 1 : 1000)
                         .arg(advert, older ? QString(fields).replace(u"<fvalue>"_s, u"<fvalue>π"_s) : fields)
                         .arg(stamp)
                         .arg(older ? u"παλιά σημείωση"_s : u"σημείωση"_s)
                         .arg(older ? 100 : 300)
                         .arg(older ? 0 : 1));
        };
        const auto pair = [&](QChar pass, int i, qint64 stamp = 2601010000) {
            received(ObjectKind::Client, uid(pass, u'C', i), clientRecord(stamp < 2601010000 ? u"Παλιός"_s : u"Ιδιοκτήτης"_s, stamp));
            estate(uid(pass, u'E', i), uid(pass, u'C', i), stamp < 2601010000 ? u"παλιά αγγελία"_s : u"αγγελία"_s, stamp);
        };
        struct Keys
        {
            qint64 estate, client, notice;
        };
        const auto keys = [] {
            return Keys{NullToZero(dbMain->Scalar(u"SELECT MAX(est_id) FROM estates"_s)),
                        NullToZero(dbMain->Scalar(u"SELECT MAX(cl_id) FROM clients"_s)),
                        NullToZero(dbMain->Scalar(u"SELECT MAX(seq) FROM dbupdates"_s))};
        };
        // The rows a receive added after `since`, by table; an estate's id and a client's told by
        // their places in the receive (E0, C0, …); their codes and uids left out.
        const auto added = [](const Keys& since) {
            // By the place in its uid: a record kept here already has the key its first receive gave it.
            QHash<qint64, QString> estates, clients;
            for (auto rs = dbMain->OpenRecordset(u"SELECT est_id, est_uid FROM estates WHERE est_id>?"_s, {since.estate});
                 !rs->isEOF(); rs->MoveNext())
                estates.insert(NullToZero(rs->Fields(0)), u"E%1"_s.arg(rs->Fields(1).toString().right(30).toInt()));
            for (auto rs = dbMain->OpenRecordset(u"SELECT cl_id, cl_uid FROM clients WHERE cl_id>?"_s, {since.client});
                 !rs->isEOF(); rs->MoveNext())
                clients.insert(NullToZero(rs->Fields(0)), u"C%1"_s.arg(rs->Fields(1).toString().right(30).toInt()));
            const auto place = [](const QHash<qint64, QString>& ids, const QVariant& id) {
                return ids.value(NullToZero(id), u"#"_s + NullToEmpty(id).toString());
            };
            QMap<QString, QStringList> rows;
            const auto read = [&](const QString& table, const QString& sql, qint64 above, const QString& ids) {
                for (auto rs = dbMain->OpenRecordset(sql, {above}); !rs->isEOF(); rs->MoveNext()) {
                    QStringList row;
                    for (int i = 0; i < rs->FieldCount(); ++i) {
                        const QChar id = i < ids.size() ? ids.at(i) : QChar();
                        // A notice's record: a client's, or an estate's (its advertisement's too).
                        const bool noticed = table == u"dbupdates"_s && i == 1;
                        const bool ofClient = noticed ? NullToZero(rs->Fields(0)) == qint32(ObjectKind::Client) : id == u'C';
                        row << ((id == u'E' || id == u'C' || noticed) ? place(ofClient ? clients : estates, rs->Fields(i))
                                                                       : NullToEmpty(rs->Fields(i)).toString());
                    }
                    rows[table] << row.join(u'|');
                }
            };
            read(u"clients"_s, u"SELECT cl_id, cl_lastname, isseller, islessor, isfinal, isbuyer, islessee FROM clients "
                               "WHERE cl_id>? ORDER BY cl_id"_s, since.client, u"C"_s);
            read(u"estates"_s, u"SELECT est_id, est_type, est_scope, est_ownerid, est_sm, est_scopeprice, est_clientid "
                               "FROM estates WHERE est_id>? ORDER BY est_id"_s, since.estate, u"E--C"_s);
            read(u"est_terms"_s, u"SELECT est_id, Guaranty, Terms FROM est_terms WHERE est_id>? ORDER BY rowid"_s, since.estate, u"E"_s);
            read(u"est_notes"_s, u"SELECT est_id, est_notes FROM est_notes WHERE est_id>? ORDER BY rowid"_s, since.estate, u"E"_s);
            read(u"est_advertise"_s, u"SELECT est_id, adv_text, adv_postaction FROM est_advertise WHERE est_id>? ORDER BY rowid"_s,
                 since.estate, u"E"_s);
            read(u"est_promotions"_s, u"SELECT est_id, on_first_page, on_all_pages, prom_postaction FROM est_promotions "
                                      "WHERE est_id>? ORDER BY rowid"_s, since.estate, u"E"_s);
            read(u"type_values"_s, u"SELECT estate_id, field_id, type_id, field_value FROM type_values WHERE estate_id>? "
                                   "ORDER BY rowid"_s, since.estate, u"E"_s);
            read(u"dbupdates"_s, u"SELECT obj_name, obj_id, obj_action FROM dbupdates WHERE seq>? ORDER BY seq"_s, since.notice, {});
            return rows;
        };
        const auto clears = [&] { return fx->server.requests().count(u"objects/clear"_s); };
        const auto receive = [&](const QStringList& failing) {
            const qsizetype clearsBefore = clears();
            Receive r;
            r.engine.GetObjects();
            // The receive's word that some records stay on the server, and the failed ones' reports.
            QCOMPARE(r.errors.count(), 1);
            // Each once (a server may apply records of the same action in another order than received).
            QStringList reported;
            for (const auto& shown : r.messages.shown())
                reported << shown.text.section(u'\n', 1, 1).section(u' ', -1);
            reported.sort();
            QCOMPARE(reported, failing);
            // The partner's server keeps the records for the next receive.
            QCOMPARE(clears(), clearsBefore);
        };
        // The older versions a changed receive finds here.
        const auto older = [&](const std::function<void()>& records) {
            if (!changed)
                return;
            records();
            Receive r;
            r.engine.GetObjects();
            QCOMPARE(r.messages.count(), 0);
            QCOMPARE(r.errors.count(), 0);
            fx->server.objects.clear();
        };
        // The notices of the receive to come (a changed receive's, of the records kept here already).
        const auto since = [&](Keys before) {
            before.notice = keys().notice;
            return before;
        };

        // One pair alone, its estate beside one that fails.
        older([&] { estate(uid(u'A', u'F', 0), {}, u"παλιά αγγελία"_s, 2501010000); });
        const Keys beforeAlone = keys();
        older([&] { pair(u'A', 0, 2501010000); });
        const Keys sinceAlone = since(beforeAlone);
        pair(u'A', 0);
        estate(uid(u'A', u'F', 0), {}, u"άρνηση"_s, 2601010000);
        receive({uid(u'A', u'F', 0)});
        if (QTest::currentTestFailed())
            return;
        const QMap<QString, QStringList> alone = added(sinceAlone);
        QCOMPARE(alone.value(u"type_values"_s).size(), 3);
        for (const char* table : {"clients", "estates", "est_terms", "est_notes", "est_advertise", "est_promotions"})
            QCOMPARE(alone.value(QString::fromLatin1(table)).size(), 1);
        // The owner's change and the estate's told once each: the flag the owner's estate gave it here
        // is not lowered by its received copy (which has it unset) to be raised again by the estate.
        const auto notices = [&](ObjectKind kind, const QString& record) {
            return alone.value(u"dbupdates"_s).filter(u"%1|%2|%3"_s.arg(qint32(kind)).arg(record).arg(qint32(ChangeAction::Changed))).size();
        };
        QCOMPARE(notices(ObjectKind::Client, u"C0"_s), 1);
        QCOMPARE(notices(ObjectKind::Estate, u"E0"_s), changed ? 1 : 0);
        fx->server.objects.clear();

        // Many pairs: runs of 20 on the files, and many rows of a table to a statement: in a
        // server's run more field values and notices than the 64 rows a statement writes, the
        // failing estate after the first such statement of field values (its 22nd estate).
        constexpr int Pairs = 40;
        constexpr int Failing = 25;
        constexpr int TwoVersions = 3;
        older([&] {
            for (int f = 0; f < 3; ++f)
                estate(uid(u'B', u'F', f), {}, u"παλιά αγγελία"_s, 2501010000);
        });
        const Keys beforeMany = keys();
        older([&] {
            for (int i = 0; i < Pairs; ++i)
                pair(u'B', i, 2501010000);
        });
        const Keys sinceMany = since(beforeMany);
        // Changed, the failing estates are the first, one in the middle and the last.
        QStringList failing;
        const auto fail = [&](int f) {
            failing << uid(u'B', u'F', f);
            estate(failing.last(), {}, u"άρνηση"_s, 2601010000);
        };
        if (changed)
            fail(0);
        for (int i = 0; i < Pairs; ++i) {
            pair(u'B', i);
            if (i == TwoVersions)
                estate(uid(u'B', u'E', i), uid(u'B', u'C', i), u"αγγελία"_s, 2501010000);
            if (i == Failing)
                fail(changed ? 1 : 0);
        }
        if (changed)
            fail(2);
        receive(failing);
        if (QTest::currentTestFailed())
            return;
        const QMap<QString, QStringList> many = added(sinceMany);
        // The failed ones keep their older versions whole.
        if (changed)
            QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM estates e JOIN est_advertise a ON a.est_id = e.est_id "
                                    "JOIN est_terms t ON t.est_id = e.est_id WHERE e.est_uid LIKE '_F%' "
                                    "AND e.est_scopeprice = 1 AND a.adv_text = 'παλιά αγγελία' AND t.Guaranty = 100"_s)
                         .toInt(),
                     4);

        // Each pair's rows as the pair alone wrote them, table by table; the notices of all owners
        // first, as the owners are applied before the estates.
        const auto as = [](const QString& row, int i) {
            QStringList fields = row.split(u'|');
            for (QString& field : fields)
                if (field == u"E0"_s || field == u"C0"_s)
                    field = field.left(1) + QString::number(i);
            return fields.join(u'|');
        };
        const QString ownerAdded = u"%1|C0|%2"_s.arg(qint32(ObjectKind::Client))
                                       .arg(qint32(changed ? ChangeAction::Changed : ChangeAction::Added));
        QMap<QString, QStringList> expected;
        for (auto table = alone.begin(); table != alone.end(); ++table) {
            QStringList& rows = expected[table.key()];
            for (int i = 0; i < Pairs; ++i)
                for (const QString& row : table.value())
                    if (table.key() != u"dbupdates"_s || row == ownerAdded)
                        rows << as(row, i);
            if (table.key() == u"dbupdates"_s)
                for (int i = 0; i < Pairs; ++i)
                    for (const QString& row : table.value())
                        if (row != ownerAdded)
                            rows << as(row, i);
        }
        QCOMPARE(many.keys(), expected.keys());
        for (const QString& table : expected.keys()) {
            QStringList stored = many.value(table), wanted = expected.value(table);
            QCOMPARE(stored.size(), wanted.size());
            // Records kept here already have their keys; a server may apply those of one action in
            // another order than their keys', and their new rows and notices follow that order.
            if (changed) {
                stored.sort();
                wanted.sort();
            }
            QCOMPARE(stored, wanted);
        }
        // The estates under the keys in the order received.
        QStringList uids, receivedUids;
        for (auto rs = dbMain->OpenRecordset(u"SELECT est_uid FROM estates WHERE est_id>? ORDER BY est_id"_s, {beforeMany.estate});
             !rs->isEOF(); rs->MoveNext())
            uids << rs->Fields(0).toString();
        for (int i = 0; i < Pairs; ++i)
            receivedUids << uid(u'B', u'E', i);
        QCOMPARE(uids, receivedUids);
    }

    // A received owner whose copy has its lessor's flag unset keeps the flag its estate gave it here
    // when the same receive stores that estate again, and is written and told once; where the
    // estate comes as old as its copy here (and so marks nobody), the flag is stored as received.
    void aReceivedOwnerKeepsTheFlagItsEstateSetsAgain_data()
    {
        QTest::addColumn<bool>("estateChanged");
        QTest::newRow("estate changed too") << true;
        QTest::newRow("estate as old") << false;
    }
    void aReceivedOwnerKeepsTheFlagItsEstateSetsAgain()
    {
        QFETCH(bool, estateChanged);
        receivedOwnerAndEstate(0);
        Receive first;
        first.engine.GetObjects();
        QCOMPARE(first.messages.count(), 0);
        fx->server.objects.clear();
        const QString ownerUid = u"%1"_s.arg(0, 32, 10, QChar(u'0'));
        const qint64 owner = GetIDByUID(*dbMain, ownerUid, ObjectKind::Client);
        QCOMPARE(NullToZero(dbMain->Scalar(u"SELECT islessor FROM clients WHERE cl_id=?"_s, {owner})), 1);
        // The owner changed, and its estate changed or as it was.
        receivedOwnerAndEstate(0, true);
        if (!estateChanged) {
            fx->server.objects.removeLast();
            receivedOwnerAndEstate(0);
            fx->server.objects.removeAt(1);
        }
        const qint64 mark = NullToZero(dbMain->Scalar(u"SELECT MAX(seq) FROM dbupdates"_s));
        Receive again;
        again.engine.GetObjects();
        QCOMPARE(again.messages.count(), 0);
        QVERIFY(cleared());
        QCOMPARE(dbMain->Scalar(u"SELECT cl_phone1 FROM clients WHERE cl_id=?"_s, {owner}).toString(), u"210"_s);
        QCOMPARE(NullToZero(dbMain->Scalar(u"SELECT islessor FROM clients WHERE cl_id=?"_s, {owner})), estateChanged ? 1 : 0);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM dbupdates WHERE seq>? AND obj_name=? AND obj_id=?"_s,
                                {mark, qint32(ObjectKind::Client), owner}).toInt(),
                 1);
    }

    // A station that opened an owner and its estate before a receive changed them (their rows read
    // ahead with others', their changes sent without waiting) is asked before its save goes over
    // the received ones, as after any other station's save; nothing of its own is stored unasked.
    void aStationsSaveOverAChangedRecordIsAskedAbout()
    {
        for (int i = 0; i < 3; ++i)
            receivedOwnerAndEstate(i);
        Receive first;
        first.engine.GetObjects();
        QCOMPARE(first.messages.count(), 0);
        fx->server.objects.clear();
        Client owner;
        owner.Load(GetIDByUID(*dbMain, u"%1"_s.arg(1, 32, 10, QChar(u'0')), ObjectKind::Client));
        Estate estate;
        estate.Load(GetIDByUID(*dbMain, u"E%1"_s.arg(1, 31, 10, QChar(u'0')), ObjectKind::Estate));
        QCOMPARE(estate.Price, 1000.0);
        for (int i = 0; i < 3; ++i)
            receivedOwnerAndEstate(i, true);
        Receive changed;
        changed.engine.GetObjects();
        QCOMPARE(changed.messages.count(), 0);
        QVERIFY(cleared());
        owner.FName = u"Της σταθμού"_s;
        QVERIFY_THROWS_EXCEPTION(ChangedElsewhere, owner.Save());
        estate.Address = u"Της σταθμού"_s;
        QVERIFY_THROWS_EXCEPTION(ChangedElsewhere, estate.Save());
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients WHERE cl_firstname=? OR cl_phone1 IS NULL"_s, {owner.FName}).toInt(), 0);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM estates WHERE est_address=? OR est_scopeprice<>1200"_s, {estate.Address}).toInt(), 0);
        // Reloaded, it saves over the received values.
        owner.Load(owner.ID);
        owner.FName = u"Της σταθμού"_s;
        QVERIFY(owner.Save());
        QCOMPARE(dbMain->Scalar(u"SELECT cl_phone1 FROM clients WHERE cl_firstname=?"_s, {owner.FName}).toString(), u"210"_s);
    }

    // A receive killed while it applies a group of records, in the middle of its transaction with
    // writes sent ahead: the office holds no record without the rows that hang on it, the partner's
    // server keeps every record, and the next receive stores each once, whole. The receive is held
    // there by another session's lock on an owner that one of the last estates marks as its lessor
    // (its local copy as new as the one received), so the kill never comes too late on a fast machine.
    void aReceiveKilledMidwayLosesNothing()
    {
        if (!dbMain->IsServer())
            QSKIP("the files' own transactions are the engine's: a kill there is the engine's crash test");
        constexpr int Records = 50;
        for (int i = 0; i < Records; ++i)
            receivedOwnerAndEstate(i);
        const QString heldOwner = u"%1"_s.arg(Records - 10, 32, 10, QChar(u'0'));
        Client owner;
        owner.LName = u"Πελάτης %1"_s.arg(Records - 10);
        owner.Save();
        dbMain->Execute(u"UPDATE clients SET cl_uid=?, last_update=2601010000 WHERE cl_id=?"_s, {heldOwner, owner.ID});
        const auto count = [](const char* sql) { return dbMain->Scalar(QString::fromLatin1(sql)).toInt(); };
        const auto wholeEstates = [&] {
            QCOMPARE(count("SELECT count(*) FROM estates e WHERE NOT EXISTS (SELECT 1 FROM est_terms t WHERE t.est_id = e.est_id) "
                           "OR NOT EXISTS (SELECT 1 FROM est_notes n WHERE n.est_id = e.est_id) "
                           "OR NOT EXISTS (SELECT 1 FROM clients c WHERE c.cl_id = e.est_ownerid)"),
                     0);
            QCOMPARE(count("SELECT count(*) FROM est_terms"), count("SELECT count(*) FROM estates"));
            QCOMPARE(count("SELECT count(*) FROM est_notes"), count("SELECT count(*) FROM estates"));
        };
        // Another session's hold on the owner, with no bound on its silence.
        std::unique_ptr<PGconn, decltype(&PQfinish)> holder(PQconnectdb(settings().DBFolder.toUtf8().constData()), &PQfinish);
        QCOMPARE(PQstatus(holder.get()), CONNECTION_OK);
        const auto exec = [&](const QByteArray& sql) {
            const std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(holder.get(), sql.constData()), &PQclear);
            QVERIFY2(PQresultStatus(res.get()) == PGRES_COMMAND_OK || PQresultStatus(res.get()) == PGRES_TUPLES_OK,
                     PQresultErrorMessage(res.get()));
        };
        exec("BEGIN");
        exec("SELECT 1 FROM main.clients WHERE cl_uid='" + heldOwner.toLatin1() + "' FOR UPDATE");
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {u"--receive"_s, settings().DBFolder});
        const auto waiting = [&] {
            return count("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type='Lock' AND datname=current_database()");
        };
        QElapsedTimer waited;
        waited.start();
        while (waiting() == 0 && child.state() != QProcess::NotRunning && !waited.hasExpired(120000))
            QTest::qWait(10);
        QCOMPARE(child.state(), QProcess::Running);
        QVERIFY(count("SELECT count(*) FROM clients") >= Records);
        child.kill();
        QVERIFY(child.waitForFinished());
        // The server finds the station gone where it would: its session ends with nothing committed.
        QVERIFY(dbMain->Scalar(u"SELECT bool_and(pg_terminate_backend(pid)) FROM pg_stat_activity "
                               "WHERE wait_event_type='Lock' AND datname=current_database()"_s).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(waiting(), 0, 30000);
        exec("ROLLBACK");
        QVERIFY(count("SELECT count(*) FROM estates") < Records);
        wholeEstates();
        QVERIFY(!cleared());
        QCOMPARE(fx->server.objects.size(), 2 * Records);

        Receive r;
        r.engine.GetObjects();
        QCOMPARE(r.errors.count(), 0);
        QVERIFY(cleared());
        QCOMPARE(count("SELECT count(DISTINCT cl_uid) FROM clients"), Records);
        QCOMPARE(count("SELECT count(*) FROM clients"), Records);
        QCOMPARE(count("SELECT count(DISTINCT est_uid) FROM estates"), Records);
        QCOMPARE(count("SELECT count(*) FROM estates"), Records);
        wholeEstates();
    }

    void incompleteReplySendsNoClear_data()
    {
        QTest::addColumn<bool>("insideChunk");
        QTest::newRow("cut inside the third record") << true;
        QTest::newRow("closed after two of three") << false;
    }
    void incompleteReplySendsNoClear()
    {
        QFETCH(bool, insideChunk);
        for (const QChar c : {u'A', u'B', u'C'})
            received(ObjectKind::Client, uidOf(c), clientRecord(QString(c), 2601010000));
        fx->server.damage = [insideChunk](const QString& request, LoopbackHttpServer::Response& r) {
            if (request != u"objects/get"_s)
                return;
            const qsizetype last = r.body.lastIndexOf("<chunk>");
            r.body = insideChunk ? r.body.left(last + 20) : r.body.left(last) + "</xml>";
            r.withoutLength = true;
        };
        Receive r;
        r.engine.GetObjects();
        // The whole records are applied; under load the network layer at times takes a reply that
        // ends with its connection for a dropped one, and then none are, which loses nothing either.
        const int applied = dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt();
        QVERIFY2(applied == 2 || applied == 0, qPrintable(QString::number(applied)));
        QVERIFY(!cleared());
        QCOMPARE(fx->server.objects.size(), 3);
        QCOMPARE(r.errors.count(), 1);
        if (applied == 2)
            QVERIFY(r.errors.at(0).at(0).toString().contains(fx->server.address()));

        fx->server.damage = nullptr;
        r.engine.GetObjects();
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 3);
        QVERIFY(cleared());
    }

    void uncountedReplySendsNoClear_data()
    {
        // The reply objects/get brings instead, "%1" standing for the two whole records.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("applied");
        QTest::addColumn<bool>("reported");
        QTest::newRow("empty count") << u"<xml><result></result>%1</xml>"_s << 0 << true;
        QTest::newRow("no count") << u"<xml>%1</xml>"_s << 0 << true;
        QTest::newRow("count that is no number") << u"<xml><result>δύο</result>%1</xml>"_s << 2 << true;
        QTest::newRow("count short of the records") << u"<xml><result>1</result>%1</xml>"_s << 2 << true;
        QTest::newRow("count of none") << u"<xml><result>0</result></xml>"_s << 0 << false;
        QTest::newRow("nothing at all") << u"<xml></xml>"_s << 0 << false;
    }
    void uncountedReplySendsNoClear()
    {
        QFETCH(QString, reply);
        QFETCH(int, applied);
        QFETCH(bool, reported);
        received(ObjectKind::Client, uidOf(u'A'), clientRecord(u"Άλφα"_s, 2601010000));
        received(ObjectKind::Client, uidOf(u'B'), clientRecord(u"Βήτα"_s, 2601010000));
        fx->server.damage = [reply](const QString& request, LoopbackHttpServer::Response& r) {
            if (request != u"objects/get"_s)
                return;
            const qsizetype first = r.body.indexOf("<chunk>"), last = r.body.lastIndexOf("</chunk>") + 8;
            r.body = ToCodePage1253(QString(reply).replace(u"%1"_s, FromCodePage1253(r.body.mid(first, last - first))))
                         .value_or(QByteArray());
        };
        Receive r;
        r.engine.GetObjects();
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), applied);
        QVERIFY(!cleared());
        QCOMPARE(fx->server.objects.size(), 2);
        QCOMPARE(r.errors.count(), reported ? 1 : 0);
        if (reported)
            QVERIFY(r.errors.at(0).at(0).toString().contains(u"δεν ήρθε ολόκληρη"_s));

        fx->server.damage = nullptr;
        r.engine.GetObjects();
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 2);
        QVERIFY(cleared());
        QVERIFY(fx->server.objects.isEmpty());
    }

    // A server that hands the first record over again in place of the third: three chunks as
    // announced, but only two records. The third waits on the server, so nothing may be cleared.
    void aRecordHandedOverTwiceIsNoWholeReply()
    {
        for (const QChar c : {u'A', u'B', u'C'})
            received(ObjectKind::Client, uidOf(c), clientRecord(QString(c), 2601010000));
        fx->server.damage = [](const QString& request, LoopbackHttpServer::Response& r) {
            if (request != u"objects/get"_s)
                return;
            const qsizetype first = r.body.indexOf("<chunk>"), second = r.body.indexOf("<chunk>", first + 1);
            const qsizetype third = r.body.lastIndexOf("<chunk>"), end = r.body.lastIndexOf("</chunk>") + 8;
            r.body = r.body.left(third) + r.body.mid(first, second - first) + r.body.mid(end);
        };
        Receive r;
        r.engine.GetObjects();
        QCOMPARE(dbMain->Scalar(u"SELECT group_concat(cl_lastname) FROM clients"_s).toString(), u"A,B"_s);
        QVERIFY(!cleared());
        QCOMPARE(fx->server.objects.size(), 3);
        QCOMPARE(r.errors.count(), 1);
        QVERIFY(r.errors.at(0).at(0).toString().contains(u"δεν ήρθε ολόκληρη"_s));

        fx->server.damage = nullptr;
        r.engine.GetObjects();
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM clients"_s).toInt(), 3);
        QVERIFY(cleared());
        QVERIFY(fx->server.objects.isEmpty());
    }

    // An office's first large receive on a server: the received records are looked up a hundred
    // uids at a time, in sync_get and in the office's own tables, while the receive fills both.
    // A look whose plan the server kept from the receive's start (a table then empty) read the
    // whole table and the list again for each of its rows, so each look took longer than the last.
    void aLargeReceiveIsLookedUpByUidsAsItsTablesGrow()
    {
        if (!dbMain->IsServer())
            QSKIP("the files plan each look by their indexes");
        receiveNewClients(150);
        if (QTest::currentTestFailed())
            return;
        // No look by a list is kept prepared: each is planned for the tables as they are then.
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE '%json_each%'"_s).toInt(), 0);
        // The received rows were counted once stored, so that their look goes by the uid's index.
        QVERIFY(dbUser->Scalar(u"SELECT count(*) FROM pg_stats WHERE schemaname='user' AND tablename='sync_get' "
                               "AND attname='obj_uid'"_s).toInt() > 0);
    }

    // A group of received records holds the office's lock for a bounded time, counted from the read
    // of its records: a read slower than that time (a plan the server made while a table was far
    // smaller) left each group one record, and each group read the same records ahead again, a
    // receive of thousands taking minutes.
    void aSlowReadAheadStillAppliesManyRecordsAGroup()
    {
        if (!dbMain->IsServer())
            QSKIP("the files read ahead by their indexes, in no time");
        // Each look by a list of uids takes longer than a group may hold the lock: the groups'
        // clock moves by 1.6 s at each look, and stands still otherwise, however slow the
        // machine's writes. A sequence counts the looks, so that a connection beside the
        // receive's sees them before its group commits.
        dbMain->Execute(u"CREATE SEQUENCE main.looks"_s);
        dbMain->Execute(u"CREATE OR REPLACE FUNCTION main.json_each(list text) RETURNS TABLE(value text) LANGUAGE sql VOLATILE AS "
                        "$f$ SELECT nextval('main.looks'); SELECT json_array_elements_text(list::json) $f$"_s);
        const std::unique_ptr<Database> beside = dbMain->ConnectionBeside()();
        const auto looks = [&beside] {
            return beside->Scalar(u"SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM main.looks"_s).toLongLong();
        };
        SyncEngine::SetApplyGroupMillis(1500);
        SyncEngine::SetGroupClock([&looks] { return 1600 * looks(); });
        auto restored = qScopeGuard([] {
            SyncEngine::SetGroupClock({});
            InstallServerFunctions(*dbMain);
            SyncEngine::SetApplyGroupMillis(0);
        });
        receiveNewClients(20);
        if (QTest::currentTestFailed())
            return;
        // One group: its records' ids and received rows, looked up once each.
        QVERIFY2(looks() <= 2, qPrintable(u"%1 looks"_s.arg(looks())));
    }

    // A receive of many records reads the records after those its group applies on a second
    // connection, while the group's writes go on: on the group's own, each such read waited for the
    // server to finish every write sent before it. The group reads its first records itself. A read
    // that fails there (a server that refuses the second connection, or its statement) leaves the
    // group to read its records itself, and the receive stores them all as before.
    void aLongReceiveReadsItsNextRecordsBesideItsWrites_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("read beside") << false;
        QTest::newRow("refused beside") << true;
    }
    void aLongReceiveReadsItsNextRecordsBesideItsWrites()
    {
        if (!dbMain->IsServer())
            QSKIP("the files have one connection, whose reads wait for nothing");
        QFETCH(bool, refused);
        const qint64 own = dbMain->Scalar(u"SELECT pg_backend_pid()"_s).toLongLong();
        // Each look by a list of uids is counted by the connection that made it; refused on any
        // other where asked.
        dbMain->Execute(u"CREATE TABLE main.looks (pid int)"_s);
        dbMain->Execute(u"CREATE OR REPLACE FUNCTION main.json_each(list text) RETURNS TABLE(value text) LANGUAGE plpgsql "
                        "VOLATILE AS $f$ BEGIN "
                        "IF %1 AND pg_backend_pid() <> %2 THEN RAISE EXCEPTION 'refused beside'; END IF; "
                        "INSERT INTO main.looks VALUES (pg_backend_pid()); "
                        "RETURN QUERY SELECT json_array_elements_text(list::json); END $f$"_s.arg(refused ? u"true"_s : u"false"_s)
                            .arg(own));
        auto restored = qScopeGuard([] { InstallServerFunctions(*dbMain); });
        constexpr int Records = 100, Ahead = 5;
        SyncEngine::SetReadAheadRecords(Ahead);
        // Time stands still for the groups: one group, however busy the machine.
        SyncEngine::SetGroupClock([] { return qint64(0); });
        receiveNewClients(Records);
        if (QTest::currentTestFailed())
            return;
        const int ownLooks = dbMain->Scalar(u"SELECT count(*) FROM main.looks WHERE pid=?"_s, {own}).toInt();
        const int besideLooks = dbMain->Scalar(u"SELECT count(*) FROM main.looks WHERE pid<>?"_s, {own}).toInt();
        const QByteArray looks = u"%1 looks of its own, %2 beside"_s.arg(ownLooks).arg(besideLooks).toUtf8();
        if (refused) {
            // Every one of the 20 reads made on its own connection.
            QVERIFY2(besideLooks == 0 && ownLooks >= Records / Ahead, looks.constData());
            return;
        }
        // Of the 20 reads (a look each), the group's first is its own and every other one beside it;
        // had it read them all on its own connection, it would have made no look beside it.
        QVERIFY2(ownLooks == 1 && besideLooks == Records / Ahead - 1, looks.constData());
    }

    // A receive cut into many groups by their time reads ahead about what each group applies. Each
    // group reads its first records again itself, under its own lock: a group that read 500 ahead,
    // and 500 more beside it, and applied a few dozen read nearly all of them for nothing, on the
    // server's time and the receive's.
    void groupsCutShortByTimeReadLittleMoreThanTheyApply()
    {
        if (!dbMain->IsServer())
            QSKIP("the uids each look names are counted by the server");
        const qint64 own = dbMain->Scalar(u"SELECT pg_backend_pid()"_s).toLongLong();
        dbMain->Execute(u"CREATE TABLE main.looks (pid int, uids int)"_s);
        dbMain->Execute(u"CREATE OR REPLACE FUNCTION main.json_each(list text) RETURNS TABLE(value text) LANGUAGE plpgsql "
                        "VOLATILE AS $f$ BEGIN INSERT INTO main.looks VALUES (pg_backend_pid(), json_array_length(list::json)); "
                        "RETURN QUERY SELECT json_array_elements_text(list::json); END $f$"_s);
        auto restored = qScopeGuard([] { InstallServerFunctions(*dbMain); });
        // Groups of a few dozen records at most, each far fewer than a read ahead: each reading of
        // the groups' clock is a millisecond, however fast or busy the machine.
        constexpr int Records = 500, Ahead = 200;
        SyncEngine::SetReadAheadRecords(Ahead);
        SyncEngine::SetApplyGroupMillis(50);
        qint64 ticks = 0;
        SyncEngine::SetGroupClock([&ticks] { return ++ticks; });
        receiveNewClients(Records);
        if (QTest::currentTestFailed())
            return;
        // Each read looks up its uids twice: the records' ids here and their received rows.
        const int groups = dbMain->Scalar(u"SELECT count(*) FROM main.looks WHERE pid=?"_s, {own}).toInt() / 2;
        const qint64 read = NullToZero(dbMain->Scalar(u"SELECT sum(uids) FROM main.looks"_s)) / 2;
        const QByteArray what = u"%1 groups read %2 records ahead"_s.arg(groups).arg(read).toUtf8();
        QVERIFY2(groups >= 4, what.constData());
        // Past the first group's own read, about a quarter more than each group applies, and a few
        // dozen beside it at its end.
        QVERIFY2(read <= 2 * Records + Ahead + 128 * groups, what.constData());
        qInfo("%s", what.constData());
    }

    // Each received estate removes its old field values by the estate before it writes the new ones.
    // Where the office had few values (counted so by the server, as it counts a small office), the
    // server kept the plan it made for that removal at the receive's start, a read of the whole
    // table, and read the table the estates before had grown once for each estate: a receive of
    // thousands of estates with their fields took the square of their number.
    void manyEstatesWithFieldsAreNotEachReadAgainstAllBefore()
    {
        if (!dbMain->IsServer())
            QSKIP("the files plan each look by their indexes");
        const QString typeUid = uidOf(u'7');
        const QString fields = addTypeWithFields(typeUid, 5);
        // An office of a few estates with their values, its statistics taken as the server takes them.
        for (int f = 0; f < 5; ++f)
            dbMain->Execute(u"INSERT INTO type_values (field_id, type_id, estate_id, field_value) "
                            "SELECT field_id, type_id, 999999, 'x' FROM type_fields WHERE field_uid=?"_s,
                            {uidOf(QChar(u'A' + f))});
        dbMain->Execute(u"ANALYZE type_values"_s);
        TypeList().LoadTypes();
        constexpr int Estates = 200;
        for (int i = 0; i < Estates; ++i)
            received(ObjectKind::Estate, u"E%1"_s.arg(i, 31, 10, QChar(u'0')),
                     u"<code>Κ-%1</code><type>%2</type><scope>4EB887EE535940C0B915E297A9A15D91</scope>"
                     "<fields>%3</fields><update>2601010000</update>"_s.arg(i).arg(typeUid, fields));
        // Rows of the table read by whole-table scans, as the server has counted them so far.
        const auto rowsScanned = [] {
            dbMain->Scalar(u"SELECT pg_stat_force_next_flush()"_s);
            dbMain->Scalar(u"SELECT 1"_s);
            return dbMain->Scalar(u"SELECT seq_tup_read FROM pg_stat_user_tables WHERE relname='type_values'"_s).toLongLong();
        };
        const qint64 before = rowsScanned();
        Receive r;
        r.engine.GetObjects();
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.value(0).value(0).toString()));
        QVERIFY(cleared());
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM type_values WHERE estate_id<>999999"_s).toInt(), Estates * 5);
        QCOMPARE(dbMain->Scalar(u"SELECT count(DISTINCT estate_id) FROM type_values"_s).toInt(), Estates + 1);
        // Read once for each estate, the table gave 5 × 200² / 2 = 100,000 rows; a plan made again
        // as it grows reads it whole only for the first estates.
        const qint64 scanned = rowsScanned() - before;
        QVERIFY2(scanned < 20 * Estates * 5, qPrintable(u"%1 rows read by whole-table scans"_s.arg(scanned)));
    }

    // A receive has the server parse each statement text once per connection: a record after the
    // first hundred costs no parse of its own, a client's nor an estate's with its new owner. The
    // savepoint around each statement was parsed each time, ten parses a record; and the savepoint
    // around each record was two statements more for the server to run. (Its round trips
    // are printed: each group of records adds its own, as many as the machine's speed makes groups.)
    // Changed: the same for records kept here already, each loaded and saved again.
    void aReceiveParsesEachStatementOnce_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("new") << false;
        QTest::newRow("changed") << true;
    }
    void aReceiveParsesEachStatementOnce()
    {
        QFETCH(bool, changed);
        if (!dbMain->IsServer())
            QSKIP("the files keep each statement prepared by its text (FileEngine's idle statements)");
        WireProxy proxy(ServerCluster::Shared().socketFolder());
        const QString office = settings().DBFolder;
        CloseDatabases();
        OpenDatabasePair(proxy.through(office), proxy.through(office));
        // An office's station, not a laptop that keeps a journal for its office.
        const int lanSync = settings().LanSync;
        settings().LanSync = 0;
        // Groups as a quiet machine makes them: time stands still for them, so that a loaded one's
        // slowness cuts none short.
        SyncEngine::SetGroupClock([] { return qint64(0); });
        const auto direct = qScopeGuard([&] {
            settings().LanSync = lanSync;
            CloseDatabases();
            OpenDatabasePair(office, office);
        });
        const auto receiveClients = [&](int from, int count, bool again = false) {
            for (int i = from; i < from + count; ++i)
                receivedOwnerAndEstate(i, again);
            Receive r;
            r.engine.GetObjects();
            QCOMPARE(r.errors.count(), 0);
            QVERIFY(cleared());
            fx->server.objects.clear();
        };
        // A statement runs unprepared the first time: the warm receive runs each that the receive
        // counted runs again, those that write many rows at once too (64, and the rest by halves:
        // one run of 64 fewer records leaves the same rest).
        // Each statement that writes 64 rows runs twice in the receive counted.
        constexpr int Records = 260;
        constexpr int Warm = Records / 2 - 64;
        receiveClients(0, Warm);
        if (changed)
            receiveClients(0, Warm, true);
        if (changed)
            receiveClients(1000, Records / 2);
        proxy.reset();
        receiveClients(1000, Records / 2, changed);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM estates"_s).toInt(), Warm + Records / 2);
        if (changed)
            QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM estates e JOIN est_terms t ON t.est_id = e.est_id "
                                    "JOIN est_notes n ON n.est_id = e.est_id JOIN clients c ON c.cl_id = e.est_ownerid "
                                    "WHERE e.est_scopeprice = 1200 AND t.Guaranty = 400 AND n.est_notes = 'νέα σημείωση' "
                                    "AND c.cl_phone1 = '210' AND c.islessor = 1"_s)
                         .toInt(),
                     Warm + Records / 2);
        // What is parsed again is the looks by a list of uids, planned for the tables as they are
        // (PlannedEachRun), each for many records; anything else is parsed once in the receive.
        const auto texts = proxy.parsedTexts();
        QStringList parsed;
        int again = 0;
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            parsed << u"%1 × %2"_s.arg(it.value()).arg(QString::fromUtf8(it.key().left(160)));
            if (!it.key().contains("json_each("))
                again += it.value() - 1;
        }
        const double trips = double(proxy.roundTrips()) / Records;
        // What each round trip waited for, the most frequent first: where a record still waits.
        const auto byStatement = proxy.roundTripsByStatement();
        QList<std::pair<int, QByteArray>> waits;
        for (auto it = byStatement.begin(); it != byStatement.end(); ++it)
            waits.emplaceBack(it.value(), it.key());
        std::sort(waits.begin(), waits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList waited;
        for (const auto& [n, text] : std::as_const(waits))
            waited << u"%1 × %2"_s.arg(n).arg(QString::fromUtf8(text.left(160)));
        qInfo("%.3f parses and %.3f round trips a record; parsed:\n%s\nround trips by what they waited for:\n%s",
              double(proxy.parses()) / Records, trips, qPrintable(parsed.join(u'\n')), qPrintable(waited.join(u'\n')));
        QVERIFY2(again == 0, qPrintable(parsed.join(u'\n')));
        // Nor does a record run in a savepoint of its own: the records share one, a run at a time.
        const auto runs = proxy.runsByStatement();
        int savepoints = 0;
        for (auto it = runs.begin(); it != runs.end(); ++it)
            if (it.key().startsWith("SAVEPOINT"))
                savepoints += it.value();
        QVERIFY2(savepoints * 10 < Records, qPrintable(u"%1 savepoints for %2 records"_s.arg(savepoints).arg(Records)));
        // No record waits for its own statements: what is left is each group's start, its reads
        // ahead and its commit (about 0.3 a record here, with the groups a slow machine makes).
        QVERIFY2(trips < 0.6, qPrintable(waited.join(u'\n')));
    }

    void neverApplicableRecordsAreNamed()
    {
        received(ObjectKind::TypeField, uidOf(u'T'), u"<update>2601010000</update>"_s);
        received(ObjectKind(99), uidOf(u'N'), u"<update>2601010000</update>"_s);
        received(ObjectKind::Client, QString(), clientRecord(u"Ανώνυμος"_s, 2601010000));
        received(ObjectKind::Client, uidOf(u'C'), clientRecord(u"Γάμμα"_s, 2601010000));
        received(ObjectKind::Client, uidOf(u'A'), clientRecord(u"Άλφα"_s, 2601010000));
        // A record whose action is no number would otherwise fail every receive from now on.
        fx->server.objects.last().action = u"x"_s;
        // Actions this program does not know would otherwise be applied as an add or a change.
        const QStringList unknownActions = {u"7"_s, u"-1"_s, u"99999999999"_s};
        for (const QString& action : unknownActions) {
            received(ObjectKind::Client, uidOf(u'U'), clientRecord(u"Άγνωστη ενέργεια"_s, 2601010000));
            fx->server.objects.last().action = action;
        }
        Receive r;
        r.engine.GetObjects();
        QCOMPARE(dbMain->Scalar(u"SELECT group_concat(cl_lastname) FROM clients"_s).toString(), u"Γάμμα"_s);
        QCOMPARE(r.messages.count(), 0);
        QStringList lines;
        for (const QList<QVariant>& e : std::as_const(r.errors))
            lines << e.at(0).toString();
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines[0].contains(uidOf(u'T')) && lines[0].contains(u"(είδος 12)"_s) && lines[0].contains(u"\"Β\""_s));
        QVERIFY(lines[1].contains(uidOf(u'N')) && lines[1].contains(u"(είδος 99)"_s));
        QVERIFY(lines[2].contains(u"(είδος 1)"_s) && lines[2].contains(u"δεν έχει κωδικό αντικειμένου"_s));
        QVERIFY(lines[3].contains(uidOf(u'A')) && lines[3].contains(u"η ενέργειά του δεν είναι αριθμός"_s));
        for (int i = 0; i < unknownActions.size(); ++i)
            QVERIFY2(lines[4 + i].contains(uidOf(u'U'))
                         && lines[4 + i].contains(u"ενέργειά του (%1) δεν είναι γνωστή"_s.arg(unknownActions[i])),
                     qPrintable(lines[4 + i]));
        // Refused for good and named: the server may forget them with the rest.
        QVERIFY(cleared());
    }

    void emptyUidIsRefusedAlone()
    {
        const QString record = u"<name><GR>%1</GR></name><parent>%2</parent><type>%3</type><postaction>1</postaction>"
                               "<update>2601010000</update>"_s;
        // Added before changed: the empty uid comes first.
        received(ObjectKind::Location, QString(), record.arg(u"Κενό"_s, QString(), u"0"_s), ChangeAction::Added);
        received(ObjectKind::Location, uidOf(u'B'), record.arg(u"Αττική"_s, uidOf(u'A'), u"1"_s));
        received(ObjectKind::Location, uidOf(u'A'), record.arg(u"Ελλάδα"_s, QString(), u"0"_s));
        Receive r;
        r.engine.GetObjects();
        QCOMPARE(r.messages.count(), 0);
        QCOMPARE(r.errors.count(), 1);
        QVERIFY(r.errors.at(0).at(0).toString().contains(u"δεν έχει κωδικό αντικειμένου"_s));
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM locations WHERE loc_uid IN (?, ?)"_s, {uidOf(u'A'), uidOf(u'B')}).toInt(), 2);
        // Refused for good and reported: the server may forget it with the rest.
        QVERIFY(cleared());
    }

    void newestOfTwoVersionsIsApplied_data()
    {
        QTest::addColumn<bool>("newestFirst");
        QTest::newRow("newest first") << true;
        QTest::newRow("newest last") << false;
    }
    void newestOfTwoVersionsIsApplied()
    {
        QFETCH(bool, newestFirst);
        const QString older = clientRecord(u"Παλιό"_s, 2601010000), newer = clientRecord(u"Νέο"_s, 2602010000);
        received(ObjectKind::Client, uidOf(u'D'), newestFirst ? newer : older);
        received(ObjectKind::Client, uidOf(u'D'), newestFirst ? older : newer);
        Receive r;
        r.engine.GetObjects();
        QCOMPARE(dbMain->Scalar(u"SELECT group_concat(cl_lastname) FROM clients"_s).toString(), u"Νέο"_s);
        QCOMPARE(dbMain->Scalar(u"SELECT last_update FROM clients"_s).toLongLong(), 2602010000LL);
    }

    void pictureNotWholeStaysOnTheServer_data()
    {
        // What the picture's address answers with 200; a null one answers 404.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("told");    // why the picture is not stored
        QTest::addColumn<bool>("again");      // answered so again, not whole, at the next two receives
        const QByteArray whole = pictureText();
        const QString notValid = u"δεν είναι έγκυρο"_s, notDownloaded = u"\"κατεβάσει\""_s;
        QTest::newRow("not found") << QByteArray() << u"δεν βρέθηκε στον server του συνεργάτη"_s << true;
        QTest::newRow("empty answer") << QByteArray("") << notDownloaded << false;
        QTest::newRow("server's page") << QByteArray("<html><body>503 Service Unavailable</body></html>") << notDownloaded << false;
        QTest::newRow("text cut halfway") << whole.left(whole.size() / 2) << notDownloaded << false;
        QTest::newRow("text without its end") << whole.left(whole.lastIndexOf("end")) << notDownloaded << false;
        QList<QByteArray> lines = whole.split('\n');
        const qsizetype middle = lines.size() / 2;
        QList<QByteArray> lost = lines;
        lost.remove(middle, 3);
        QTest::newRow("lines lost in the middle") << lost.join('\n') << notDownloaded << false;
        QList<QByteArray> foreign = lines;
        foreign.insert(middle, "<p>Proxy error</p>");
        foreign.insert(middle, "HTTP/1.1 502 Bad Gateway");
        QTest::newRow("foreign lines in between") << foreign.join('\n') << notDownloaded << false;
        QList<QByteArray> headless = lines;
        headless.removeAt(1);   // the line after "begin": the picture's kind is lost with it
        QTest::newRow("first line lost") << headless.join('\n') << notValid << false;
        QTest::newRow("whole text of no picture") << QByteArray("begin 644 a.jpg\n#86)C\n`\nend\n") << notValid << true;
    }
    void pictureNotWholeStaysOnTheServer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, told);
        QFETCH(bool, again);
        dbMain->Execute(u"INSERT INTO estates (est_uid, est_code, est_scope, est_type) VALUES (?, 'Φ1', 1, 0)"_s, {uidOf(u'E')});
        if (!answer.isNull())
            fx->http.route(u"/sync/img/F"_s, 200, answer);
        receivedPicture();
        Receive r;
        r.engine.GetObjects();
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM est_images"_s).toInt(), 0);
        QVERIFY(!r.errors.isEmpty());
        const QString report = r.errors.at(0).at(0).toString();
        // Named with its estate and the server that keeps it, whatever refused it: a picture that came
        // cut or mixed on its way is asked for again.
        QVERIFY2(report.contains(u"\"%1.jpg\" με περιγραφή \"Πρόσοψη\""_s.arg(uidOf(u'F'))), qPrintable(report));
        QVERIFY2(report.contains(told), qPrintable(report));
        const QString server = u"Η εικόνα του ακινήτου \"Φ1\" μένει στον διακομιστή \"%1\" του συνεργάτη"_s.arg(fx->server.address());
        QVERIFY2(report.contains(server), qPrintable(report));
        QVERIFY(!cleared());
        QCOMPARE(fx->server.objects.size(), 1);
        if (again) {
            // Refused the same way at three receives in a row, it is told as the partner's file, and the
            // server may forget it.
            r.errors.clear();
            r.engine.GetObjects();
            QVERIFY(!cleared());
            r.engine.GetObjects();
            QVERIFY(cleared());
            QVERIFY(fx->server.objects.isEmpty());
            // A picture its server says it has not is told so, never as a damaged file.
            const QString last = r.errors.last().at(0).toString();
            QVERIFY2(last.contains(answer.isNull() ? u"δεν βρέθηκε στον διακομιστή \"%1\" του συνεργάτη σε 3 παραλαβές στη σειρά"_s.arg(fx->server.address())
                                                   : u"ίδια και χωρίς να μπορεί να αποθηκευτεί σε 3 παραλαβές στη σειρά"_s)
                         && last.contains(u"Ζητήστε από τον συνεργάτη"_s) && (!answer.isNull() || !last.contains(u"κατεστραμμένο"_s)),
                     qPrintable(last));
            QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM est_images"_s).toInt(), 0);
            return;
        }

        // Answered whole at the next receive, the picture comes.
        fx->http.route(u"/sync/img/F"_s, 200, pictureText());
        r.engine.GetObjects();
        QCOMPARE(dbMain->Scalar(u"SELECT img_name FROM est_images"_s).toString(), uidOf(u'F') + u".jpg"_s);
        QVERIFY(cleared());
        QVERIFY(fx->server.objects.isEmpty());
    }

    // A picture this station could not fetch, keep or check, three receives in a row: the picture's
    // address answering 500, a work folder that takes no file, a disk that is full, or a picture
    // larger than this computer can check. Each is told as this station's failure, none counts
    // against the partner's file, nothing is cleared at its server, and the picture arrives once
    // the station can take it.
    void aPictureTheStationCouldNotTakeIsAskedForAgain_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("told");
        QTest::newRow("the address answers 500") << u"500"_s << u"\"κατεβάσει\""_s;
        QTest::newRow("a work folder that takes no file") << u"folder"_s << u"δεν γράφτηκε σε αυτόν τον υπολογιστή"_s;
        QTest::newRow("a full disk") << u"full"_s << u"ο δίσκος αυτού του υπολογιστή είναι γεμάτος"_s;
        QTest::newRow("larger than this computer checks") << u"large"_s << u"πολύ μεγάλη για να ελεγχθεί σε αυτόν τον υπολογιστή"_s;
    }
    void aPictureTheStationCouldNotTakeIsAskedForAgain()
    {
        QFETCH(QString, cause);
        QFETCH(QString, told);
        dbMain->Execute(u"INSERT INTO estates (est_uid, est_code, est_scope, est_type) VALUES (?, 'Φ1', 1, 0)"_s, {uidOf(u'E')});
        const QString work = QDir::cleanPath(ImageConverter::WorkFolder());
        const QByteArray picture = cause == u"large"_s ? largePng(1200, 900, 8) : QByteArray();
        const QByteArray text = picture.isEmpty() ? pictureText() : pictureText(picture);
        std::optional<FullDisk> disk;
        if (cause == u"500"_s) {
            fx->http.route(u"/sync/img/F"_s, 500, "Internal Server Error");
        } else if (cause == u"folder"_s) {
            fx->http.route(u"/sync/img/F"_s, 200, text);
            QDir(work).removeRecursively();
            WriteFileBytes(work, "no folder");
        } else if (cause == u"full"_s) {
            fx->http.route(u"/sync/img/F"_s, 200, text);
            disk.emplace(work);
            if (!disk->mounted())
                QSKIP("a disk of its own needs root's mount");
            QVERIFY(disk->Fill());
        } else {
            fx->http.route(u"/sync/img/F"_s, 200, text);
            // Its check needs some 8.6 MB: this computer is given less.
            SetPictureCheckMemory(4 * 1024 * 1024);
        }
        auto memory = qScopeGuard([] { SetPictureCheckMemory(0); });
        receivedPicture(uidOf(u'F'), picture.isEmpty() ? u"jpg"_s : u"png"_s);
        const QString server = fx->server.address();
        const QString key = QString::number(qint32(ObjectKind::Image)) + u'/' + uidOf(u'F');
        for (int run = 1; run <= RefusedPictures::Tries; ++run) {
            Receive r;
            r.engine.GetObjects();
            QString report;
            for (const QList<QVariant>& error : std::as_const(r.errors))
                report += error.at(0).toString();
            const QString at = u"receive %1: "_s.arg(run) + report;
            QVERIFY2(!cleared(), qPrintable(at));
            QCOMPARE(fx->server.objects.size(), 1);
            QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM est_images"_s).toInt(), 0);
            QVERIFY2(report.contains(u"όχι στο αρχείο του συνεργάτη"_s) && report.contains(told)
                         && report.contains(u"μένει στον διακομιστή \"%1\" του συνεργάτη"_s.arg(server))
                         && !report.contains(u"κατεστραμμένο"_s),
                     qPrintable(at));
            QCOMPARE(RefusedPictures::Read().Of(server, key).tries, 0);
        }

        if (cause == u"500"_s)
            fx->http.route(u"/sync/img/F"_s, 200, text);
        else if (cause == u"folder"_s)
            QVERIFY(QFile::remove(work));
        else if (cause == u"full"_s)
            QVERIFY(disk->Empty());
        else
            SetPictureCheckMemory(0);
        Receive r;
        r.engine.GetObjects();
        const QString stored = dbMain->Scalar(u"SELECT img_name FROM est_images"_s).toString();
        QCOMPARE(stored, uidOf(u'F') + (picture.isEmpty() ? u".jpg"_s : u".png"_s));
        if (!picture.isEmpty())
            QCOMPARE(FileBytes(settings().PhotosFolder + stored), picture);
        QVERIFY(cleared());
        QVERIFY(fx->server.objects.isEmpty());
    }

    // Plans larger than Qt's reader allocates of itself (128 MB): a 16-bit picture of 7,000 × 7,000
    // (392 MB drawn) and an 8-bit one of 9,000 × 6,000 (216 MB) are sound pictures, received and
    // stored byte for byte.
    void aLargePlanIsReceivedWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("depth");
        QTest::newRow("7000 x 7000, 16 bits") << 7000 << 7000 << 16;
        QTest::newRow("9000 x 6000, 8 bits") << 9000 << 6000 << 8;
    }
    void aLargePlanIsReceivedWhole()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, depth);
        if (PictureCheckMemory() < qint64(width) * height * (depth / 2) * 2)
            QSKIP("this machine has not the memory to check such a picture");
        dbMain->Execute(u"INSERT INTO estates (est_uid, est_code, est_scope, est_type) VALUES (?, 'Φ1', 1, 0)"_s, {uidOf(u'E')});
        const QByteArray png = largePng(width, height, depth);
        fx->http.route(u"/sync/img/F"_s, 200, pictureText(png));
        receivedPicture(uidOf(u'F'), u"png"_s);
        Receive r;
        r.engine.GetObjects();
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.value(0).value(0).toString()));
        const QString stored = dbMain->Scalar(u"SELECT img_name FROM est_images"_s).toString();
        QCOMPARE(stored, uidOf(u'F') + u".png"_s);
        QCOMPARE(FileBytes(settings().PhotosFolder + stored), png);
        QVERIFY(cleared());
    }

    // A picture server that answers the records but lets a picture's time pass without a word costs
    // the receive one wait, not one a picture: the other pictures are not asked for, are told, stay
    // on the server uncounted, and all come at the next receive. The user's cancel ends the wait
    // itself.
    void aSilentPictureServerCostsOneWait_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("the server's time runs out") << false;
        QTest::newRow("the user cancels the wait") << true;
    }
    void aSilentPictureServerCostsOneWait()
    {
        QFETCH(bool, cancel);
        constexpr int pictures = 20;
        dbMain->Execute(u"INSERT INTO estates (est_uid, est_code, est_scope, est_type) VALUES (?, 'Φ1', 1, 0)"_s, {uidOf(u'E')});
        std::optional<Receive> r;
        r.emplace();
        QStringList uids;
        for (int i = 0; i < pictures; ++i) {
            uids << u"%1"_s.arg(i, 32, 10, QChar(u'0'));
            receivedPicture(uids.last());
            fx->http.route(u"/sync/img/"_s + uids.last(), [&r, cancel](const LoopbackHttpServer::Request&) {
                if (cancel)
                    QTimer::singleShot(0, [&r] { r->engine.Cancel(); });
                LoopbackHttpServer::Response silent;
                silent.hang = true;
                return silent;
            });
        }
        // The cancelled wait would otherwise last the transfer's own minute; this one is short.
        ImageConverter::SetDownloadTimeout(cancel ? 0 : 200);
        auto timeout = qScopeGuard([] { ImageConverter::SetDownloadTimeout(0); });
        const auto asked = [this] {
            return std::count_if(fx->http.requests().cbegin(), fx->http.requests().cend(),
                                 [](const LoopbackHttpServer::Request& q) { return q.path.startsWith(u"/sync/img/"_s); });
        };
        r->engine.GetObjects();
        QString report;
        for (const QList<QVariant>& error : std::as_const(r->errors))
            report += error.at(0).toString();
        QCOMPARE(asked(), 1);
        QCOMPARE(r->engine.Cancelled(), cancel);
        QVERIFY2(report.contains(cancel ? u"διακόπηκε από τον χρήστη"_s : u"Οι υπόλοιπες εικόνες (19) δεν ζητήθηκαν"_s), qPrintable(report));
        QVERIFY(!cleared());
        QCOMPARE(fx->server.objects.size(), pictures);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM est_images"_s).toInt(), 0);
        for (const QString& uid : std::as_const(uids))
            QCOMPARE(RefusedPictures::Read().Of(fx->server.address(), QString::number(qint32(ObjectKind::Image)) + u'/' + uid).tries, 0);

        const QByteArray whole = pictureText();
        for (const QString& uid : std::as_const(uids))
            fx->http.route(u"/sync/img/"_s + uid, 200, whole);
        r.emplace();
        r->engine.GetObjects();
        QVERIFY2(r->errors.isEmpty(), qPrintable(r->errors.value(0).value(0).toString()));
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM est_images"_s).toInt(), pictures);
        QVERIFY(cleared());
    }

    // A picture the partner's server keeps answering alike and refused here, receive after receive
    // with the program started anew for each: the count comes from the station's file, and only at
    // the third such receive in a row is the picture told as the partner's file and let go. Another
    // answer starts the count again, and a picture that comes whole leaves no count behind. A count
    // file that is cut, foreign, huge or no file at all counts as none: the picture is asked for
    // again, never let go early.
    void aPictureRefusedAtEachRunIsLetGoAtTheThird_data()
    {
        QTest::addColumn<QString>("answers");     // a receive each: A and B refused alike, W whole
        QTest::addColumn<QString>("counts");      // the count the file holds after each
        QTest::addColumn<int>("letGo");           // the receive that tells the partner's file; 0 none
        QTest::addColumn<QByteArray>("damage");   // what the file becomes after the second receive
        QTest::addColumn<bool>("apart");          // each receive a process of its own
        QTest::newRow("same answer, each run a process") << u"AAA"_s << u"120"_s << 3 << QByteArray() << true;
        QTest::newRow("another answer in between") << u"AABBB"_s << u"12120"_s << 5 << QByteArray() << false;
        QTest::newRow("whole at last") << u"AAW"_s << u"120"_s << 0 << QByteArray() << false;
        QTest::newRow("file cut") << u"AAAAA"_s << u"12120"_s << 5 << QByteArray("cut") << false;
        QTest::newRow("file of garbage") << u"AAAAA"_s << u"12120"_s << 5 << QByteArray("\x89PNG\r\n\x1a\n\0\xff") << false;
        QTest::newRow("file empty") << u"AAAAA"_s << u"12120"_s << 5 << QByteArray("") << false;
        QTest::newRow("file huge") << u"AAAAA"_s << u"12120"_s << 5 << QByteArray("huge") << false;
        QTest::newRow("count never written") << u"AAAAA"_s << u"12120"_s << 5 << QByteArray("foreign") << false;
        QTest::newRow("folder in its place") << u"AAAAA"_s << u"12000"_s << 0 << QByteArray("folder") << false;
    }
    void aPictureRefusedAtEachRunIsLetGoAtTheThird()
    {
        QFETCH(QString, answers);
        QFETCH(QString, counts);
        QFETCH(int, letGo);
        QFETCH(QByteArray, damage);
        QFETCH(bool, apart);
        dbMain->Execute(u"INSERT INTO estates (est_uid, est_code, est_scope, est_type) VALUES (?, 'Φ1', 1, 0)"_s, {uidOf(u'E')});
        const QString file = RefusedPictures::File(), server = fx->server.address();
        const QString picture = QString::number(qint32(ObjectKind::Image)) + u'/' + uidOf(u'F');
        for (qsizetype run = 0; run < answers.size(); ++run) {
            const QChar answer = answers.at(run);
            fx->http.route(u"/sync/img/F"_s, 200, answer == u'W' ? pictureText()
                                                   : answer == u'A' ? QByteArray("begin 644 a.jpg\n#86)C\n`\nend\n")
                                                                    : QByteArray("<html><body>503 Service Unavailable</body></html>"));
            if (fx->server.objects.isEmpty())
                receivedPicture();
            const qsizetype before = fx->server.requests().size();
            QString report;
            if (apart) {
                QProcess child;
                child.start(QCoreApplication::applicationFilePath(), {u"--receive"_s, settings().DBFolder, DataFolder()});
                QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 60000);
                QCOMPARE(child.exitCode(), 0);
                report = QString::fromUtf8(child.readAllStandardOutput());
            } else {
                Receive r;
                r.engine.GetObjects();
                for (const QList<QVariant>& error : std::as_const(r.errors))
                    report += error.at(0).toString();
            }
            const QString at = u"receive %1: "_s.arg(run + 1) + report;
            const bool cleared = fx->server.requests().mid(before).contains(u"objects/clear"_s);
            QVERIFY2(cleared == (run + 1 == letGo || answer == u'W'), qPrintable(at));
            QCOMPARE(fx->server.objects.isEmpty(), cleared);
            QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM est_images"_s).toInt(), answer == u'W' ? 1 : 0);
            QVERIFY2(report.contains(u"ίδια και χωρίς να μπορεί να αποθηκευτεί σε 3 παραλαβές στη σειρά"_s) == (run + 1 == letGo),
                     qPrintable(at));
            QVERIFY2(report.contains(u"μένει στον διακομιστή \"%1\" του συνεργάτη"_s.arg(server)) == (answer != u'W' && run + 1 != letGo),
                     qPrintable(at));
            QCOMPARE(RefusedPictures::Read().Of(server, picture).tries, counts.at(run).digitValue());
            if (run != 1 || damage.isNull())
                continue;
            QByteArray kept;
            if (QFile f(file); f.open(QIODevice::ReadOnly))
                kept = f.readAll();
            QVERIFY(kept.contains("\"tries\":2"));
            if (damage == "cut")
                WriteFileBytes(file, kept.left(kept.size() / 2));
            else if (damage == "huge")
                WriteFileBytes(file, kept + QByteArray(2 << 20, ' '));
            else if (damage == "foreign")
                WriteFileBytes(file, kept.replace("\"tries\":2", "\"tries\":9"));
            else if (damage == "folder")
                QVERIFY(QFile::remove(file) && QDir().mkpath(file + u"/inside"_s));
            else
                WriteFileBytes(file, damage);
        }
    }

    // The count file keeps the pictures refused last, so a partner's pictures that are never let go
    // (cancelled on the server, or a workgroup that moved) do not grow it without end; a server's
    // address too long to keep counts from the first refusal each time, and nothing is lost.
    void theCountFileKeepsThePicturesRefusedLast()
    {
        const QByteArray answer(32, '\x5a');
        RefusedPictures refused = RefusedPictures::Read();
        for (int i = 0; i <= RefusedPictures::Kept; ++i)
            QCOMPARE(refused.Refused(u"http://a"_s, u"10/%1"_s.arg(i), answer), 1);
        QCOMPARE(refused.Refused(u"http://a"_s, u"10/1"_s, answer), 2);
        const QString tooLong = u"http://"_s + QString(4096, u'a');
        QCOMPARE(refused.Refused(tooLong, u"10/X"_s, answer), 1);
        const RefusedPictures read = RefusedPictures::Read();
        QCOMPARE(read.Of(u"http://a"_s, u"10/0"_s).tries, 0);
        QCOMPARE(read.Of(u"http://a"_s, u"10/1"_s).tries, 2);
        QCOMPARE(read.Of(u"http://a"_s, u"10/1"_s).answer, answer);
        QCOMPARE(read.Of(u"http://a"_s, u"10/%1"_s.arg(RefusedPictures::Kept)).tries, 1);
        QCOMPARE(read.Of(u"http://a"_s, u"10/2"_s).tries, 1);
        QCOMPARE(read.Of(tooLong, u"10/X"_s).tries, 0);
        QVERIFY(QFileInfo(RefusedPictures::File()).size() < 64 * 1024);
    }

    // A proxy or a server that drops one line of a picture's text leaves 45 well-formed bytes
    // missing: the text passes its own check, and only the picture can tell. The line is taken out
    // at 19 places spread over the text, and each damaged text goes through a whole receive. The
    // floor is what this check catches of this picture; a change that catches fewer is a step back.
    // The three it misses (line 20 of the baseline, 79 and 97 of the progressive) leave a stream the
    // decoder reads to its last bit: the codes after the gap fall into step at a block boundary with
    // every block counted, no warning, the padding of the last byte and the markers where they
    // belong. What changed is the picture alone (a colour mean shifted from one block on, or the
    // last refinement bits of some blocks), and neither the JPEG nor its text carries a sum to tell.
    // On a photo of a house, whose baseline and CMYK JPEGs keep a lost line as a shift of their
    // colours when their codes fall into step, every place is caught and the picture waits on the
    // server; answered whole at the next receive, it comes.
    void aPictureThatLostOneLineStaysOnTheServer_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<int>("floor");
        const QImage picture = ImageFiles::Blocks(160, 120, 17);
        QTest::newRow("blocks, baseline") << ImageFiles::QtJpeg(picture) << 18;
        QTest::newRow("blocks, progressive") << ImageFiles::QtJpeg(picture, true) << 17;
        ImageFiles::JpegForm cmyk;
        cmyk.cmyk = true;
        QTest::newRow("blocks, CMYK") << ImageFiles::LibJpeg(picture, cmyk) << 19;
        const QImage house = ImageFiles::Scene(400, 300, 2);
        QTest::newRow("house, baseline") << ImageFiles::QtJpeg(house, false, 85) << 19;
        QTest::newRow("house, progressive") << ImageFiles::QtJpeg(house, true, 85) << 13;
        cmyk.quality = 85;
        QTest::newRow("house, CMYK") << ImageFiles::LibJpeg(house, cmyk) << 19;
    }
    void aPictureThatLostOneLineStaysOnTheServer()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(int, floor);
        dbMain->Execute(u"INSERT INTO estates (est_uid, est_code, est_scope, est_type) VALUES (?, 'Φ1', 1, 0)"_s, {uidOf(u'E')});
        const QList<QByteArray> lines = pictureText(jpeg).split('\n');
        // The begin line, the data lines, the last short line, "`" and "end".
        const qsizetype dataLines = lines.size() - 4;
        QVERIFY(dataLines > 20);
        Receive r;
        QStringList missed;
        int caught = 0;
        for (int k = 1; k <= 19; ++k) {
            const qsizetype at = 1 + k * dataLines / 20;
            QList<QByteArray> lost = lines;
            lost.removeAt(at);
            fx->http.route(u"/sync/img/F"_s, 200, lost.join('\n'));
            fx->server.objects.clear();
            receivedPicture();
            r.engine.GetObjects();
            const bool kept = fx->server.objects.size() == 1;
            QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM est_images"_s).toInt(), kept ? 0 : 1);
            if (kept) {
                ++caught;
            } else {
                missed << QString::number(at);
                dbMain->Execute(u"DELETE FROM est_images"_s);
            }
        }
        qInfo("%s: %d of 19 damaged pictures kept on the server (lines missed: %s)", QTest::currentDataTag(), caught,
              qPrintable(missed.join(u' ')));
        QVERIFY2(caught >= floor, qPrintable(u"%1 of 19 caught"_s.arg(caught)));

        // The picture kept on the server is asked for again at the next receive, and whole, it comes.
        fx->server.objects.clear();
        receivedPicture();
        fx->http.route(u"/sync/img/F"_s, 200, lines.join('\n'));
        r.engine.GetObjects();
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM est_images"_s).toInt(), 1);
        QVERIFY(fx->server.objects.isEmpty());
        QImage stored(settings().PhotosFolder + dbMain->Scalar(u"SELECT img_name FROM est_images"_s).toString());
        QCOMPARE(stored.size(), QImage::fromData(jpeg).size());
    }
};

int main(int argc, char** argv)
{
    // A receive in a process of its own, into the office at the place given, from the exchange
    // server its workgroup names, until it is killed; given the program's folder too, a whole one,
    // with what it reported on the standard output.
    if (argc > 2 && qstrcmp(argv[1], "--receive") == 0) {
        QApplication app(argc, argv);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QTemporaryDir home;
        settings().StationCode = u"AA-11"_s;
        settings().PhotosFolder = home.filePath(u"PHOTOS/"_s);
        QDir().mkpath(settings().PhotosFolder);
        settings().DBFolder = QString::fromLocal8Bit(argv[2]);
        const bool whole = argc > 3;
        if (whole)
            SetAppFolder(QString::fromLocal8Bit(argv[3]));
        const auto place = OfficePlace::Of(settings().DBFolder);
        OpenDatabasePair(place->DatabasePath(OwnFileName(OwnName::MainDatabase)), place->DatabasePath(OwnFileName(OwnName::UserDatabase)));
        LangList().InitLanguages();
        ScopeList().LoadScopes();
        LocList().LoadLocations();
        TypeList().LoadTypes();
        ScriptedMessages messages;
        messages.answerAllWith(MsgResult::Ok);
        SyncEngine engine;
        QObject::connect(&engine, &SyncEngine::SyncError, [](const QString& text) { std::fputs(text.toUtf8().constData(), stdout); });
        engine.GetObjects();
        if (!whole)
            std::fprintf(stderr, "the receive was not stopped\n");
        CloseDatabases();
        return 0;
    }
    QApplication app(argc, argv);
    QTEST_DISABLE_KEYPAD_NAVIGATION
    tst_ExchangeRun test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_exchangerun.moc"
