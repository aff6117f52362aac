#include "reminder/AppointmentStore.h"
#include "platform/AppointmentTime.h"
#include "platform/Database.h"

namespace reminder {

std::vector<AppointmentNotice> AppointmentStore::WithNotice(const QDate& from, const QDate& to) const
{
    std::vector<AppointmentNotice> rows;
    const auto rs = m_db.OpenRecordset(
        QStringLiteral("SELECT * FROM appointments WHERE app_date BETWEEN ? AND ? AND app_notify > 0 ORDER BY app_id;"),
        {AppointmentTime::DateText(from), AppointmentTime::DateText(to)});
    for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext()) {
        AppointmentNotice row;
        row.app_date = AppointmentTime::ReadDate(rs->Fields(QStringLiteral("app_date")));
        row.app_time = AppointmentTime::ReadTime(rs->Fields(QStringLiteral("app_time")));
        row.notify = AppointmentTime::ReadNotice(rs->Fields(QStringLiteral("app_notify")));
        row.app_id = rs->Fields(QStringLiteral("app_id")).toLongLong();
        row.app_type = int(rs->Fields(QStringLiteral("app_type")).toLongLong());
        row.app_subject = rs->Fields(QStringLiteral("app_subject"));
        row.app_notes = rs->Fields(QStringLiteral("app_notes"));
        rows.push_back(row);
    }
    return rows;
}

void AppointmentStore::SwitchOff(qint64 appId)
{
    const auto rs = m_db.OpenRecordset(QStringLiteral("SELECT * FROM appointments WHERE app_id = ?;"), {appId},
                                       RecordsetType::Dynaset);
    if (!rs->isEOF()) {
        rs->Edit();
        rs->SetField(QStringLiteral("app_notify"), 0);
        rs->Update();
    }
}

} // namespace reminder
