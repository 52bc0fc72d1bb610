#include "fLimits.h"

#include "CodePage1251.h"
#include "Conversions.h"
#include "Dialogs.h"
#include "ExceptionBox.h"
#include "uDeviceAction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <cstring>

namespace {

constexpr int kDeptCount = 16;
constexpr int kDeptSize = 16;
constexpr uint32_t kFlagAutoIncass = 1;
constexpr uint32_t kFlagEditPrice = 2;
constexpr __int128 kCountLimit = static_cast<__int128>(UINT64_MAX);

QChar DecimalSeparator() {
    return FormatSettings().DecimalSeparator;
}

QLineEdit* MakeAmountEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // A signed decimal number.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[-+]?[0-9]{0,20}([.,][0-9]{0,15})?")), edit));
    edit->setText(QStringLiteral("0"));
    return edit;
}

QCheckBox* MakeSwitch(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    // The caption stands left of the box.
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

} // namespace

QString LimitCountToText(uint64_t count) {
    QString text = QString::number(count / 10000);
    uint64_t fraction = count % 10000;
    if (fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += DecimalSeparator() + digits;
    }
    return text;
}

std::optional<__int128> LimitTextToCount(const QString& text) {
    const QString s = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        negative = s[i++] == QLatin1Char('-');
    __int128 whole = 0;
    int digits = 0;
    for (; i < s.size() && s[i].isDigit(); ++i, ++digits) {
        whole = whole * 10 + (s[i].unicode() - '0');
        if (whole > kCountLimit)
            return std::nullopt;
    }
    // Up to four decimals make the count; the rest only decides the rounding.
    __int128 fraction = 0;
    int decimals = 0;
    int nextDigit = 0;
    bool restNonZero = false;
    if (i < s.size() && (s[i] == QLatin1Char('.') || s[i] == DecimalSeparator())) {
        for (++i; i < s.size() && s[i].isDigit(); ++i, ++digits) {
            const int d = s[i].unicode() - '0';
            if (decimals < 4)
                fraction = fraction * 10 + d;
            else if (decimals == 4)
                nextDigit = d;
            else if (d != 0)
                restNonZero = true;
            ++decimals;
        }
    }
    if (i != s.size() || digits == 0)
        return std::nullopt;
    for (int k = decimals; k < 4; ++k)
        fraction *= 10;
    __int128 count = whole * 10000 + fraction;
    if (nextDigit > 5 || (nextDigit == 5 && (restNonZero || (count & 1) != 0)))
        ++count;
    if (count > kCountLimit)
        return std::nullopt;
    return negative ? -count : count;
}

TFmLimits::TFmLimits(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FmLimits"));
    setWindowTitle(QStringLiteral("Ограничения"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    setFixedSize(310, 276);

    auto* fields = new QFrame(this);
    fields->setFrameShape(QFrame::StyledPanel);
    fields->setFrameShadow(QFrame::Sunken);
    auto* form = new QFormLayout(fields);

    uiMaxDept = new QSpinBox(fields);
    uiMaxDept->setObjectName(QStringLiteral("uiMaxDept"));
    uiMaxDept->setRange(1, kDeptCount);
    uiMaxDept->setValue(1);
    uiDefDept = new QComboBox(fields);
    uiDefDept->setObjectName(QStringLiteral("uiDefDept"));
    uiDefDept->setEditable(false);
    uiMaxPrice = MakeAmountEdit(fields, "uiMaxPrice");
    uiMaxDeposit = MakeAmountEdit(fields, "uiMaxDeposit");
    uiMaxQuant = MakeAmountEdit(fields, "uiMaxQuant");
    uiAutoIncass = MakeSwitch(fields, "uiAutoIncass", QStringLiteral("Автоинкассация:"));
    uiEditPrice = MakeSwitch(fields, "uiEditPrice", QStringLiteral("Редакт.цены БД:"));

    form->addRow(QStringLiteral("Количество отделов:"), uiMaxDept);
    form->addRow(QStringLiteral("Отдел по умолчанию:"), uiDefDept);
    form->addRow(QStringLiteral("Максимальная цена:"), uiMaxPrice);
    form->addRow(QStringLiteral("Максим. внесение:"), uiMaxDeposit);
    form->addRow(QStringLiteral("Максим. кол-во:"), uiMaxQuant);
    auto* switches = new QHBoxLayout;
    switches->addWidget(uiAutoIncass);
    switches->addWidget(uiEditPrice);
    switches->addStretch(1);
    form->addRow(switches);

    uiLoad = new QPushButton(QStringLiteral("Загрузить"), this);
    uiLoad->setObjectName(QStringLiteral("uiLoad"));
    uiSave = new QPushButton(QStringLiteral("Выгрузить"), this);
    uiSave->setObjectName(QStringLiteral("uiSave"));
    cxButton1 = new QPushButton(QStringLiteral("Закрыть"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(uiLoad);
    buttons->addWidget(uiSave);
    buttons->addStretch(1);
    buttons->addWidget(cxButton1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fields, 1);
    layout->addLayout(buttons);

    connect(uiMaxDept, &QSpinBox::valueChanged, this,
            Guarded([this] { uiMaxDeptPropertiesChange(); }));
    connect(uiLoad, &QPushButton::clicked, this, Guarded([this] { uiLoadClick(); }));
    connect(uiSave, &QPushButton::clicked, this, Guarded([this] { uiSaveClick(); }));
    connect(cxButton1, &QPushButton::clicked, this, [this] { done(mrOk); });
}

TFmLimits::~TFmLimits() = default;

void TFmLimits::SetData(const void* limits, const void* depts) {
    // The combo goes first: its items point at the records being replaced.
    uiDefDept->clear();
    uiDefDept->setCurrentIndex(-1);
    depts_.clear();
    const auto* block = static_cast<const uint8_t*>(depts);
    for (int i = 0; i < kDeptCount; ++i) {
        auto dept = std::make_unique<_KorvelaDept>();
        zt_korvela_unpack_dept(dept.get(), block + i * kDeptSize);
        depts_.push_back(std::move(dept));
    }
    for (const auto& dept : depts_) {
        const QString name = FromAnsi(dept->NAME, strnlen(dept->NAME, sizeof dept->NAME));
        uiDefDept->addItem(name, QVariant::fromValue(reinterpret_cast<quintptr>(dept.get())));
    }
    uiDefDept->setCurrentIndex(-1);

    _KorvelaLimits record{};
    zt_korvela_unpack_limits(&record, limits);
    // Nothing is selected yet, so the count cannot move the default department.
    uiMaxDept->setValue(record.DEPT_COUNT);
    // A number beyond the list selects nothing.
    uiDefDept->setCurrentIndex(record.DEFAULT_DEPT >= 1 && record.DEFAULT_DEPT <= uiDefDept->count()
                                   ? record.DEFAULT_DEPT - 1
                                   : -1);
    uiMaxPrice->setText(LimitCountToText(record.MAX_PRICE));
    uiMaxDeposit->setText(LimitCountToText(record.MAX_DEPOSIT));
    uiMaxQuant->setText(LimitCountToText(record.MAX_QUANT));
    uiAutoIncass->setChecked((record.FLAGS & kFlagAutoIncass) != 0);
    uiEditPrice->setChecked((record.FLAGS & kFlagEditPrice) != 0);
}

void TFmLimits::uiMaxDeptPropertiesChange() {
    const int count = uiMaxDept->value();
    const int selected = uiDefDept->currentIndex() + 1;
    // A count of 1 is also the first digit of a typed two-digit count.
    if (count < selected && count > 1) {
        uiDefDept->setCurrentIndex(count - 1);
        ShowMessage(QStringLiteral("Отдел по умолчанию изменен!"));
    }
}

bool TFmLimits::CheckInput() {
    struct Amount {
        QLineEdit* edit;
        uint64_t* count;
        QString message;
    };
    const std::array<Amount, 3> amounts{{
        {uiMaxPrice, &maxPrice_, QStringLiteral("Некорректное значением Макс.цены")},
        {uiMaxDeposit, &maxDeposit_, QStringLiteral("Некорректное значением Макс.депозита")},
        {uiMaxQuant, &maxQuant_, QStringLiteral("Некорректное значением Макс.количества")},
    }};
    for (const Amount& a : amounts) {
        const std::optional<__int128> count = LimitTextToCount(a.edit->text());
        if (!count || *count <= 0) {
            ShowMessage(a.message);
            return false;
        }
        *a.count = static_cast<uint64_t>(*count);
    }
    return true;
}

void TFmLimits::WriteToDevice() {
    _KorvelaLimits record{};
    record.DEPT_COUNT = static_cast<uint8_t>(uiMaxDept->value());
    record.DEFAULT_DEPT = static_cast<uint8_t>(uiDefDept->currentIndex() + 1);
    record.MAX_PRICE = maxPrice_;
    record.MAX_DEPOSIT = maxDeposit_;
    record.MAX_QUANT = maxQuant_;
    record.FLAGS = (uiAutoIncass->isChecked() ? kFlagAutoIncass : 0) |
                   (uiEditPrice->isChecked() ? kFlagEditPrice : 0);
    uint8_t image[256] = {};
    const int packed = zt_korvela_pack_limits(image, &record);
    if (packed != 0) {
        ShowCodeMessage(QStringLiteral("Ошибка конвертации %d"), packed);
        return;
    }
    TDeviceAction device;
    if (const int error = device.LastError(); error != 0) {
        ShowCodeMessage(QStringLiteral("Ошибка подключения %d"), error);
        return;
    }
    const int result = zt_korvela_write_limits(device.Handle(), image);
    device.Close();
    if (result != 0)
        ShowCodeMessage(QStringLiteral("Ошибка выгрузки данных %d"), result);
    else
        ShowMessage(QStringLiteral("Выгрузка завершена"));
}

void TFmLimits::ReadFromDevice() {
    std::vector<uint8_t> limits(256), depts(256);
    {
        TDeviceAction device;
        if (const int error = device.LastError(); error != 0) {
            ShowCodeMessage(QStringLiteral("Ошибка подключения %d"), error);
            return;
        }
        int result = zt_korvela_read_limits(device.Handle(), limits.data());
        if (result == 0)
            result = zt_korvela_read_depts(device.Handle(), depts.data());
        if (result != 0) {
            ShowCodeMessage(QStringLiteral("Ошибка загрузки данных %d"), result);
            return;
        }
    }
    SetData(limits.data(), depts.data());
}

void TFmLimits::uiLoadClick() {
    ReadFromDevice();
}

void TFmLimits::uiSaveClick() {
    if (CheckInput())
        WriteToDevice();
}
