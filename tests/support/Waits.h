#pragma once
// Every test program takes this header with its precompiled Qt headers.
//
// A wait ends as soon as what it waits for has happened: its bound is there only to end one that
// never would. Qt's own bound of five seconds is a machine's speed, not a verdict: on two busy cores
// under the sanitizers a second program can take longer than that to start and answer. The bound is
// counted in the loop's steps of 50 ms, each of which lasts at least that long.

#include <QtTest/qtestcase.h>

inline constexpr int TestWaitMillis = 60000;
// A program a test starts and waits for: a run of seconds alone takes many times that on two busy
// cores under the sanitizers, so only ten minutes end one that hangs.
inline constexpr int ProgramWaitMillis = 10 * TestWaitMillis;

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, TestWaitMillis)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, TestWaitMillis)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, TestWaitMillis)
#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ(left, right) QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, TestWaitMillis)
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE(left, right) QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, TestWaitMillis)
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT(left, right) QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, TestWaitMillis)
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE(left, right) QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, TestWaitMillis)
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT(left, right) QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, TestWaitMillis)
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE(left, right) QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, TestWaitMillis)
