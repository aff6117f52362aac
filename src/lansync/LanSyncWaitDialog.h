#pragma once
// The notice shown while start-up looks for the office databases, which may sit on a slow share.

#include <QWidget>

class LanSyncWaitDialog : public QWidget
{
    Q_OBJECT
public:
    explicit LanSyncWaitDialog(QWidget* parent = nullptr);

    // Shows the notice in front with the busy pointer over it, and lets it paint before the search begins.
    void StartMessage();
    // Restores the pointer and unloads the notice.
    void StopMessage();
};
