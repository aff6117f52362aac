/*
 * Copies appointment rows with a notice into plain structs and writes a notice back as 0. The
 * version read with a row travels with it and comes back to SwitchOff, which then updates the row
 * only if it still holds that version; without one, the id alone selects it.
 */
#include "reminder/AppointmentStore.h"
#include "platform/basics/AppointmentTime.h"
#include "platform/engines/Database.h"

namespace reminder {

namespace {

const QString RowVersion = QStringLiteral("row_version");

} // namespace

std::vector<AppointmentNotice> AppointmentStore::WithNotice(const QDate& from, const QDate& to) const
{
    std::vector<AppointmentNotice> rows;
    const auto rs = m_db.OpenRecordset(
        QStringLiteral("SELECT * FROM appointments WHERE app_date BETWEEN ? AND ? AND app_notify > 0 ORDER BY app_id;"),
        {AppointmentTime::DateText(from), AppointmentTime::DateText(to)});
    // SELECT * lets one query serve files with and without the version column, so its presence is
    // looked up once, before the loop.
    const bool versioned = rs->FieldNames().contains(RowVersion);
    for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext()) {
        AppointmentNotice row;
        row.app_date = AppointmentTime::ReadDate(rs->Fields(QStringLiteral("app_date")));
        row.app_time = AppointmentTime::ReadTime(rs->Fields(QStringLiteral("app_time")));
        row.notify = AppointmentTime::ReadNotice(rs->Fields(QStringLiteral("app_notify")));
        row.app_id = rs->Fields(QStringLiteral("app_id")).toLongLong();
        row.app_type = int(rs->Fields(QStringLiteral("app_type")).toLongLong());
        row.app_subject = rs->Fields(QStringLiteral("app_subject"));
        row.app_notes = rs->Fields(QStringLiteral("app_notes"));
        // A Null version still fills the optional, which sends SwitchOff to the IS comparison; the
        // optional stays empty only when the column is absent.
        if (versioned)
            row.row_version = rs->Fields(RowVersion);
        rows.push_back(row);
    }
    return rows;
}

bool AppointmentStore::SwitchOff(qint64 appId, const std::optional<QVariant>& rowVersion)
{
    // IS, not =: a row written before the file had versions holds none, and is still the one read.
    if (rowVersion)
        return m_db.Execute(QStringLiteral("UPDATE appointments SET app_notify = 0 WHERE app_id = ? AND row_version IS ?;"),
                            {appId, *rowVersion}) > 0;
    return m_db.Execute(QStringLiteral("UPDATE appointments SET app_notify = 0 WHERE app_id = ?;"), {appId}) > 0;
}

} // namespace reminder
