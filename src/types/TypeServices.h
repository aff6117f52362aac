#pragma once
// What the property types need from the subsystems around them: the change notices and the LAN
// journal, the installed languages, and the one-item name editor. Each call can be replaced through
// TypeHooks, so that tests record the order of notices, journal entries and events in one log and
// answer the name editor without a window.

#include "core/ChangeKinds.h"

#include <QList>
#include <QString>

class QWidget;

namespace TypeServices {

// Object kinds and change actions as the notices and the journal store them.
constexpr int KindEstate = int(ObjectKind::Estate);
constexpr int KindType = int(ObjectKind::Type);
constexpr int KindTypeField = int(ObjectKind::TypeField);
constexpr int ActionAdded = int(ChangeAction::Added);
constexpr int ActionChanged = int(ChangeAction::Changed);
constexpr int ActionDeleted = int(ChangeAction::Deleted);

struct Language
{
    QString code;
    QString name;
    QString fontName;
};

void NotifyChange(int kind, qint32 id, int action);
void LogLanChange(qint32 id, int kind, int action);
bool IsLanClient();
// The installed languages in the language list's order, Greek first.
QList<Language> Languages();
QString LatinName(const QString& text);
// The language-tagged name after the user's edit; "" when cancelled.
QString EditItem(const QString& title, const QString& data, bool useLatinNames, bool lockGreek, QWidget* parent);
// An edit of an item another station removed meanwhile: it is not made again under a new uid.
void RemovedElsewhere(const QString& title);

} // namespace TypeServices
