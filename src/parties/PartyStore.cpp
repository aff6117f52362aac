/*
 * Runs the short queries behind the lists, lookups and printing of clients and partner agents, and
 * packs the results into small row structs. Clients come from `dbMain` and partner agents from
 * `dbUser`. No state is kept between calls: each method opens its own recordset, reads it to the
 * end or takes its one row, and returns the result by value. The owner check sits in the SQL for
 * the phone search and in `CanSeeClientOf` for the pick and print lists; the lookup by id and the
 * id list return clients whoever owns them. Fields are read by position, so a changed SELECT list
 * means renumbering them.
 */
#include "parties/PartyStore.h"
#include "parties/Client.h"
#include "core/Databases.h"
#include "core/TextHelpers.h"
#include "core/User.h"

namespace {

// A missing part leaves a stray blank that the trim removes: a Null surname with "Maria" gives "
// Maria", then "Maria".
QString FullName(const QVariant& lastName, const QVariant& firstName)
{
    return (NullToEmpty(lastName).toString() + u' ' + NullToEmpty(firstName).toString()).trimmed();
}

} // namespace

// Typing 210 gives the pattern "210*", bound once and used four times as ?1. The parentheses round
// the four ORs matter: AND binds tighter, so without them the owner condition would apply to the
// mobile number alone.
QList<PartyRow> PartyStore::ClientsByPhone(const QString& start)
{
    // The typed text is a value, bound as one; its pattern characters keep their meaning, as typed.
    const QString pattern = start + u'*';
    QList<PartyRow> found;
    // Only the clients the user may see: his own, those without owner, or all with the right.
    auto clients = dbMain->OpenRecordset(
        QStringLiteral("SELECT n.cl_id, n.cl_name, n.cl_phone1, n.cl_phone2, n.cl_fax, n.cl_mobile FROM client_names n "
                       "JOIN clients c ON c.cl_id=n.cl_id "
                       "WHERE (jetlike(n.cl_phone1,?1) OR jetlike(n.cl_phone2,?1) OR jetlike(n.cl_fax,?1) OR jetlike(n.cl_mobile,?1)) "
                       "AND (?2 OR c.user_id IS NULL OR c.user_id=?3) ORDER BY n.cl_id"),
        {pattern, CurrentUser.VIEW_CLIENTS, CurrentUser.ID});
    for (; !clients->isEOF(); clients->MoveNext())
        found.append({qint32(NullToZero(clients->Fields(0))), NullToEmpty(clients->Fields(1)).toString(),
                      JoinNonEmpty({clients->Fields(2), clients->Fields(3), clients->Fields(4), clients->Fields(5)})});
    return found;
}

// There is no owner condition here, so the pattern is the one value bound and the ORs, being the
// whole WHERE, need no parentheses.
QList<PartyRow> PartyStore::CoworkersByPhone(const QString& start)
{
    const QString pattern = start + u'*';
    QList<PartyRow> found;
    auto coworkers = dbUser->OpenRecordset(
        QStringLiteral("SELECT co_id, co_lname, co_fname, co_phone1, co_phone2, co_fax, co_mobile FROM coworkers "
                       "WHERE jetlike(co_phone1,?1) OR jetlike(co_phone2,?1) OR jetlike(co_fax,?1) OR jetlike(co_mobile,?1) ORDER BY co_id"),
        {pattern});
    // The name takes two columns here, so the phones start at field 3, not at 2 as in
    // `ClientsByPhone`.
    for (; !coworkers->isEOF(); coworkers->MoveNext())
        found.append({qint32(NullToZero(coworkers->Fields(0))), FullName(coworkers->Fields(1), coworkers->Fields(2)),
                      JoinNonEmpty({coworkers->Fields(3), coworkers->Fields(4), coworkers->Fields(5), coworkers->Fields(6)})});
    return found;
}

QList<PartyRow> PartyStore::ClientsToPick(bool showHidden)
{
    QList<PartyRow> rows;
    // The underscore that marks a hidden client is a plain character here, not a pattern.
    const QString where = showHidden ? QString() : QStringLiteral("WHERE substr(cl_lastname,1,1)<>'_' ");
    // The pieces are glued as they stand: the blanks after "clients" and at the end of `where`
    // keep the words apart. The id at the end of the order settles equal names.
    auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT cl_id, user_id, cl_lastname, cl_firstname, cl_afm FROM clients ")
                                    + where + QStringLiteral("ORDER BY cl_lastname NULLS FIRST, cl_firstname NULLS FIRST, cl_id"));
    // The owner in field 1 is read for the check only and does not reach the row.
    for (; !rs->isEOF(); rs->MoveNext())
        if (CanSeeClientOf(rs->Fields(1)))
            rows.append({qint32(NullToZero(rs->Fields(0))), FullName(rs->Fields(2), rs->Fields(3)),
                         NullToEmpty(rs->Fields(4)).toString()});
    return rows;
}

QList<PartyRow> PartyStore::CoworkersToPick()
{
    QList<PartyRow> rows;
    auto rs = dbUser->OpenRecordset(QStringLiteral("SELECT co_id, co_lname, co_fname, co_occup FROM coworkers ORDER BY co_lname NULLS FIRST, co_fname NULLS FIRST, co_id"));
    for (; !rs->isEOF(); rs->MoveNext())
        rows.append({qint32(NullToZero(rs->Fields(0))), FullName(rs->Fields(1), rs->Fields(2)), NullToEmpty(rs->Fields(3)).toString()});
    return rows;
}

std::optional<PartyRow> PartyStore::ClientName(qint32 id)
{
    auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT cl_lastname, cl_firstname, cl_phone1, cl_phone2, cl_fax, cl_mobile "
                                                   "FROM clients WHERE cl_id=?"),
                                    {id});
    // Tested before any field is read, so an unknown id gives no row, which differs from a client
    // whose name is empty.
    if (rs->isEOF())
        return std::nullopt;
    // The query does not select the id; the row repeats the one asked for.
    return PartyRow{id, FullName(rs->Fields(0), rs->Fields(1)),
                    JoinNonEmpty({rs->Fields(2), rs->Fields(3), rs->Fields(4), rs->Fields(5)})};
}

std::optional<PartyRow> PartyStore::CoworkerName(qint32 id)
{
    auto rs = dbUser->OpenRecordset(QStringLiteral("SELECT co_lname, co_fname FROM coworkers WHERE co_id=?"), {id});
    if (rs->isEOF())
        return std::nullopt;
    return PartyRow{id, FullName(rs->Fields(0), rs->Fields(1)), QString()};
}

QList<qint32> PartyStore::AllClientIds()
{
    auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT cl_id FROM clients ORDER BY cl_lastname NULLS FIRST, cl_firstname NULLS FIRST, cl_id"));
    QList<qint32> ids;
    for (const QVariantList& r : rs->rows())
        ids.append(qint32(NullToZero(r[0])));
    return ids;
}

// The owner is selected last, at index 10, so that indexes 0 to 9 match the members of
// `ClientPrintRow` in order. All of these are QVariant, so a column moved on one side alone would
// still compile and print in the wrong cell.
QList<ClientPrintRow> PartyStore::ClientsToPrint()
{
    auto rs = dbMain->OpenRecordset(
        QStringLiteral("SELECT cl_lastname, cl_firstname, cl_address, cl_city, cl_zip, cl_phone1, cl_phone2, cl_fax, "
                       "cl_mobile, cl_email, user_id FROM clients ORDER BY cl_lastname NULLS FIRST, cl_firstname NULLS FIRST, cl_id"));
    QList<ClientPrintRow> rows;
    for (const QVariantList& r : rs->rows())
        if (CanSeeClientOf(r[10]))
            rows.append({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9]});
    return rows;
}
