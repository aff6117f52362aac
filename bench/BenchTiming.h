#pragma once
// What every benchmark prints: the mean time of a step and how it stands against its budget.

#include <QElapsedTimer>
#include <cstdio>
#include <functional>

inline double Millis(const std::function<void()>& fn, int repeat = 1)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < repeat; ++i)
        fn();
    return double(t.nsecsElapsed()) / 1e6 / repeat;
}

inline void Report(const char* what, double ms, double budget)
{
    std::printf("%-34s %9.2f ms   budget %7.1f ms   %s\n", what, ms, budget, ms <= budget ? "ok" : "OVER");
}
