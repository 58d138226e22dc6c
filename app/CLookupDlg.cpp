/*
 * Shows the phone-lookup server's details and passes the user's actions on as signals. ShowServer
 * sets the URL and code labels and draws the QR code for codeUrl at the screen's pixel ratio. It
 * also refills the address list without signalling, keeping m_addresses in the list's order.
 * Picking an address emits addressChosen with that entry's address. One button hides the dialog
 * and the other emits turnOffRequested. The served-phone count comes from outside through
 * SetServedPhones.
 */
#include "app/CLookupDlg.h"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "lookup/QrCode.h"

namespace {

// Pixels per module on a normal screen: about 230 px for an address with its code, which a
// phone's camera reads from an arm's length.
constexpr int kModulePixels = 6;

// Each list entry reads as the address followed by its interface in brackets, with a note added
// when the address is not a private one.
QString AddressLabel(const LocalAddress& address)
{
    QString label = QString::fromStdString(address.strAddress) + QStringLiteral("（") +
                    QString::fromStdString(address.strInterface);
    if (!address.bPrivate)
        label += QStringLiteral("，非局域网地址");
    return label + QStringLiteral("）");
}

}  // namespace

CLookupDlg::CLookupDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CLookupDlg"));
    setWindowTitle(QStringLiteral("手机查价"));

    auto* intro = new QLabel(QStringLiteral("手机连接到与本机相同的网络后，用相机扫描二维码，"
                                            "或在浏览器中打开下面的地址并输入访问码。"));
    intro->setWordWrap(true);
    m_stcQr.setAlignment(Qt::AlignCenter);
    m_stcQr.setAccessibleName(QStringLiteral("手机查价二维码"));
    QFont big = font();
    // The URL and code are enlarged by half and made bold, and they are selectable so they can be
    // copied.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    for (QLabel* label : {&m_stcUrl, &m_stcCode}) {
        label->setFont(big);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    m_stcUrl.setAccessibleName(QStringLiteral("地址"));
    m_stcCode.setAccessibleName(QStringLiteral("访问码"));
    m_cmbAddress.setAccessibleName(QStringLiteral("本机地址"));
    m_btnTurnOff.setText(QStringLiteral("关闭手机查价"));
    m_btnHide.setText(QStringLiteral("隐藏"));
    m_btnHide.setDefault(true);

    auto* details = new QFormLayout;
    details->addRow(QStringLiteral("地址："), &m_stcUrl);
    details->addRow(QStringLiteral("访问码："), &m_stcCode);
    details->addRow(QStringLiteral("本机地址："), &m_cmbAddress);
    details->addRow(QStringLiteral("已服务手机："), &m_stcPhones);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&m_btnTurnOff);
    buttons->addStretch(1);
    buttons->addWidget(&m_btnHide);
    auto* column = new QVBoxLayout(this);
    column->addWidget(intro);
    column->addWidget(&m_stcQr, 1);
    column->addLayout(details);
    column->addLayout(buttons);
    setTabOrder(&m_cmbAddress, &m_btnTurnOff);
    setTabOrder(&m_btnTurnOff, &m_btnHide);

    connect(&m_btnHide, &QPushButton::clicked, this, &QDialog::hide);
    connect(&m_btnTurnOff, &QPushButton::clicked, this, &CLookupDlg::turnOffRequested);
    // activated comes only from the user's choice; the bounds check skips any index that has no
    // matching entry in m_addresses.
    connect(&m_cmbAddress, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < m_addresses.size())
            emit addressChosen(QString::fromStdString(m_addresses[static_cast<std::size_t>(index)].strAddress));
    });
    SetServedPhones(0);
}

void CLookupDlg::ShowServer(const QString& url, const QString& codeUrl, const QString& code,
                            const std::vector<LocalAddress>& addresses, const std::string& current)
{
    m_stcUrl.setText(url);
    m_stcCode.setText(code);
    m_strQrText = codeUrl;
    // Drawn for the screen's pixels, so that no module is smoothed across two of them.
    const qreal ratio = devicePixelRatioF();
    QImage image = QrImage(codeUrl, qMax(1, qRound(kModulePixels * ratio)));
    image.setDevicePixelRatio(ratio);
    m_stcQr.setPixmap(QPixmap::fromImage(image));

    // The list's signals stay blocked while it is cleared and refilled.
    const QSignalBlocker quiet(&m_cmbAddress);
    m_addresses = addresses;
    m_cmbAddress.clear();
    for (const LocalAddress& address : m_addresses) {
        m_cmbAddress.addItem(AddressLabel(address));
        // When current is not among the addresses, the list stays on its first item.
        if (address.strAddress == current)
            m_cmbAddress.setCurrentIndex(m_cmbAddress.count() - 1);
    }
    // One address leaves nothing to choose.
    m_cmbAddress.setEnabled(m_addresses.size() > 1);
}

void CLookupDlg::SetServedPhones(std::size_t nPhones)
{
    m_stcPhones.setText(QStringLiteral("%1 部").arg(nPhones));
}

QImage CLookupDlg::QrImage(const QString& text, int nModule)
{
    const std::optional<QrCode> code = QrCode::Encode(text.toStdString());
    // When Encode gives nothing, a null image is returned and the label shows no code.
    if (!code)
        return {};
    // The quiet zone counts on both sides: a 25-module code with a quiet zone of q modules, at 6
    // px each, is (25 + 2q) × 6 px square.
    const int side = (code->Size() + 2 * QrCode::kQuietZone) * nModule;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Dark modules are painted black, shifted by the quiet zone; light modules keep the white
    // fill.
    for (int y = 0; y < code->Size(); ++y)
        for (int x = 0; x < code->Size(); ++x)
            if (code->Dark(x, y))
                painter.fillRect((x + QrCode::kQuietZone) * nModule, (y + QrCode::kQuietZone) * nModule, nModule,
                                 nModule, Qt::black);
    return image;
}
