#pragma once
// A file written whole or not at all. QSaveFile's commit renames its new file over the old one
// even where the write of what it still held at its close met a full disk: the old file is then
// replaced by an empty or cut one, and the commit says it succeeded. What it holds is written out
// first, so a disk that takes no more leaves the old file as it was and the save fails.

#include <QSaveFile>

inline bool CommitWhole(QSaveFile& file)
{
    if (!file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
