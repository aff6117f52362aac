#pragma once
// The advertisement templates of each property type or category, one per installed language,
// kept in the user database.

#include <QList>
#include <QString>

struct NoticeTemplate
{
    QString lang;   // the language's key
    QString text;
};

class NoticeTemplateStore
{
public:
    static QList<NoticeTemplate> Load(qint32 TypeID);
    // Replaces the type's stored templates at once, so a failing row leaves the stored ones as they
    // were; false with the database's message when it refused.
    static bool Save(qint32 TypeID, const QList<NoticeTemplate>& templates, QString& error);
};
