#pragma once
// The contacts' commands: clients and partner agents written to a vCard file.

#include "parties/VCard.h"

#include <QList>
#include <functional>

class QAction;
class QIODevice;
class RecordList;
class QWidget;

enum class ContactKind { Client, Coworker };

// Writes the records of those ids as cards; progress(done) false stops it. False when stopped or
// when the device refused a write.
bool WriteContacts(QIODevice& out, ContactKind kind, const QList<qint32>& ids, VCardVersion version,
                   const std::function<bool(int)>& progress = {});

// The contacts a command of a list works on: the selected rows when more than one is selected, else
// every row the list shows, in its order.
QList<qint32> ContactIds(const RecordList& list);
// The list window's "Εξαγωγή επαφών (vCard)" item, for the list list() gives when it is triggered.
QAction* ContactExportAction(QWidget* window, ContactKind kind, const std::function<const RecordList*()>& list,
                             const QString& suggestedName);

// The command: asks for the file (version 4.0 or 3.0) and writes the contacts with a progress bar.
void ExportContacts(QWidget* owner, ContactKind kind, const QList<qint32>& ids, const QString& suggestedName);
