#pragma once
// The installed advertisement languages: Greek first and never stored, then the rows of
// `languages` by name, then the languages added since the list was last loaded.

#include "core/ChangeKinds.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

class LanguageItem
{
public:
    QString Key;        // the language code
    QString LangName;
    quint8 LangFont = 0;
    QString fontName() const;
};

using LangItemPtr = QSharedPointer<LanguageItem>;

class LanguageCatalogue : public QObject
{
    Q_OBJECT
public:
    void InitLanguages();
    QString AddItem(const LangItemPtr& item);
    // index: a 1-based position or a language code. A miss raises std::out_of_range.
    void UpdateItem(const QVariant& index);
    void RemoveItem(const QVariant& index);
    int GetIndex(const QString& code) const;
    int ListCount() const { return int(m_items.size()); }
    // A language not installed gives a null item.
    LangItemPtr List(const QVariant& index) const;
    QStringList Codes() const;
    void Clear();

signals:
    void Change(const QString& Key, ChangeAction Action);

private:
    int positionOf(const QVariant& index) const;
    void append(const LangItemPtr& item);
    void raise(const QString& key, ChangeAction action);

    QList<LangItemPtr> m_items;
};

LanguageCatalogue& LangList();
