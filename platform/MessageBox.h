#pragma once
// Every message the program shows the user goes through here. A box can be asked for from any
// thread: it is shown on the user-interface thread, and the caller waits for the answer. Tests
// put a handler in place of the box, which answers without anything appearing on screen.

#include <QString>
#include <functional>

// YesNo reads "是" and "否"; its answers are Ok for yes and Cancel for no. Enter says no to a
// YesNo question (yes gives something up), yes to a YesNoDefaultYes one (our own offers).
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoDefaultYes };
enum class MessageAnswer { Ok, Cancel };

using MessageBoxHandler = std::function<MessageAnswer(const QString& text, MessageButtons buttons)>;

// Shows text with the given buttons and returns the button chosen. When the user interface has
// already closed, nothing is shown and the answer is Ok for a plain message, Cancel for a
// question (so no action is taken that nobody agreed to).
MessageAnswer ShowMessageBox(const QString& text, MessageButtons buttons = MessageButtons::Ok);

// A question with its own caption (the program's name when empty), the question icon and the
// buttons OK and Cancel, or Yes and No. Handlers see it as text with those buttons.
MessageAnswer ShowQuestionBox(const QString& text, const QString& caption,
                              MessageButtons buttons = MessageButtons::OkCancel);

// Replaces the on-screen box by handler, which runs on the user-interface thread; an empty
// handler brings the box back. Set it on the user-interface thread.
void SetMessageBoxHandler(MessageBoxHandler handler);
