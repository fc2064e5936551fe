// The engine's switches that the client never passes on, from its command line or from
// QTWEBENGINE_CHROMIUM_FLAGS: those that open the engine to a debugger or make it write logs,
// traces or dumps to disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True for a token that the engine would read as such a switch. The engine reads "--name",
// "-name" (and "/name" on Windows), with "=value" or none; on Windows it lowercases names.
// Every spelling of each is matched: any number of leading dashes, any case.
bool IsWithheldEngineSwitch(std::string_view token);

// The tokens without the withheld switches, a value given as the next token of such a switch
// ("--remote-debugging-port 9222"), and the "--" that would end the engine's switches.
std::vector<std::string> WithoutWithheldSwitches(const std::vector<std::string>& tokens);

// The same for a flags text: split at blanks, filtered, joined with single blanks.
std::string WithoutWithheldSwitches(std::string_view flags);
