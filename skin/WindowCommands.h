#pragma once

class QWidget;

// The caption buttons' own work: they act on the window they sit in, whatever window that is,
// like the buttons of any title bar. Every other command a control carries is the main frame's
// to decide (CMyButton and CMyStatic signal it).
namespace skin {

// Posted so that the click finishes before the window changes.
void CloseMainWindow(QWidget* pFrom);
void MinimizeMainWindow(QWidget* pFrom);
// Restores a maximised main window, maximises any other; true when it restores (the button
// then shows the maximise glyph).
bool ToggleMaximizeMainWindow(QWidget* pFrom);

}  // namespace skin
