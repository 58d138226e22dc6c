#pragma once

class QWidget;

// The commands the skinned buttons and links carry out. Each takes the control that was
// clicked; the main window is the control's top-level window.
namespace skin {

// Guarded by the data-loaded flag: while the catalogue loads they only show
// "数据还在加载中，请稍等！".
void ShowAll(QWidget* pFrom);
void ShowPriceChanges(QWidget* pFrom);
void Search(QWidget* pFrom);

// Not guarded: the export works on the search view's own rows.
void Export(QWidget* pFrom);

// Display text 1 (about), 2 (contact) or 3 (manual) in the text view.
void ShowDisplayText(QWidget* pFrom, int nKind);
void StartVersionCheck(QWidget* pFrom);

// Window commands, posted so that the click finishes before the window changes.
void CloseMainWindow(QWidget* pFrom);
void MinimizeMainWindow(QWidget* pFrom);
// Restores a maximised main window, maximises any other; true when it restores (the button
// then shows the maximise glyph).
bool ToggleMaximizeMainWindow(QWidget* pFrom);

}  // namespace skin
