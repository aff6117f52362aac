#include "core/ReceivedRecords.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "platform/engines/DatabaseErrorText.h"
#include "platform/engines/DeferredWrite.h"
#include "platform/desktop/MsgBox.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace {

// The record whose rows ApplyReceived removed last, as "kind/uid".
QString g_consumed;
ReceivedReferenceCache* g_references = nullptr;

} // namespace

void ReportReceivedFailure(const QString& what, const QString& source, const QString& objUID, qint64 number,
                           const QString& description)
{
    const QString text = QStringList{what, QStringLiteral("Κωδικός αντικειμένου: ") + objUID,
                                     QStringLiteral("Αρ. σφάλματος: ") + QString::number(number),
                                     QStringLiteral("Περιγραφή: ") + description,
                                     QStringLiteral("Πηγή σφάλματος: ") + source}
                             .join(u'\n');
    // A group's records may run again (taken back with a run, or undone once a later record found
    // their write failed): the group tells each record's last failure once, at its end.
    if (g_references) {
        g_references->m_failures.insert(objUID, text);
        return;
    }
    // Received records are applied many to a transaction: the box waits for its commit.
    dbMain->AfterCommit([text] { MsgBox(text, MsgIcon::Warning); });
}

void ForgetReceivedFailures(const QStringList& uids)
{
    if (g_references)
        for (const QString& uid : uids)
            g_references->m_failures.remove(uid);
}

void TellReceivedFailures(const QStringList& uids)
{
    if (!g_references)
        return;
    QStringList texts;
    for (const QString& uid : uids)
        if (const auto told = g_references->m_failures.constFind(uid); told != g_references->m_failures.cend()) {
            texts << *told;
            g_references->m_failures.erase(told);
        }
    // One its record class named otherwise than the group (a uid it wrote anew) is told after them.
    for (const QString& text : std::as_const(g_references->m_failures))
        texts << text;
    g_references->m_failures.clear();
    dbMain->AfterCommit([texts] {
        for (const QString& text : texts)
            MsgBox(text, MsgIcon::Warning);
    });
}

namespace {

QString receivedKey(ObjectKind kind, const QString& uid)
{
    return QString::number(qint32(kind)) + u'/' + uid;
}

} // namespace

void ApplyReceived(const QString& what, const QString& source, const QString& objUID, ObjectKind kind,
                   const std::function<QString()>& apply)
{
    g_consumed.clear();
    QString refusal = IsValidUID(objUID) ? QString() : QStringLiteral("Μη έγκυρος κωδικός αντικειμένου");
    try {
        Transaction trMain(*dbMain);
        if (refusal.isEmpty())
            refusal = apply();
        // Nothing reads them again in its transaction: a receive removes its records' rows together.
        GatheredDelete(*dbUser, QStringLiteral("sync_get"), {QStringLiteral("obj_uid"), QStringLiteral("obj_type")},
                       {objUID, qint32(kind)});
        trMain.Commit();
        g_consumed = receivedKey(kind, objUID);
        // On an office server its writes may still fail once the records after it run.
        if (g_references)
            g_references->m_reports.insert(g_consumed, {what, source});
    } catch (const DatabaseError& e) {
        // Undone: what it wrote is no longer true.
        ForgetReceivedValues();
        ReportReceivedFailure(what, source, objUID, e.code(), DescribeForUser(e));
        return;
    } catch (const std::exception& e) {
        ForgetReceivedValues();
        ReportReceivedFailure(what, source, objUID, 0, QString::fromLocal8Bit(e.what()));
        return;
    }
    if (!refusal.isEmpty())
        ReportReceivedFailure(what, source, objUID, 0, refusal);
}

namespace {

std::invalid_argument notANumber(const QString& tag)
{
    return std::invalid_argument(QStringLiteral("Το στοιχείο «%1» δεν είναι έγκυρος αριθμός.").arg(tag).toStdString());
}

// An element read as a whole number (kind 2): blank is 0, anything else must be a number.
qint64 wholeNumber(const QVariant& element, const QString& tag)
{
    const QString text = element.toString().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok)
        throw notANumber(tag);
    return n;
}

// An element that is there read as a decimal number or amount (kind 1).
double decimalNumber(const QVariant& element, const QString& tag)
{
    const QString text = element.toString().trimmed();
    // Partners write the Greek decimal comma; a plain "1.5" from an older station reads as well.
    // Grouping is refused either way: "1.200" is no number here, never twelve hundred or 1,2.
    static const QLocale greek = [] {
        QLocale l(QLocale::Greek, QLocale::Greece);
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    bool ok = false;
    double value = greek.toDouble(text, &ok);
    // A point that stands where the Greek grouping would put it ("1.200", "12.345.678") is read as
    // grouping, and so refused: a plain point in a number from an older station is taken only
    // where it cannot be a thousands separator.
    static const QRegularExpression grouped(QStringLiteral("^[+-]?[1-9]\\d{0,2}(\\.\\d{3})+$"));
    if (!ok && !text.contains(u',') && !grouped.match(text).hasMatch()) {
        static const QLocale c = [] {
            QLocale l = QLocale::c();
            l.setNumberOptions(QLocale::RejectGroupSeparator);
            return l;
        }();
        value = c.toDouble(text, &ok);
    }
    if (!ok || !std::isfinite(value))
        throw notANumber(tag);
    return value;
}

} // namespace

QString ReceivedText(const ElementIndex& record, const QString& tag)
{
    return record.Value(tag, ValueKind::Text).toString();
}

QString ReceivedText(const QString& objData, const QString& tag)
{
    return GetXMLValue(objData, tag, ValueKind::Text).toString();
}

qint64 ReceivedNumber(const ElementIndex& record, const QString& tag)
{
    return wholeNumber(record.Value(tag, ValueKind::Whole), tag);
}

qint64 ReceivedNumber(const QString& objData, const QString& tag)
{
    return wholeNumber(GetXMLValue(objData, tag, ValueKind::Whole), tag);
}

double ReceivedReal(const ElementIndex& record, const QString& tag)
{
    return record.Has(tag) ? decimalNumber(record.Value(tag, ValueKind::Text), tag) : 0;
}

double ReceivedReal(const QString& objData, const QString& tag)
{
    return objData.contains(u'<' + tag + u'>') ? decimalNumber(GetXMLValue(objData, tag, ValueKind::Text), tag) : 0;
}

QString ReceivedLineBreaks(QString text)
{
    // Most records hold no CR at all: one quick look spares copying them. Otherwise one pass: a CR
    // LF becomes its LF, any other CR an LF.
    if (!text.contains(u'\r'))
        return text;
    QChar* to = text.data();
    const QChar* end = text.constData() + text.size();
    for (const QChar* from = to; from != end; ++from) {
        if (*from == u'\r') {
            *to++ = u'\n';
            if (from + 1 != end && from[1] == u'\n')
                ++from;
        } else {
            *to++ = *from;
        }
    }
    text.truncate(to - text.constData());
    return text;
}

void ReportReceivedFailureFoundLater(ObjectKind kind, const QString& objUID, const DatabaseError& e)
{
    const std::pair<QString, QString> report = g_references ? g_references->m_reports.value(receivedKey(kind, objUID))
                                                            : std::pair<QString, QString>();
    if (g_consumed == receivedKey(kind, objUID))
        g_consumed.clear();
    ReportReceivedFailure(report.first, report.second, objUID, e.code(), DescribeForUser(e));
}

bool ReceivedRowsConsumed(const QString& objUID, ObjectKind kind)
{
    return !g_consumed.isEmpty() && g_consumed == receivedKey(kind, objUID);
}

ReceivedReferenceCache::ReceivedReferenceCache(ObjectKind applied) : m_applied(applied), m_outer(g_references)
{
    g_references = this;
}

ReceivedReferenceCache::~ReceivedReferenceCache()
{
    g_references = m_outer;
}

void KnowReceivedValue(const QString& key, const QVariant& value)
{
    if (g_references)
        g_references->m_values.insert(key, value);
}

std::optional<QVariant> ReceivedValue(const QString& key)
{
    if (!g_references)
        return std::nullopt;
    const auto found = g_references->m_values.constFind(key);
    if (found == g_references->m_values.constEnd())
        return std::nullopt;
    return *found;
}

void ForgetReceivedValues()
{
    if (g_references) {
        g_references->m_values.clear();
        g_references->m_rows.clear();
    }
}

namespace {

QString rowsKey(const QString& sql, qint32 id)
{
    return QString::number(id) + u'\n' + sql;
}

} // namespace

void KnowReceivedRows(const QString& sql, qint32 id, std::unique_ptr<Recordset> rows)
{
    if (g_references)
        g_references->m_rows.insert(rowsKey(sql, id), std::move(rows));
}

LocalCopies ReadLocalCopies(Database& db, const QStringList& reads, const QList<qint32>& ids)
{
    LocalCopies copies;
    copies.ids = ids;
    if (ids.isEmpty())
        return copies;
    QStringList list;
    for (const qint32 id : ids)
        list << QString::number(id);
    const QString json = JsonTextArray(list);
    for (const QString& sql : reads) {
        // "… WHERE key=?" read as "… WHERE key IN (the list)".
        const qsizetype where = sql.lastIndexOf(QStringLiteral(" WHERE "));
        if (where < 0 || !sql.endsWith(QStringLiteral("=?")))
            throw std::logic_error("η ανάγνωση ενός τοπικού αντιγράφου πρέπει να επιλέγει μόνο με τον κωδικό του");
        const QString key = sql.mid(where + 7, sql.size() - where - 9);
        const QString many = sql.left(sql.size() - 2) + QStringLiteral(" IN (SELECT CAST(value AS INTEGER) FROM json_each(?))");
        copies.reads.push_back({sql, key, db.OpenRecordset(many, {json}, RecordsetType::Dynaset)});
    }
    return copies;
}

void KnowLocalCopies(const LocalCopies& copies)
{
    if (!g_references)
        return;
    for (const LocalCopyRows& read : copies.reads) {
        QHash<qint32, std::vector<int>> byId;
        for (const qint32 id : copies.ids)
            byId.insert(id, {});
        Recordset& rows = *read.rows;
        int at = 0;
        for (rows.MoveFirst(); !rows.isEOF(); rows.MoveNext(), ++at)
            byId[qint32(NullToZero(rows.Fields(read.key)))].push_back(at);
        for (auto it = byId.cbegin(); it != byId.cend(); ++it)
            KnowReceivedRows(read.sql, it.key(), rows.Part(*dbMain, it.value()));
    }
}

std::unique_ptr<Recordset> ReceivedRows(Database& db, const QString& sql, qint32 id, RecordsetType type)
{
    if (g_references && &db == dbMain.get() && !g_references->m_rows.isEmpty()) {
        const auto found = g_references->m_rows.constFind(rowsKey(sql, id));
        if (found != g_references->m_rows.constEnd()) {
            std::vector<int> all((*found)->RecordCount());
            std::iota(all.begin(), all.end(), 0);
            return (*found)->Part(db, all);
        }
    }
    return db.OpenRecordset(sql, {id}, type);
}

namespace {

const QHash<QString, QStringList>* g_roleFlagsByUid = nullptr;

} // namespace

ReceivedRoleFlags::ReceivedRoleFlags(QHash<QString, QStringList> flags) : m_flags(std::move(flags))
{
    g_roleFlagsByUid = &m_flags;
}

ReceivedRoleFlags::~ReceivedRoleFlags()
{
    g_roleFlagsByUid = nullptr;
}

QStringList ReceivedRoleFlags::Of(const QString& clientUID)
{
    return g_roleFlagsByUid ? g_roleFlagsByUid->value(clientUID) : QStringList();
}

qint32 ReceivedID(Database& db, const QString& uid, ObjectKind kind)
{
    ReceivedReferenceCache* cache = g_references;
    if (!cache || kind == cache->m_applied)
        return GetIDByUID(db, uid, kind);
    const QString key = receivedKey(kind, uid);
    const auto found = cache->m_ids.constFind(key);
    if (found != cache->m_ids.constEnd())
        return *found;
    const qint32 id = GetIDByUID(db, uid, kind);
    cache->m_ids.insert(key, id);
    return id;
}

void KnowReferencedIDs(ObjectKind kind, const QHash<QString, qint32>& ids)
{
    ReceivedReferenceCache* cache = g_references;
    if (!cache || kind == cache->m_applied)
        return;
    for (auto it = ids.begin(); it != ids.end(); ++it)
        if (const QString key = receivedKey(kind, it.key()); !cache->m_ids.contains(key))
            cache->m_ids.insert(key, it.value());
}

void KnowReceivedIDs(ObjectKind kind, const QHash<QString, qint32>& ids)
{
    if (g_references && g_references->m_applied == kind)
        g_references->m_own = ids;
}

qint32 ReceivedOwnID(Database& db, const QString& uid, ObjectKind kind)
{
    ReceivedReferenceCache* cache = g_references;
    if (cache && kind == cache->m_applied && &db == dbMain.get()) {
        const auto known = cache->m_own.constFind(uid);
        if (known != cache->m_own.constEnd()) {
            const qint32 id = *known;
            cache->m_own.erase(known);
            return id;
        }
    }
    return GetIDByUID(db, uid, kind);
}

qint32 ReceivedReferences::Resolve(Database& db, const QString& uid, ObjectKind kind, const QString& line)
{
    const qint32 id = ReceivedID(db, uid, kind);
    if (id == 0)
        m_lines << line;
    return id;
}

QString ReceivedReferences::Report(const QString& heading) const
{
    if (m_lines.isEmpty())
        return {};
    QString report = heading + QStringLiteral("\r\n");
    for (const QString& line : m_lines)
        report += line + QStringLiteral("\r\n");
    return report;
}
