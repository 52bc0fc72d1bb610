// What every register editor shares: one connection per action, the
// messages with which an action reports its outcome, the fixed-width text
// fields of the register's records and the modal showing of an editor.
//
// Every register action runs on the GUI thread, opens its own connection
// with the address and port of uParams at that moment, and closes it on
// every path before it returns; nothing stays connected between actions.
#pragma once

#include <zt_korvela.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QDialog;
class QWidget;

// The outcome messages of register actions; each but SaveDone carries the
// code of the step that failed, written as a signed decimal number.
enum class TRegisterMessage {
    Connect, // "Ошибка подключения %d": zt_korvela_getlasterror after open
    Load,    // "Ошибка загрузки данных %d": a read
    Save,    // "Ошибка выгрузки данных %d": a write
    Convert, // "Ошибка конвертации %d": a pack before a write
    Sync,    // "Ошибка синхронизации %d": the fresh read before a write
    SaveDone // "Выгрузка завершена"
};

QString RegisterMessageText(TRegisterMessage message, int code = 0);
// Shown in the plain message box (one OK button) of Dialogs.h.
void ShowRegisterMessage(TRegisterMessage message, int code = 0);

// One connection to the configured register, closed by the destructor (or
// earlier by Close).  The address goes as 8-bit text in the ANSI code page,
// the port as the low 16 bits of the configured one.
// The connect error of a device that zt_korvela_open returned: its last
// socket error, or 10055 (no buffer space) for the null handle that open
// gives only when memory ran out, which would otherwise read as connected.
inline int DeviceOpenError(ZtKorvelaHandle device) {
    constexpr int kNoBufferSpace = 10055;
    return device ? zt_korvela_getlasterror(device) : kNoBufferSpace;
}

class TDeviceConnection {
public:
    TDeviceConnection();
    ~TDeviceConnection();
    TDeviceConnection(const TDeviceConnection&) = delete;
    TDeviceConnection& operator=(const TDeviceConnection&) = delete;

    ZtKorvelaHandle Handle() const { return device_; }
    // The socket error right after open; 0 when connected.
    int Error() const { return error_; }
    void Close();

private:
    ZtKorvelaHandle device_ = nullptr;
    int error_ = 0;
};

// One step of an action: returns 0 or the code to report with `failure`.
// Steps that do not talk to the register (packing) ignore the handle.
struct TRegisterStep {
    std::function<int(ZtKorvelaHandle)> run;
    TRegisterMessage failure;
};

// Opens a connection; when zt_korvela_getlasterror is not 0 shows
// `connectFailure` with it.  Otherwise runs the steps in order until one
// fails, closes the connection and shows that step's message with its code.
// The connection is closed before any message is shown.  Returns true when
// the connection and every step succeeded; shows nothing then.
bool RunRegisterAction(std::initializer_list<TRegisterStep> steps,
                       TRegisterMessage connectFailure = TRegisterMessage::Connect);

// Reads into buffers with one connection, reporting a failure with "Ошибка
// загрузки данных %d": the pre-read of the editor commands and the editors'
// "Загрузить".
bool ReadFromRegister(std::initializer_list<std::function<int(ZtKorvelaHandle)>> reads);

// "Выгрузить" of an image built from the window's records alone: `pack`
// fills it (a failure shows "Ошибка конвертации %d" and nothing connects),
// then `write` sends it with one connection.  Ends with "Выгрузка завершена"
// or the message of the step that failed; returns true on success.
bool PackAndWrite(const std::function<int()>& pack,
                  const std::function<int(ZtKorvelaHandle)>& write);

// ---- Records ----------------------------------------------------------------

// Unpacks `count` records of `stride` bytes each from the start of `src`.
template <class Record>
std::vector<Record> UnpackRecords(const void* src, std::size_t count, std::size_t stride,
                                  int (*unpack)(Record*, const void*)) {
    std::vector<Record> records(count);
    const auto* bytes = static_cast<const uint8_t*>(src);
    for (std::size_t i = 0; i < count; ++i)
        unpack(&records[i], bytes + i * stride);
    return records;
}

// Packs the records one after another, `stride` bytes each, into `dst`.
// Returns 0, or the first pack's non-zero result (the rest are not packed).
template <class Record>
int PackRecords(void* dst, const std::vector<Record>& records, std::size_t stride,
                int (*pack)(void*, const Record*)) {
    auto* bytes = static_cast<uint8_t*>(dst);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (const int rc = pack(bytes + i * stride, &records[i]))
            return rc;
    }
    return 0;
}

// The text of a fixed-width register field: its bytes up to the first NUL,
// or all of them when it holds none, from the ANSI code page.
QString FieldText(const char* field, std::size_t size);
template <std::size_t N> QString FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}

// Stores the text in the code page, cut to at most maxBytes bytes (at most
// size - 1), and fills the rest of the field with zero bytes.
void SetFieldText(char* field, std::size_t size, const QString& text, std::size_t maxBytes);
template <std::size_t N>
void SetFieldText(char (&field)[N], const QString& text, std::size_t maxBytes = N - 1) {
    SetFieldText(field, N, text, maxBytes);
}

// ---- Operator input ---------------------------------------------------------

// The text without characters of codes 0..32 at either end.
QString TrimBlanks(const QString& text);
// True when something is left of the name after trimming; otherwise shows
// "Имя не может быть пустым" and returns false.
bool CheckName(const QString& text);

// ---- The receipt texts ------------------------------------------------------

// The five texts the receipt texts editor shows, as read from the register.
struct TRegisterTexts {
    QString Inn;     // taxpayer number
    QString OrgName; // organisation name
    QString OrgAddr; // organisation address
    QString Header;  // receipt header
    QString Footer;  // receipt footer
    // The three blocks as read (256 bytes each), so that a text the
    // operator did not change goes back as the register holds it.
    QByteArray OrgBlock, HeaderBlock, FooterBlock;
};

// Reads the organisation block, then the receipt header, then the footer;
// the first read that fails ends the reads and its code is returned.  `texts`
// is changed only when every read succeeded.
int ReadRegisterTexts(ZtKorvelaHandle device, TRegisterTexts& texts);

// ---- Showing a window modally -----------------------------------------------

// Shows the form modally and returns its result.  Tests replace the way it
// is shown (the hook gets the filled form and returns at once).
int ShowModalForm(QDialog& form);

// The last steps of an editor command, after its pre-read succeeded: creates
// the form owned by `owner`, fills it, shows it modally and destroys it.
template <class Form, class Fill> void ShowEditorForm(QWidget* owner, Fill&& fill) {
    const std::unique_ptr<Form> form = std::make_unique<Form>(owner);
    fill(*form);
    ShowModalForm(*form);
}
using TModalFormHook = std::function<int(QDialog&)>;
// Installs a hook (empty restores exec()); returns the previous one.
TModalFormHook SetModalFormHook(TModalFormHook hook);
