// The client's own events in the system log (syslog(3), which systemd's journal collects),
// under the ident "quorvex": a few lines per exam, so that an administrator can learn why a
// client ended on a desktop. Callers pass no secret (no exit password, no lookup reply);
// control characters in a line are replaced, so that outside text cannot add lines.
#pragma once

#include <string>

// Nothing is written until the client's process turns the log on (tests and tools that link
// the same code log nothing).
void JournalEnable();

void JournalNote(const std::string& text);
void JournalError(const std::string& text);
