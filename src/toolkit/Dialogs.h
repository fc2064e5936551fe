// The modal message boxes of the client and the standard error box, with a seam through
// which tests answer them instead of a person.
#pragma once

#include <functional>
#include <string>

class QWidget;

enum class DialogKind { Message, Error };

// When set, every box goes here instead of the screen and returns at once.
using DialogHook =
    std::function<void(DialogKind kind, const std::string& title, const std::string& text)>;
void SetDialogHook(DialogHook hook);

// A modal message box for the candidate; returns when it has been closed.
void ShowMessage(const std::string& text);

// The standard error box: titled "Error", modal, above every window.
void ShowErrorBox(const std::string& text);

// The window that message boxes belong to (stacked above it); null for none.
void SetDialogOwner(QWidget* owner);
