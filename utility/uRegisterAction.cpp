/*
 * Runs register actions: each action builds a TDeviceConnection from the current uParams values,
 * runs its steps through RunRegisterAction, and turns the first non-zero code into a message box
 * only after the connection is closed and the wait cursor restored. ReadFromRegister and
 * PackAndWrite are built on RunRegisterAction, and ReadRegisterTexts is a read step of that kind
 * that fills a TRegisterTexts. The field helpers convert between fixed-width, NUL-padded byte
 * fields and QString through CodePage1251. ShowModalForm goes through a process-wide hook that
 * SetModalFormHook swaps, and falls back to exec() when no hook is set.
 */
#include "uRegisterAction.h"

#include "CodePage1251.h"
#include "Dialogs.h"
#include "uParams.h"

#include <QDialog>
#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A function-local static, so the hook exists on its first use; an empty std::function means that
// no hook is installed.
TModalFormHook& ModalHook() {
    static TModalFormHook hook;
    return hook;
}

// The operator sees that the program waits for the register; restored
// before any message so the box does not show a busy cursor.
class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { Restore(); }
    // active_ makes an early Restore and the later destructor together pop the override cursor
    // only once; Qt's override cursors stack, so a second restore would remove a cursor set
    // elsewhere.
    void Restore() {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
        active_ = false;
    }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool active_ = true;
};

} // namespace

// Picks a format with one %1 and fills it with the code, so Load with -5 ends in "-5"; SaveDone
// returns its fixed text and ignores the code.
QString RegisterMessageText(TRegisterMessage message, int code) {
    const char* format = "";
    switch (message) {
    case TRegisterMessage::Connect:
        format = "Ошибка подключения %1";
        break;
    case TRegisterMessage::Load:
        format = "Ошибка загрузки данных %1";
        break;
    case TRegisterMessage::Save:
        format = "Ошибка выгрузки данных %1";
        break;
    case TRegisterMessage::Convert:
        format = "Ошибка конвертации %1";
        break;
    case TRegisterMessage::Sync:
        format = "Ошибка синхронизации %1";
        break;
    case TRegisterMessage::SaveDone:
        return QStringLiteral("Выгрузка завершена");
    }
    return QString::fromUtf8(format).arg(code);
}

void ShowRegisterMessage(TRegisterMessage message, int code) {
    ShowMessage(RegisterMessageText(message, code));
}

TDeviceConnection::TDeviceConnection() {
    // QByteArray keeps a terminating NUL, so an empty address passes "".
    const QByteArray host = ToAnsi(DeviceAddress);
    device_ = zt_korvela_open(host.constData(), DeviceConnectPort());
    // The open error is only stored here; RunRegisterAction tests Error() and closes the
    // connection before it reports.
    error_ = DeviceOpenError(device_);
}

TDeviceConnection::~TDeviceConnection() {
    Close();
}

// Resetting the handle makes the destructor's later Close pass nullptr instead of the handle that
// was just closed.
void TDeviceConnection::Close() {
    zt_korvela_close(device_);
    device_ = nullptr;
}

// The TWaitCursor is declared before the connection, so on a normal return the connection is
// destroyed first and the cursor restored last. The failure paths close and restore explicitly
// before the message, so the box never appears over a busy cursor or an open connection. Every
// step gets the same handle.
bool RunRegisterAction(std::initializer_list<TRegisterStep> steps,
                       TRegisterMessage connectFailure) {
    TWaitCursor wait;
    TDeviceConnection connection;
    if (const int error = connection.Error()) {
        connection.Close();
        wait.Restore();
        ShowRegisterMessage(connectFailure, error);
        return false;
    }
    for (const TRegisterStep& step : steps) {
        if (const int rc = step.run(connection.Handle())) {
            connection.Close();
            wait.Restore();
            ShowRegisterMessage(step.failure, rc);
            return false;
        }
    }
    return true;
}

// Capturing reads by reference works because RunRegisterAction runs the step before
// ReadFromRegister returns.
bool ReadFromRegister(std::initializer_list<std::function<int(ZtKorvelaHandle)>> reads) {
    // Run as one step, so the reads share one connection and stop at the
    // first failure.
    return RunRegisterAction({{[&reads](ZtKorvelaHandle device) {
                                   for (const auto& read : reads) {
                                       if (const int rc = read(device))
                                           return rc;
                                   }
                                   return 0;
                               },
                               TRegisterMessage::Load}});
}

bool PackAndWrite(const std::function<int()>& pack,
                  const std::function<int(ZtKorvelaHandle)>& write) {
    // pack runs before any connection opens, so a conversion failure never reaches the register;
    // SaveDone is shown only after the write step returned 0.
    if (const int rc = pack()) {
        ShowRegisterMessage(TRegisterMessage::Convert, rc);
        return false;
    }
    if (!RunRegisterAction({{write, TRegisterMessage::Save}}))
        return false;
    ShowRegisterMessage(TRegisterMessage::SaveDone);
    return true;
}

QString FieldText(const char* field, std::size_t size) {
    // memchr stops at size, so a field filled to its end with no NUL still converts without
    // reading past it; a 4-byte field "AB\0X" gives "AB".
    const auto* end = static_cast<const char*>(std::memchr(field, 0, size));
    return FromAnsi(field, end ? static_cast<std::size_t>(end - field) : size);
}

void SetFieldText(char* field, std::size_t size, const QString& text, std::size_t maxBytes) {
    if (size == 0)
        return;
    const QByteArray bytes = ToAnsi(text);
    // size - 1 always leaves one NUL at the end: with size 10, maxBytes 20 and a 12-byte text, 9
    // bytes are copied and byte 9 stays zero. The memset clears any longer text stored before.
    const std::size_t n = std::min({static_cast<std::size_t>(bytes.size()), maxBytes, size - 1});
    std::memset(field, 0, size);
    std::memcpy(field, bytes.constData(), n);
}

// Example: "  \tAB \n" gives "AB"; a text of blanks only gives an empty string, which CheckName
// treats as no name.
QString TrimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

bool CheckName(const QString& text) {
    if (!TrimBlanks(text).isEmpty())
        return true;
    ShowMessage(QStringLiteral("Имя не может быть пустым"));
    return false;
}

int ReadRegisterTexts(ZtKorvelaHandle device, TRegisterTexts& texts) {
    // One buffer serves all three reads. raw() copies it right after each read and before the next
    // read overwrites it, and the organisation fields are unpacked from it first.
    _KorvelaTextBlock block{};
    if (const int rc = zt_korvela_read_orginfo(device, block.TEXT))
        return rc;
    _KorvelaOrgInfo org{};
    zt_korvela_unpack_orginfo(&org, block.TEXT);
    const auto raw = [&block] {
        return QByteArray(reinterpret_cast<const char*>(block.TEXT), sizeof block.TEXT);
    };
    TRegisterTexts read;
    read.OrgBlock = raw();
    read.Inn = FieldText(org.INN);
    read.OrgName = FieldText(org.ORG_NAME);
    read.OrgAddr = FieldText(org.ORG_ADDR);
    if (const int rc = zt_korvela_read_header(device, &block))
        return rc;
    read.Header = FieldText(block.TEXT);
    read.HeaderBlock = raw();
    if (const int rc = zt_korvela_read_footer(device, &block))
        return rc;
    read.Footer = FieldText(block.TEXT);
    read.FooterBlock = raw();
    texts = std::move(read);
    return 0;
}

int ShowModalForm(QDialog& form) {
    // A non-empty hook takes over entirely; otherwise exec() runs a local event loop until the
    // dialog closes.
    if (const TModalFormHook& hook = ModalHook())
        return hook(form);
    return form.exec();
}

TModalFormHook SetModalFormHook(TModalFormHook hook) {
    // Returning the previous hook lets a test put it back afterwards.
    return std::exchange(ModalHook(), std::move(hook));
}
