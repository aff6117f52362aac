#pragma once
// The version of both programs, set once: `project(Orvalis VERSION …)` in CMakeLists.txt, with the
// release's revision after it. The splash screens, the about box, the backup manifest, `--version`
// and the package all show this one release.

#include <QString>

struct VersionNumber
{
    int major = 0;
    int minor = 0;
    int revision = 0;
};

VersionNumber ProgramVersionNumber();
// The release as the package names it: "4.0.3-844", the version and the number of the release.
QString ProgramVersion();
