#pragma once
class QApplication;

// The start of a run: settings, databases, upgrade; then the event loop.
int RunOrvalis(QApplication& app);
