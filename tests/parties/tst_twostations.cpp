#include "diary/HistoryFixture.h"
#include "diary/History.h"
#include "estates/Estate.h"
#include "parties/Client.h"
#include "parties/Coworker.h"
#include "core/RecordSave.h"
#include "requests/Request.h"
#include "support/OtherStation.h"
#include "support/ScriptedMessages.h"

#include <QTest>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// One record object as a station's editor holds it: loaded, one text changed, saved.
struct Editing
{
    std::function<void(qint32)> load;
    std::function<void(const QString&)> change;
    std::function<void()> save;
    // The save as its editor makes it: the user is asked when another station stored the record
    // since the load, and "No" loads the stored record again.
    std::function<bool()> saveAsking;
};

template <class R>
Editing editing(std::function<void(R&, const QString&)> change, std::function<void(R&)> save = [](R& r) { r.Save(); })
{
    auto r = std::make_shared<R>();
    return {[r](qint32 id) { r->Load(id); }, [r, change](const QString& text) { change(*r, text); },
            [r, save] { save(*r); },
            [r, save] {
                return SaveAskingOnConflict([r, save] { save(*r); return true; }, r->OverwriteVersion,
                                            [r] { r->Load(r->ID); });
            }};
}

// A record kind: how a stored one is made, how a station edits it, and where the changed text lies.
struct Kind
{
    std::function<qint32()> add;
    std::function<Editing()> edit;
    QString table, idColumn, textColumn;
};

Kind kind(const QString& name)
{
    if (name == u"client"_s)
        return {[] { return HistoryWorld::addClient(u"Παππάς"_s); },
                [] { return editing<Client>([](Client& c, const QString& t) { c.Address = t; }); },
                u"clients"_s, u"cl_id"_s, u"cl_address"_s};
    if (name == u"partner agent"_s)
        return {[] {
                    dbUser->Execute(u"INSERT INTO coworkers (co_uid, user_id, co_lname) VALUES (?, 1, 'Συνεργάτης')"_s, {NewUID()});
                    return qint32(dbUser->LastInsertId());
                },
                [] { return editing<Coworker>([](Coworker& c, const QString& t) { c.Address = t; }); },
                u"coworkers"_s, u"co_id"_s, u"co_address"_s};
    if (name == u"estate"_s)
        return {[] { return HistoryWorld::addEstate(u"0001"_s); },
                [] { return editing<Estate>([](Estate& e, const QString& t) { e.Address = t; }); },
                u"estates"_s, u"est_id"_s, u"est_address"_s};
    if (name == u"request"_s)
        return {[] {
                    dbMain->Execute(u"INSERT INTO requests (req_uid, user_id, client_id, req_code) VALUES (?, 1, 0, 'Ζ1')"_s,
                                    {NewUID()});
                    return qint32(dbMain->LastInsertId());
                },
                [] {
                    // A request tells of any other failure by its result and reason.
                    return editing<Request>([](Request& r, const QString& t) { r.Notes = t; }, [](Request& r) {
                        if (!r.Save())
                            throw DatabaseError(0, r.LastError);
                    });
                },
                u"requests"_s, u"req_id"_s, u"req_notes"_s};
    return {[] {
                return HistoryWorld::addEntry(HistoryWorld::addEstate(u"0002"_s), 0, u"05/03/24"_s, u"10:00:00"_s,
                                              u"Επισκέπτης"_s);
            },
            [] { return editing<History>([](History& h, const QString& t) { h.Notes = t; }); },
            u"est_history"_s, u"hist_id"_s, u"hist_notes"_s};
}

QString stored(const Kind& k, qint32 id)
{
    return dbMain->Scalar(u"SELECT %1 FROM %2 WHERE %3=?"_s.arg(k.textColumn, k.table, k.idColumn), {id}).toString();
}

// A stored record of the kind, loaded by an editor here and by one at another station.
struct TwoEditors
{
    explicit TwoEditors(const QString& name) : k(kind(name)), id(k.add()), here(k.edit()), there(k.edit())
    {
        here.load(id);
        b.act([this] { there.load(id); });
    }

    const Kind k;
    const qint32 id;
    OtherStation b;
    Editing here, there;
};

void kinds()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"client", "partner agent", "estate", "request", "history entry"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

} // namespace

// Two stations on one database folder, saving the same record within one minute (the clock stands
// still): the second save of a record another station stored since its load is never written unasked.
class tst_TwoStations : public QObject
{
    Q_OBJECT

    std::optional<HistoryWorld> world;
    std::optional<ScriptedMessages> messages;

private slots:
    void init()
    {
        world.emplace();
        messages.emplace();
    }
    void cleanup()
    {
        QVERIFY2(!messages->unexpected(), qPrintable(messages->unexpectedTexts().join(u" | "_s)));
        messages.reset();
        world.reset();
    }

    void savesWithinOneMinuteAreToldApart_data() { kinds(); }
    void savesWithinOneMinuteAreToldApart()
    {
        QFETCH(QString, name);
        TwoEditors s(name);
        // Named one by one: clang 14 cannot capture a structured binding in the lambdas below.
        const Kind& k = s.k;
        const qint32 id = s.id;
        OtherStation& b = s.b;
        Editing &here = s.here, &there = s.there;

        // A saves twice: its own saves are no conflict to it.
        here.change(u"πρώτη"_s);
        here.save();
        here.change(u"δεύτερη"_s);
        here.save();
        // B saves in the same minute: refused, A's values stay.
        there.change(u"του Β"_s);
        QVERIFY_THROWS_EXCEPTION(ChangedElsewhere, b.act([&] { there.save(); }));
        QCOMPARE(stored(k, id), u"δεύτερη"_s);
        // B's user chose to overwrite; now A is the one behind.
        messages->expect(MsgResult::Yes);
        b.act([&] { QVERIFY(there.saveAsking()); });
        QCOMPARE(messages->count(), 1);
        QCOMPARE(stored(k, id), u"του Β"_s);
        here.change(u"τρίτη"_s);
        QVERIFY_THROWS_EXCEPTION(ChangedElsewhere, here.save());
        QCOMPARE(stored(k, id), u"του Β"_s);
    }

    // "Yes" goes over the save the question told of: another station's save while the question is
    // on screen is asked about again, not overwritten.
    void yesOverwritesOnlyWhatTheQuestionToldOf_data() { kinds(); }
    void yesOverwritesOnlyWhatTheQuestionToldOf()
    {
        QFETCH(QString, name);
        TwoEditors s(name);
        // Named one by one: clang 14 cannot capture a structured binding in the lambdas below.
        const Kind& k = s.k;
        const qint32 id = s.id;
        OtherStation& b = s.b;
        Editing &here = s.here, &there = s.there;
        b.act([&] {
            there.change(u"του Β"_s);
            there.save();
        });
        here.change(u"εδώ"_s);

        QStringList storedWhenAsked;
        messages->onShow([&](const MsgRequest&) {
            storedWhenAsked << stored(k, id);
            if (storedWhenAsked.size() == 1)
                b.act([&] {
                    there.change(u"ξανά του Β"_s);
                    there.save();
                });
        });
        messages->expect(MsgResult::Yes);
        messages->expect(MsgResult::Yes);
        QVERIFY(here.saveAsking());
        QCOMPARE(storedWhenAsked, (QStringList{u"του Β"_s, u"ξανά του Β"_s}));
        QCOMPARE(stored(k, id), u"εδώ"_s);
        // Once written, the record is no longer behind.
        here.change(u"μετά"_s);
        QVERIFY(here.saveAsking());
        QCOMPARE(messages->count(), 2);
        QCOMPARE(stored(k, id), u"μετά"_s);
    }

    // Whoever writes the row, whatever its code (another program, the LAN copy, a received record),
    // changes its version; the exchange's mark of a sent record alone does not.
    void everyWriterButTheSendMarkChangesTheVersion_data() { kinds(); }
    void everyWriterButTheSendMarkChangesTheVersion()
    {
        QFETCH(QString, name);
        const Kind k = kind(name);
        const qint32 id = k.add();
        Editing here = k.edit();
        here.load(id);
        const QString where = u" WHERE %1=?"_s.arg(k.idColumn);
        dbMain->Execute(u"UPDATE %1 SET update_mode=1"_s.arg(k.table) + where, {id});
        here.change(u"μετά την αποστολή"_s);
        here.save();
        QCOMPARE(stored(k, id), u"μετά την αποστολή"_s);

        dbMain->Execute(u"UPDATE %1 SET %2='άλλο πρόγραμμα'"_s.arg(k.table, k.textColumn) + where, {id});
        here.change(u"εδώ"_s);
        QVERIFY_THROWS_EXCEPTION(ChangedElsewhere, here.save());
        QCOMPARE(stored(k, id), u"άλλο πρόγραμμα"_s);
    }

    void aRecordDeletedElsewhereIsNotMadeAgain_data() { kinds(); }
    void aRecordDeletedElsewhereIsNotMadeAgain()
    {
        QFETCH(QString, name);
        const Kind k = kind(name);
        const qint32 id = k.add();
        Editing here = k.edit();
        here.load(id);
        OtherStation b;
        b.act([&] { dbMain->Execute(u"DELETE FROM %1 WHERE %2=?"_s.arg(k.table, k.idColumn), {id}); });
        here.change(u"εδώ"_s);
        QString refusal;
        try {
            here.save();
        } catch (const DatabaseError& e) {
            refusal = e.message();
        }
        QCOMPARE(refusal, u"Η εγγραφή έχει διαγραφεί από άλλο σταθμό εργασίας και δεν αποθηκεύτηκε."_s);
        QCOMPARE(dbMain->Scalar(u"SELECT count(*) FROM "_s + k.table).toInt(), 0);
    }
};

QTEST_MAIN(tst_TwoStations)
#include "tst_twostations.moc"
