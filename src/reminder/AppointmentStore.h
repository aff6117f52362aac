#pragma once
// Brinomel's reads and writes of the appointment database: the rows whose notice is set, and the
// notice of one row switched off.

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

#include <optional>
#include <vector>

class Database;

namespace reminder {

// A row of appointments with a notice, read through the helpers Orvalis writes it with.
struct AppointmentNotice
{
    qint64 app_id = 0;
    int app_type = 0;
    QDate app_date;         // invalid when the stored day can not be read
    QTime app_time;         // invalid when the stored time can not be read
    int notify = 0;         // minutes; 0 for a notice that is no alarm
    QVariant app_subject;   // Null allowed
    QVariant app_notes;     // Null allowed
    // The row's version as read; none in a file from before the version column.
    std::optional<QVariant> row_version;
};

class AppointmentStore
{
public:
    explicit AppointmentStore(Database& db) : m_db(db) {}

    // The rows dated from `from` to `to` whose stored notice is above 0, by id. Raises when the
    // database refuses.
    std::vector<AppointmentNotice> WithNotice(const QDate& from, const QDate& to) const;
    // Sets the appointment's notice to 0 while the row still holds the version that was read (any
    // row, in a file without versions): a station that moved the appointment or set a new notice
    // since keeps it. A row that is gone or changed needs nothing; true when the notice was
    // switched off. Raises when the database refuses.
    bool SwitchOff(qint64 appId, const std::optional<QVariant>& rowVersion);

private:
    Database& m_db;
};

} // namespace reminder
