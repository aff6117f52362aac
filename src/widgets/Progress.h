#pragma once
// The three calls through which long jobs show the shared progress window.

#include <QString>

class ProgressDialog;

// Shows the progress window. A job started while another one's window is still up (a click inside the
// first job's yield) takes that window over instead of waiting for it to close, which could never happen.
// A maximum of 0 becomes 1, in the caller's variable too.
void ShowProgress(const QString& title, const QString& label, int& maxValue, bool disableCancel);
// Moves the bar; an empty label keeps the text. Yields to the event loop at most every 50 ms.
void UpdateProgress(int value, const QString& label = {});
// Moves the bar and paints it (some twenty times a second at most) without letting any event in: for
// the steps of a job inside a transaction, which no click may enter.
void ShowProgressStep(int value);
// The same for a job the user may cancel while it holds a transaction: some twenty times a second the
// window's own clicks and every window's painting are let in, and nothing else (no other window's
// keys, clicks or closing, no timer), so that no command can run inside the job's transaction. True
// once the window's cancel was pressed.
bool ProgressStepCancelled(int value);
void CloseProgress();

// A run that no one watches (the command line's export) shows no progress window: its jobs run
// without one, and the platform with no screen is asked to raise none.
void SetProgressShown(bool shown);

// The window while it is loaded, else nullptr.
ProgressDialog* ProgressWindow();
