#pragma once
// The site's own list of the estates it publishes ("/.prog/objects.php"): what the web check
// compares with the database, and what settles an estate whose add may or may not have reached
// the site.

#include <QList>
#include <QPair>
#include <QString>

class HttpTransfer;

struct SiteList
{
    bool read = false;        // the site answered
    bool listed = false;      // its answer held the list (an error page does not)
    qint32 failure = 0;       // when it did not answer: the code WebPost::DescribeFailure words
    QString reason;           // and the transfer's description
    QString content;          // the list element's text, as it came
    QList<QPair<qint32, QString>> estates;   // id and code, in the site's order

    bool Holds(qint32 id) const;
};

SiteList ReadSiteList(const HttpTransfer& inet);
