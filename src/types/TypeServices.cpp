/*
 * Sends each service call either to the function set in TypeHooks or to the real subsystem. The
 * hook is looked up on every call, so one set or emptied at run time takes effect at once.
 */
#include "types/TypeServices.h"
#include "catalogues/LanguageCatalogue.h"
#include "catalogues/ItemEditor.h"
#include "catalogues/LanguageScripts.h"
#include "core/DbEvents.h"
#include "core/LanJournal.h"
#include "platform/desktop/MsgBox.h"

using namespace Qt::StringLiterals;

TypeHooks& TypeHooks::Get()
{
    static TypeHooks hooks;
    return hooks;
}

namespace TypeServices {

// The leading :: reaches the global function; without it the call would find this one and recurse.
void NotifyChange(ObjectKind kind, qint32 id, ChangeAction action)
{
    if (TypeHooks::Get().notifyChange)
        TypeHooks::Get().notifyChange(kind, id, action);
    else
        ::NotifyChange(kind, id, action);
}

// The id comes first here, while NotifyChange takes the kind first; hook and real function keep
// the same order.
void LogLanChange(qint32 id, ObjectKind kind, ChangeAction action)
{
    if (TypeHooks::Get().logLanChange)
        TypeHooks::Get().logLanChange(id, kind, action);
    else
        ::LogLanChange(id, kind, action);
}

bool IsLanClient()
{
    return TypeHooks::Get().isLanClient ? TypeHooks::Get().isLanClient() : ::IsLanClient();
}

QList<Language> Languages()
{
    if (TypeHooks::Get().languages)
        return TypeHooks::Get().languages();
    QList<Language> result;
    // List positions start at 1, so the count itself is included.
    for (int i = 1; i <= LangList().ListCount(); ++i) {
        const LangItemPtr language = LangList().List(i);
        result.append({language->Key, language->LangName, language->fontName()});
    }
    return result;
}

QString LatinName(const QString& text)
{
    return TypeHooks::Get().latinName ? TypeHooks::Get().latinName(text) : ::LatinName(text);
}

// Has no hook, so the message box is shown even when the others are replaced.
void RemovedElsewhere(const QString& title)
{
    MsgBox(u"Το στοιχείο έχει διαγραφεί από άλλο σταθμό εργασίας. Η αλλαγή δεν αποθηκεύτηκε."_s, MsgIcon::Warning,
           MsgButtons::Ok, title);
}

QString EditItem(const QString& title, const QString& data, bool useLatinNames, bool lockGreek, QWidget* parent)
{
    if (TypeHooks::Get().editItem)
        return TypeHooks::Get().editItem(title, data, useLatinNames, lockGreek, parent);
    return ItemEditor::EditItem(title, data, useLatinNames, lockGreek, parent);
}

} // namespace TypeServices
