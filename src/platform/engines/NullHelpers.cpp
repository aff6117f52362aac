// The design's null helpers, and the one reading of a bound value both engines store by.

#include "platform/engines/Database.h"
#include "platform/engines/StoredValue.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <limits>

QVariant NullToEmpty(const QVariant& v)
{
    return IsNull(v) ? QVariant(QString()) : v;
}

// Only a text or byte array of length zero is turned into null; a text of spaces or the number 0
// passes unchanged.
QVariant EmptyToNull(const QVariant& v)
{
    if (IsNull(v))
        return QVariant();
    if ((v.typeId() == QMetaType::QString && v.toString().isEmpty())
        || (v.typeId() == QMetaType::QByteArray && v.toByteArray().isEmpty()))
        return QVariant();
    return v;
}

namespace {

// A stored real beyond the 64-bit range (another program wrote it) is held to the range: converting
// it as it stands is undefined and gave an arbitrary number.
qint64 wholeNumber(double d)
{
    // NaN fails both range comparisons below and would reach the conversion, so it is answered
    // with 0 first.
    if (std::isnan(d))
        return 0;
    constexpr double limit = 9223372036854775807.0;   // 2^63, the first value that does not fit
    if (d >= limit)
        return std::numeric_limits<qint64>::max();
    if (d <= -limit)
        return std::numeric_limits<qint64>::min();
    // Rounds by the current floating-point mode, by default to the nearest with ties to even: 2.5
    // gives 2 and 3.5 gives 4.
    return qint64(std::nearbyint(d));
}

} // namespace

qint64 NullToZero(const QVariant& v)
{
    if (IsNull(v))
        return 0;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return v.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return qint64(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return wholeNumber(v.toDouble());
    default:
        break;
    }
    const QString s = v.toString().trimmed();
    bool ok = false;
    // Whole numbers are tried before reals because a double holds only 53 bits exactly:
    // "9007199254740993" read as a double would come back as 9007199254740992.
    const qint64 whole = s.toLongLong(&ok);
    if (ok)
        return whole;
    double d = s.toDouble(&ok);
    if (!ok)
        d = QLocale().toDouble(s, &ok);
    // The text "inf" or "nan" parses successfully, so the finite check is what turns it into the
    // exception rather than a number.
    if (!ok || !std::isfinite(d))
        throw std::invalid_argument("Ασυμφωνία τύπου: η τιμή δεν είναι αριθμός.");
    return wholeNumber(d);
}

QString NullToNbsp(const QVariant& v)
{
    if (IsNull(v))
        return QStringLiteral("&nbsp;");
    const QString s = v.toString();
    return s.isEmpty() ? QStringLiteral("&nbsp;") : s;
}

bool ToBool(const QVariant& v)
{
    if (IsNull(v))
        return false;
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        // Text that reads as a number is judged by its value, so "0.0" is false and "2" is true.
        // Other text is true only when it spells "true" in any case, so "yes" is false.
        return ok ? d != 0 : v.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    }
    return v.toDouble() != 0;
}

// Sorts a value into integer, real, bytes or text by its declared type, never by its content: the
// text "12" stays text. Null returns the StoredValue as default-constructed.
StoredValue StoredValue::Of(const QVariant& v)
{
    StoredValue value;
    if (IsNull(v))
        return value;
    switch (v.typeId()) {
    case QMetaType::Bool:
        value.kind = Kind::Integer;
        value.integer = v.toBool() ? 1 : 0;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        value.kind = Kind::Integer;
        value.integer = v.toLongLong();
        break;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        value.kind = Kind::Integer;
        value.integer = qint64(v.toULongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        value.kind = Kind::Real;
        value.real = v.toDouble();
        break;
    case QMetaType::QByteArray:
        value.kind = Kind::Bytes;
        value.bytes = v.toByteArray();
        break;
    case QMetaType::QDate:
        value.kind = Kind::Text;
        value.bytes = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        break;
    case QMetaType::QDateTime:
        value.kind = Kind::Text;
        // Year first and zero-padded, so comparing the stored texts also compares the times;
        // fractions of a second are dropped.
        value.bytes = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        break;
    default:
        value.kind = Kind::Text;
        value.bytes = v.toString().toUtf8();
        break;
    }
    return value;
}
