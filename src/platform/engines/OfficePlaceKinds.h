/*
 * Declares the folder form and the server form of an office's place. OfficePlace::Of picks one by
 * whether the text is a server address, and callers then work through the base class. Neither adds
 * state to the given text, so answers are worked out from it at each call. The constant answers
 * belong together: a place reached by connecting has an empty FilesFolder, decides its own writes
 * and is copied as rows.
 */
#pragma once
// The two kinds of place, made only by OfficePlace::Of.

#include "platform/engines/OfficePlace.h"

class FolderOffice final : public OfficePlace
{
public:
    explicit FolderOffice(const QString& folder) : OfficePlace(folder) {}
    QString Shown() const override;
    QString Normal() const override;
    QString Named() const override;
    bool CarriesPassword() const override { return false; }
    bool NamedAsServer() const override { return false; }
    QString FilesFolder() const override { return Given(); }
    QString DatabasePath(const QString& fileName) const override;
    std::unique_ptr<Database> OpenToRead(const QString& fileName) const override;
    bool ReachedByConnecting() const override { return false; }
    bool DecidesWritesItself() const override { return false; }
    bool CopiedAsRows() const override { return false; }
    bool PhotosNamedByOptions() const override { return false; }
    QString DefaultBackupFolder(const QString& dataFolder) const override;
    QString PhotosFolder(const QString& shared, const QString& dataFolder) const override;
    QString ConfirmationLog(const QString& photosFolder) const override;
    // The nullptr default for openMain stands only on the base declaration, so a call through this
    // type has to pass the argument.
    std::optional<QString> ReadNote(Note note, Database* openMain) const override;
    void WriteNote(Note note, const QString& text, Database* openMain) const override;
    void ClearNote(Note note, Database* openMain) const override;
    QString MadePath(const QString& fileName) const override;
    bool NameMade(const QString& fileName) const override;
    void EmptyMade(Database* main, Database* user) const override;
    void RemoveMade(const QStringList& fileNames) const override;
    std::unique_ptr<PlaceGate> Close(const QString& who) const override;
};

class ServerOffice final : public OfficePlace
{
public:
    explicit ServerOffice(const QString& address) : OfficePlace(address) {}
    QString Shown() const override;
    // Shown leaves the password out, so two addresses that differ only in it compare as the same
    // place.
    QString Normal() const override { return Shown(); }
    // Keeps a password that was typed in the address, unlike Shown and Normal.
    QString Named() const override { return Given(); }
    bool CarriesPassword() const override;
    bool NamedAsServer() const override { return true; }
    QString FilesFolder() const override { return QString(); }
    // The file name is ignored: one address serves both of the office's databases, and OpenToRead
    // likewise opens that address whichever name is asked for.
    QString DatabasePath(const QString&) const override { return Given(); }
    std::unique_ptr<Database> OpenToRead(const QString& fileName) const override;
    bool ReachedByConnecting() const override { return true; }
    bool DecidesWritesItself() const override { return true; }
    bool CopiedAsRows() const override { return true; }
    bool PhotosNamedByOptions() const override { return true; }
    QString DefaultBackupFolder(const QString& dataFolder) const override;
    QString PhotosFolder(const QString& shared, const QString& dataFolder) const override;
    QString ConfirmationLog(const QString& photosFolder) const override;
    std::optional<QString> ReadNote(Note note, Database* openMain) const override;
    void WriteNote(Note note, const QString& text, Database* openMain) const override;
    void ClearNote(Note note, Database* openMain) const override;
    // A server's database is made at its final address, so there is no temporary name, and
    // NameMade has nothing to rename and reports success.
    QString MadePath(const QString&) const override { return Given(); }
    bool NameMade(const QString&) const override { return true; }
    void EmptyMade(Database* main, Database* user) const override;
    // No files to delete here; what a cut move left is cleared by EmptyMade, which needs the open
    // databases.
    void RemoveMade(const QStringList&) const override {}
    std::unique_ptr<PlaceGate> Close(const QString& who) const override;
};
