// The origins whose addresses may run a lookup or switch lock mode: the exam service's
// (ServiceLoginURL), the configured start page's, those of exam pages that a trusted lookup
// reply named and of where the service's redirects of that exam page ended, and the https
// form of each such http origin. Every other address is an ordinary page, whatever it holds.
#pragma once

#include <string>

// "scheme://host:port" of an http or https address, scheme and host in small letters and
// the port always written; empty for any other address (about:, file:, data:, ...).
std::string OriginOf(const std::string& address);

// True where the engine maps a host's IDN deviations (sharp s, final sigma, zero-width
// joiners) transitionally (faß to fass), which QUrl does not.
bool EngineMapsIdnTransitionally();

// address with its host's IDN deviations mapped as the engine maps a host: transitionally
// where it does so, else unchanged (QUrl then maps them as the engine does).
std::string EngineHostSpelling(const std::string& address);

// True when address is http or https on a trusted origin, or the https form of a trusted
// http origin on the same host (port 80 to 443, or the same port).
bool IsTrustedAddress(const std::string& address);

// True when to is from's https form that IsTrustedAddress accepts for a trusted from: the
// same host, port 80 to 443 or the same port, the same path and query.
bool IsHttpsUpgrade(const std::string& from, const std::string& to);

// Trusts the origin of address from now on (an exam page named by a trusted reply).
void TrustOriginOf(const std::string& address);

// True for an http or https address: the only kind of exam page a reply may name.
bool IsWebAddress(const std::string& address);

// Forgets the origins that replies added. Only tests call this.
void ResetTrustedOrigins();
