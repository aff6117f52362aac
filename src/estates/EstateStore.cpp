#include "estates/EstateStore.h"
#include "core/Databases.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The typed code as the start of a pattern: its wildcard characters stand for themselves.
QString CodePrefixPattern(const QString& code)
{
    QString pattern;
    for (const QChar c : code) {
        if (c == u'*' || c == u'?' || c == u'#' || c == u'[')
            pattern += u'[' + QString(c) + u']';
        else
            pattern += c;
    }
    return pattern + u'*';
}

} // namespace

QList<EstateCandidate> EstateStore::PickCandidates(qint32 finalClientID, const QString& codeStart)
{
    const QString columns = u"SELECT est_id, est_code, est_type, est_scope, est_address FROM estates WHERE "_s;
    // The first row is the one preselected: two estates of one code come in the order of their keys.
    const QString order = u" ORDER BY est_code NULLS FIRST, est_id"_s;
    const auto rs = finalClientID > 0
        ? dbMain->OpenRecordset(columns + u"est_clientid=?"_s + order, {finalClientID})
        : dbMain->OpenRecordset(columns + u"jetlike(est_code, ?)"_s + order, {CodePrefixPattern(codeStart)});
    QList<EstateCandidate> candidates;
    for (const QVariantList& r : rs->rows())
        candidates.append({qint32(NullToZero(r[0])), NullToEmpty(r[1]).toString(), qint32(NullToZero(r[2])),
                           qint32(NullToZero(r[3])), NullToEmpty(r[4]).toString()});
    return candidates;
}
