#pragma once
// The hourglass for the length of a load, a delete or a print, also when it ends in an error.
struct WaitCursor
{
    WaitCursor();
    ~WaitCursor();
};
