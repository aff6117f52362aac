/*
 * Turns client or coworker ids into vCard text in a file. The menu action collects the ids from
 * its list when triggered, the command then asks for a path and a version, and the writer loads
 * one record at a time and writes its card to the device it is given.
 */
#include "parties/ContactExport.h"
#include "parties/Client.h"
#include "parties/Coworker.h"
#include "records/ExportFile.h"
#include "records/RecordList.h"
#include "platform/basics/Counted.h"

#include <QAction>

#include <QIODevice>

bool WriteContacts(QIODevice& out, ContactKind kind, const QList<qint32>& ids, VCardVersion version,
                   const std::function<bool(int)>& progress)
{
    int done = 0;
    for (qint32 id : ids) {
        // Stays empty when the id does not load: nothing is written for it, yet it still counts as
        // done.
        QByteArray card;
        if (kind == ContactKind::Client) {
            Client c;
            if (c.Load(id))
                card = VCardText(ContactOfClient(c), version);
        } else {
            Coworker c;
            if (c.Load(id))
                card = VCardText(ContactOfCoworker(c), version);
        }
        // A partial write fails too; the cards before it have already gone to the device.
        if (!card.isEmpty() && out.write(card) != card.size())
            return false;
        ++done;
        // Asked after each 64th id: 130 ids ask at 64 and 128, fewer than 64 never ask.
        if (progress && done % 64 == 0 && !progress(done))
            return false;
    }
    return true;
}

void ExportContacts(QWidget* owner, ContactKind kind, const QList<qint32>& ids, const QString& suggestedName)
{
    const QString title = QStringLiteral("Εξαγωγή επαφών (vCard)");
    if (ids.isEmpty())
        return;
    const auto choice = ExportFile::ChooseFile(owner, title, suggestedName + QStringLiteral(".vcf"),
                                               {QStringLiteral("vCard 4.0 (*.vcf)"),
                                                QStringLiteral("vCard 3.0, για παλαιότερα τηλέφωνα (*.vcf)")});
    if (!choice)
        return;
    // The index follows the order of the filters above, from zero, so 1 is the 3.0 entry; reorder
    // both together.
    const VCardVersion version = choice->filter == 1 ? VCardVersion::V3 : VCardVersion::V4;
    const QString what = QStringLiteral("Εξαγωγή %1 ...").arg(Counted(ids.size(), QStringLiteral("επαφής"), QStringLiteral("επαφών")));
    ExportFile::SaveWithProgress(owner, choice->path, title, what,
                                 int(ids.size()), [&](QIODevice& out, const ExportFile::Progress& progress) {
        return WriteContacts(out, kind, ids, version, progress);
    });
}

QList<qint32> ContactIds(const RecordList& list)
{
    QList<qint32> ids = list.SelectedIds();
    // A single selected row counts as no selection: 1 of 200 gives all 200.
    if (ids.size() > 1)
        return ids;
    ids.clear();
    for (int r = 0; r < list.model()->rowCount(); ++r)
        ids << list.model()->idAt(r);
    return ids;
}

QAction* ContactExportAction(QWidget* window, ContactKind kind, const std::function<const RecordList*()>& list,
                             const QString& suggestedName)
{
    auto* a = new QAction(QStringLiteral("Εξαγωγή επαφών (vCard)"), window);
    a->setObjectName(QStringLiteral("mnVCardExport"));
    a->setToolTip(QStringLiteral("Οι επιλεγμένες επαφές, ή όλες όσες δείχνει ο κατάλογος"));
    // With the window as context, the connection ends when the window is destroyed; a null list
    // does nothing.
    QObject::connect(a, &QAction::triggered, window, [window, kind, list, suggestedName] {
        if (const RecordList* l = list())
            ExportContacts(window, kind, ContactIds(*l), suggestedName);
    });
    return a;
}
