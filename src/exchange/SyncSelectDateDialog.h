#pragma once
// Picks every record changed on one chosen day: the kinds the user ticks, and always the property
// types and locations of that day. The send window that opened it adds what was picked.

#include "core/ChangeKinds.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QDateEdit;

class SyncSelectDateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SyncSelectDateDialog(QWidget* parent = nullptr);

    struct ChangedObject
    {
        qint32 ID;
        ObjectKind kind;
    };
    // The records of the chosen day, as the boxes stand now.
    QList<ChangedObject> ChangedObjects() const;

    QDateEdit* dtDate;
    QCheckBox* chkObject[5];
    QCheckBox* chkMode;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The send history: the last sends, and the undo of one of them on the exchange server.
class SyncLogDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SyncLogDialog(QWidget* parent = nullptr);
    ~SyncLogDialog() override;

    void LoadSyncLog();
    // "dddd, d mmm." and "HH:mm" of a send's stamp.
    static std::pair<QString, QString> StampTexts(qint64 stamp);

    class QTreeWidget* List;
    class QPushButton *cmdUndo, *cmdClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Undo();
};
