// The main window's commands for the limits, receipt texts and network
// windows, and the key macro window.
#include "fLimits.h"
#include "fMacros.h"
#include "fMain.h"
#include "fNetConfig.h"
#include "fText.h"
#include "uDeviceAction.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

// One connection for the reads a window needs before it opens: true when
// every read returned 0; else the failure was shown.
bool PreRead(const std::function<int(ZtKorvelaHandle)>& reads) {
    TDeviceAction device;
    if (const int error = device.LastError(); error != 0) {
        ShowCodeMessage(QStringLiteral("Ошибка подключения %d"), error);
        return false;
    }
    const int result = reads(device.Handle());
    device.Close();
    if (result != 0) {
        ShowCodeMessage(QStringLiteral("Ошибка загрузки данных %d"), result);
        return false;
    }
    return true;
}

} // namespace

void TFmMain::cmLimitsClick() {
    std::vector<uint8_t> limits(256), depts(256);
    if (!PreRead([&](ZtKorvelaHandle device) {
            const int result = zt_korvela_read_limits(device, limits.data());
            return result != 0 ? result : zt_korvela_read_depts(device, depts.data());
        }))
        return;
    const auto form = std::make_unique<TFmLimits>(this);
    form->SetData(limits.data(), depts.data());
    form->exec();
}

void TFmMain::cmTextsClick() {
    TReceiptTexts texts;
    if (!PreRead([&](ZtKorvelaHandle device) { return ReadReceiptTexts(device, texts); }))
        return;
    const auto form = std::make_unique<TFmText>(this);
    form->SetData(texts.Inn, texts.Name, texts.Address, texts.Header, texts.Footer);
    form->exec();
}

void TFmMain::cmNetworkClick() {
    std::vector<uint8_t> network(256);
    if (!PreRead([&](ZtKorvelaHandle device) {
            return zt_korvela_read_network(device,
                                           reinterpret_cast<_KorvelaNetwork*>(network.data()));
        }))
        return;
    const auto form = std::make_unique<TFmNetConfig>(this);
    form->ShowNetwork(network.data());
    form->exec();
}

void TFmMain::N6Click() {
    const auto form = std::make_unique<TFmMacros>(this);
    form->exec();
}
