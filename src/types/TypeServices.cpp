#include "types/TypeServices.h"
#include "core/mdlXML.h"
#include "platform/MsgBox.h"

namespace TypeServices {

namespace {

Hooks g_hooks;

} // namespace

Hooks SetHooks(Hooks hooks)
{
    Hooks old = std::move(g_hooks);
    g_hooks = std::move(hooks);
    return old;
}

void NotifyChange(int kind, qint32 id, int action)
{
    if (g_hooks.notifyChange)
        g_hooks.notifyChange(kind, id, action);
}

void LogLanChange(qint32 id, int kind, int action)
{
    if (g_hooks.logLanChange)
        g_hooks.logLanChange(id, kind, action);
}

bool IsLanClient()
{
    return g_hooks.isLanClient ? g_hooks.isLanClient() : false;
}

QList<Language> Languages()
{
    if (g_hooks.languages)
        return g_hooks.languages();
    // Without the language catalogue the codes are all there is to show.
    QList<Language> result;
    for (const QString& code : InstalledLanguageCodes())
        result.append({code, code, QString()});
    if (result.isEmpty())
        result.append({QStringLiteral("GR"), QStringLiteral("Ελληνικά"), QString()});
    return result;
}

QString LatinName(const QString& text)
{
    return g_hooks.latinName ? g_hooks.latinName(text) : text;
}

QString EditItem(const QString& title, const QString& data, bool useLatinNames, bool lockGreek, QWidget* parent)
{
    if (g_hooks.editItem)
        return g_hooks.editItem(title, data, useLatinNames, lockGreek, parent);
    // Until the multi-language editor is wired in, the Greek name alone is asked for.
    const QString greek = GetXMLValue(data, QStringLiteral("GR"), 1).toString();
    if (lockGreek)
        return data;
    const std::optional<QString> answer = InputBox(QString(), title, greek);
    if (!answer || answer->trimmed().isEmpty())
        return QString();
    QString result = data;
    result.remove(MakeXMLElement(QStringLiteral("GR"), greek));
    return MakeXMLElement(QStringLiteral("GR"), *answer) + result;
}

} // namespace TypeServices
