#pragma once
// What the writer-wait observer was told during a test's save: the station named, how long the
// wait had lasted at its last call, how many calls, and whether the end of the wait was told.

#include "platform/engines/WriterQueue.h"

#include <QString>
#include <functional>

struct ToldWait
{
    QString station;
    int waited = -1;
    int calls = 0;
    bool ended = false;

    // Becomes the observer from `afterMs` into a wait; `goOn` is asked at each call (counted from
    // 1) whether the wait goes on.
    void install(std::function<bool(int call)> goOn, int afterMs)
    {
        SetWriterWaitObserver(
            [this, goOn = std::move(goOn)](const QString& name, int ms) {
                if (ms < 0) {
                    ended = true;
                    return true;
                }
                station = name;
                waited = ms;
                return goOn(++calls);
            },
            afterMs);
    }
};
