#pragma once
// Stand-ins for the services of the subsystems the options dialog calls that are not in this build
// yet. Each goes when its subsystem arrives; the dialog's calls keep their names.

#include "core/mdlSettings.h"

#include <QLineEdit>
#include <QList>
#include <QSharedPointer>
#include <QVariant>
#include <functional>

namespace pending {

// The folder picker; "" when cancelled.
extern std::function<QString(const QString& start)> GetFolder;

// The progress window.
inline void ShowProgress(const QString&, const QString&, int&, bool) {}
inline void UpdateProgress(int, const QString&) {}
inline void CloseProgress() {}

// Whole numbers only, which is all the dialog's two port boxes hold.
class NumericBox : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    QVariant Number() const { return text().toInt(); }
};

struct clsLangItem
{
    QString Key;
    QString LangName;
    quint8 LangFont = 0;
};
using LangItemPtr = QSharedPointer<clsLangItem>;

class clsLanguage
{
public:
    void InitLanguages();
    QString AddItem(const LangItemPtr& item);
    void UpdateItem(const QVariant& index);
    void RemoveItem(const QVariant& index);
    int GetIndex(const QString& code) const;
    int ListCount() const { return int(m_items.size()); }
    LangItemPtr List(const QVariant& index) const;

private:
    QList<LangItemPtr> m_items;
};
clsLanguage& LangList();
qint32 GetLangFontClass(const QString& code);

// Drops one language's element from every name of a catalogue table, marking published rows as
// changed and stamping them.
void PurgeCatalogueNames(const QString& table, const QString& prefix, const QString& nameColumn, const QString& code);

} // namespace pending
