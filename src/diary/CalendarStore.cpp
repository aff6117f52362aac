/*
 * Reads and edits the name days stored in the user database and finds the people who celebrate
 * one. A date's names are looked up first, stems for them come in from the caller, and the scan of
 * clients and coworkers compares first names against those stems. Entries are changed by their
 * month, day and name. The class keeps no state, so each call goes back to the databases.
 */
#include "diary/CalendarStore.h"
#include "core/Databases.h"
#include "core/TextHelpers.h"
#include "diary/NameDays.h"
#include "parties/Client.h"

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

QList<NameDayEntry> CalendarStore::Month(int month)
{
    QList<NameDayEntry> entries;
    // A Null day sorts first and comes out as day 0; rowid keeps the entries of one day in a
    // stable order.
    auto rs = dbUser->OpenRecordset(u"SELECT cal_day, cal_name FROM calendar WHERE cal_month = ? ORDER BY cal_day NULLS FIRST, rowid"_s, {month});
    for (; !rs->isEOF(); rs->MoveNext()) {
        const QVariant name = rs->Fields(1);
        if (!name.isNull())
            entries.append({int(NullToZero(rs->Fields(0))), name.toString()});
    }
    return entries;
}

QVariantList CalendarStore::NamesOn(int day, int month)
{
    QVariantList names;
    auto rs = dbUser->OpenRecordset(u"SELECT cal_name FROM calendar WHERE cal_day = ? AND cal_month = ?"_s, {day, month});
    for (; !rs->isEOF(); rs->MoveNext())
        names << rs->Fields(0);
    return names;
}

QStringList CalendarStore::SortedNamesOn(int day, int month)
{
    if (!dbUser)
        throw std::runtime_error("Η βάση δεδομένων του χρήστη δεν είναι ανοιχτή.");
    auto rs = dbUser->OpenRecordset(u"SELECT cal_name FROM calendar WHERE cal_month = ? AND cal_day = ? ORDER BY cal_name NULLS FIRST, rowid"_s,
                                    {month, day});
    QStringList names;
    for (; !rs->isEOF(); rs->MoveNext())
        names << NullToEmpty(rs->Fields(u"cal_name"_s)).toString();
    return names;
}

void CalendarStore::Save(int oldMonth, int oldDay, const QString& oldName, int month, int day, const QString& name)
{
    bool found = false;
    // The table has no id column, so the old month, day and name find the row. Its rowid then
    // limits the update to that one row, even when the same entry is stored twice.
    const QVariant rowid = dbUser->Scalar(u"SELECT rowid FROM calendar WHERE cal_month = ? AND cal_day = ? AND cal_name = ?"_s,
                                          {oldMonth, oldDay, oldName}, &found);
    if (found)
        dbUser->Execute(u"UPDATE calendar SET cal_type = 1, cal_month = ?, cal_day = ?, cal_name = ? WHERE rowid = ?"_s,
                        {month, day, name, rowid});
    else
        dbUser->Execute(u"INSERT INTO calendar (cal_type, cal_month, cal_day, cal_name) VALUES (1, ?, ?, ?)"_s,
                        {month, day, name});
}

void CalendarStore::Remove(int month, int day, const QString& name)
{
    // Deletes by value, so identical entries go together.
    dbUser->Execute(u"DELETE FROM calendar WHERE cal_month = ? AND cal_day = ? AND cal_name = ?"_s, {month, day, name});
}

QList<Celebrant> CalendarStore::Celebrants(const QStringList& stems)
{
    QList<Celebrant> found;
    // Reads columns by position: id, last name, first name, then four numbers. Both queries below
    // must keep this order; the clients query adds user_id as r[7] for the visibility test.
    const auto add = [&found](bool client, const QVariantList& r) {
        found.append({client, r[0], r[1].toString(), r[2].toString(), JoinNonEmpty({r[3], r[4], r[5], r[6]})});
    };
    // Another user's clients are shown only to a user who may see them.
    auto clients = dbMain->OpenRecordset(
        u"SELECT cl_id, cl_lastname, cl_firstname, cl_phone1, cl_phone2, cl_fax, cl_mobile, user_id FROM clients"_s);
    for (const QVariantList& r : clients->rows())
        if (!r[2].isNull() && CanSeeClientOf(r[7]) && NameDayMatch::IsCelebrating(r[2].toString(), stems) != 0)
            add(true, r);
    auto coworkers = dbUser->OpenRecordset(
        u"SELECT co_id, co_lname, co_fname, co_phone1, co_phone2, co_fax, co_mobile FROM coworkers"_s);
    for (const QVariantList& r : coworkers->rows())
        if (!r[2].isNull() && NameDayMatch::IsCelebrating(r[2].toString(), stems) != 0)
            add(false, r);
    return found;
}
