#pragma once
// The named advertisement templates of the user database: one per name, at most one of them the
// default with which a new estate's advertisement starts.

#include <QList>
#include <QString>

struct AdvertTemplate
{
    QString title;
    QString text;
    bool isDefault = false;
};

class AdvertTemplateStore
{
public:
    static QList<AdvertTemplate> All();
    // Stores the text under the name, replacing what the name held; a new default ends the old one.
    static void Save(const QString& title, const QString& text, bool isDefault);
    static void Remove(const QString& title);
};
