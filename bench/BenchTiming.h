#pragma once
// A mean time, and a figure printed against a fixed budget or a ratio of its floor (false when over it).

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

// The program's median against its floor's, the budget a ratio of the floor. A floor of zero (a
// floor that failed) is a miss: no ratio can be trusted then.
inline bool ReportAgainstFloor(const char* what, double program, double floor, double budget)
{
    const bool ok = floor > 0 && program <= budget * floor;
    std::printf("%-40s %9.1f ms   floor %8.1f ms   ratio %6.1f x   budget %4.1f x   %s\n", what, program, floor,
                floor > 0 ? program / floor : 0.0, budget, ok ? "ok" : "OVER");
    return ok;
}
