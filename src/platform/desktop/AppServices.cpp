#include "platform/desktop/AppServices.h"
#include "platform/desktop/MsgBox.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <cstdlib>

namespace {
AppExitHandler g_exit;
ClockSource g_clock;
ShellOpenHandler g_shell;
ProcessStarter g_starter;

// Why the address is not one plain address, as the user can mend it: the first character that may not
// stand in one, read as the mail program would (escapes decoded), else the shape of the whole.
QString mailRefusal(const QString& address)
{
    static const QString reserved = QStringLiteral(",;:<>()[]\\\"'%?&");
    for (const char32_t c : address.toUcs4()) {
        const QChar::Category kind = QChar::category(c);
        if (c == U'\r' || c == U'\n' || kind == QChar::Separator_Line || kind == QChar::Separator_Paragraph)
            return QStringLiteral("περιέχει αλλαγή γραμμής");
        if (kind >= QChar::Other_Control && kind <= QChar::Other_NotAssigned)
            return QStringLiteral("περιέχει αόρατο χαρακτήρα ελέγχου");
        if (QChar::isSpace(c))
            return QStringLiteral("περιέχει κενό");
        if (c < 0x80 && reserved.contains(QLatin1Char(char(c))))
            return QStringLiteral("περιέχει τον χαρακτήρα «") + QLatin1Char(char(c)) + QStringLiteral("»");
    }
    return QStringLiteral("δεν έχει τη μορφή όνομα@τομέας");
}
} // namespace

void AppExit(int code)
{
    if (g_exit)
        g_exit(code);
    // A handler that returns still ends the run: callers rely on nothing after AppExit.
    std::_Exit(code);
}

AppExitHandler SetAppExitHandler(AppExitHandler handler)
{
    auto old = std::move(g_exit);
    g_exit = std::move(handler);
    return old;
}

QDateTime Now()
{
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

QDate Today()
{
    if (g_clock)
        return g_clock().date();
    return LocalDateAt(QDateTime::currentMSecsSinceEpoch());
}

std::pair<QDate, QTime> LocalNow()
{
    if (g_clock) {
        const QDateTime now = g_clock();
        return {now.date(), now.time()};
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return {LocalDateAt(now), LocalTimeAt(now)};
}

namespace {

constexpr qint64 Day = 24 * 60 * 60 * 1000;

// The local wall clock at that instant, counted in milliseconds from 1970-01-01 00:00 as UTC is.
qint64 localMsecsAt(qint64 utcMsecs)
{
    // Asking the system for the local time checks its zone file on every call, and a receive asks
    // for the date and the stamp once for each record. The offset is kept instead, as long as it
    // holds: for at most a minute (a zone the user changes is followed within one), never across a
    // change of offset inside that minute, and not past a change of TZ.
    struct Kept
    {
        qint64 from = 0, until = -1;
        int offset = 0;
        bool hasTz = false;
        QByteArray tz;
    };
    thread_local Kept kept;
    constexpr qint64 Span = 60 * 1000;
    const char* tz = std::getenv("TZ");
    const bool sameTz = (tz != nullptr) == kept.hasTz && (!tz || kept.tz == tz);
    if (!sameTz || utcMsecs < kept.from || utcMsecs >= kept.until) {
        const int offset = QDateTime::fromMSecsSinceEpoch(utcMsecs, Qt::LocalTime).offsetFromUtc();
        const int later = QDateTime::fromMSecsSinceEpoch(utcMsecs + Span, Qt::LocalTime).offsetFromUtc();
        kept.hasTz = tz != nullptr;
        kept.tz = tz ? QByteArray(tz) : QByteArray();
        kept.offset = offset;
        kept.from = utcMsecs;
        // Where the offset changes within the minute, the zone is asked every time until it has.
        kept.until = later == offset ? utcMsecs + Span : utcMsecs;
    }
    return utcMsecs + qint64(kept.offset) * 1000;
}

// Whole days before (negative) or after 1970-01-01, and the milliseconds into the day.
qint64 dayOf(qint64 msecs)
{
    return msecs >= 0 ? msecs / Day : -((-msecs + Day - 1) / Day);
}

} // namespace

QDate LocalDateAt(qint64 utcMsecs)
{
    constexpr qint64 EpochDay = 2440588;   // the Julian day of 1970-01-01
    return QDate::fromJulianDay(EpochDay + dayOf(localMsecsAt(utcMsecs)));
}

QTime LocalTimeAt(qint64 utcMsecs)
{
    const qint64 local = localMsecsAt(utcMsecs);
    return QTime::fromMSecsSinceStartOfDay(int(local - dayOf(local) * Day));
}

ClockSource SetClock(ClockSource clock)
{
    auto old = std::move(g_clock);
    g_clock = std::move(clock);
    return old;
}

bool ShellOpen(const QString& target)
{
    const QString t = target.trimmed();
    QUrl url;
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const auto m = scheme.match(t);
    // "www.site.gr:8080" names no scheme: a port after a dotted name is not one.
    const QString s = m.hasMatch() && !m.captured(1).contains(QLatin1Char('.')) ? m.captured(1).toLower() : QString();
    if (t.startsWith(QLatin1Char('/')) || s == QLatin1String("file")) {
        url = t.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(t) : QUrl(t);
        if (!QFileInfo::exists(url.toLocalFile()))
            return false;
    } else if (s == QLatin1String("http") || s == QLatin1String("https")) {
        url = QUrl(t, QUrl::StrictMode);
    } else if (s == QLatin1String("mailto")) {
        // One plain address only: headers or a second address could fill in a message the user did
        // not write. The check reads the address as the mail program will, escapes decoded, so an
        // escaped line break or comma cannot pass as part of an address.
        const QString address = QUrl::fromPercentEncoding(t.mid(7).toUtf8());
        static const QRegularExpression plain(
            QStringLiteral("^[^\\s\\p{C},;:<>()\\[\\]\\\\\"'%?&@]+@[\\p{L}\\p{N}](?:[\\p{L}\\p{N}.-]*[\\p{L}\\p{N}])?$"));
        if (!plain.match(address).hasMatch()) {
            MsgBox(QStringLiteral("Η διεύθυνση ηλεκτρονικού ταχυδρομείου «") + t.mid(7)
                       + QStringLiteral("» δεν δόθηκε στο πρόγραμμα αλληλογραφίας, γιατί ") + mailRefusal(address)
                       + QLatin1Char('.'),
                   MsgIcon::Warning);
            return false;
        }
        url.setScheme(QStringLiteral("mailto"));
        url.setPath(address);
    } else if (s.isEmpty() && !t.isEmpty()) {
        url = QUrl(QStringLiteral("http://") + t, QUrl::StrictMode);
    } else {
        return false;
    }
    if (!url.isValid())
        return false;
    const bool ok = g_shell ? g_shell(url) : QDesktopServices::openUrl(url);
    if (!ok)
        MsgBox(QStringLiteral("Δεν ήταν δυνατό να ανοίξει το: ") + t, MsgIcon::Warning);
    return ok;
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler)
{
    auto old = std::move(g_shell);
    g_shell = std::move(handler);
    return old;
}

bool StartProcess(const QString& program, const QStringList& args)
{
    if (g_starter)
        return g_starter(program, args);
    return QProcess::startDetached(program, args);
}

ProcessStarter SetProcessStarter(ProcessStarter starter)
{
    auto old = std::move(g_starter);
    g_starter = std::move(starter);
    return old;
}

int twips(int tw)
{
    return tw / 15;
}
