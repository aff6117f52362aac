#pragma once
// `Orvalis --export FILE`: the office's own scripts take the clients, the appointments or the estate
// list out of the program with no window and no login.

// Runs the export asked for, once the application object exists: the program's exit code, 0 only
// when the file was written whole.
int RunCommandLineExport(int argc, char* argv[]);
