#pragma once
// Contacts from a vCard file into clients: which cards are new clients, which match a client the
// office has (the program's uid, or a phone or e-mail under the same name: two people who share a
// number stay two) and what they would fill in, and which can not be taken and why; then the chosen
// ones saved together, each as any client is saved.

#include "parties/VCard.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct ContactImportEntry
{
    enum class Kind { New, Existing, Refused };
    Kind kind = Kind::New;
    VCardContact contact;
    int line = 0;              // where the card begins in the file
    qint32 clientId = 0;       // Existing: the client it matches
    QString clientName;        // Existing: his name as the office has it
    QStringList fills;         // Existing: the fields a merge fills in
    QString reason;            // Refused: why, in Greek
    QStringList shares;        // New: whose number or mail it shares, in Greek ("ίδιο κινητό με «…»")
    QString name() const;      // the card's name as a list shows it
};

struct ContactImportPlan
{
    QString path;
    QString error;   // the Greek message naming the file when it can not be read; no entries then
    bool cancelled = false;   // stopped by the progress; no entries then
    QList<ContactImportEntry> entries;
};

// How far a stage has come (done of total, both growing to the end); false stops it.
using ContactImportProgress = std::function<bool(int done, int total)>;

// Reads the file a piece at a time and sorts each card against the clients of the office as it is
// read; the progress counts the file's bytes.
ContactImportPlan PlanContactImport(const QString& path, const ContactImportProgress& progress = {});

struct ContactImportResult
{
    int added = 0, merged = 0;
    bool cancelled = false;   // stopped by the progress: nothing was imported
    QString error;            // nothing was imported when set
};

// Saves the entries in one transaction: a new client for each new one, the missing fields of the
// client for each existing one. All or nothing: a failure or a stop by the progress (which counts the
// entries) rolls every one back.
ContactImportResult ImportContacts(const QList<ContactImportEntry>& chosen, const ContactImportProgress& progress = {});
