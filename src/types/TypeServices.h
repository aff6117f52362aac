#pragma once
// What the property types need from the subsystems around them: the change notices and the LAN
// journal, the installed languages, and the one-item name editor. Each call can be replaced through
// TypeHooks, so that tests record the order of notices, journal entries and events in one log and
// answer the name editor without a window.

#include "core/ChangeKinds.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace TypeServices {

struct Language
{
    QString code;
    QString name;
    QString fontName;
};

void NotifyChange(ObjectKind kind, qint32 id, ChangeAction action);
void LogLanChange(qint32 id, ObjectKind kind, ChangeAction action);
bool IsLanClient();
// The installed languages in the language list's order, Greek first.
QList<Language> Languages();
QString LatinName(const QString& text);
// The language-tagged name after the user's edit; "" when cancelled.
QString EditItem(const QString& title, const QString& data, bool useLatinNames, bool lockGreek, QWidget* parent);
// An edit of an item another station removed meanwhile: it is not made again under a new uid.
void RemovedElsewhere(const QString& title);

} // namespace TypeServices

// Filled by no layer: types call these services below them directly, and tests put one ordered log
// and a scripted name editor in their place. An empty member keeps the real service.
struct TypeHooks
{
    std::function<void(ObjectKind kind, qint32 id, ChangeAction action)> notifyChange;
    std::function<void(qint32 id, ObjectKind kind, ChangeAction action)> logLanChange;
    std::function<bool()> isLanClient;
    std::function<QList<TypeServices::Language>()> languages;
    std::function<QString(const QString& text)> latinName;
    std::function<QString(const QString& title, const QString& data, bool useLatinNames, bool lockGreek,
                          QWidget* parent)>
        editItem;
    static TypeHooks& Get();
};
