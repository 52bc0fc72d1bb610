#include "fText.h"

#include "CodePage1251.h"
#include "ExceptionBox.h"
#include "uRegisterAction.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kLineChars = 22;
constexpr int kInnChars = 12;
constexpr size_t kInnBytes = 12;
constexpr int kOrgTextBytes = 110;
constexpr int kBlockTextBytes = 255;

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// Lets the operator type up to `limit` characters, but shows a longer text
// from the register whole, so that a fill followed by a write loses nothing.
void SetLine(QLineEdit* edit, const QString& text, int limit) {
    edit->setMaxLength(std::max(limit, static_cast<int>(text.size())));
    edit->setText(text);
}

QByteArray Cut(QByteArray bytes, int limit) {
    bytes.truncate(limit);
    return bytes;
}

// Writes text at the start of a zeroed block.
void FillBlock(_KorvelaTextBlock& block, const QByteArray& text) {
    std::memset(block.TEXT, 0, sizeof block.TEXT);
    std::memcpy(block.TEXT, text.constData(),
                std::min(static_cast<size_t>(text.size()), sizeof block.TEXT - 1));
}

} // namespace

TFmText::TFmText(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FmText"));
    setWindowTitle(QStringLiteral("Тексты"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    setFixedSize(415, 401);

    QFont fixed(QStringLiteral("Lucida Console"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPixelSize(11);
    const auto makeLine = [&](const QString& name, int limit) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setFont(fixed);
        edit->setMaxLength(limit);
        return edit;
    };
    const auto makeGroup = [&](const char* prefix, int n, std::vector<QLineEdit**> members) {
        for (int i = 0; i < n; ++i)
            *members[i] =
                makeLine(QString::fromLatin1(prefix) + QString::number(i + 1), kLineChars);
    };
    uiOrgInn = makeLine(QStringLiteral("uiOrgInn"), kInnChars);
    makeGroup("uiOrgName", 5, {&uiOrgName1, &uiOrgName2, &uiOrgName3, &uiOrgName4, &uiOrgName5});
    makeGroup("uiOrgAddr", 5, {&uiOrgAddr1, &uiOrgAddr2, &uiOrgAddr3, &uiOrgAddr4, &uiOrgAddr5});
    makeGroup("uiHeader", 6,
              {&uiHeader1, &uiHeader2, &uiHeader3, &uiHeader4, &uiHeader5, &uiHeader6});
    makeGroup("uiFooter", 6,
              {&uiFooter1, &uiFooter2, &uiFooter3, &uiFooter4, &uiFooter5, &uiFooter6});

    const auto makeButton = [this](const char* name, const QString& caption) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    uiClearNameBtn = makeButton("uiClearNameBtn", QStringLiteral("Очистить"));
    uiClearAddrBtn = makeButton("uiClearAddrBtn", QStringLiteral("Очистить"));
    uiClearHeaderBtn = makeButton("uiClearHeaderBtn", QStringLiteral("Очистить"));
    uiClearFooterBtn = makeButton("uiClearFooterBtn", QStringLiteral("Очистить"));
    uiImportBtn = makeButton("uiImportBtn", QStringLiteral("Загрузить"));
    uiExportBtn = makeButton("uiExportBtn", QStringLiteral("Выгрузить"));

    // Two columns: name and header on the left, address and footer on the right.
    auto* grid = new QGridLayout;
    const auto addColumn = [grid](int column, int row, const QString& caption,
                                  const std::vector<QLineEdit*>& lines, QPushButton* clear) {
        grid->addWidget(new QLabel(caption), row++, column);
        for (QLineEdit* line : lines)
            grid->addWidget(line, row++, column);
        grid->addWidget(clear, row, column, Qt::AlignRight);
    };
    grid->addWidget(new QLabel(QStringLiteral("ИНН предприятия:")), 0, 0);
    grid->addWidget(uiOrgInn, 0, 1);
    addColumn(0, 1, QStringLiteral("Наименование предприятия:"), NameLines(), uiClearNameBtn);
    addColumn(1, 1, QStringLiteral("Адрес предприятия:"), AddrLines(), uiClearAddrBtn);
    addColumn(0, 8, QStringLiteral("Заголовок чека:"), HeaderLines(), uiClearHeaderBtn);
    addColumn(1, 8, QStringLiteral("Подвал чека:"), FooterLines(), uiClearFooterBtn);
    grid->setVerticalSpacing(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(uiImportBtn);
    buttons->addWidget(uiExportBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(uiClearNameBtn, &QPushButton::clicked, this,
            Guarded([this] { uiClearNameBtnClick(); }));
    connect(uiClearAddrBtn, &QPushButton::clicked, this,
            Guarded([this] { uiClearAddrBtnClick(); }));
    connect(uiClearHeaderBtn, &QPushButton::clicked, this,
            Guarded([this] { uiClearHeaderBtnClick(); }));
    connect(uiClearFooterBtn, &QPushButton::clicked, this,
            Guarded([this] { uiClearFooterBtnClick(); }));
    connect(uiImportBtn, &QPushButton::clicked, this, Guarded([this] { uiImportBtnClick(); }));
    connect(uiExportBtn, &QPushButton::clicked, this, Guarded([this] { uiExportBtnClick(); }));
}

std::vector<QLineEdit*> TFmText::NameLines() const {
    return {uiOrgName1, uiOrgName2, uiOrgName3, uiOrgName4, uiOrgName5};
}
std::vector<QLineEdit*> TFmText::AddrLines() const {
    return {uiOrgAddr1, uiOrgAddr2, uiOrgAddr3, uiOrgAddr4, uiOrgAddr5};
}
std::vector<QLineEdit*> TFmText::HeaderLines() const {
    return {uiHeader1, uiHeader2, uiHeader3, uiHeader4, uiHeader5, uiHeader6};
}
std::vector<QLineEdit*> TFmText::FooterLines() const {
    return {uiFooter1, uiFooter2, uiFooter3, uiFooter4, uiFooter5, uiFooter6};
}

QStringList TFmText::SplitLines(const QString& text, int n) {
    QStringList lines;
    QString rest = text;
    for (int i = 0; i < n; ++i) {
        const qsizetype lf = rest.indexOf(QLatin1Char('\n'));
        if (lf >= 0) {
            lines << rest.left(lf);
            rest = rest.mid(lf + 1);
        } else {
            lines << rest;
            rest.clear();
        }
    }
    return lines;
}

QByteArray TFmText::JoinLines(const std::vector<QLineEdit*>& lines) {
    std::vector<QByteArray> bytes;
    for (QLineEdit* line : lines) {
        QByteArray b = ToAnsi(line->text());
        while (!b.isEmpty() && IsBlank(b.back()))
            b.chop(1);
        bytes.push_back(std::move(b));
    }
    // A line with only blank bytes is empty once its trailing blanks are cut.
    size_t count = bytes.size();
    while (count > 0 && bytes[count - 1].isEmpty())
        --count;
    QByteArray text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += '\n';
        text += bytes[i];
    }
    return text;
}

void TFmText::ShowLines(const std::vector<QLineEdit*>& lines, const QString& text) {
    const QStringList split = SplitLines(text, static_cast<int>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i)
        SetLine(lines[i], AnsiClip(split[static_cast<qsizetype>(i)], 0), kLineChars);
}

void TFmText::SetData(const QString& inn, const QString& name, const QString& address,
                      const QString& header, const QString& footer) {
    SetLine(uiOrgInn, inn, kInnChars);
    ShowLines(NameLines(), name);
    ShowLines(AddrLines(), address);
    ShowLines(HeaderLines(), header);
    ShowLines(FooterLines(), footer);
}

void TFmText::SetData(const TRegisterTexts& texts) {
    SetData(texts.Inn, texts.OrgName, texts.OrgAddr, texts.Header, texts.Footer);
}

void TFmText::ReadFromDevice() {
    TRegisterTexts texts;
    if (ReadFromRegister({[&](ZtKorvelaHandle d) { return ReadRegisterTexts(d, texts); }}))
        SetData(texts);
}

void TFmText::WriteToDevice() {
    _KorvelaOrgInfo org{};
    SetFieldText(org.INN, TrimBlanks(uiOrgInn->text()), kInnBytes);
    const QByteArray name = Cut(JoinLines(NameLines()), kOrgTextBytes);
    const QByteArray address = Cut(JoinLines(AddrLines()), kOrgTextBytes);
    std::memcpy(org.ORG_NAME, name.constData(), static_cast<size_t>(name.size()));
    std::memcpy(org.ORG_ADDR, address.constData(), static_cast<size_t>(address.size()));
    const QByteArray header = Cut(JoinLines(HeaderLines()), kBlockTextBytes);
    const QByteArray footer = Cut(JoinLines(FooterLines()), kBlockTextBytes);

    _KorvelaTextBlock block{};
    const auto write = [&block](const QByteArray& text, auto writeBlock) {
        return [&block, text, writeBlock](ZtKorvelaHandle d) {
            FillBlock(block, text);
            return writeBlock(d, &block);
        };
    };
    // One connection, in this order; the first failure ends it and what was
    // written before stays.  A failed connection counts as a failed write.
    const bool written =
        RunRegisterAction({{[&](ZtKorvelaHandle d) {
                                zt_korvela_pack_orginfo(&block, &org);
                                return zt_korvela_write_orginfo(d, &block);
                            },
                            TRegisterMessage::Save},
                           {write(header, zt_korvela_write_header), TRegisterMessage::Save},
                           {write(footer, zt_korvela_write_footer), TRegisterMessage::Save}},
                          TRegisterMessage::Save);
    if (written)
        ShowRegisterMessage(TRegisterMessage::SaveDone);
}

void TFmText::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFmText::uiImportBtnClick() {
    ReadFromDevice();
}

void TFmText::uiExportBtnClick() {
    WriteToDevice();
}

void TFmText::uiClearNameBtnClick() {
    for (QLineEdit* line : NameLines())
        SetLine(line, QString(), kLineChars);
}

void TFmText::uiClearAddrBtnClick() {
    for (QLineEdit* line : AddrLines())
        SetLine(line, QString(), kLineChars);
}

void TFmText::uiClearHeaderBtnClick() {
    for (QLineEdit* line : HeaderLines())
        SetLine(line, QString(), kLineChars);
}

void TFmText::uiClearFooterBtnClick() {
    for (QLineEdit* line : FooterLines())
        SetLine(line, QString(), kLineChars);
}
