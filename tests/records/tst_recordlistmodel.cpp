#include "core/Databases.h"
#include "core/DbEvents.h"
#include "records/RecordListModel.h"
#include "records/TaggedList.h"
#include "catalogues/ScopeCatalogue.h"
#include "platform/basics/Dates.h"
#include "support/ModelWatch.h"
#include "support/TestFolder.h"

#include <QHeaderView>
#include <QPainter>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTreeView>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

const QList<int> Roles{Qt::DisplayRole, Qt::DecorationRole, Qt::ForegroundRole, Qt::BackgroundRole, Qt::TextAlignmentRole, Qt::UserRole};

// Name, phone, entry date (shown from the row's date) and price (right-aligned).
std::unique_ptr<RecordListModel> makeModel()
{
    return std::make_unique<RecordListModel>(QStringList{u"name"_s, u"phone"_s, u"indate"_s, u"price"_s},
                                             QStringList{u"Name"_s, u"Phone"_s, u"Date"_s, u"Price"_s}, 2, 3);
}

RecordRow row(qint32 id, const QString& name, const QString& phone = {}, QDate date = {})
{
    return RecordRow{id, {name, phone, {}, QString::number(id * 100)}, date};
}

// A full load as a list makes it: the rows shown go first, each row is written into the list's
// storage, and one that the filter turns down after it was written is taken back.
void load(RecordListModel& m, const std::vector<RecordRow>& rows, const QList<qint32>& refused = {})
{
    m.beginFill(rows.size());
    for (const RecordRow& r : rows) {
        QString* cells = m.addFilled(r.id, r.date);
        for (int c = 0; c < r.cells.size(); ++c)
            cells[c] = r.cells.at(c);
        if (refused.contains(r.id))
            m.dropFilled();
    }
    m.endFill(true);
}

QList<qint32> ids(const RecordListModel& m)
{
    QList<qint32> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.idAt(r);
    return out;
}

// The ids of the rows the view shows selected, and of its current row (0 for none).
QList<qint32> selected(const QTreeView& view, const RecordListModel& m)
{
    QList<qint32> out;
    for (const QModelIndex& i : view.selectionModel()->selectedRows())
        out << m.idAt(i.row());
    std::sort(out.begin(), out.end());
    return out;
}
qint32 current(const QTreeView& view, const RecordListModel& m)
{
    const QModelIndex i = view.selectionModel()->currentIndex();
    return i.isValid() ? m.idAt(i.row()) : 0;
}

void select(QTreeView& view, const RecordListModel& m, qint32 id)
{
    view.selectionModel()->setCurrentIndex(m.index(m.rowOf(id), 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The rows of a tagged list: a done estate stands for a published one, and the icon tells them apart.
struct TestTags
{
    qint32 scope = 0;
    bool published = false;
    double price = 0;

    static QIcon icon(Qt::GlobalColor colour)
    {
        QPixmap pm(16, 16);
        pm.fill(colour);
        return QIcon(pm);
    }
    QIcon Icon() const
    {
        static const QIcon done = icon(Qt::green), open = icon(Qt::gray);
        return published ? done : open;
    }
    QString PriceCell(bool showEuro) const { return QString::number(showEuro ? price : price * 340.75, 'f', 0); }
    // The rows show no type and no place.
    bool UsesType(qint32) const { return false; }
    QString TypeCell() const { return {}; }
    bool UsesLocation(qint32) const { return false; }
    QString LocationCell() const { return {}; }
};

// A tagged list over the estates table, loaded and refreshed as the program's lists are.
class TestList : public TaggedList<TestTags>
{
public:
    static std::vector<ListColumn> columns()
    {
        return {{u"code"_s, u"Code"_s, 900}, {u"scope"_s, u"Scope"_s, 900}, {u"indate"_s, u"Date"_s, 900},
                {u"price"_s, u"Price"_s, 900}};
    }
    TestList() : TaggedList(new Model(columns(), {u"price"_s}), &DbEvents::EstateChanged, nullptr) {}

    void Initialize(QTreeView* view) { Attach(view, nullptr, 9, columns()); }
    Model* model() const { return taggedModel(); }

    QString GetListSQL(qint32 id, QVariantList& params) const override
    {
        QString where;
        if (id > 0) {
            where = u"WHERE est_id=? "_s;
            params << id;
        }
        return u"SELECT est_id, est_code, est_scope, est_indate, est_scopeprice, est_isdone FROM estates "_s + where
            + u"ORDER BY est_code"_s;
    }

protected:
    void LoadRows(qint32 id) override
    {
        LoadTaggedRows(id, u"estates"_s, u"Rows"_s, u"rows"_s, [](const ListRow& r, RowSink& sink, TestTags& t) {
            QString* cells = sink.add(qint32(r.integer(0)), QDate::fromString(r.text(3), Qt::ISODate));
            // A code in brackets is left out after its row was written.
            if (r.text(1).startsWith(u'['))
                return false;
            t.scope = qint32(r.integer(2));
            t.price = r.real(4);
            t.published = r.integer(5) != 0;
            cells[0] = r.text(1);
            cells[1] = ScopeText(t.scope);
            cells[2] = r.text(3);
            cells[3] = t.PriceCell(true);
            return true;
        });
    }
};

qint32 addEstate(const QString& code, qint32 scope, double price, const QString& indate, bool done = false)
{
    dbMain->Execute(u"INSERT INTO estates (est_uid, est_code, est_scope, est_scopeprice, est_indate, est_isdone) "
                    "VALUES (?, ?, ?, ?, ?, ?)"_s,
                    {u"uid-"_s + code, code, scope, price, indate, done ? 1 : 0});
    return qint32(dbMain->LastInsertId());
}

} // namespace

// Every change a list makes to its rows reaches its views as the item-model signals promise: Qt's
// model tester and a copy kept through the signals alone watch each step, and the view's selection
// stays with its rows when they move.
class tst_RecordListModel : public QObject
{
    Q_OBJECT

private slots:
    void oneRowRefreshKeepsOrderAndSelection_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<qint32>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<qint32>>("expected");
        // The names in their order: 1 Άλφα, 2 Βήτα, 3 Γάμμα, 4 Δέλτα, 5 Έψιλον.
        QTest::newRow("stays") << "ascending" << 3 << u"Γάμμα Β"_s << QList<qint32>{1, 2, 3, 4, 5};
        QTest::newRow("to the front") << "ascending" << 4 << u"Αβέρωφ"_s << QList<qint32>{4, 1, 2, 3, 5};
        QTest::newRow("to the end") << "ascending" << 2 << u"Ωμέγα"_s << QList<qint32>{1, 3, 4, 5, 2};
        QTest::newRow("one down") << "ascending" << 2 << u"Γάμμα Β"_s << QList<qint32>{1, 3, 2, 4, 5};
        QTest::newRow("one up") << "ascending" << 4 << u"Βήτα Β"_s << QList<qint32>{1, 2, 4, 3, 5};
        QTest::newRow("new in the middle") << "ascending" << 9 << u"Γ"_s << QList<qint32>{1, 2, 9, 3, 4, 5};
        QTest::newRow("new at the front") << "ascending" << 9 << u"Α"_s << QList<qint32>{9, 1, 2, 3, 4, 5};
        QTest::newRow("new at the end") << "ascending" << 9 << u"Ωμέγα"_s << QList<qint32>{1, 2, 3, 4, 5, 9};
        QTest::newRow("descending, to the front") << "descending" << 1 << u"Ωμέγα"_s << QList<qint32>{1, 5, 4, 3, 2};
        QTest::newRow("descending, new") << "descending" << 9 << u"Γ"_s << QList<qint32>{5, 4, 3, 9, 2, 1};
        QTest::newRow("date order, changed") << "date" << 1 << u"Ωμέγα"_s << QList<qint32>{1, 2, 3, 4, 5};
        QTest::newRow("date order, new") << "date" << 9 << u"Α"_s << QList<qint32>{1, 2, 3, 4, 5, 9};
    }
    void oneRowRefreshKeepsOrderAndSelection()
    {
        QFETCH(QString, order);
        QFETCH(qint32, id);
        QFETCH(QString, name);
        QFETCH(QList<qint32>, expected);

        auto m = makeModel();
        if (order == u"date")
            m->OpenInDateOrder();
        // In date order each row's day is its id: the names would order them otherwise.
        const auto day = [&](qint32 r) { return order == u"date" ? QDate(2024, 1, r) : QDate(); };
        QTreeView view;
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setModel(m.get());
        ModelWatch watch(m.get(), Roles);
        load(*m, {row(1, u"Άλφα"_s, {}, day(1)), row(2, u"Βήτα"_s, {}, day(2)), row(3, u"Γάμμα"_s, {}, day(3)),
                  row(4, u"Δέλτα"_s, {}, day(4)), row(5, u"Έψιλον"_s, {}, day(5))});
        if (order == u"descending")
            m->clickHeader(0);
        // The refreshed row is the current one, and another row is selected with it.
        const qint32 other = id == 3 ? 4 : 3;
        const qint32 focus = id == 9 ? 1 : id;
        select(view, *m, focus);
        view.selectionModel()->select(m->index(m->rowOf(other), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

        m->upsert(row(id, name, u"210"_s, day(id)));
        QCOMPARE(ids(*m), expected);
        QCOMPARE(watch.mismatch(), QString());
        QCOMPARE(m->text(m->rowOf(id), 0), name);
        QCOMPARE(current(view, *m), focus);
        QCOMPARE(selected(view, *m), (QList<qint32>{std::min(focus, other), std::max(focus, other)}));
    }

    void loadSortRemoveAndClear()
    {
        auto m = makeModel();
        m->setFindColumns({0});
        QTreeView view;
        view.setModel(m.get());
        ModelWatch watch(m.get(), Roles);
        const auto step = [&](const QList<qint32>& expected) {
            QCOMPARE(ids(*m), expected);
            QCOMPARE(watch.mismatch(), QString());
        };

        load(*m, {row(1, u"Άλφα"_s, u"30"_s, QDate(2005, 1, 1)), row(2, u"Βήτα"_s, u"10"_s, QDate(1999, 6, 1)),
                  row(3, u"Χ"_s), row(4, u"Γάμμα"_s, u"20"_s, QDate(2010, 3, 4))},
             {3});
        step({1, 2, 4});
        QCOMPARE(m->data(m->index(0, 3), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(m->data(m->index(1, 0), Qt::UserRole).toInt(), 2);
        QCOMPARE(m->text(1, 2), u" 01-06-99"_s);
        select(view, *m, 2);

        // Each header click puts the rows in order once; the selection goes with its row.
        m->clickHeader(1);
        step({2, 4, 1});
        m->clickHeader(1);
        step({1, 4, 2});
        // The date column orders by the whole date: 99 comes before 05.
        m->clickHeader(2);
        step({2, 1, 4});
        QCOMPARE(current(view, *m), 2);
        QCOMPARE(m->findRow(0, u"ΓΆΜ"_s, true), 2);

        m->removeId(1);
        step({2, 4});
        QCOMPARE(current(view, *m), 2);
        m->removeId(1);
        m->removeId(2);
        step({4});

        m->clear();
        step({});
        // A reload sorted by a column other than the query's comes in the list's order.
        m->clickHeader(1);
        load(*m, {row(5, u"Ε"_s, u"9"_s), row(6, u"Ζ"_s, u"8"_s), row(7, u"Η"_s, u"7"_s)});
        step({7, 6, 5});
        QCOMPARE(m->findRow(0, u"Ζ"_s, true), 1);
    }

    void anUnsortedListOnlyMovesTheArrow()
    {
        auto m = makeModel();
        m->setSortMode(false, false);
        QTreeView view;
        view.setModel(m.get());
        ModelWatch watch(m.get(), Roles);
        load(*m, {row(1, u"Γ"_s), row(2, u"Α"_s), row(3, u"Β"_s)});
        QVERIFY(m->headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());
        m->clickHeader(0);
        QCOMPARE(ids(*m), (QList<qint32>{1, 2, 3}));
        QVERIFY(!m->headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());
        m->upsert(row(4, u"Α"_s));
        QCOMPARE(ids(*m), (QList<qint32>{1, 2, 3, 4}));
        QCOMPARE(watch.layouts(), 0);
        QCOMPARE(watch.mismatch(), QString());
    }

    void taggedListFollowsItsRecords()
    {
        TestFolder folder;
        ScopeList().LoadScopes();
        const auto cleanup = qScopeGuard([] { ScopeList().Clear(); });
        const qint32 a = addEstate(u"A1"_s, 1, 1000, u"2024-01-05"_s);
        const qint32 b = addEstate(u"B2"_s, 2, 2000, u"2023-02-01"_s, true);
        addEstate(u"[C3]"_s, 1, 3000, u"2022-03-01"_s);
        const qint32 d = addEstate(u"D4"_s, 2, 500, u"2021-04-01"_s);

        TestList list;
        QTreeView view;
        list.Initialize(&view);
        TestList::Model& m = *list.model();
        ModelWatch watch(&m, Roles);
        list.Load(0);
        QCOMPARE(ids(m), (QList<qint32>{a, b, d}));
        // The design's blue, on the white it was drawn for whatever the theme, marked as the design's pair.
        QCOMPARE(m.data(m.index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
        QCOMPARE(m.data(m.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
        QVERIFY(m.data(m.index(1, 0), kFixedColoursRole).toBool());
        QVERIFY(!m.data(m.index(0, 0), Qt::ForegroundRole).isValid());
        QVERIFY(!m.data(m.index(0, 0), Qt::BackgroundRole).isValid());
        QCOMPARE(watch.mismatch(), QString());

        // A record published elsewhere turns blue and changes its icon in the views that show it.
        dbMain->Execute(u"UPDATE estates SET est_isdone=1 WHERE est_id=?"_s, {a});
        DBEvents.RaiseEstateEvent(a, ChangeAction::Changed);
        QVERIFY(m.tagsOf(a).published);
        QCOMPARE(watch.mismatch(), QString());
        // A new one arrives with its own icon and colour.
        const qint32 e = addEstate(u"E5"_s, 1, 700, u"2020-01-01"_s, true);
        DBEvents.RaiseEstateEvent(e, ChangeAction::Added);
        QCOMPARE(ids(m), (QList<qint32>{a, b, d, e}));
        QCOMPARE(watch.mismatch(), QString());

        // Prices in drachmas: the cells and the column's caption.
        const QString euroCaption = m.headerData(3, Qt::Horizontal).toString();
        list.SetShowEuro(false);
        QCOMPARE(m.text(m.rowOf(d), 3), u"170375"_s);
        QVERIFY(m.headerData(3, Qt::Horizontal).toString() != euroCaption);
        QCOMPARE(watch.mismatch(), QString());

        // Sorted by disposition, a renamed one rewrites its cells and puts the rows in order again,
        // the selection staying on its row.
        list.HeaderClick(1);
        const QString sale = m.text(m.rowOf(a), 1);
        const QList<qint32> rentFirst = ids(m).mid(0, 2);
        QCOMPARE(QSet<qint32>(rentFirst.begin(), rentFirst.end()), (QSet<qint32>{b, d}));
        select(view, m, b);
        ScopeList().List(u"ID2"_s)->SetScopeName(u"Ω ενοικίαση"_s);
        emit ScopeList().Changed(2, ChangeAction::Changed);
        QCOMPARE(m.text(0, 1), sale);
        QCOMPARE(m.text(2, 1), u"Ω ενοικίαση"_s);
        QCOMPARE(current(view, m), b);
        QCOMPARE(watch.mismatch(), QString());

        dbMain->Execute(u"DELETE FROM estates WHERE est_id=?"_s, {b});
        DBEvents.RaiseEstateEvent(b, ChangeAction::Deleted);
        QCOMPARE(m.rowOf(b), -1);
        list.Load(0);
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(watch.mismatch(), QString());

        list.Terminate();
        QCOMPARE(m.rowCount(), 0);
        QVERIFY(!m.tagsAt(0).published);
        QCOMPARE(watch.mismatch(), QString());
    }

    // The texts a load writes are kept whole whatever their length: a list that expected a few rows
    // and got many, texts that fill its storage in turn, one longer than any part of it, the
    // database's own bytes and the loader's strings, Greek and plain.
    void textsOfEveryLengthAreKeptWhole()
    {
        auto m = makeModel();
        std::vector<QString> names;
        for (int i = 0; i < 3000; ++i)
            names.push_back(QString(300 + i % 700, QChar(i % 2 ? u'Ω' : u'a')) + QString::number(i));
        names[1500] = QString(3 << 20, u'Ψ');
        names[1501] = QString();
        m->beginFill(2);
        for (int i = 0; i < int(names.size()); ++i) {
            QString* cells = m->addFilled(i + 1, {});
            m->writeFilled(0, names[size_t(i)].toUtf8());
            cells[1] = names[size_t(i)];
            m->writeFilled(3, QStringView(names[size_t(i)]).left(i % 40));
        }
        m->endFill(true);
        QCOMPARE(m->rowCount(), int(names.size()));
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString& name = names[size_t(m->idAt(r) - 1)];
            QCOMPARE(m->text(r, 0), name);
            QCOMPARE(m->text(r, 1), name);
            QCOMPARE(m->text(r, 3), name.left((m->idAt(r) - 1) % 40));
        }
    }

    // A find compares the texts in upper case as QString::toUpper makes it, letters whose upper case
    // is more than one letter, outside the common blocks or beyond the first plane included.
    void findComparesTheUpperCaseOfEveryText()
    {
        const QStringList texts{u"Οδός Ερμού 5"_s, u"straße 5"_s, u"ΐδρυμα ΰ"_s, u"τέλος ς"_s, u"ﬁle"_s,
                                u"ǉ ǰ"_s, u"ᾳ ᾶ ώ"_s, u"ьѝ"_s, u"ı µ ÿ"_s, u"𝒶 x"_s, u"ABC-12"_s, u"ꙁ"_s};
        auto m = makeModel();
        m->setFindColumns({0});
        std::vector<RecordRow> rows;
        for (int i = 0; i < texts.size(); ++i)
            rows.push_back(row(i + 1, texts.at(i)));
        load(*m, rows);
        for (const QString& text : texts) {
            const int r = m->findRow(0, text.toUpper(), true);
            QVERIFY2(r >= 0 && m->text(r, 0) == text, qPrintable(text));
        }
    }

    // A stored date reads as the user's dates are read, in the forms the program writes and in all
    // others; its text is handed on as it stands.
    void storedDatesReadAsTheUserParserReadsThem_data()
    {
        QTest::addColumn<QVariant>("stored");
        for (const char* text : {"05/03/2024", "5/3/2024", "05-03.2024", "2024-03-05", "2024/3/5", "2024.03.05",
                                 "31/02/2024", "00/00/0000", "05/03/24", "05/03/30", " 05/03/2024", "05/03/2024 ",
                                 "0a/03/2024", "05/03/2O24", "05:03:2024", "2024-13-01", "", "Δευτέρα",
                                 "\u0660\u0665/03/2024"})
            QTest::addRow("[%s]", text) << QVariant(QString::fromUtf8(text));
        QTest::newRow("null") << QVariant();
        QTest::newRow("number") << QVariant(20240305);
    }
    void storedDatesReadAsTheUserParserReadsThem()
    {
        QFETCH(QVariant, stored);
        QTemporaryDir dir;
        auto db = Database::Create(dir.filePath(u"dates.db"_s));
        // The string a load passes on from an earlier row.
        QString shown = u"01/01/2001"_s;
        QDate read;
        int rows = 0;
        db->StreamRows(u"SELECT ?"_s, {stored}, [&](const StreamedRow& row) {
            read = ListRow(row).date(0, shown);
            ++rows;
        });
        QCOMPARE(rows, 1);
        QCOMPARE(shown, stored.toString());
        QCOMPARE(read, ParseUserDate(stored.toString()));
    }
};

QTEST_MAIN(tst_RecordListModel)
#include "tst_recordlistmodel.moc"
