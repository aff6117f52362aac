/*
 * Keeps the first names and occupations of clients and partner agents in memory, one Column for
 * each field. The first request loads both tables; after that the signals of DBEvents make
 * NameCache read single rows again. A change only marks a Column stale, and the merged list is
 * rebuilt when it is next asked for. Setting m_main to null is the common way to discard
 * everything, since current() then fails and the next request loads again.
 */
#include "core/NameLists.h"
#include "core/DatabaseHandles.h"
#include "core/DbEvents.h"
#include "platform/engines/SqlFunctions.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <vector>

namespace {

// The distinct values of one column with how many rows hold each, in GREEKCI order. Spellings that
// GREEKCI holds equal are one entry, shown as the engine's grouping shows it: the spelling of the
// first row read; when no row holds that spelling any more, another one that is left.
class DistinctValues
{
public:
    // values: in the order of the rows.
    void assign(const std::vector<std::pair<qint32, QString>>& values)
    {
        // Grouping by case folding first keeps the collator to the few distinct values.
        QHash<QString, qsizetype> folded;
        std::vector<Entry> entries;
        for (const auto& [id, v] : values) {
            // Spellings that differ only in case share a key, so "Anna" and "ANNA" become one
            // entry with two spellings, shown as the one read first.
            const QString key = v.toCaseFolded();
            auto it = folded.constFind(key);
            if (it == folded.cend()) {
                it = folded.insert(key, qsizetype(entries.size()));
                entries.push_back(Entry{v, id, {}});
            }
            ++entries[size_t(*it)].spellings[v];
        }
        // Sorting brings entries that GreekCompare holds equal next to each other, which the merge
        // below needs, as it looks only at the last kept entry.
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& x, const Entry& y) { return GreekCompare(x.text, y.text) < 0; });
        m_entries.clear();
        for (Entry& e : entries) {
            if (m_entries.empty() || GreekCompare(m_entries.back().text, e.text) != 0) {
                m_entries.push_back(std::move(e));
                continue;
            }
            // The counts of the merged spellings are added up, so that remove() later knows when
            // the last row of each is gone.
            Entry& kept = m_entries.back();
            for (auto it = e.spellings.cbegin(); it != e.spellings.cend(); ++it)
                kept.spellings[it.key()] += it.value();
            // The sort does not keep equal entries in row order, so the lower id decides which
            // spelling is shown.
            if (e.firstId < kept.firstId) {
                kept.text = e.text;
                kept.firstId = e.firstId;
            }
        }
    }
    // Keeps m_entries sorted by inserting at the position find() gives. A value equal to an
    // existing entry only raises a count; the shown spelling stays.
    void add(qint32 id, const QString& v)
    {
        const auto it = find(v);
        if (it != m_entries.end() && GreekCompare(it->text, v) == 0)
            ++it->spellings[v];
        else
            m_entries.insert(it, Entry{v, id, {{v, 1}}});
    }
    // Takes away one row's hold on a spelling. With "Anna" shown and "ANNA" also held, removing
    // the last "Anna" leaves the entry in place, now shown as "ANNA". A value that is not held is
    // ignored.
    void remove(const QString& v)
    {
        const auto it = find(v);
        if (it == m_entries.end() || GreekCompare(it->text, v) != 0 || !it->spellings.contains(v))
            return;
        if (--it->spellings[v] > 0)
            return;
        it->spellings.remove(v);
        if (it->spellings.isEmpty())
            m_entries.erase(it);
        else if (it->text == v)
            it->text = it->spellings.firstKey();
    }
    QStringList texts() const
    {
        QStringList out;
        out.reserve(qsizetype(m_entries.size()));
        for (const Entry& e : m_entries)
            out << e.text;
        return out;
    }

private:
    struct Entry
    {
        QString text;
        qint32 firstId = 0;
        QMap<QString, int> spellings;   // each spelling and how many rows hold it
    };
    // The first entry not less than v: either the equal one or the place to insert it. Callers
    // must still compare, and check for the end first.
    std::vector<Entry>::iterator find(const QString& v)
    {
        return std::lower_bound(m_entries.begin(), m_entries.end(), v,
                                [](const Entry& e, const QString& x) { return GreekCompare(e.text, x) < 0; });
    }
    std::vector<Entry> m_entries;
};

// One field of both tables. Clients are counted by value because their list is kept sorted as rows
// change; partner agents are merged in only by entries().
struct Column
{
    QHash<qint32, QString> clients;     // id -> value, Null values left out
    QHash<qint32, QString> coworkers;
    DistinctValues clientValues;
    QStringList list;
    bool stale = true;

    void setClient(qint32 id, const QVariant& value)
    {
        // The old value has to leave the counts before the new one enters, or a renamed client
        // would hold two values.
        if (const auto it = clients.constFind(id); it != clients.cend()) {
            clientValues.remove(*it);
            clients.erase(it);
        }
        if (!IsNull(value)) {
            clients.insert(id, value.toString());
            clientValues.add(id, value.toString());
        }
        stale = true;
    }
    void setCoworker(qint32 id, const QVariant& value)
    {
        if (IsNull(value))
            coworkers.remove(id);
        else
            coworkers.insert(id, value.toString());
        stale = true;
    }
    const QStringList& entries()
    {
        if (!stale)
            return list;
        list = clientValues.texts();
        QSet<QString> upper;
        // Upper-case forms decide whether a partner's value is already listed, so "anna" is not
        // added beside a client's "ANNA".
        for (const QString& v : std::as_const(list))
            upper.insert(v.toUpper());
        for (const QString& v : std::as_const(coworkers)) {
            if (upper.contains(v.toUpper()))
                continue;
            upper.insert(v.toUpper());
            list.insert(SortedInsertPosition(list, v), v);
        }
        stale = false;
        return list;
    }
};

class NameCache : public QObject
{
public:
    NameCache()
    {
        connect(&DBEvents, &DbEvents::ClientChanged, this, [this](qint32 id, ChangeAction action) {
            follow(id, action, true);
        });
        connect(&DBEvents, &DbEvents::CoworkerChanged, this, [this](qint32 id, ChangeAction action) {
            follow(id, action, false);
        });
        connect(&DBEvents, &DbEvents::ReloadAll, this, [this] { m_main = nullptr; });
    }

    QStringList entries(NameColumn which)
    {
        // Without both databases there is nothing to list, and current() and load() may count on
        // open handles.
        if (!dbMain || !dbUser)
            return {};
        if (!current())
            load();
        return column(which).entries();
    }

private:
    Column& column(NameColumn which) { return which == NameColumn::FirstName ? m_first : m_occup; }

    // The paths are compared as well as the pointers, since a database opened later may lie at the
    // address of a closed one. A null m_main ends the test before any handle is used.
    bool current() const
    {
        return m_main && m_main == dbMain.get() && m_user == dbUser.get() && m_mainPath == dbMain->Path()
               && m_userPath == dbUser->Path();
    }

    void load()
    {
        // Cleared first and set again only at the end, so a query that throws half way leaves the
        // cache marked as not loaded.
        m_main = nullptr;
        // In the order of the rows, which decides the spelling shown for a group.
        std::vector<std::pair<qint32, QString>> first, occup;
        for (auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT cl_id, cl_firstname, cl_occup FROM clients"));
             !rs->isEOF(); rs->MoveNext()) {
            const qint32 id = qint32(NullToZero(rs->Fields(0)));
            if (!IsNull(rs->Fields(1)))
                first.emplace_back(id, rs->Fields(1).toString());
            if (!IsNull(rs->Fields(2)))
                occup.emplace_back(id, rs->Fields(2).toString());
        }
        m_first.coworkers.clear();
        m_occup.coworkers.clear();
        for (auto rs = dbUser->OpenRecordset(QStringLiteral("SELECT co_id, co_fname, co_occup FROM coworkers"));
             !rs->isEOF(); rs->MoveNext()) {
            const qint32 id = qint32(NullToZero(rs->Fields(0)));
            m_first.setCoworker(id, rs->Fields(1));
            m_occup.setCoworker(id, rs->Fields(2));
        }
        // The clients' rows are counted in one pass by assign() instead of one add() each, and the
        // id map is filled beside it so that a later change finds the old value.
        for (auto [col, values] : {std::pair{&m_first, &first}, std::pair{&m_occup, &occup}}) {
            col->clientValues.assign(*values);
            col->clients.clear();
            col->clients.reserve(qsizetype(values->size()));
            for (const auto& [id, v] : *values)
                col->clients.insert(id, v);
            col->stale = true;
        }
        m_main = dbMain.get();
        m_user = dbUser.get();
        m_mainPath = dbMain->Path();
        m_userPath = dbUser->Path();
    }

    // One record saved or deleted here or at another station: its row is read again.
    void follow(qint32 id, ChangeAction action, bool client)
    {
        if (!current())
            return;   // the next list reads everything anyway
        if (id <= 0) {
            m_main = nullptr;   // any number of records changed: the next list reads everything
            return;
        }
        try {
            // Both stay null for a deleted record, or one no longer found, and a null value makes
            // setClient and setCoworker drop the id.
            QVariant first, occup;
            if (action != ChangeAction::Deleted) {
                auto rs = client ? dbMain->OpenRecordset(
                                       QStringLiteral("SELECT cl_firstname, cl_occup FROM clients WHERE cl_id=?"), {id})
                                 : dbUser->OpenRecordset(
                                       QStringLiteral("SELECT co_fname, co_occup FROM coworkers WHERE co_id=?"), {id});
                if (!rs->isEOF()) {
                    first = rs->Fields(0);
                    occup = rs->Fields(1);
                }
            }
            if (client) {
                m_first.setClient(id, first);
                m_occup.setClient(id, occup);
            } else {
                m_first.setCoworker(id, first);
                m_occup.setCoworker(id, occup);
            }
        } catch (const DatabaseError&) {
            m_main = nullptr;   // unsure now: the next list reads everything
        }
    }

    Column m_first;
    Column m_occup;
    const Database* m_main = nullptr;
    const Database* m_user = nullptr;
    QString m_mainPath, m_userPath;
};

NameCache& names()
{
    // Built at the first request, and it follows changes from then on; earlier ones need no
    // notice, as nothing was loaded yet.
    static NameCache cache;
    return cache;
}

} // namespace

QStringList PartyNameList(NameColumn column)
{
    return names().entries(column);
}

void LoadPartyNameLists()
{
    try {
        // One column is enough, as load() reads the fields of both; the other list is merged when
        // first asked for.
        PartyNameList(NameColumn::FirstName);
    } catch (const DatabaseError&) {
    }
}

qsizetype SortedInsertPosition(const QStringList& items, const QString& text)
{
    // Searched from the start, because the clients' values are in GREEKCI order and not by
    // character codes. With "Anna" and "Maria" listed, "Eva" gets position 1; an equal text is
    // passed over.
    for (qsizetype i = 0; i < items.size(); ++i)
        if (QString::compare(items.at(i), text, Qt::CaseSensitive) > 0)
            return i;
    return items.size();
}
