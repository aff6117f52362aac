#pragma once
// A save that waits for another station's write lock longer than a moment says so: a small window,
// which leaves the rest of the program as it is, names the station the save waits for and how long
// it has waited, and its "Άκυρο" ends the wait as a busy failure, so the editor stays open with
// what was typed. Only the window's own clicks come in while it waits (the save holds its
// transaction): no other command can run inside it.

#include <QString>
#include <functional>

class QLabel;
class QPushButton;

// What the program tells the database layer to call during a wait (SetWriterWaitObserver): shows,
// updates and closes the window on the program's main thread; elsewhere the wait goes on unseen.
std::function<bool(const QString& station, int waitedMs)> SaveWaitObserver();
// Sets it, from `afterMs` into a wait.
void InstallSaveWait(int afterMs = 2000);
