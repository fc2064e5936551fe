// The exam session's notice while the client is started again after it ended on its own:
// a full-screen window that tells the candidate to call the invigilator. Only the exit
// password (the one in the settings file, else the built-in one) ends it, with status 0,
// which ends the exam session; otherwise it ends by itself after the seconds its argument
// gives (--restart-notice SECONDS), with status 2. No browser engine runs in this mode.
#pragma once

int RunRestartNotice(int argc, char** argv);
