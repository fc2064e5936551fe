// The origins whose addresses may run a lookup or switch lock mode: the exam service's
// (ServiceLoginURL), the configured start page's, and those of exam pages that a trusted
// lookup reply named. Every other address is an ordinary page, whatever it holds.
#pragma once

#include <string>

// "scheme://host:port" of an http or https address, scheme and host in small letters and
// the port always written; empty for any other address (about:, file:, data:, ...).
std::string OriginOf(const std::string& address);

// True when address is http or https on a trusted origin.
bool IsTrustedAddress(const std::string& address);

// Trusts the origin of address from now on (an exam page named by a trusted reply).
void TrustOriginOf(const std::string& address);

// True for an http or https address: the only kind of exam page a reply may name.
bool IsWebAddress(const std::string& address);

// Forgets the origins that replies added. Only tests call this.
void ResetTrustedOrigins();
