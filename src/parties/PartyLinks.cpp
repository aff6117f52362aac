#include "parties/PartyLinks.h"
#include "core/mdlDataBase.h"

#include <QStringList>

PartyEvents& PartyEvents::instance()
{
    static PartyEvents hub;
    return hub;
}

namespace {

void RaiseOnHub(int kind, qint32 id, int action)
{
    auto& hub = PartyEvents::instance();
    switch (kind) {
    case PartyKind::Client: emit hub.ClientChanged(id, action); break;
    case PartyKind::Coworker: emit hub.CoworkerChanged(id, action); break;
    case PartyKind::Estate: emit hub.EstateChanged(id, action); break;
    case PartyKind::Request: emit hub.RequestChanged(id, action); break;
    default: break;
    }
}

PartyServices MakeServices()
{
    PartyServices s;
    s.notifyChange = [](int kind, qint32 id, int action) {
        // Listeners run after the writer's commit, never while the write lock is held.
        Database* db = kind == PartyKind::Coworker ? dbUser.get() : dbMain.get();
        if (db)
            db->AfterCommit([=] { RaiseOnHub(kind, id, action); });
        else
            RaiseOnHub(kind, id, action);
    };
    s.logLanChange = [](qint32, int, int) {};
    s.currentUserId = [] { return qint32(1); };
    s.viewClients = [] { return true; };
    s.showProgress = [](const QString&, const QString&, int, bool) {};
    s.updateProgress = [](int, const QString&) {};
    s.closeProgress = [] {};
    return s;
}

} // namespace

PartyServices& Services()
{
    static PartyServices services = MakeServices();
    return services;
}

PartyHooks& Hooks()
{
    static PartyHooks hooks;
    return hooks;
}

QString PendingReason(const QString& what)
{
    return QStringLiteral("Δεν είναι ακόμη διαθέσιμο: %1.").arg(what);
}

namespace pending {

static bool IsBlankOrBreak(QChar c)
{
    return c == u' ' || c == u'\n' || c == u'\r';
}

QString TrimLines(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && IsBlankOrBreak(text.at(start)))
        ++start;
    while (end > start && IsBlankOrBreak(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString JoinNonEmpty(const QVariantList& values)
{
    QStringList parts;
    for (const QVariant& v : values) {
        const QString s = v.isNull() ? QString() : v.toString().trimmed();
        if (!s.isEmpty())
            parts << s;
    }
    return parts.join(QStringLiteral(", "));
}

QString NormalizeGreek(const QString& text)
{
    QString out = text.toUpper();
    static const QString accented = QStringLiteral("ΆΈΉΊΌΎΏ");
    static const QString plain = QStringLiteral("ΑΕΗΙΟΥΩ");
    for (QChar& c : out) {
        const qsizetype i = accented.indexOf(c);
        if (i >= 0)
            c = plain.at(i);
    }
    return out;
}

} // namespace pending
