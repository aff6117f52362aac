#pragma once
// Wall-clock timing for the benchmarks.

#include <QElapsedTimer>
#include <functional>

// The mean time of fn over repeat runs, in milliseconds.
inline double Millis(const std::function<void()>& fn, int repeat = 1)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < repeat; ++i)
        fn();
    return double(t.nsecsElapsed()) / 1e6 / repeat;
}
