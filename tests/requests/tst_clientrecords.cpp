/*
 * Drives the client editor over a fresh database and checks that its estates and requests tabs
 * show the client's own rows, and that the estate commands open the right record. Rows are stored
 * first, then the editor is opened on the client and its actions are triggered, while a dialog
 * driver answers the modal estate editors. The tabs depend on the two install calls in init;
 * cleanup puts the shared hooks and the scope list back.
 */
#include "parties/PartyFixture.h"
#include "catalogues/ScopeCatalogue.h"
#include "core/Settings.h"
#include "core/SystemHelpers.h"
#include "estates/Estate.h"
#include "estates/EstateEditor.h"
#include "estates/InstallEstates.h"
#include "parties/ClientEditor.h"
#include "requests/InstallRequests.h"
#include "requests/Request.h"
#include "support/DialogDriver.h"
#include "support/ScriptedMessages.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTreeView>

using namespace Qt::Literals::StringLiterals;

// The client editor's estates and requests tabs, filled by their own subsystems.
class tst_ClientRecords : public QObject
{
    Q_OBJECT

    std::optional<PartyWorld> world;
    PartyHooks savedHooks;

    template <class T>
    static T* child(QWidget* w, const char* name)
    {
        return w->findChild<T*>(QString::fromLatin1(name));
    }

private slots:
    void init()
    {
        world.emplace();
        settings().PhotosFolder = world->folder.file(u"PHOTOS/"_s);
        // Copied before the installs below, so that cleanup puts back the hooks as they were
        // without them.
        savedHooks = PartyHooks::Get();
        CurrentUser.IsAdmin = true;
        ScopeList().LoadScopes();
        InstallEstates();
        InstallRequests();
    }
    void cleanup()
    {
        PartyHooks::Get() = savedHooks;
        ScopeList().Clear();
        world.reset();
    }

    void theTabsListTheClientsRecords()
    {
        dbMain->Execute(u"INSERT INTO clients (cl_uid, user_id, cl_lastname, isseller, isbuyer, islessor, islessee, isfinal) "
                        "VALUES (?, 1, 'Πελάτης', 0, 0, 0, 0, 0)"_s, {NewUID()});
        const qint32 client = qint32(dbMain->LastInsertId());
        for (const QString& code : {u"Α1"_s, u"Α2"_s}) {
            Estate e;
            e.Code = code;
            e.ScopeID = 1;
            e.OwnerID = client;
            e.Price = 1000;
            e.Save();
        }
        // It has no owner, so the count of 2 further down shows that the tab filters by client and
        // does not list the whole table.
        Estate other;
        other.Code = u"Ξ"_s;
        other.Save();
        Request r;
        r.Code = u"Ζ1"_s;
        r.ClientID = client;
        QVERIFY(r.Save());

        QList<qint32> opened;
        DialogDriver driver;
        // One answer for the add and one for the edit. Both must see the client as owner, so a new
        // estate has to carry it before it is saved.
        for (int i = 0; i < 2; ++i)
            driver.then<EstateEditor>([&](EstateEditor* d) {
                opened << d->record()->ID;
                QCOMPARE(d->record()->OwnerID, client);
                d->reject();
            });
        auto* editor = new ClientEditor;
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->Edit(client, false, u"estates"_s);
        auto* estates = child<QTreeView>(editor, "estList");
        QCOMPARE(estates->model()->rowCount(), 2);
        QCOMPARE(child<QTreeView>(editor, "reqList")->model()->rowCount(), 1);
        QCOMPARE(child<QLabel>(editor, "estates")->text(), u"2 ακίνητα"_s);
        QCOMPARE(child<QLabel>(editor, "requests")->text(), u"1 ζητήσεις"_s);

        auto* add = child<QAction>(editor, "est_add");
        auto* edit = child<QAction>(editor, "est_edit");
        QVERIFY(add->isEnabled());
        QVERIFY(!edit->isEnabled());
        // Without an editor to open, the requests' add stays disabled and says why.
        QVERIFY(!child<QAction>(editor, "req_add")->isEnabled());
        editor->show();
        // The row's rectangle is asked for after show(), so that the click lands on a row that is
        // laid out.
        const QRect row = estates->visualRect(estates->model()->index(0, 0));
        QTest::mouseClick(estates->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(edit->isEnabled());
        QVERIFY(child<QAction>(editor, "est_del")->isEnabled());
        add->trigger();
        edit->trigger();
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(opened.size(), 2);
        // The add opens on ID 0, a record not yet stored; the edit opens on a stored one.
        QCOMPARE(opened[0], 0);
        QVERIFY(opened[1] > 0);

        // The last heading before the switch serves only as the failure text; the loop searches
        // all columns for the drachma heading.
        const QString euro = estates->model()->headerData(estates->model()->columnCount() - 1, Qt::Horizontal).toString();
        child<QAction>(editor, "est_curr")->trigger();
        bool switched = false;
        for (int c = 0; c < estates->model()->columnCount(); ++c)
            switched |= estates->model()->headerData(c, Qt::Horizontal).toString() == u"Τιμή (Δρχ)"_s;
        QVERIFY2(switched, qPrintable(euro));
        editor->close();
    }
};

QTEST_MAIN(tst_ClientRecords)
#include "tst_clientrecords.moc"
