/*
 * Edits the receipt texts: the taxpayer number, five name lines, five address lines, six header
 * lines and six footer lines. On load each group's text is split at LF across its editors, and
 * Load records in filled_ what each editor was given. On write each group is joined back into ANSI
 * bytes, unless its editors still hold what was loaded and its block came from the register; then
 * the bytes read go back unchanged. Organisation fields are merged into the organisation block as
 * read, so only changed fields differ. TLineLimit limits typing per line while a longer register
 * line stays whole.
 */
#include "fText.h"

#include "CodePage1251.h"
#include "ExceptionBox.h"
#include "fRegisterEditor.h"
#include "uRegisterAction.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Characters the operator may type into a name, address, header or footer line.
constexpr int kLineChars = 22;
constexpr int kInnChars = 12;
constexpr size_t kInnBytes = 12;
// Most bytes kept of a joined name or address, and of a joined header or footer block.
constexpr int kOrgTextBytes = 110;
constexpr int kBlockTextBytes = 255;

// Space, tab, CR and every other control byte count as blank.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// Binds what the operator types to `limit` characters, while a longer text
// that the window put in (a register line) stays whole until the operator
// edits it.  Such a line may only get shorter; a paste into a line within
// the limit keeps what fits.
class TLineLimit : public QValidator {
public:
    TLineLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    int Limit() const { return limit_; }
    // The next text the window puts in, accepted whole.
    void Expect(const QString& text) { last_ = text; }

    // Example with a limit of 22: typing one character at position 5 of a 22-character line gives
    // 23 characters, excess 1 and pos 6; the character at 5 is removed and the line is back to 22.
    // Pasting 5 characters at the end of a 20-character line gives 25, and remove(22, 3) keeps the
    // first 2 pasted. A 30-character register line accepts deletions (shorter than last_) but
    // refuses any growth.
    State validate(QString& input, int& pos) const override {
        if (input == last_ || input.size() <= limit_ || input.size() < last_.size()) {
            last_ = input;
            return Acceptable;
        }
        const qsizetype excess = input.size() - limit_;
        // A cursor before the excess means the new characters cannot all lie before it, so nothing
        // sensible can be removed.
        if (last_.size() > limit_ || pos < excess)
            return Invalid;
        // The characters just inserted stand before the cursor.
        input.remove(pos - excess, excess);
        pos -= static_cast<int>(excess);
        last_ = input;
        return Acceptable;
    }

private:
    int limit_;
    // Mutable because validate is const yet must track the last accepted text.
    mutable QString last_;
};

// A text at or under the limit comes back unchanged.
QByteArray Cut(QByteArray bytes, int limit) {
    bytes.truncate(limit);
    return bytes;
}

} // namespace

TFmText::TFmText(QWidget* owner) : TEditorDialog(owner) {
    setObjectName(QStringLiteral("FmText"));
    setWindowTitle(QStringLiteral("Тексты"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    setFixedSize(415, 401);

    QFont fixed(QStringLiteral("Lucida Console"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPixelSize(11);
    // Each edit owns its validator as a child, so the validator goes when the edit does.
    const auto makeLine = [&](const QString& name, int limit) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setFont(fixed);
        edit->setValidator(new TLineLimit(limit, edit));
        return edit;
    };
    // Names the editors prefix1 to prefixn and stores them in order through the given pointers,
    // which must number at least n.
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
        auto* label = new QLabel(caption);
        // The label's shortcut moves focus to the group's first line.
        label->setBuddy(lines.front());
        grid->addWidget(label, row++, column);
        // One label stands over several lines: each line is named by it and
        // its number, so a screen reader tells them apart.
        QString name = caption;
        // Each caption must end in a colon, because its last character is dropped here.
        name.chop(1); // the colon
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines[i]->setAccessibleName(name + QStringLiteral(", строка ") +
                                        QString::number(i + 1));
            grid->addWidget(lines[i], row++, column);
        }
        grid->addWidget(clear, row, column, Qt::AlignRight);
    };
    auto* innLabel = new QLabel(QStringLiteral("ИНН предприятия:"));
    innLabel->setBuddy(uiOrgInn);
    grid->addWidget(innLabel, 0, 0);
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
    // These orders set which text line goes into which editor on load and on join.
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

// Example: "A\nB" with n = 5 gives "A", "B" and three empty lines, while "A\nB\nC" with n = 2
// gives "A" and "B" and drops "C".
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
        // Trailing blanks are cut from the bytes after conversion, not from the QString.
        while (!b.isEmpty() && IsBlank(b.back()))
            b.chop(1);
        bytes.push_back(std::move(b));
    }
    // A line with only blank bytes is empty once its trailing blanks are cut.
    size_t count = bytes.size();
    // Empty lines inside the text are kept: "Shop  ", "", "x", "", "" joins to "Shop\n\nx".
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

int TFmText::TypingLimit(const QLineEdit* edit) {
    const auto* limit = dynamic_cast<const TLineLimit*>(edit->validator());
    // An edit without a TLineLimit falls back to its maxLength.
    return limit ? limit->Limit() : edit->maxLength();
}

void TFmText::Load(QLineEdit* edit, const QString& text) {
    // The validator first records the text as its last one, so later edits of a line longer than
    // the limit are measured against it.
    if (auto* limit = dynamic_cast<TLineLimit*>(const_cast<QValidator*>(edit->validator())))
        limit->Expect(text);
    edit->setText(text);
    // A line longer than the edit is read from its start.
    edit->setCursorPosition(0);
    // What the edit actually holds after setText is stored, so AsFilled compares like with like.
    filled_[edit] = edit->text();
}

void TFmText::ShowLines(const std::vector<QLineEdit*>& lines, const QString& text) {
    // SplitLines always returns lines.size() entries, so the indexing below stays in range.
    const QStringList split = SplitLines(text, static_cast<int>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i)
        Load(lines[i], AnsiClip(split[static_cast<qsizetype>(i)], 0));
}

bool TFmText::AsFilled(const std::vector<QLineEdit*>& lines) const {
    for (const QLineEdit* line : lines) {
        // An editor never loaded counts as changed.
        const auto it = filled_.find(line);
        if (it == filled_.end() || it->second != line->text())
            return false;
    }
    return true;
}

void TFmText::SetData(const QString& inn, const QString& name, const QString& address,
                      const QString& header, const QString& footer) {
    Load(uiOrgInn, inn);
    ShowLines(NameLines(), name);
    ShowLines(AddrLines(), address);
    ShowLines(HeaderLines(), header);
    ShowLines(FooterLines(), footer);
    // With texts only there are no bytes read, so every group is rebuilt by joining on write.
    orgBlock_.clear();
    headerBlock_.clear();
    footerBlock_.clear();
}

void TFmText::SetData(const TRegisterTexts& texts) {
    // The text overload clears the blocks, so they must be assigned after it.
    SetData(texts.Inn, texts.OrgName, texts.OrgAddr, texts.Header, texts.Footer);
    orgBlock_ = texts.OrgBlock;
    headerBlock_ = texts.HeaderBlock;
    footerBlock_ = texts.FooterBlock;
}

void TFmText::ReadFromDevice() {
    TRegisterTexts texts;
    // The editors and blocks change only when the whole read succeeded.
    if (ReadFromRegister({[&](ZtKorvelaHandle d) { return ReadRegisterTexts(d, texts); }}))
        SetData(texts);
}

void TFmText::WriteToDevice() {
    // A group the operator left as read goes back with the bytes read; the
    // others by the joining rules.
    const bool fromRegister = orgBlock_.size() == int(sizeof(_KorvelaTextBlock::TEXT));
    // Left zeroed when nothing was read, so the read fields it feeds are then empty.
    _KorvelaOrgInfo read{};
    if (fromRegister)
        zt_korvela_unpack_orginfo(&read, orgBlock_.constData());
    _KorvelaOrgInfo org{};
    if (fromRegister && AsFilled({uiOrgInn}))
        std::memcpy(org.INN, read.INN, sizeof org.INN);
    else
        SetFieldText(org.INN, TrimBlanks(uiOrgInn->text()), kInnBytes);
    const auto orgText = [&](char* field, const char* readField,
                             const std::vector<QLineEdit*>& lines) {
        if (fromRegister && AsFilled(lines)) {
            // The name and address fields are both copied with the size of ORG_NAME.
            std::memcpy(field, readField, sizeof org.ORG_NAME);
            return;
        }
        const QByteArray text = Cut(JoinLines(lines), kOrgTextBytes);
        // org is zero-initialised, so the bytes after a text of up to 110 stay zero.
        std::memcpy(field, text.constData(), static_cast<size_t>(text.size()));
    };
    orgText(org.ORG_NAME, read.ORG_NAME, NameLines());
    orgText(org.ORG_ADDR, read.ORG_ADDR, AddrLines());
    _KorvelaTextBlock orgImage{};
    if (fromRegister)
        std::memcpy(orgImage.TEXT, orgBlock_.constData(), sizeof orgImage.TEXT);

    const auto blockText = [this](const QByteArray& readBlock,
                                  const std::vector<QLineEdit*>& lines) {
        // An untouched group with a full-size read block goes back byte for byte.
        if (readBlock.size() == int(sizeof(_KorvelaTextBlock::TEXT)) && AsFilled(lines))
            return readBlock;
        // Otherwise the text, cut to 255 bytes, is placed at the start of a zeroed block the size
        // of TEXT.
        QByteArray block(sizeof(_KorvelaTextBlock::TEXT), '\0');
        const QByteArray text = Cut(JoinLines(lines), kBlockTextBytes);
        block.replace(0, text.size(), text);
        return block;
    };
    const QByteArray header = blockText(headerBlock_, HeaderLines());
    const QByteArray footer = blockText(footerBlock_, FooterLines());

    _KorvelaTextBlock block{};
    // Builds one action per block; each copies its bytes into the shared block just before
    // writing, and captures the bytes by value so they outlive this lambda.
    const auto write = [&block](const QByteArray& bytes, auto writeBlock) {
        return [&block, bytes, writeBlock](ZtKorvelaHandle d) {
            std::memcpy(block.TEXT, bytes.constData(), sizeof block.TEXT);
            return writeBlock(d, &block);
        };
    };
    // One connection, in this order; the first failure ends it and what was
    // written before stays.  A failed connection counts as a failed write.
    const bool written = RunRegisterAction(
        {{[&](ZtKorvelaHandle d) {
              // Without a read image, the freshly packed org info is written as it is. With one,
              // only fields that differ between org and read are merged into the image, at packed
              // offsets 0, 16 and 136, and the image is written.
              zt_korvela_pack_orginfo(&block, &org);
              if (fromRegister) {
                  MergeChangedFields(reinterpret_cast<uint8_t*>(orgImage.TEXT),
                                     reinterpret_cast<const uint8_t*>(block.TEXT), &org, &read,
                                     {{offsetof(_KorvelaOrgInfo, INN), 13, 0, 13},
                                      {offsetof(_KorvelaOrgInfo, ORG_NAME), 111, 16, 111},
                                      {offsetof(_KorvelaOrgInfo, ORG_ADDR), 111, 136, 111}});
                  block = orgImage;
              }
              return zt_korvela_write_orginfo(d, &block);
          },
          TRegisterMessage::Save},
         {write(header, zt_korvela_write_header), TRegisterMessage::Save},
         {write(footer, zt_korvela_write_footer), TRegisterMessage::Save}},
        TRegisterMessage::Save);
    if (written)
        ShowRegisterMessage(TRegisterMessage::SaveDone);
}

void TFmText::uiImportBtnClick() {
    // Import replaces every editor with what the register holds.
    ReadFromDevice();
}

void TFmText::uiExportBtnClick() {
    WriteToDevice();
}

void TFmText::uiClearNameBtnClick() {
    // Clearing changes the text, so AsFilled fails and the group is rebuilt from empty lines,
    // giving empty text on write.
    ClearLines(NameLines());
}

void TFmText::uiClearAddrBtnClick() {
    ClearLines(AddrLines());
}

void TFmText::uiClearHeaderBtnClick() {
    ClearLines(HeaderLines());
}

void TFmText::uiClearFooterBtnClick() {
    ClearLines(FooterLines());
}

void TFmText::ClearLines(const std::vector<QLineEdit*>& lines) {
    // Clearing an editor also passes its text through the validator, and empty text is always
    // accepted.
    for (QLineEdit* line : lines)
        line->clear();
}
