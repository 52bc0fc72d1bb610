/*
 * Edits the register's network settings, which are four IPv4 addresses each shown as dotted text
 * in its own line edit. ReadNetwork fetches the record into a buffer, and ShowNetwork unpacks it,
 * fills the edits and records each edit's text with the exact bytes read. On upload,
 * CheckAddresses must accept the four texts before WriteNetwork builds and writes a new record.
 * Through Address, an edit whose text is still the one shown sends back the bytes read, and any
 * other text is parsed with inet_addr. Before any read, shown_ is empty, so every text is parsed.
 */
#include "fNetConfig.h"

#include "CodePage1251.h"
#include "Dialogs.h"
#include "ExceptionBox.h"
#include "uRegisterAction.h"

#include <zt_korvela.h>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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

bool ReadNetworkData(std::vector<uint8_t>& buffer) {
    // The buffer is zeroed first, so bytes the read does not fill stay 0.
    buffer.assign(256, 0);
    return ReadFromRegister({[&](ZtKorvelaHandle d) {
        return zt_korvela_read_network(d, reinterpret_cast<_KorvelaNetwork*>(buffer.data()));
    }});
}

TFmNetConfig::TFmNetConfig(QWidget* owner)
    : TFmRegisterEditor(owner, QStringLiteral("Настройка сети"), 325, 282) {
    setObjectName(QStringLiteral("FmNetConfig"));

    QFormLayout* form = AddFieldsPanel();
    QWidget* fields = form->parentWidget();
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

    uiBottomPanel->setFixedHeight(45);
    cxButton1 = new QPushButton(QStringLiteral("Закрыть"), uiBottomPanel);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    uiBottomPanel->layout()->addWidget(cxButton1);
    // The one button only closes the dialog. Reading and writing go through ReadFromDevice and
    // WriteToDevice.
    connect(cxButton1, &QPushButton::clicked, this, [this] { done(mrOk); });
}

void TFmNetConfig::ShowNetwork(const void* record) {
    _KorvelaNetwork network{};
    zt_korvela_unpack_network(&network, record);
    // AsShown returns the first matching entry, so pairs left from an earlier read could match
    // before the new ones.
    shown_.clear();
    const std::pair<QLineEdit*, uint32_t> fields[] = {{uiAddr, network.IP_ADDR},
                                                      {uiMask, network.NET_MASK},
                                                      {uiGate, network.GATEWAY},
                                                      {uiDNS, network.DNS_SERVER}};
    for (const auto& [edit, address] : fields) {
        edit->setText(AddressText(address));
        shown_.push_back({edit, {edit->text(), address}});
    }
}

const std::pair<QString, uint32_t>* TFmNetConfig::AsShown(const QLineEdit* edit) const {
    for (const auto& [shownEdit, shown] : shown_) {
        // Once the user edits a field, the match fails. If they type the shown text back exactly,
        // it matches again.
        if (shownEdit == edit && shown.first == edit->text())
            return &shown;
    }
    return nullptr;
}

uint32_t TFmNetConfig::Address(const QLineEdit* edit) const {
    const auto* shown = AsShown(edit);
    return shown ? shown->second : ParseAddress(edit);
}

void TFmNetConfig::ReadNetwork() {
    std::vector<uint8_t> buffer;
    if (ReadNetworkData(buffer))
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
        if (!AsShown(edit) && ParseAddress(edit) == INADDR_NONE) {
            ShowMessage(message);
            return false;
        }
    }
    return true;
}

void TFmNetConfig::WriteNetwork() {
    _KorvelaNetwork network{};
    network.IP_ADDR = Address(uiAddr);
    network.NET_MASK = Address(uiMask);
    network.GATEWAY = Address(uiGate);
    network.DNS_SERVER = Address(uiDNS);
    // The four addresses are packed into a second record, and the write lambda sends that packed
    // copy.
    _KorvelaNetwork packed{};
    PackAndWrite([&] { return zt_korvela_pack_network(&packed, &network); },
                 [&](ZtKorvelaHandle d) { return zt_korvela_write_network(d, &packed); });
}

void TFmNetConfig::ReadFromDevice() {
    ReadNetwork();
}

void TFmNetConfig::WriteToDevice() {
    if (CheckAddresses())
        WriteNetwork();
}
