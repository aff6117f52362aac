// The values as the server sends them and as it is sent them, and the rows of a query streamed
// one at a time.
#include "platform/engines/ServerWire.h"
#include "platform/engines/StoredValue.h"
#include <sqlite3.h>
#include <QLocale>

namespace server {


QByteArray textOf(const StoredValue& v)
{
    switch (v.kind) {
    case StoredValue::Kind::Integer:
        return QByteArray::number(v.integer);
    case StoredValue::Kind::Real:
        return QByteArray::number(v.real, 'g', QLocale::FloatingPointShortest);
    case StoredValue::Kind::Bytes:
        return QByteArrayLiteral("\\x") + v.bytes.toHex();
    default:
        return v.bytes;
    }
}

// The type a parameter is given when the server can not tell it from the statement (`? IS NULL`).
Oid typeOf(const StoredValue& v)
{
    switch (v.kind) {
    case StoredValue::Kind::Integer:
        return Int8Oid;
    case StoredValue::Kind::Real:
        return Float8Oid;
    case StoredValue::Kind::Bytes:
        return ByteaOid;
    default:
        return TextOid;
    }
}

QVariant valueOf(const PGresult* res, int row, int col)
{
    if (PQgetisnull(res, row, col))
        return QVariant();
    const char* p = PQgetvalue(res, row, col);
    const int n = PQgetlength(res, row, col);
    switch (PQftype(res, col)) {
    case BoolOid:
        return QVariant(qlonglong(p[0] == 't' ? 1 : 0));
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return QVariant(qlonglong(QByteArray::fromRawData(p, n).toLongLong()));
    case Float4Oid:
    case Float8Oid:
        return QVariant(QByteArray::fromRawData(p, n).toDouble());
    case NumericOid: {
        // A sum of whole numbers is a whole number on the files too.
        const QByteArray text = QByteArray::fromRawData(p, n);
        bool whole = false;
        const qlonglong w = text.toLongLong(&whole);
        return whole ? QVariant(w) : QVariant(text.toDouble());
    }
    case ByteaOid: {
        size_t len = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &len);
        QByteArray b(reinterpret_cast<const char*>(bytes), qsizetype(len));
        PQfreemem(bytes);
        return QVariant(b);
    }
    default:
        return QVariant(QString::fromUtf8(p, n));
    }
}


bool ServerRow::isNull(int c) const
{
    return PQgetisnull(m_result, 0, c);
}

QByteArrayView ServerRow::bytes(int c) const
{
    return QByteArrayView(PQgetvalue(m_result, 0, c), PQgetlength(m_result, 0, c));
}

QVariant ServerRow::value(int c) const
{
    return valueOf(m_result, 0, c);
}

qint64 ServerRow::integer(int c) const
{
    if (isNull(c))
        return 0;
    bool ok = false;
    const qint64 n = bytes(c).toLongLong(&ok);
    return ok ? n : NullToZero(value(c));
}

double ServerRow::real(int c) const
{
    return isNull(c) ? 0.0 : value(c).toDouble();
}

void Stream(ServerConnection& c, const QString& sql, const QVariantList& params, const std::function<void(const StreamedRow&)>& fn)
{
    int expected = 0;
    const QByteArray text = Translate(sql, &expected);
    if (expected != params.size())
        throw DatabaseError(SQLITE_RANGE, QStringLiteral("%1 parameters given, %2 expected (%3)")
                                              .arg(params.size()).arg(expected).arg(sql));
    // Prepared again once where a table changed since (a schema step, an administrator's ALTER):
    // the server refuses the plan it keeps, before any row, and the station reads on without a restart.
    for (bool again = false;; again = true) {
        bool typed = false;
        QByteArray key;
        QByteArray name;
        try {
            name = preparedName(c, text, params, typed, key);
        } catch (const Replan&) {
            raise(c.conn, nullptr, sql);
        }
        const BoundValues bound(params);
        if (!c.conn || !PQsendQueryPrepared(c.conn, name.constData(), int(bound.values.size()), bound.values.data(), nullptr, nullptr, 0))
            raise(c.conn, nullptr, sql);
        PQsetSingleRowMode(c.conn);
        Result failed(nullptr, &PQclear);
        bool stopped = false;
        bool delivered = false;
        try {
            while (PGresult* next = nextResult(c)) {
                Result res(next, &PQclear);
                if (stopped)
                    continue;
                if (PQresultStatus(next) == PGRES_SINGLE_TUPLE) {
                    delivered = true;
                    fn(ServerRow(next));
                } else if (!succeeded(next) && !failed) {
                    failed = std::move(res);
                }
            }
        } catch (...) {
            // The rest of the rows are not wanted: the server stops sending them, and the connection
            // is left ready for the next statement.
            if (PGcancel* cancel = PQgetCancel(c.conn)) {
                char why[256];
                PQcancel(cancel, why, int(sizeof why));
                PQfreeCancel(cancel);
            }
            while (PGresult* rest = nextResult(c))
                PQclear(rest);
            throw;
        }
        if (!failed)
            return;
        // A transaction the refusal ended is the caller's to undo: it is not read again inside it.
        if (!again && !delivered && PQtransactionStatus(c.conn) == PQTRANS_IDLE
            && QByteArray(PQresultErrorField(failed.get(), PG_DIAG_SQLSTATE)) == "0A000" && c.prepared.contains(key)) {
            c.prepared.remove(key);
            Result gone = exec(c, ("DEALLOCATE " + name).constData());
            continue;
        }
        raise(c.conn, failed.get(), sql);
    }
}

} // namespace server
