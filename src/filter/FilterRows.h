#pragma once
// The columns of one estate or request row that the filter judges. The lists read them from their
// query; Read takes them from the current row of a recordset by column name.

#include <QString>
#include <optional>

class Recordset;

struct EstateMatchRow
{
    qint32 est_id = 0;
    qint32 est_isdone = 0;            // 0 open, 1 completed by the agency, 2 completed by the owner
    bool published = false;           // adv_lastpost holds a value
    std::optional<qint32> est_coworkerid;   // empty for a Null column
    qint32 est_scope = 0;
    qint32 est_type = 0;
    qint32 est_location = 0;
    std::optional<double> est_sm;
    std::optional<double> est_scopeprice;   // euro
    QString est_indate;

    // Reads est_id, est_isdone, adv_lastpost, est_coworkerid, est_scope, est_type, est_location,
    // est_sm, est_scopeprice and est_indate; a Null id column reads as 0.
    static EstateMatchRow Read(const Recordset& rs);
};

struct RequestMatchRow
{
    qint32 req_done = 0;              // 0 pending, 1 completed
    bool published = false;           // adv_lastpost holds a value
    qint32 req_scope = 0;
    qint32 req_type[3] = {0, 0, 0};   // 0: an empty slot
    qint32 req_location[3] = {0, 0, 0};
    std::optional<double> req_fromsm;
    std::optional<double> req_tosm;
    std::optional<double> req_price;  // euro, the most the client will pay
    QString req_indate;

    // Reads req_done, adv_lastpost, req_scope, req_type1 to 3, req_location1 to 3, req_fromsm,
    // req_tosm, req_price and req_indate.
    static RequestMatchRow Read(const Recordset& rs);
};
