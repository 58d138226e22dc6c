#pragma once
// Qt's own texts (the file dialog's buttons and labels, the standard buttons) in the program's
// language, Chinese: Qt's zh_CN translations as the system installs them.

class QCoreApplication;

// Loads qtbase_zh_CN from Qt's translations folder and installs it into app; false when the
// system has no such file (the dialogs then speak English).
bool InstallQtChineseTranslations(QCoreApplication& app);
