/*
 * Drives a record list through a real tree view with mouse and key events and checks the row id
 * that each of its signals carries. For each test, init fills a table, binds a fresh list to a
 * fresh view and loads it; signal spies then record what the list emits. Expected ids come from
 * the inserts, so a signal is matched to a database row and not to a position.
 */
#include "core/Databases.h"
#include "platform/engines/Database.h"
#include "records/RecordList.h"
#include "support/TestFolder.h"

#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <optional>

namespace {

// The smallest list a window could own: the partner agents' surnames, one column.
class NameList : public RecordList
{
public:
    NameList() : RecordList(new RecordListModel({QStringLiteral("name")}, {QStringLiteral("name")}, -1, -1), 0, nullptr)
    {
        m_model->setFindColumns({0});
    }
    void Show(QTreeView* view) { Bind(view); }
    // The search text goes in upper case: "be" is looked up as "BE" and lands on BETA.
    void Find(const QString& text) { FindText(0, text.toUpper()); }

protected:
    // The id is ignored, so each call reads the whole table.
    void LoadRows(qint32) override
    {
        FillRows(*dbUser, QStringLiteral("SELECT co_id, co_lname FROM coworkers ORDER BY co_lname"), {}, true,
                 [](const ListRow& r, RowSink& sink) {
            // Query column 0 becomes the row's id, which the signals carry; column 1 fills its
            // single cell.
            sink.add(qint32(r.integer(0)), {})[0] = r.text(1);
            return true;
        });
    }
};

qint32 AddName(const QString& name)
{
    dbUser->Execute(QStringLiteral("INSERT INTO coworkers (co_uid, co_lname) VALUES (?, ?)"), {name, name});
    return qint32(dbUser->LastInsertId());
}

qint32 IdOf(const QSignalSpy& spy, qsizetype i = 0)
{
    // The index must be below the spy's count, so callers compare the count first where it
    // matters.
    return spy.at(i).at(0).value<qint32>();
}

} // namespace

class tst_RecordList : public QObject
{
    Q_OBJECT

    std::optional<TestFolder> folder;
    std::optional<QTreeView> view;
    std::optional<NameList> list;
    QList<qint32> ids;   // in list order

    // The point is in viewport coordinates, so clicks must go to the viewport, not to the view.
    QPoint rowAt(int r) const { return view->visualRect(list->model()->index(r, 0)).center(); }

private slots:
    void init()
    {
        folder.emplace();
        // Inserted in alphabetical order to match the query's ORDER BY, so ids[r] belongs to row
        // r.
        ids = {AddName(QStringLiteral("ALPHA")), AddName(QStringLiteral("BETA")), AddName(QStringLiteral("GAMMA"))};
        view.emplace();
        view->resize(300, 200);
        list.emplace();
        list->Show(&*view);
        list->Load(0);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*view));
    }
    void cleanup()
    {
        // The list goes before the view it is bound to.
        list.reset();
        view.reset();
        folder.reset();
    }

    // The host opens the record the signal names, without asking the list back.
    void doubleClickAndEnterCarryTheRow()
    {
        QSignalSpy dbl(&*list, &RecordList::DblClick);
        QTest::keyClick(&*view, Qt::Key_Return);
        QCOMPARE(dbl.count(), 0);   // no row focused yet

        // A user's double click presses the row first.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowAt(1));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowAt(1));
        QCOMPARE(dbl.count(), 1);
        QCOMPARE(IdOf(dbl), ids[1]);

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowAt(2));
        QTest::keyClick(&*view, Qt::Key_Return);
        QCOMPARE(dbl.count(), 2);
        QCOMPARE(IdOf(dbl, 1), ids[2]);
    }

    void selectionChangesCarryTheFocusedRow()
    {
        QSignalSpy changed(&*list, &RecordList::Changed);
        QSignalSpy right(&*list, &RecordList::RightClick);

        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, rowAt(2));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(IdOf(changed), ids[2]);
        QCOMPARE(right.count(), 1);
        QCOMPARE(IdOf(right), ids[2]);

        list->Find(QStringLiteral("be"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(IdOf(changed, 1), ids[1]);

        // A header click reorders the rows; the signal follows the focused row, not its position.
        list->HeaderClick(0);
        list->HeaderClick(0);
        // Only the last emission is compared; how many the two clicks cause is left open.
        QCOMPARE(IdOf(changed, changed.count() - 1), ids[1]);

        // A list emptied by its reload has no row to name.
        dbUser->Execute(QStringLiteral("DELETE FROM coworkers"));
        list->Load(0);
        QCOMPARE(list->ListCount(), 0);
        // Id 0 stands for no row.
        QCOMPARE(IdOf(changed, changed.count() - 1), 0);
    }
};

QTEST_MAIN(tst_RecordList)
#include "tst_recordlist.moc"
