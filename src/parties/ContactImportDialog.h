#pragma once
// The preview of a contacts import: the new clients, the clients that exist already with the
// fields a merge would fill in, and the cards refused with their reasons; the user ticks what to take.

#include "parties/ContactImport.h"

#include <QDialog>

class QAction;
class QLabel;
class QPushButton;
class QTreeWidget;

class ContactImportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ContactImportDialog(const ContactImportPlan& plan, QWidget* parent = nullptr);
    // The entries ticked, in the file's order.
    QList<ContactImportEntry> chosen() const;

private:
    void UpdateCommands();
    // Once for all the ticks a change brings: a group's box ticks each of its rows.
    void UpdateCommandsLater();

    QList<ContactImportEntry> m_entries;
    QTreeWidget* lstContacts;
    QLabel* lblSummary;
    QPushButton *cmdImport, *cmdCancel;
    bool m_updateDue = false;
};

// The command: the file asked for, its preview shown, the ticked contacts imported.
void ImportContactsFromFile(QWidget* owner, const QString& path);
// The command whole: the file asked for, then imported as above.
void ImportContactsCommand(QWidget* owner);
// The list window's "Εισαγωγή επαφών (vCard)" item.
QAction* ContactImportAction(QWidget* window);
