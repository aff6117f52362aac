#pragma once
// The pictures of one estate while it is edited: the live list and the stored pictures the user
// took away, which leave the database and the photo folder only when the estate is saved. The
// publishing run fills a list of its own with the pictures it posts.
//
// What the estate record calls: LoadImages from its Load, SaveImages after its row is written
// (inside its transaction), RemoveAll from its Delete. The image manager works on the rest.
// The publishing run, for each estate: LoadImagesToPost(id, PostState::Update), GetChunk of each
// picture, the post, UpdatePostActions with the reply; then the same with PostState::Add, each add
// posted from its chunk's parts (GetAddChunk).

#include "images/Image.h"

#include <QObject>
#include <memory>
#include <vector>

class ImageList : public QObject
{
    Q_OBJECT
public:
    explicit ImageList(QObject* parent = nullptr);
    ~ImageList() override;

    qint32 estID = 0;

    void Clear();
    int ListCount() const { return int(m_live.size()); }
    int WebCount() const;
    // The 1-based position of the first live picture with that id; 0 when none.
    int GetIndex(qint32 id) const;
    // The live picture at a 1-based position; raises std::out_of_range outside 1 to ListCount.
    Image& List(int Index) const;
    Image* BasicImage() const;
    void SetBasicImage(int Index);
    void LoadImages(qint32 estID);
    // Deletes the removed pictures and saves the live ones; each failing step is skipped. Run
    // inside a transaction, a rollback puts the lists back as they were.
    void SaveImages(qint32 estID);
    // The files of the new pictures copied into the photo folder before the save's transaction. A
    // photo folder that is not there and is not this office's or station's own to make raises
    // std::runtime_error, saying so in the user's words.
    void CopyNewFiles();
    // The copies of pictures that were never stored deleted (the estate was not saved).
    void DropUnsavedCopies();
    // Pictures added, changed or taken away since the load or the last save.
    bool HasUnsavedChanges() const;
    int Add(std::unique_ptr<Image> image);
    void Remove(int Index);
    void RemoveAll();
    void AutoSetBasic();

    // The server's reply to a post of picture chunks: every accepted picture becomes published (4).
    void UpdatePostActions(const QString& xmlStr);
    // Both lists replaced by the estate's web pictures in that post state (1 to add, 2 to update).
    void LoadImagesToPost(qint32 estID, PostState imgAction);

signals:
    void Changed();

private:
    using Images = std::vector<std::unique_ptr<Image>>;
    static Images copyOf(const Images& images);
    void appendRows(const QString& sql, const QVariantList& params, bool withIdentity);
    void appendRows(Recordset& rs, bool withIdentity);

    Images m_live;
    Images m_removed;
};

// Deletes the files of the photo folder that no picture row names and that nobody has touched for a
// day: copies made for a save that a crash interrupted. Only names the program gives its pictures
// (the picture's uid and an extension) are considered; a file copied for a save still under way at
// another station is younger than that.
void SweepOrphanPictures();
