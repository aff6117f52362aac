#include "images/ImageList.h"
#include "core/Databases.h"
#include "core/ElementStrings.h"
#include "core/LanJournal.h"
#include "core/PhotosFolder.h"
#include "core/ReceivedRecords.h"
#include "core/Settings.h"
#include "platform/desktop/AppServices.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <stdexcept>

ImageList::ImageList(QObject* parent) : QObject(parent) {}

ImageList::~ImageList() = default;

ImageList::Images ImageList::copyOf(const Images& images)
{
    Images copy;
    for (const auto& image : images)
        copy.push_back(std::make_unique<Image>(*image));
    return copy;
}

void ImageList::Clear()
{
    m_live.clear();
    m_removed.clear();
}

int ImageList::WebCount() const
{
    return int(std::count_if(m_live.cbegin(), m_live.cend(), [](const auto& image) { return image->imgWeb; }));
}

int ImageList::GetIndex(qint32 id) const
{
    for (size_t i = 0; i < m_live.size(); ++i)
        if (m_live[i]->imgID == id)
            return int(i) + 1;
    return 0;
}

Image& ImageList::List(int Index) const
{
    if (Index < 1 || Index > ListCount())
        throw std::out_of_range("Δεν υπάρχει εικόνα στη θέση " + std::to_string(Index) + ".");
    return *m_live[size_t(Index - 1)];
}

Image* ImageList::BasicImage() const
{
    for (const auto& image : m_live)
        if (image->imgBasic)
            return image.get();
    return nullptr;
}

void ImageList::SetBasicImage(int Index)
{
    Image& chosen = List(Index);
    if (chosen.imgBasic)
        return;
    chosen.imgBasic = true;
    chosen.IsDirty = true;
    for (const auto& image : m_live)
        if (image.get() != &chosen && image->imgBasic) {
            image->imgBasic = false;
            image->IsDirty = true;
        }
}

void ImageList::AutoSetBasic()
{
    for (int i = 1; i <= ListCount(); ++i)
        if (List(i).imgWeb) {
            SetBasicImage(i);
            return;
        }
}

void ImageList::appendRows(const QString& sql, const QVariantList& params, bool withIdentity)
{
    appendRows(*dbMain->OpenRecordset(sql, params), withIdentity);
}

void ImageList::appendRows(Recordset& rs, bool withIdentity)
{
    for (; !rs.isEOF(); rs.MoveNext()) {
        auto image = std::make_unique<Image>();
        image->readRow(rs, withIdentity);
        image->IsDirty = false;
        m_live.push_back(std::move(image));
    }
}

void ImageList::LoadImages(qint32 id)
{
    if (id > 0)
        estID = id;
    // A received estate's pictures may be read ahead with the others of its receive.
    appendRows(*ReceivedRows(*dbMain, QStringLiteral("SELECT * FROM est_images WHERE est_id=?"), estID), true);
    emit Changed();
}

void ImageList::SaveImages(qint32 id)
{
    if (id > 0)
        estID = id;
    if (dbMain->TransactionDepth() > 0) {
        auto live = std::make_shared<Images>(copyOf(m_live));
        auto removed = std::make_shared<Images>(copyOf(m_removed));
        const qint32 oldEstID = estID;
        // The list may be gone by the time its transaction rolls back (a received estate's is, once
        // the record is applied, while the group of records around it is still open).
        QPointer<ImageList> self(this);
        dbMain->OnRollback([self, live, removed, oldEstID] {
            if (!self)
                return;
            self->m_live = std::move(*live);
            self->m_removed = std::move(*removed);
            self->estID = oldEstID;
        });
    }
    // A step that fails is passed over: the other pictures are still saved.
    const auto step = [](const auto& fn) {
        try {
            fn();
        } catch (const std::exception&) {
        }
    };
    // Only a picture's file goes into the folder; an estate without pictures asks nothing of the disk.
    // A folder that may not be made here was told of by the copy ahead of the save (CopyNewFiles).
    if (!m_live.empty())
        ReadyPhotosFolder(settings().PhotosFolder);
    for (const auto& image : m_removed) {
        step([&] { LogLanChange(image->imgID, ObjectKind::Image, ChangeAction::Deleted); });
        step([&] { dbMain->Execute(QStringLiteral("DELETE FROM est_images WHERE img_id=?"), {image->imgID}); });
        if (IsPostOnSite(image->imgPostAction))
            step([&] { QueueWebRemoval(image->imgID); });
        const QString file = image->FilePath();
        dbMain->AfterCommit([file] { QFile::remove(file); });
    }
    m_removed.clear();
    for (const auto& image : m_live) {
        image->estID = estID;
        step([&] { image->Update(); });
    }
}

void ImageList::CopyNewFiles()
{
    if (std::none_of(m_live.cbegin(), m_live.cend(), [](const auto& image) { return image->imgID == 0; }))
        return;
    // A folder that is not there (a share not mounted) is not made: the pictures would stay on this
    // computer's disk, where no other station sees them.
    if (const QString why = ReadyPhotosFolder(settings().PhotosFolder); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
    if (const QString why = OfficePhotosRefusal(settings().PhotosFolder, *dbMain, true); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
    for (const auto& image : m_live)
        image->CopyAhead();
}

void ImageList::DropUnsavedCopies()
{
    for (const auto& image : m_live)
        if (image->OwnsUnsavedCopy())
            QFile::remove(image->FilePath());
}

bool ImageList::HasUnsavedChanges() const
{
    return !m_removed.empty()
        || std::any_of(m_live.cbegin(), m_live.cend(), [](const auto& image) { return image->imgID == 0 || image->IsDirty; });
}

int ImageList::Add(std::unique_ptr<Image> image)
{
    m_live.push_back(std::move(image));
    return ListCount();
}

void ImageList::Remove(int Index)
{
    if (Index < 1 || Index > ListCount())
        return;
    auto image = std::move(m_live[size_t(Index - 1)]);
    m_live.erase(m_live.begin() + (Index - 1));
    if (image->OwnsUnsavedCopy())
        QFile::remove(image->FilePath());
    if (image->imgID > 0)
        m_removed.push_back(std::move(image));
}

void ImageList::RemoveAll()
{
    if (estID <= 0)
        return;
    // The pictures taken away but not yet saved away belong to the estate too: their files go with it.
    for (auto& image : m_removed)
        m_live.push_back(std::move(image));
    m_removed.clear();
    for (const auto& image : m_live) {
        try {
            LogLanChange(image->imgID, ObjectKind::Image, ChangeAction::Deleted);
        } catch (const std::exception&) {
        }
        const QString file = image->FilePath();
        dbMain->AfterCommit([file] { QFile::remove(file); });
    }
    m_live.clear();
    try {
        dbMain->Execute(QStringLiteral("DELETE FROM est_images WHERE est_id=?"), {estID});
    } catch (const std::exception&) {
    }
}

void ImageList::UpdatePostActions(const QString& xmlStr)
{
    const QString reply = GetXMLValue(xmlStr, QStringLiteral("xml"), ValueKind::Text).toString();
    // The result's table is not consulted: every result of this post is a picture's.
    ForEachPublished(reply, [](WebTable) { return true; }, [this](WebTable, qint32 id) {
        const int index = GetIndex(id);
        if (index == 0)
            return;
        List(index).imgPostAction = PostState::Published;
        dbMain->Execute(QStringLiteral("UPDATE est_images SET img_postaction=? WHERE img_id=?"), {StoredPost(PostState::Published), id});
    });
}

void ImageList::LoadImagesToPost(qint32 id, PostState imgAction)
{
    estID = id;
    Clear();
    appendRows(QStringLiteral("SELECT * FROM est_images WHERE est_id=? AND img_webimage<>0 AND img_postaction=?"),
               {estID, StoredPost(imgAction)}, false);
}

void SweepOrphanPictures()
{
    if (!dbMain || settings().PhotosFolder.isEmpty() || !QDir(settings().PhotosFolder).exists())
        return;
    QSet<QString> named;
    auto rs = dbMain->OpenRecordset(QStringLiteral("SELECT img_name FROM est_images"));
    for (; !rs->isEOF(); rs->MoveNext())
        named.insert(NullToEmpty(rs->Fields(0)).toString().toUpper());
    // A LAN copy a share's loss cut off lies under the picture's name and the copy's suffix.
    static const QRegularExpression pictureName(QStringLiteral("^[0-9A-F]{32}(\\.[^.]*)?(%1)?$")
                                                    .arg(QRegularExpression::escape(PhotoCopySuffix())),
                                                QRegularExpression::CaseInsensitiveOption);
    const QDateTime untouchedSince = Now().addDays(-1);
    const QFileInfoList files = QDir(settings().PhotosFolder).entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        if (!pictureName.match(file.fileName()).hasMatch() || named.contains(file.fileName().toUpper()))
            continue;
        // A copy keeps the time of its source on some file systems; its creation here counts too.
        const QDateTime touched = std::max(file.lastModified(), file.metadataChangeTime());
        if (touched < untouchedSince)
            QFile::remove(file.absoluteFilePath());
    }
}
