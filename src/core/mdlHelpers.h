#pragma once
// Text, file, window and system helpers every subsystem calls.

#include <QString>

// yymmddHHmm of the local time as a number (nine digits in 2000-2009); 64-bit from 2022 on.
qint64 GetTimeStamp();
// 32 upper-case hexadecimal digits of a new GUID, without braces or dashes.
QString NewUID();
