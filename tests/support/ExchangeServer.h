#pragma once
// The workgroup's exchange server for tests, on a loopback server's "/sync/parser.php": it checks
// the workgroup name, password and station code of every request, answers users/get with the
// workgroup and its stations, keeps what objects/add sends for each recipient, hands it out on
// objects/get (an image's file at an address of its own, added to the record as "imgurl"), and
// forgets it on objects/clear and objects/cancel.

#include "support/LoopbackHttpServer.h"

#include <QList>
#include <QString>

class ExchangeServer
{
public:
    struct Station
    {
        Station(qint32 id = 0, QString pass = {}, QString lname = {}, QString fname = {}, QString occup = {},
                QString company = {}, int visible = 1)
            : id(id), pass(std::move(pass)), lname(std::move(lname)), fname(std::move(fname)), occup(std::move(occup)),
              company(std::move(company)), visible(visible)
        {
        }
        qint32 id = 0;
        QString pass, lname, fname, occup, company;
        int visible = 1;
        QString rights = QStringLiteral("11");
    };
    struct Object
    {
        qint32 recipient = 0, sender = 0;
        QString logdate, uid, type, action, objdata;   // objdata as it travels: escaped
        bool fetched = false;
    };

    explicit ExchangeServer(LoopbackHttpServer& http);

    QString wgName = QStringLiteral("ομάδα");
    QString wgPass = QStringLiteral("κωδ&ικός");
    qint32 wgID = 7;
    QString wgDesc = QStringLiteral("Συνεργάτες Αθήνας");
    int wgType = 1;
    QList<Station> stations;
    QList<Object> objects;
    // Answer the next request with this result instead ("-100", "-200"); empty: answer normally.
    QString nextResult;
    // Changes each answer before it goes, by the request's "table/action" (a reply cut on its way).
    std::function<void(const QString& request, LoopbackHttpServer::Response& answer)> damage;

    QString address() const;   // for wgServer: the server's root, no trailing slash
    const QList<QString>& requests() const { return m_requests; }   // "table/action", in order

private:
    LoopbackHttpServer::Response answer(const LoopbackHttpServer::Request& request);

    LoopbackHttpServer& m_http;
    QList<QString> m_requests;
    QList<QString> m_files;
};
