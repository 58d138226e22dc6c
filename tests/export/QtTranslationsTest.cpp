// The export's save dialog, like every dialog of Qt's own, speaks Chinese once the program has
// loaded Qt's translations.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "config/QtTranslations.h"

namespace {

TEST(QtTranslations, FileDialogAndStandardButtonsSpeakChinese)
{
    ASSERT_TRUE(InstallQtChineseTranslations(*QCoreApplication::instance()))
        << "qtbase_zh_CN.qm missing: is qt6-translations-l10n installed?";
    QFileDialog dialog(nullptr, QStringLiteral("另存为"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QStringList texts;
    for (QAbstractButton* button : buttons->buttons())
        texts << button->text().remove(QLatin1Char('&'));
    // "保存(S)": the translation carries its own mnemonic.
    EXPECT_TRUE(texts.filter(QRegularExpression(QStringLiteral("^保存"))).size() == 1) << texts.join(u',').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join(u',').toStdString();

    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("确定"));
}

}  // namespace
