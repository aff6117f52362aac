#pragma once
// A mean time, and a figure printed against a fixed budget (false when over it).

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

inline bool Report(const char* what, double ms, double budget)
{
    const bool ok = ms <= budget;
    std::printf("%-34s %9.2f ms   budget %7.1f ms   %s\n", what, ms, budget, ok ? "ok" : "OVER");
    return ok;
}
