#include "widgets/Progress.h"
#include "widgets/ProgressDialog.h"
#include "widgets/OnlyInputTo.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <QElapsedTimer>
#include <QPointer>

namespace {
// Not owned by a smart pointer: a window still up when the program ends must not be deleted after the
// application object is gone.
QPointer<ProgressDialog> window;
QElapsedTimer sinceYield;
QElapsedTimer sincePaint;
bool progressShown = true;

void yieldNow()
{
    QCoreApplication::processEvents();
    sinceYield.start();
}

}

void ShowProgress(const QString& title, const QString& label, int& maxValue, bool disableCancel)
{
    if (maxValue == 0)
        maxValue = 1;
    if (!progressShown)
        return;
    if (!window)
        window = new ProgressDialog;
    window->Initialize(title, label, maxValue, !disableCancel);
    sincePaint.invalidate();
    window->repaint();
    yieldNow();
}

void UpdateProgress(int value, const QString& label)
{
    if (!window)
        return;
    window->Update(value, label);
    // Long lists call this for every row; painting and yielding each time would cost more than the job.
    if (!sinceYield.isValid() || sinceYield.hasExpired(50))
        yieldNow();
}

void ShowProgressStep(int value)
{
    if (!window)
        return;
    window->Update(value, {});
    // A paint costs as much as hundreds of a list's rows: some twenty a second show the bar moving.
    if (!sincePaint.isValid() || sincePaint.hasExpired(50)) {
        window->repaint();
        sincePaint.start();
    }
}

bool ProgressStepCancelled(int value)
{
    if (!window)
        return false;
    window->Update(value, {});
    if (!sincePaint.isValid() || sincePaint.hasExpired(50)) {
        OnlyInputTo::Yield(window);
        sincePaint.start();
    }
    return window && window->Cancelled();
}

void CloseProgress()
{
    if (!window)
        return;
    window->Terminate();
    delete window;
    yieldNow();
}

void SetProgressShown(bool on)
{
    progressShown = on;
}

ProgressDialog* ProgressWindow()
{
    return window;
}
