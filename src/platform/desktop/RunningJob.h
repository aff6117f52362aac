#pragma once
// A job that lets the event loop run (a progress window's yield, an HTTP wait, a question asked on
// the way) while it uses objects that windows own: a list being loaded, the open databases, the
// catalogues. A window closed in such a yield would free them under the job's feet, so the windows
// that own them close only once every job has ended.

class QWidget;

class RunningJob
{
public:
    RunningJob();
    ~RunningJob();
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;

    // Whether a job is under way.
    static bool Any();
};

// Asked to close while a job runs, the window stays and closes right after the last job has ended;
// a modal dialog shown then (its loop may run on a frame of the window) is waited for first.
void CloseAfterJobs(QWidget* window);
