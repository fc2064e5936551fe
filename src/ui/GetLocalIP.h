// The machine's own IPv4 address as the resolver gives it for the host name (on Linux, the
// interfaces' addresses where the resolver knows the name only as loopback or not at all, as
// on Windows).
#pragma once

#include <string>

// First address of the local host name in dotted form, or " " when there is none.
// Never fails and never reports anything.
std::string GetLocalIP();

// First address that the resolver itself gives for a host name, or " ".
std::string LocalIPOfHost(const char* hostName);
