#pragma once

#include "shell/KeyBindings.h"

#include <functional>

class QWidget;

// The standard editing commands (Undo, Redo, Cut, Copy, Paste, Select All) for a text field
// or a web page that has the keyboard: the menu bar asks here first, so typing is undone
// where it was typed and files are never touched meanwhile. Main thread.
namespace FocusedEditing {

// Runs a command on a web page (QWebEngineView::triggerPageAction): the web views live in the
// mail subsystem, which installs it. Without one a web page with the keyboard still takes
// the command, and nothing happens.
using WebPageEditor = std::function<void(QWidget *webView, KeyCommand command)>;
void setWebPageEditor(WebPageEditor editor);

// Whether `focus` is a web page (or inside one) or a text input. For a web page the command
// goes to the web page editor. For a text input: Undo and Redo run only when the field can
// undo or redo, the others always. True in both cases ("taken", even when nothing could be
// done); false for any other widget and for none.
bool edit(QWidget *focus, KeyCommand command);

} // namespace FocusedEditing
