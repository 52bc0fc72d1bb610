#include "fNetConfig.h"

#include "CodePage1251.h"
#include "Dialogs.h"
#include "ExceptionBox.h"
#include "uDeviceAction.h"

#include <zt_korvela.h>

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <vector>

namespace {

in_addr_t ParseAddress(const QLineEdit* edit) {
    return inet_addr(ToAnsi(edit->text()).constData());
}

// Four decimal octets, first octet first, as inet_ntoa writes them.
QString AddressText(uint32_t networkOrder) {
    in_addr address{};
    address.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

TFmNetConfig::TFmNetConfig(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FmNetConfig"));
    setWindowTitle(QStringLiteral("Настройка сети"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    setFixedSize(325, 282);

    auto* fields = new QFrame(this);
    fields->setFrameShape(QFrame::StyledPanel);
    fields->setFrameShadow(QFrame::Sunken);
    auto* form = new QFormLayout(fields);
    const auto makeEdit = [fields](const char* name) {
        auto* edit = new QLineEdit(fields);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    uiAddr = makeEdit("uiAddr");
    uiMask = makeEdit("uiMask");
    uiGate = makeEdit("uiGate");
    uiDNS = makeEdit("uiDNS");
    form->addRow(QStringLiteral("IP адрес:"), uiAddr);
    form->addRow(QStringLiteral("Маска подсети:"), uiMask);
    form->addRow(QStringLiteral("Шлюз:"), uiGate);
    form->addRow(QStringLiteral("Адрес DNS сервера:"), uiDNS);

    uiLoad = new QPushButton(QStringLiteral("Загрузить"), this);
    uiLoad->setObjectName(QStringLiteral("uiLoad"));
    uiSave = new QPushButton(QStringLiteral("Выгрузить"), this);
    uiSave->setObjectName(QStringLiteral("uiSave"));
    cxButton1 = new QPushButton(QStringLiteral("Закрыть"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    auto* buttonPanel = new QWidget(this);
    buttonPanel->setFixedHeight(45);
    auto* buttons = new QHBoxLayout(buttonPanel);
    buttons->addWidget(uiLoad);
    buttons->addWidget(uiSave);
    buttons->addStretch(1);
    buttons->addWidget(cxButton1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fields, 1);
    layout->addWidget(buttonPanel);

    connect(uiLoad, &QPushButton::clicked, this, Guarded([this] { uiLoadClick(); }));
    connect(uiSave, &QPushButton::clicked, this, Guarded([this] { uiSaveClick(); }));
    connect(cxButton1, &QPushButton::clicked, this, [this] { done(mrOk); });
}

void TFmNetConfig::ShowNetwork(const void* record) {
    _KorvelaNetwork network{};
    zt_korvela_unpack_network(&network, record);
    uiAddr->setText(AddressText(network.IP_ADDR));
    uiMask->setText(AddressText(network.NET_MASK));
    uiGate->setText(AddressText(network.GATEWAY));
    uiDNS->setText(AddressText(network.DNS_SERVER));
}

void TFmNetConfig::ReadNetwork() {
    TDeviceAction device;
    if (const int error = device.LastError(); error != 0) {
        ShowCodeMessage(QStringLiteral("Ошибка подключения %d"), error);
        return;
    }
    // The register fills the first 16 bytes.
    std::vector<uint8_t> buffer(256);
    const int result =
        zt_korvela_read_network(device.Handle(), reinterpret_cast<_KorvelaNetwork*>(buffer.data()));
    device.Close();
    if (result != 0) {
        ShowCodeMessage(QStringLiteral("Ошибка загрузки данных %d"), result);
        return;
    }
    ShowNetwork(buffer.data());
}

bool TFmNetConfig::CheckAddresses() {
    const std::array<std::pair<QLineEdit*, QString>, 4> fields{{
        {uiAddr, QStringLiteral("Некорректное значение IP адреса")},
        {uiMask, QStringLiteral("Некорректное значение маски")},
        {uiGate, QStringLiteral("Некорректное значение шлюза")},
        {uiDNS, QStringLiteral("Некорректное значение DNS сервера")},
    }};
    for (const auto& [edit, message] : fields) {
        if (ParseAddress(edit) == INADDR_NONE) {
            ShowMessage(message);
            return false;
        }
    }
    return true;
}

void TFmNetConfig::WriteNetwork() {
    _KorvelaNetwork network{};
    network.IP_ADDR = ParseAddress(uiAddr);
    network.NET_MASK = ParseAddress(uiMask);
    network.GATEWAY = ParseAddress(uiGate);
    network.DNS_SERVER = ParseAddress(uiDNS);
    _KorvelaNetwork packed{};
    if (const int result = zt_korvela_pack_network(&packed, &network); result != 0) {
        ShowCodeMessage(QStringLiteral("Ошибка конвертации %d"), result);
        return;
    }
    TDeviceAction device;
    if (const int error = device.LastError(); error != 0) {
        ShowCodeMessage(QStringLiteral("Ошибка подключения %d"), error);
        return;
    }
    const int result = zt_korvela_write_network(device.Handle(), &packed);
    device.Close();
    if (result != 0)
        ShowCodeMessage(QStringLiteral("Ошибка выгрузки данных %d"), result);
    else
        ShowMessage(QStringLiteral("Выгрузка завершена"));
}

void TFmNetConfig::uiLoadClick() {
    ReadNetwork();
}

void TFmNetConfig::uiSaveClick() {
    if (CheckAddresses())
        WriteNetwork();
}
