/*
 * Stores its rows by plain SQL through the global dbMain, so that database must be open when a
 * helper runs. Each add helper returns the new row's key, which a test passes on: the ids from
 * addEstate and addClient go into addEntry, whose id goes into column. The helpers are static and
 * share no state of the object. What the object holds is the process-wide locale and clock, which
 * it changes for its lifetime.
 */
#pragma once
// Clients, estates and viewings stored straight into a fresh program folder for the history tests,
// with a fixed clock and the Greek locale.

#include "parties/PartyFixture.h"
#include "core/SystemHelpers.h"
#include "platform/desktop/AppServices.h"

#include <QLocale>

struct HistoryWorld
{
    // As a member it is built before the constructor body changes locale and clock, and destroyed
    // after the destructor body has put them back.
    PartyWorld party;
    // Whatever clock SetClock replaced, kept so that the destructor can hand it back.
    ClockSource oldClock;

    HistoryWorld()
    {
        QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
        oldClock = SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(17, 30, 45)); });
    }
    ~HistoryWorld()
    {
        SetClock(oldClock);
        QLocale::setDefault(QLocale::c());
    }

    // The surname goes in as given, while first name and phones pass through EmptyToNull. All five
    // role flags start at 0.
    static qint32 addClient(const QString& last, const QString& first = {}, const QString& phone = {},
                            qint32 userId = 1, const QString& mobile = {})
    {
        dbMain->Execute(QStringLiteral("INSERT INTO clients (cl_uid, user_id, cl_lastname, cl_firstname, cl_phone1, "
                                       "cl_mobile, isseller, isbuyer, islessor, islessee, isfinal) "
                                       "VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0)"),
                        {NewUID(), userId, last, EmptyToNull(first), EmptyToNull(phone), EmptyToNull(mobile)});
        return qint32(dbMain->LastInsertId());
    }
    // The address is made from the code: "A1" is stored with "Οδός A1".
    static qint32 addEstate(const QString& code, qint32 scope = 1, qint32 owner = 0, qint32 userId = 1,
                            const QVariant& sm = {})
    {
        dbMain->Execute(QStringLiteral("INSERT INTO estates (est_uid, user_id, est_code, est_scope, est_ownerid, "
                                       "est_sm, est_address) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        {NewUID(), userId, code, scope, owner, sm, QStringLiteral("Οδός ") + code});
        return qint32(dbMain->LastInsertId());
    }
    // A viewing row as another program or station may have stored it.
    static qint32 addEntry(qint32 estate, qint32 client, const QString& date, const QString& time,
                           const QString& name = {}, const QString& phones = {}, qint64 stamp = 2403010900)
    {
        dbMain->Execute(QStringLiteral("INSERT INTO est_history (hist_uid, est_id, cl_id, cl_name, cl_phones, hist_date, "
                                       "hist_time, last_update, update_mode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                        {NewUID(), estate, client, EmptyToNull(name), EmptyToNull(phones), date, time, stamp});
        return qint32(dbMain->LastInsertId());
    }
    static QVariant column(qint32 histId, const QString& name)
    {
        // A column name cannot be a bound parameter, so it is put into the text; pass only a
        // literal column name.
        return dbMain->Scalar(QStringLiteral("SELECT %1 FROM est_history WHERE hist_id=?").arg(name), {histId});
    }
    static int count(const QString& sql, const QVariantList& params = {})
    {
        return dbMain->Scalar(sql, params).toInt();
    }
};
