#pragma once
// One estate or request advertisement as web publishing handles it: what publishing needs of the
// record, the user's choices for the next run (WebAction, the promotion flags, the place in the
// site's list) and the chunks that carry it to the site. The promotion is stored at once.

#include "core/ChangeKinds.h"

#include <QImage>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

class Recordset;

class PublishItem
{
public:
    qint32 ID = 0;
    QString Code;
    qint32 ScopeID = 0;
    qint32 typeID = 0;
    QString PostDate;          // the last confirmed post as "dd/mm/yy"; "" when not on the site
    QString BasicImage;        // file name of the first advertisement picture in the photo folder
    PostState AdvPostAction = PostState::None;   // None when the estate has no advertisement row
    PostState PromPostAction = PostState::None;
    PostState WebAction = PostState::None;       // None, Add, Update or Remove
    bool OnFirstPage = false;
    bool OnAllPages = false;
    bool OnListStart = false;
    bool OnListEnd = false;
    // The advertisement's Greek part is not empty. (Not the user's right to publish.)
    bool HasGreekText = false;
    WebTable ItemType{};       // Objects or Requests
    double YPos = 0;

    QString Key() const { return QStringLiteral("ID") + QString::number(ID); }
    QString Title(const QString& Lang) const;
    QString Text(const QString& Lang) const;

    // False when there is no such estate; the item then holds only the id, type and action.
    bool LoadEstate(qint32 estID);
    void LoadRequest(qint32 reqID);
    // Marks the item for the next run: an advertisement the site never had is added, any other updated.
    void markForPost() { WebAction = AdvPostAction == PostState::Add ? PostState::Add : PostState::Update; }
    QString GetEstateChunk() const;
    QString GetRequestChunk() const;
    QString GetPromotionChunk() const;
    void SavePromotion();

    // The thumbnail of the first advertisement picture, made when it is first asked for; a null
    // image when there is none or its file can not be read.
    const QImage& image();

    // Rows of the estate query, one per estate; LoadEstate and the list's bulk load read them.
    static QString EstateSelect();
    void FillFromEstateRow(const Recordset& rs);
    static QString RequestSelect();
    void FillFromRequestRow(const Recordset& rs);
    // adv_lastpost as stored (an ISO day) in the form shown and kept in PostDate.
    static QString PostDateText(const QVariant& stored);

private:
    QVariant m_title;
    QVariant m_text;
    QImage m_image;
    QString m_thumbOf;   // the BasicImage m_image was made from
    bool m_thumbMade = false;
};

using PublishItemPtr = QSharedPointer<PublishItem>;
