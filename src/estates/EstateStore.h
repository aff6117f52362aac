#pragma once
// Reads of estates that are neither one record nor a list window's rows: the candidates the estate
// picker offers.

#include <QList>
#include <QString>

struct EstateCandidate
{
    qint32 id = 0;
    QString code;
    qint32 typeID = 0, scopeID = 0;
    QString address;
};

class EstateStore
{
public:
    // With finalClientID > 0 the estates whose final client that is, else those whose code begins
    // with codeStart. Every estate counts, whoever owns it.
    static QList<EstateCandidate> PickCandidates(qint32 finalClientID, const QString& codeStart);
};
