/*
 * Fills three hooks with calls into the print preview and the label sheets, so it must run before
 * those hooks are used.
 */
#include "adverts/InstallAdverts.h"
#include "adverts/LabelsDialog.h"
#include "adverts/PrintPreviewWindow.h"
#include "parties/PartyLinks.h"

void InstallAdverts()
{
    PartyHooks& hooks = Hooks();
    hooks.printRecord = [](const QString& data, const QString& title, int cellFont, int textFont) {
        // The print call gets a local copy, so the caller's text stays unchanged.
        QString page = data;
        PrintPreviewWindow::PrintRecord(page, title, cellFont, textFont);
    };
    hooks.printDocument = [](const QString& data, const QString& title, int cellFont, bool modal) {
        QString page = data;
        PrintPreviewWindow::PrintDocument(page, title, cellFont, modal);
    };
    // The shared dialog is fetched when a label is added, not at installation.
    hooks.addLabel = [](qint32 id, int labelType) { LabelsDialog::Shared().AddLabel(id, labelType); };
}
