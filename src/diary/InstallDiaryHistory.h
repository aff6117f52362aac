#pragma once

// Hands the viewing history to the windows that wait for it: the client editor's history tab and
// the estate commands.
void InstallDiaryHistory();
