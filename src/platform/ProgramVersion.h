#pragma once
// The version of both programs, set once: `project(Orvalis VERSION …)` in CMakeLists.txt. The splash
// screens, the about box, the backup manifest, `--version` and the package all show this one number.

#include <QString>

struct VersionNumber
{
    int major = 0;
    int minor = 0;
    int revision = 0;
};

VersionNumber ProgramVersionNumber();
// "4.0.3"
QString ProgramVersion();
