#pragma once

#include "types/TypeServices.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;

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
