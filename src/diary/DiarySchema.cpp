#include "core/Schema.h"
#include "diary/NameDays.h"

using namespace Qt::Literals::StringLiterals;

// Viewing history (main database), name days (user database) and appointments (their own file,
// shared with the reminder).
void DeclareDiarySchema(SchemaBuilder& s)
{
    // hist_date and hist_time keep the text forms they were written in; they are never dates.
    s.table(DbFile::Main, u"est_history"_s,
            {{u"hist_id"_s, SqlCounter},
             {u"hist_uid"_s, SqlText},
             {u"est_id"_s, SqlInteger},
             {u"cl_id"_s, SqlInteger},
             {u"cl_name"_s, SqlTextCI},
             {u"cl_phones"_s, SqlText},
             {u"hist_date"_s, SqlText},
             {u"hist_time"_s, SqlText},
             {u"hist_notes"_s, SqlText},
             {u"last_update"_s, SqlInteger},
             {u"update_mode"_s, SqlInteger}},
            {u"hist_uid"_s, u"est_id"_s, u"cl_id"_s});
    s.versioned(DbFile::Main, u"est_history"_s);

    s.table(DbFile::User, u"calendar"_s,
            {{u"cal_day"_s, SqlInteger},
             {u"cal_month"_s, SqlInteger},
             {u"cal_name"_s, SqlTextCI},
             {u"cal_type"_s, SqlInteger}});
    // The name days come with the version that brought them, once: after that the list is the user's.
    s.step(DbFile::User, 3, WriteNameDays);

    s.table(DbFile::Appointments, u"appointments"_s,
            {{u"app_id"_s, SqlCounter},
             {u"app_subject"_s, SqlTextCI},
             {u"app_type"_s, SqlInteger},
             {u"app_date"_s, SqlText},
             {u"app_time"_s, SqlText},
             {u"app_notes"_s, SqlText},
             {u"app_notify"_s, SqlInteger}});
    s.step(DbFile::Main, 4, [](Database& db) { RewriteMonthNameDates(db, u"est_history"_s, {u"hist_date"_s}); });
}
