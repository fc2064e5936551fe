// The machine's own IPv4 address as the resolver gives it for the host name.
#pragma once

#include <string>

// First address of the local host name in dotted form, or " " when there is none.
// Never fails and never reports anything.
std::string GetLocalIP();

// The same for a given host name (the second half of GetLocalIP).
std::string LocalIPOfHost(const char* hostName);
