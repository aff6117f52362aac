/*
 * Tests FilterState without any window: ticks and bounds go in, CountSelected() takes the ticks
 * into account, and MatchEstate() or MatchRequest() judges a row. The large tables describe one
 * row and one filter per case, written in the short notation that tick() and bound() translate
 * into presets and fields. Further tests cover the tree, the presets, the criteria on type fields,
 * rows read straight from a query and the conversion between euro and drachmas. One set of
 * catalogues serves all cases, so a test that changed them would affect the ones after it.
 */
#include "FilterFixture.h"
#include "filter/PricePair.h"
#include "platform/basics/Dates.h"

#include <QTest>

// The filter's state and rules without a window: the tree built from the catalogues, the presets,
// the counters, and which estate and request rows pass.
class tst_FilterRules : public QObject
{
    Q_OBJECT

private:
    // Created once for the whole run, unlike in a test that alters the catalogues; only the stored
    // field values are emptied between cases.
    std::unique_ptr<FilterFixture> f;

    // "V1 S2 T1 L5 C1": the nodes to tick.
    static void tick(FilterState& s, const QString& keys)
    {
        // The first letter picks the group and the rest is the ID, so L40 ticks place 40. Empty
        // parts are skipped, so an empty string ticks nothing.
        for (const QString& key : keys.split(u' ', Qt::SkipEmptyParts)) {
            const qint32 id = key.mid(1).toInt();
            switch (key.at(0).unicode()) {
            case u'V': s.setFltView(id, true); break;
            case u'S': s.setFltScope(id, true); break;
            case u'T': s.setFltType(id, true); break;
            case u'L': s.setFltLocation(id, true); break;
            case u'C': s.setFltCoworker(id, true); break;
            default: QFAIL("unknown node");
            }
        }
    }
    // "smfrom=50 smto=100 price=1000 pricefrom=900 from=01/01/2003 to=31/12/2003"
    static void bound(FilterState& s, const QString& bounds)
    {
        // Writes the fields directly, so a bound holds at once and needs no count. Numbers take a
        // decimal point whatever the locale, dates are read as a user types them, and a name that
        // is not listed here is passed over silently.
        for (const QString& pair : bounds.split(u' ', Qt::SkipEmptyParts)) {
            const QString name = pair.section(u'=', 0, 0), value = pair.section(u'=', 1);
            if (name == u"smfrom")
                s.SMFrom = value.toFloat();
            else if (name == u"smto")
                s.SMTo = value.toFloat();
            else if (name == u"price")
                s.Price = value.toDouble();
            else if (name == u"pricefrom")
                s.PriceFrom = value.toDouble();
            else if (name == u"from")
                s.DateFrom = ParseUserDate(value);
            else if (name == u"to")
                s.DateTo = ParseUserDate(value);
        }
    }
    static std::optional<double> opt(const QVariant& v)
    {
        // An invalid QVariant stands for a NULL column and becomes an empty optional. A real 0
        // stays a value, and the two are judged differently in some cases below.
        return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt;
    }

private slots:
    // The catalogues are only read here: one folder serves every case.
    void initTestCase() { f = std::make_unique<FilterFixture>(); }
    void cleanupTestCase() { f.reset(); }
    // Several tests store values for the same fields and estates, and a leftover from an earlier
    // case could let a row pass that should not.
    void init() { dbMain->Execute(u"DELETE FROM type_values"_qs); }

    void buildsTheTreeFromTheCatalogues()
    {
        FilterState estates;
        estates.Initialize(FilterState::EstateFilter);
        const FilterTreeModel* t = estates.Tree();
        QStringList groups;
        for (int r = 0; r < t->rowCount(); ++r)
            groups << t->index(r, 0).data(FilterTreeModel::KeyRole).toString();
        // The partner agents are no group of their own; they hang below view V5.
        QCOMPARE(groups, (QStringList{u"V"_qs, u"S"_qs, u"T"_qs, u"L"_qs}));
        QCOMPARE(t->Node(u"V"_qs)->text, u"Ακίνητα"_qs);
        QCOMPARE(t->Node(u"V3"_qs)->text, u"Ολοκληρωμένα από τρίτους"_qs);
        // Partner agents ordered by first name, shown last name first.
        QStringList coworkers;
        for (const auto& c : t->Node(u"V5"_qs)->children)
            coworkers << c->key + u":"_qs + c->text;
        // Ζήσης has no first name and comes ahead of Γιώργος and Νίκος. The caption is then the
        // last name alone.
        QCOMPARE(coworkers, (QStringList{u"C3:Ζήσης"_qs, u"C1:Παππάς Γιώργος"_qs, u"C2:Αλεξίου Νίκος"_qs}));
        QCOMPARE(t->Node(u"SID2"_qs)->text, u"Ενοικίαση"_qs);
        QCOMPARE(t->Node(u"TID3"_qs)->parent->key, u"TID1"_qs);
        QCOMPARE(t->Node(u"LID40"_qs)->parent->key, u"LID12"_qs);
        // The levels run from the group L through places 1, 5 and 12 down to 40.
        QCOMPARE(FilterTreeModel::NodeLevel(t->Node(u"LID40"_qs)), 4);
        QVERIFY(t->Node(u"TID1"_qs)->expanded && t->Node(u"LID1"_qs)->expanded && !t->Node(u"TID3"_qs)->expanded);
        QVERIFY(!t->Node(u"L"_qs)->canTick() && t->Node(u"LID40"_qs)->canTick());

        FilterState requests;
        requests.Initialize(FilterState::RequestFilter);
        QCOMPARE(requests.Tree()->Node(u"V1"_qs)->text, u"Που εκρεμούν"_qs);
        QVERIFY(!requests.Tree()->Node(u"V3"_qs) && !requests.Tree()->Node(u"V5"_qs) && !requests.Tree()->Node(u"C1"_qs));
        // The three views left for requests are V1, V2 and V4.
        QCOMPARE(requests.Tree()->rowCount(requests.Tree()->IndexOf(u"V"_qs)), 3);
    }

    void presets()
    {
        FilterState s;
        s.Initialize(FilterState::EstateFilter);
        s.setFltType(1, true);
        // The getter tells whether a type is admitted, not whether its own node is ticked: types 2
        // and 4 answer yes through category 1.
        QVERIFY(s.fltType(1) && s.fltType(2) && s.fltType(4));   // a category admits its types
        QVERIFY(!s.fltType(5) && !s.fltType(0));
        s.setFltType(1, false);
        s.setFltType(3, true);
        // Admission does not work upwards, so ticking type 3 admits neither its category nor its
        // sibling 2.
        QVERIFY(s.fltType(3) && !s.fltType(1) && !s.fltType(2));
        s.setFltLocation(5, true);
        // The parents are followed up to a ticked place: 40 leads to 12 and then to 5. Place 1
        // lies above 5 and is not admitted, and an unknown place such as 999 is answered with no.
        QVERIFY(s.fltLocation(12) && s.fltLocation(40) && s.fltLocation(5));
        QVERIFY(!s.fltLocation(1) && !s.fltLocation(0) && !s.fltLocation(999));
        s.setFltLocation(5, false);
        s.setFltLocation(40, true);
        QVERIFY(!s.fltLocation(12));
        s.setFltCoworker(2, true);
        // A single partner can be ticked without turning on V5, the view for estates of partners
        // in general.
        QVERIFY(s.fltCoworker(2) && !s.fltCoworker(1) && !s.fltView(5));
        s.setFltScope(9, true);   // no such node: nothing happens
        QVERIFY(!s.fltScope(9));

        FilterState r;
        r.Initialize(FilterState::RequestFilter);
        r.setFltView(3, true);
        // The request tree has no nodes 3 and 5, so setting these views leaves no trace.
        r.setFltView(5, true);
        QVERIFY(!r.fltView(3) && !r.fltView(5));
    }

    // Ticks make the filter active only after a count, while a bound on area, price or date does
    // so immediately. The column "count" says whether CountSelected() is called.
    void countersAndActivity_data()
    {
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<QString>("bounds");
        QTest::addColumn<bool>("count");
        QTest::addColumn<bool>("active");
        QTest::newRow("nothing") << "" << "" << true << false;
        QTest::newRow("ticked but not counted yet") << "V1" << "" << false << false;
        QTest::newRow("ticked and counted") << "V1" << "" << true << true;
        QTest::newRow("only an area") << "" << "smto=50" << false << true;
        QTest::newRow("only a date") << "" << "to=1/1/2024" << false << true;
        QTest::newRow("only the finder's lower price") << "" << "pricefrom=10" << false << true;
    }
    void countersAndActivity()
    {
        QFETCH(QString, ticks);
        QFETCH(QString, bounds);
        QFETCH(bool, count);
        QFETCH(bool, active);
        FilterState s;
        s.Initialize(FilterState::EstateFilter);
        tick(s, ticks);
        bound(s, bounds);
        if (count)
            s.CountSelected();
        QCOMPARE(s.FilterActive(), active);
    }

    void countsEachGroup()
    {
        FilterState s;
        s.Initialize(FilterState::EstateFilter);
        tick(s, u"V1 V5 C1 C2 S1 T1 T2 T6 L1 L40"_qs);
        QCOMPARE(s.SelectedViews, qint16(0));
        s.CountSelected();
        // Partners are counted apart from the views although they sit below V5: V1 and V5 make 2
        // views, C1 and C2 make 2 partners. T1, T2 and T6 count as 3 types even though T1 already
        // admits T2.
        QCOMPARE((QList<int>{s.SelectedViews, s.SelectedCoworks, s.SelectedScopes, s.SelectedTypes, s.SelectedLocs}),
                 (QList<int>{2, 2, 1, 3, 2}));
        s.Clear();
        QCOMPARE(s.SelectedTypes, qint16(3));   // only a count changes the counters
        s.CountSelected();
        QCOMPARE(s.SelectedTypes, qint16(0));
    }

    // Unless a case says otherwise, the row is an open estate of type 2 in place 40 with partner
    // 0, 80 square metres, a price of 100000 and 15/06/2003 as entry date. Its disposition is 1 in
    // every case, set in estates().
    void estates_data()
    {
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<QString>("bounds");
        QTest::addColumn<int>("isdone");
        QTest::addColumn<bool>("published");
        QTest::addColumn<QVariant>("coworker");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("location");
        QTest::addColumn<QVariant>("sm");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QString>("indate");
        QTest::addColumn<bool>("pass");
        const QVariant none, zero(0), seven(7), one(1), two(2);
        const QVariant sm80(80.0), price(100000.0);
        const QString day = u"15/06/2003"_qs;
        // With nothing ticked or bounded, even a row with empty area, price and date passes.
        QTest::newRow("no filter passes all") << "" << "" << 2 << false << none << 9 << 13 << none << none << "" << true;
        QTest::newRow("V1 open") << "V1" << "" << 0 << false << zero << 2 << 40 << sm80 << price << day << true;
        QTest::newRow("V1 completed") << "V1" << "" << 1 << false << zero << 2 << 40 << sm80 << price << day << false;
        // V1 and V3 widen each other: a row passes if either fits, so states 0 and 2 are let in
        // and 1 is not.
        QTest::newRow("V1+V3 by owner") << "V1 V3" << "" << 2 << false << zero << 2 << 40 << sm80 << price << day << true;
        QTest::newRow("V1+V3 by agency") << "V1 V3" << "" << 1 << false << zero << 2 << 40 << sm80 << price << day << false;
        QTest::newRow("V4 published, completed") << "V4" << "" << 1 << true << zero << 2 << 40 << sm80 << price << day << true;
        QTest::newRow("V4 unpublished") << "V4" << "" << 0 << false << zero << 2 << 40 << sm80 << price << day << false;
        // V4 works the other way and narrows the rest. The row is published, but V1 still turns it
        // away because it is completed.
        QTest::newRow("V1+V4 both needed") << "V1 V4" << "" << 1 << true << zero << 2 << 40 << sm80 << price << day << false;
        QTest::newRow("V5 with partner") << "V5" << "" << 0 << false << seven << 2 << 40 << sm80 << price << day << true;
        QTest::newRow("V5 partner 0") << "V5" << "" << 0 << false << zero << 2 << 40 << sm80 << price << day << false;
        // A NULL partner passes V5 while partner 0 does not. The two must not be merged when a row
        // is filled, or this case changes its result.
        QTest::newRow("V5 partner Null") << "V5" << "" << 0 << false << none << 2 << 40 << sm80 << price << day << true;
        QTest::newRow("partner node, his") << "C1" << "" << 0 << false << one << 2 << 40 << sm80 << price << day << true;
        QTest::newRow("partner node, other") << "C1" << "" << 0 << false << two << 2 << 40 << sm80 << price << day << false;
        // Under a single partner's node NULL does not pass, unlike under V5.
        QTest::newRow("partner node, none") << "C1" << "" << 0 << false << none << 2 << 40 << sm80 << price << day << false;
        QTest::newRow("disposition other") << "S2" << "" << 0 << false << zero << 2 << 40 << sm80 << price << day << false;
        QTest::newRow("disposition same") << "S1" << "" << 0 << false << zero << 2 << 40 << sm80 << price << day << true;
        QTest::newRow("category admits type") << "T1" << "" << 0 << false << zero << 3 << 40 << sm80 << price << day << true;
        QTest::newRow("category itself") << "T1" << "" << 0 << false << zero << 1 << 40 << sm80 << price << day << true;
        QTest::newRow("type not its category") << "T2" << "" << 0 << false << zero << 1 << 40 << sm80 << price << day << false;
        QTest::newRow("type not its sibling") << "T2" << "" << 0 << false << zero << 3 << 40 << sm80 << price << day << false;
        QTest::newRow("place below ticked") << "L5" << "" << 0 << false << zero << 2 << 40 << sm80 << price << day << true;
        // Ticking 40 does not admit place 12, which contains it; admission runs only from a ticked
        // place to those below.
        QTest::newRow("place above ticked") << "L40" << "" << 0 << false << zero << 2 << 12 << sm80 << price << day << false;
        QTest::newRow("place beside ticked") << "L12" << "" << 0 << false << zero << 2 << 13 << sm80 << price << day << false;
        QTest::newRow("area = from") << "" << "smfrom=50" << 0 << false << zero << 2 << 40 << QVariant(50.0) << price << day << true;
        QTest::newRow("area < from") << "" << "smfrom=50" << 0 << false << zero << 2 << 40 << QVariant(49.5) << price << day << false;
        // An estate without an area is not held against the bounds, and the same goes further down
        // for an empty price and an empty entry date.
        QTest::newRow("area Null") << "" << "smfrom=50 smto=60" << 0 << false << zero << 2 << 40 << none << price << day << true;
        // The bound is a float and the stored area a double. As a float 50.1 is about 50.0999985,
        // so a comparison in double precision would turn away an area equal to the bound.
        QTest::newRow("area = fraction") << "" << "smto=50.1" << 0 << false << zero << 2 << 40 << QVariant(50.1) << price << day << true;
        QTest::newRow("area > to") << "" << "smto=100" << 0 << false << zero << 2 << 40 << QVariant(100.5) << price << day << false;
        QTest::newRow("price = bound") << "" << "price=1000" << 0 << false << zero << 2 << 40 << sm80 << QVariant(1000.0) << day << true;
        // The bound itself passes, as the case above shows, so one cent is the smallest step that
        // must fail.
        QTest::newRow("price cent above") << "" << "price=1000" << 0 << false << zero << 2 << 40 << sm80 << QVariant(1000.01) << day << false;
        QTest::newRow("price Null") << "" << "price=1000" << 0 << false << zero << 2 << 40 << sm80 << none << day << true;
        QTest::newRow("entered on from") << "" << "from=15/06/2003" << 0 << false << zero << 2 << 40 << sm80 << price << day << true;
        // Dates have to be compared as dates. As text, 31/12/1999 would sort after 01/01/2003 and
        // the row would pass.
        QTest::newRow("1999 before 2003") << "" << "from=01/01/2003" << 0 << false << zero << 2 << 40 << sm80 << price << "31/12/1999" << false;
        // The entry date may also be stored year first, and the first day of the range belongs to
        // it.
        QTest::newRow("stored ISO") << "" << "from=01/01/2003" << 0 << false << zero << 2 << 40 << sm80 << price << "2003-01-01" << true;
        QTest::newRow("after to") << "" << "to=31/12/2002" << 0 << false << zero << 2 << 40 << sm80 << price << day << false;
        QTest::newRow("no entry date") << "" << "from=01/01/2003" << 0 << false << zero << 2 << 40 << sm80 << price << "" << true;
    }
    void estates()
    {
        QFETCH(QString, ticks);
        QFETCH(QString, bounds);
        QFETCH(int, isdone);
        QFETCH(bool, published);
        QFETCH(QVariant, coworker);
        QFETCH(int, type);
        QFETCH(int, location);
        QFETCH(QVariant, sm);
        QFETCH(QVariant, price);
        QFETCH(QString, indate);
        QFETCH(bool, pass);
        FilterState s;
        s.Initialize(FilterState::EstateFilter);
        tick(s, ticks);
        bound(s, bounds);
        // Has to come after the ticks; with the counters at 0 the ticks would not restrict
        // anything.
        s.CountSelected();
        EstateMatchRow row;
        row.est_id = 1;
        row.est_isdone = isdone;
        row.published = published;
        // A NULL partner is passed on by leaving the field untouched, not by writing 0.
        if (coworker.isValid())
            row.est_coworkerid = coworker.toInt();
        row.est_scope = 1;
        row.est_type = type;
        row.est_location = location;
        row.est_sm = opt(sm);
        row.est_scopeprice = opt(price);
        row.est_indate = indate;
        QCOMPARE(s.MatchEstate(row), pass);
    }

    // A request has three slots each for type and place, written as "9 0 3", where 0 is an empty
    // slot. Its area is a range and its price a ceiling, so the bounds of the filter are read
    // differently from those on estates.
    void requests_data()
    {
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<QString>("bounds");
        QTest::addColumn<int>("done");
        QTest::addColumn<bool>("published");
        QTest::addColumn<QString>("types");
        QTest::addColumn<QString>("places");
        QTest::addColumn<QVariant>("fromsm");
        QTest::addColumn<QVariant>("tosm");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<bool>("pass");
        const QVariant none, zero(0.0), p1000(1000.0);
        QTest::newRow("no filter") << "" << "" << 1 << false << "0 0 0" << "0 0 0" << none << none << none << true;
        QTest::newRow("V1 pending") << "V1" << "" << 0 << false << "2 0 0" << "40 0 0" << none << none << p1000 << true;
        QTest::newRow("V1 completed") << "V1" << "" << 1 << false << "2 0 0" << "40 0 0" << none << none << p1000 << false;
        QTest::newRow("V2 completed") << "V2" << "" << 1 << false << "2 0 0" << "40 0 0" << none << none << p1000 << true;
        QTest::newRow("V4 published") << "V4" << "" << 1 << true << "2 0 0" << "40 0 0" << none << none << p1000 << true;
        QTest::newRow("V4 unpublished") << "V4" << "" << 0 << false << "2 0 0" << "40 0 0" << none << none << p1000 << false;
        // Empty slots do not mean that any type will do: once a type is ticked, a request naming
        // none is turned away.
        QTest::newRow("empty type slots") << "T1" << "" << 0 << false << "0 0 0" << "40 0 0" << none << none << p1000 << false;
        // Slot 1 holds a type of another category and slot 2 is empty, so the match depends on
        // type 3 in the last slot, admitted by category 1.
        QTest::newRow("third type slot") << "T1" << "" << 0 << false << "9 0 3" << "40 0 0" << none << none << p1000 << true;
        // Places 13 and 40 both lie under 5, while 1 lies above it; one fitting slot is enough.
        QTest::newRow("third place slot") << "L5" << "" << 0 << false << "2 0 0" << "1 13 40" << none << none << p1000 << true;
        // None of the three fits: 1 and 5 contain place 12, and 13 lies beside it.
        QTest::newRow("no place below") << "L12" << "" << 0 << false << "2 0 0" << "1 5 13" << none << none << p1000 << false;
        // For requests smfrom is the area on offer, and it has to lie within the range asked for:
        // 80 falls between 50 and 100.
        QTest::newRow("area inside") << "" << "smfrom=80" << 0 << false << "2 0 0" << "40 0 0" << QVariant(50.0) << QVariant(100.0) << p1000 << true;
        // Both ends of the requested range are inclusive, so a range of 80 to 80 accepts exactly
        // 80.
        QTest::newRow("area both bounds") << "" << "smfrom=80" << 0 << false << "2 0 0" << "40 0 0" << QVariant(80.0) << QVariant(80.0) << p1000 << true;
        QTest::newRow("area below from") << "" << "smfrom=80" << 0 << false << "2 0 0" << "40 0 0" << QVariant(90.0) << QVariant(100.0) << p1000 << false;
        QTest::newRow("area above to") << "" << "smfrom=80" << 0 << false << "2 0 0" << "40 0 0" << QVariant(50.0) << QVariant(70.0) << p1000 << false;
        // A lower end of 0 and an upper end of NULL both leave the range open.
        QTest::newRow("area open range") << "" << "smfrom=80" << 0 << false << "2 0 0" << "40 0 0" << zero << none << p1000 << true;
        // If smto were read here, a request starting at 100 would fail against 50. It passes, so
        // the bound plays no part for requests.
        QTest::newRow("area-to box unread") << "" << "smto=50" << 0 << false << "2 0 0" << "40 0 0" << QVariant(100.0) << none << p1000 << true;
        QTest::newRow("price = bound") << "" << "price=1000" << 0 << false << "2 0 0" << "40 0 0" << none << none << p1000 << true;
        QTest::newRow("price above") << "" << "price=1000" << 0 << false << "2 0 0" << "40 0 0" << none << none << QVariant(1000.01) << false;
        // pricefrom is the asking price, and the request's ceiling has to reach it. A ceiling of
        // 999.99 falls a cent short of 1000.
        QTest::newRow("ceiling below asking") << "" << "pricefrom=1000" << 0 << false << "2 0 0" << "40 0 0" << none << none << QVariant(999.99) << false;
        QTest::newRow("ceiling = asking") << "" << "pricefrom=1000" << 0 << false << "2 0 0" << "40 0 0" << none << none << p1000 << true;
        QTest::newRow("ceiling above asking") << "" << "pricefrom=1000" << 0 << false << "2 0 0" << "40 0 0" << none << none << QVariant(1500.0) << true;
        // A price of 0 means that no ceiling was given, so it is not compared with the 1000 asked.
        QTest::newRow("no ceiling") << "" << "pricefrom=1000" << 0 << false << "2 0 0" << "40 0 0" << none << none << zero << true;
        // No price bound is set for a free estate, so a request passes whatever its ceiling, here
        // 5.
        QTest::newRow("finder of a free estate") << "V1 T2 L40" << "" << 0 << false << "2 0 0" << "40 0 0" << none << none << QVariant(5.0) << true;
    }
    void requests()
    {
        QFETCH(QString, ticks);
        QFETCH(QString, bounds);
        QFETCH(int, done);
        QFETCH(bool, published);
        QFETCH(QString, types);
        QFETCH(QString, places);
        QFETCH(QVariant, fromsm);
        QFETCH(QVariant, tosm);
        QFETCH(QVariant, price);
        QFETCH(bool, pass);
        FilterState s;
        s.Initialize(FilterState::RequestFilter);
        tick(s, ticks);
        bound(s, bounds);
        s.CountSelected();
        RequestMatchRow row;
        row.req_done = done;
        row.published = published;
        row.req_scope = 1;
        for (int i = 0; i < 3; ++i) {
            // Takes the number at position i of the blank-separated text, so the columns must hold
            // exactly one blank between numbers.
            row.req_type[i] = types.section(u' ', i, i).toInt();
            row.req_location[i] = places.section(u' ', i, i).toInt();
        }
        row.req_fromsm = opt(fromsm);
        row.req_tosm = opt(tosm);
        row.req_price = opt(price);
        row.req_indate = u"1/2/2024"_qs;
        QCOMPARE(s.MatchRequest(row), pass);
        // Dates as on estates: whole dates, inclusive.
        s.DateFrom = QDate(2024, 2, 1);
        // The row was entered on 1 February 2024, day first. A lower bound on that very day
        // changes nothing, so the outcome is the same as before; one day later every row fails.
        // The date is read at each match, so no new count is needed.
        QCOMPARE(s.MatchRequest(row), pass);
        s.DateFrom = QDate(2024, 2, 2);
        QVERIFY(!s.MatchRequest(row));
    }

    // Each case sets a criterion for field 300 against the text stored for estate 7. Stored values
    // are text with a decimal comma, so they have to be converted by the kind of field before they
    // are compared.
    void criteria_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("criterion");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("pass");
        QTest::newRow("currency") << int(FieldCurrency) << QVariant(1500.5) << "1500,5" << true;
        QTest::newRow("currency other") << int(FieldCurrency) << QVariant(1500.5) << "1500" << false;
        QTest::newRow("long") << int(FieldLong) << QVariant(5) << "5" << true;
        // 70000 does not fit in 16 bits, so a conversion through a short integer would lose the
        // value.
        QTest::newRow("long above 16 bits") << int(FieldLong) << QVariant(70000) << "70000" << true;
        QTest::newRow("single") << int(FieldSingle) << QVariant(double(75.5f)) << "75,5" << true;
        // Yes is stored as -1 and no as 0.
        QTest::newRow("yes") << int(FieldYesNo) << QVariant(-1) << "-1" << true;
        QTest::newRow("yes, stored no") << int(FieldYesNo) << QVariant(-1) << "0" << false;
        QTest::newRow("no") << int(FieldYesNo) << QVariant(0) << "0" << true;
        // The star stands for any ending, and case is ignored for accented Greek letters too.
        QTest::newRow("text wildcard, any case") << int(FieldText) << QVariant(u"κήπ*"_qs) << "ΚΉΠΟΣ μεγάλος" << true;
        QTest::newRow("text with a quote") << int(FieldText) << QVariant(u"5\" x"_qs) << "5\" x" << true;
        // The star matches any text, but a row must exist for it to match; criteria() stores
        // nothing when the text is empty.
        QTest::newRow("nothing stored") << int(FieldText) << QVariant(u"*"_qs) << "" << false;
    }
    void criteria()
    {
        QFETCH(int, kind);
        QFETCH(QVariant, criterion);
        QFETCH(QString, stored);
        QFETCH(bool, pass);
        // The value may be stored under another type: the field alone counts.
        if (!stored.isEmpty())
            FilterFixture::addValue(300, 3, 7, stored);
        FilterState s;
        s.Initialize(FilterState::EstateFilter);
        s.SetFieldFilter(FilterFixture::holder(2, {{300, kind, criterion}}));
        // The type is ticked as well, because criteria are ignored while no type is ticked.
        s.setFltType(2, true);
        s.CountSelected();
        EstateMatchRow row;
        row.est_id = 7;
        row.est_type = 2;
        QCOMPARE(s.MatchEstate(row), pass);
    }

    void criteriaOfCategoryAndType()
    {
        // Category 1 asks field 100 = yes; its type 2 asks field 200 = 3.
        FilterFixture::addValue(100, 2, 1, u"-1"_qs);
        // The arguments are field, type, estate and value. Estate 1 meets both criteria, 2 only
        // that of its type, 3 only that of the category, and 4 has nothing stored.
        FilterFixture::addValue(200, 2, 1, u"3"_qs);
        FilterFixture::addValue(200, 2, 2, u"3"_qs);
        FilterFixture::addValue(100, 3, 3, u"-1"_qs);
        FilterState s;
        s.Initialize(FilterState::EstateFilter);
        s.SetFieldFilter(FilterFixture::holder(1, {{100, FieldYesNo, -1}}));
        s.SetFieldFilter(FilterFixture::holder(2, {{200, FieldLong, 3}}));
        auto estate = [](qint32 id, qint32 type) {
            EstateMatchRow row;
            row.est_id = id;
            row.est_type = type;
            return row;
        };
        s.CountSelected();
        QVERIFY(s.MatchEstate(estate(2, 2)));   // criteria count only while a type is ticked
        // Ticking the category admits types 2 and 3 alike and brings the criteria of both holders
        // into play.
        s.setFltType(1, true);
        s.CountSelected();
        const qint64 before = dbMain->StatementCount();
        QVERIFY(s.MatchEstate(estate(1, 2)));    // both met
        QVERIFY(!s.MatchEstate(estate(2, 2)));   // the category's is not
        QVERIFY(s.MatchEstate(estate(3, 3)));    // another type: the category's only
        QVERIFY(!s.MatchEstate(estate(4, 3)));
        // These 95 further rows make a query for each row show up in the statement count.
        for (int id = 5; id < 100; ++id)
            s.MatchEstate(estate(id, 2));
        QCOMPARE(dbMain->StatementCount() - before, qint64(2));   // one query per criterion, not per row
        // The next load reads the stored values again.
        FilterFixture::addValue(100, 2, 2, u"-1"_qs);
        // The value was stored after the last count, so the answers already read still apply and
        // the estate keeps failing.
        QVERIFY(!s.MatchEstate(estate(2, 2)));
        // The count also drops the values read so far, which is why a host has to call it before
        // each load and not just after a change of ticks.
        s.CountSelected();
        QVERIFY(s.MatchEstate(estate(2, 2)));
    }

    void readsTheRowsOfAQuery()
    {
        // Estate 1 has no partner and no area. Estate 2 would meet every other condition set
        // below, but its adv_lastpost is empty, so it does not count as published and fails V4.
        dbMain->Execute(u"INSERT INTO estates (est_id, est_isdone, est_coworkerid, est_scope, est_type, est_location, "
                        "est_sm, est_scopeprice, est_indate) VALUES (1, 0, NULL, 1, 3, 40, NULL, 950, '2003-05-01'), "
                        "(2, 0, 2, 2, 3, 40, 120, 950, '2003-05-01')"_qs);
        dbMain->Execute(u"INSERT INTO est_advertise (est_id, adv_lastpost) VALUES (1, '01/02/2024'), (2, '')"_qs);
        dbMain->Execute(u"INSERT INTO requests (req_id, req_done, req_scope, req_type1, req_type2, req_type3, "
                        "req_location1, req_location2, req_location3, req_fromsm, req_tosm, req_price, req_indate) "
                        "VALUES (1, 0, 1, 0, 3, 0, 0, 0, 40, 100, NULL, NULL, '1/2/2024')"_qs);
        FilterState s;
        s.Initialize(FilterState::EstateFilter);
        tick(s, u"V1 V4 T1 L5"_qs);
        bound(s, u"smfrom=100 price=1000 from=1/1/2003"_qs);
        s.CountSelected();
        QList<bool> passed;
        // Whether a row is published is read from adv_lastpost, so the query has to supply that
        // column. The order is fixed because the results are compared by position.
        auto rs = dbMain->OpenRecordset(u"SELECT estates.*, adv_lastpost FROM estates LEFT JOIN est_advertise "
                                        "ON estates.est_id = est_advertise.est_id ORDER BY estates.est_id"_qs);
        for (; !rs->isEOF(); rs->MoveNext())
            passed << s.MatchEstate(*rs);
        QCOMPARE(passed, (QList<bool>{true, false}));

        FilterState r;
        r.Initialize(FilterState::RequestFilter);
        tick(r, u"V1 T1 L12"_qs);
        bound(r, u"smfrom=150"_qs);
        r.CountSelected();
        auto rq = dbMain->OpenRecordset(u"SELECT requests.*, adv_lastpost FROM requests LEFT JOIN req_advertise "
                                        "ON requests.req_id = req_advertise.req_id"_qs);
        // The type fits through the second slot and the place through the third. An area of 150
        // lies above the lower end of 100, and the NULL upper end sets no limit. There is no
        // advertisement row, which does not matter while V4 is unticked.
        QVERIFY(r.MatchRequest(*rq));
        // An area of 90 lies below the 100 asked for. The new bound holds without another count.
        r.SMFrom = 90;
        QVERIFY(!r.MatchRequest(*rq));
    }

    // The rate is 340.75 drachmas to the euro. Drachmas are rounded to whole numbers and an exact
    // half goes to the even neighbour: 2 euro make 681.5 and give 682, 6 euro make 2044.5 and give
    // 2044. Euro keep two decimals.
    void pricePair_data()
    {
        QTest::addColumn<bool>("fromEuro");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("other");
        QTest::newRow("6 euro: half to even") << true << 6.0 << "2044";
        QTest::newRow("2 euro: half to even") << true << 2.0 << "682";
        QTest::newRow("3 euro") << true << 3.0 << "1022";
        QTest::newRow("large euro, no grouping") << true << 150000.0 << "51112500";
        // The result is far beyond 32 bits and must still be written out in digits, without an
        // exponent.
        QTest::newRow("a trillion euro") << true << 1e12 << "340750000000000";
        QTest::newRow("10000 drachmas") << false << 10000.0 << "29,35";
        // 1704 / 340.75 is about 5.0007; rounded to cents that is 5, written without decimals.
        QTest::newRow("1704 drachmas") << false << 1704.0 << "5";
        QTest::newRow("nothing") << false << 0.0 << "0";
    }
    void pricePair()
    {
        QFETCH(bool, fromEuro);
        QFETCH(double, amount);
        QFETCH(QString, other);
        QCOMPARE(fromEuro ? PricePair::DrachmaText(amount) : PricePair::EuroText(amount), other);
    }
};

QTEST_MAIN(tst_FilterRules)
#include "tst_filterrules.moc"
