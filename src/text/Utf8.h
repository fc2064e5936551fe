// UTF-8 encoding shared by the readers of outside text (Exam.ini, the lookup reply).
#pragma once

#include <string>

// Appends the UTF-8 form of a code point (surrogates are the caller's business).
void AppendUtf8(std::string& out, char32_t cp);
