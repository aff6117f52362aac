/*
 * Gives each test its own appointment file and puts the program's clock in the test's hands, so
 * both the rows and the hour are known.
 */
#pragma once
// An appointment database built from the real schema, a fixed clock, and a way to add rows the way
// Orvalis's day book writes them.

#include "platform/desktop/AppServices.h"
#include "platform/basics/AppointmentTime.h"
#include "platform/engines/Database.h"
#include "support/TestFolder.h"

#include <QDateTime>
#include <memory>

class ReminderFixture
{
public:
    ReminderFixture()
    {
        db = Database::Open(folder.file(QStringLiteral("Apprem.MDB")));
        // The lambda reads the member at each call, so at() works at once. It holds this, so the
        // destructor must take it out.
        SetClock([this] { return clock; });
    }
    ~ReminderFixture() { SetClock({}); }

    QDate today() const { return clock.date(); }
    void at(const QTime& time) { clock = QDateTime(clock.date(), time); }

    // notify is in minutes before the appointment; 0 means no notice.
    qint64 add(const QDate& date, const QTime& time, int notify, int type = 0,
               const QVariant& subject = QStringLiteral("Θέμα"), const QVariant& notes = QVariant())
    {
        db->Execute(QStringLiteral("INSERT INTO appointments (app_subject, app_type, app_date, app_time, app_notes, "
                                   "app_notify) VALUES (?, ?, ?, ?, ?, ?)"),
                    {subject, type, AppointmentTime::DateText(date), AppointmentTime::TimeText(time), notes, notify});
        return db->LastInsertId();
    }
    qint64 notify(qint64 id) const
    {
        return db->Scalar(QStringLiteral("SELECT app_notify FROM appointments WHERE app_id = ?"), {id}).toLongLong();
    }

    // Declared before db, so the file is closed before its folder goes.
    TestFolder folder;
    std::unique_ptr<Database> db;
    QDateTime clock{QDate(2024, 5, 15), QTime(9, 0, 10)};
};
