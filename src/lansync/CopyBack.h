#pragma once
// The office databases copied back over this computer's own at the end of an online run, with
// the photos it lacks. The local files are only replaced by whole, finished copies.

#include "core/Schema.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>

class Database;

class CopyBack
{
public:
    // Folders of the two database pairs (no trailing "/" needed).
    CopyBack(QString officeFolder, QString localFolder);

    using Progress = std::function<void(const QString& text, int value, int maximum)>;
    void SetPartProgress(Progress progress) { m_part = std::move(progress); }
    void SetTotalProgress(Progress progress) { m_total = std::move(progress); }
    // Opens a new, empty file for the copy; tests make it fail to reach the table-by-table copy.
    std::function<bool(QFile& file)> CreateNewFile = [](QFile& file) {
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    };

    // The databases must be closed. False when the local files could not be brought up to the
    // office's; Error() then says why, and the local files are as they were.
    bool CopyMainDatabase();
    QString Error() const { return m_error; }
    // The photos that could not be fetched from the office folder.
    const QStringList& MissingPhotos() const { return m_missingPhotos; }
    // Photo names from the office that are no bare file names: not copied.
    const QStringList& RefusedPhotos() const { return m_refusedPhotos; }

private:
    // Both files backed up into new files beside the local ones; false when no new file could be
    // made there (nothing is left behind). refusedSwap: why the copies did not take the local
    // files' places after all (they are kept aside), for the user.
    bool copyByBackup(QString& refusedSwap);
    void copyTableByTable();
    // Raises when the copy is no database of this program, naming the office's file.
    void checkCopy(Database& copy, DbFile kind, const QString& officePath);
    void copyPhotos();
    void part(const QString& text, int value, int maximum);
    void total(const QString& text, int value, int maximum);
    QString officeFile(const QString& name) const;
    QString localFile(const QString& name) const;

    QString m_officeFolder;
    QString m_localFolder;
    Progress m_part;
    Progress m_total;
    QString m_error;
    QStringList m_missingPhotos;
    QStringList m_refusedPhotos;
    QString m_refusedFile;
};

