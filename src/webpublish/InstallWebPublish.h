#pragma once

// Hands the publishing commands to the windows that wait for them: the estate and request lists
// (the manager with their selected records) and the request editor (a run for its request).
void InstallWebPublish();
