#include "types/TypeServices.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/ItemEditor.h"
#include "catalogues/LanguageScripts.h"
#include "core/DbEvents.h"
#include "core/LanJournal.h"
#include "platform/MsgBox.h"

using namespace Qt::StringLiterals;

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

void NotifyChange(ObjectKind kind, qint32 id, ChangeAction action)
{
    if (g_hooks.notifyChange)
        g_hooks.notifyChange(kind, id, action);
    else
        ::NotifyChange(kind, id, action);
}

void LogLanChange(qint32 id, ObjectKind kind, ChangeAction action)
{
    if (g_hooks.logLanChange)
        g_hooks.logLanChange(id, kind, action);
    else
        ::LogLanChange(id, kind, action);
}

bool IsLanClient()
{
    return g_hooks.isLanClient ? g_hooks.isLanClient() : ::IsLanClient();
}

QList<Language> Languages()
{
    if (g_hooks.languages)
        return g_hooks.languages();
    QList<Language> result;
    for (int i = 1; i <= LangList().ListCount(); ++i) {
        const LangItemPtr language = LangList().List(i);
        result.append({language->Key, language->LangName, language->fontName()});
    }
    return result;
}

QString LatinName(const QString& text)
{
    return g_hooks.latinName ? g_hooks.latinName(text) : ::LatinName(text);
}

void RemovedElsewhere(const QString& title)
{
    MsgBox(u"Το στοιχείο έχει διαγραφεί από άλλο σταθμό εργασίας. Η αλλαγή δεν αποθηκεύτηκε."_s, MsgIcon::Warning,
           MsgButtons::Ok, title);
}

QString EditItem(const QString& title, const QString& data, bool useLatinNames, bool lockGreek, QWidget* parent)
{
    if (g_hooks.editItem)
        return g_hooks.editItem(title, data, useLatinNames, lockGreek, parent);
    return ItemEditor::EditItem(title, data, useLatinNames, lockGreek, parent);
}

} // namespace TypeServices
