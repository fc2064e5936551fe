// The client's own command-line options, answered before any GUI object exists (so that
// they work without a display): --version, --help and the exam session's restart notice.
#pragma once

// Returns the process's exit status when the command line is one of the client's own
// options (the answer printed or the notice shown), or -1 when the client starts as usual.
int RunCommandLineOption(int argc, char** argv);
