// The receipt texts window: the organisation's taxpayer number, name and
// address, and the receipt header and footer, each multi-line text as a
// fixed number of one-line editors.
#pragma once

#include "fRegisterEditor.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class QLineEdit;
class QPushButton;

struct TRegisterTexts;

class TFmText : public TEditorDialog {
    Q_OBJECT
public:
    explicit TFmText(QWidget* owner);

    QLineEdit* uiOrgInn;
    QLineEdit* uiOrgName1;
    QLineEdit* uiOrgName2;
    QLineEdit* uiOrgName3;
    QLineEdit* uiOrgName4;
    QLineEdit* uiOrgName5;
    QLineEdit* uiOrgAddr1;
    QLineEdit* uiOrgAddr2;
    QLineEdit* uiOrgAddr3;
    QLineEdit* uiOrgAddr4;
    QLineEdit* uiOrgAddr5;
    QLineEdit* uiHeader1;
    QLineEdit* uiHeader2;
    QLineEdit* uiHeader3;
    QLineEdit* uiHeader4;
    QLineEdit* uiHeader5;
    QLineEdit* uiHeader6;
    QLineEdit* uiFooter1;
    QLineEdit* uiFooter2;
    QLineEdit* uiFooter3;
    QLineEdit* uiFooter4;
    QLineEdit* uiFooter5;
    QLineEdit* uiFooter6;
    QPushButton* uiClearNameBtn;
    QPushButton* uiClearAddrBtn;
    QPushButton* uiClearHeaderBtn;
    QPushButton* uiClearFooterBtn;
    QPushButton* uiImportBtn;
    QPushButton* uiExportBtn;

    // The lines of a group, in order.
    std::vector<QLineEdit*> NameLines() const;
    std::vector<QLineEdit*> AddrLines() const;
    std::vector<QLineEdit*> HeaderLines() const;
    std::vector<QLineEdit*> FooterLines() const;

    // Fills the editors.  Given only the texts, every group is written by
    // the joining rules; given what was read, a group the operator leaves
    // as filled goes back with the bytes read.
    void SetData(const QString& inn, const QString& name, const QString& address,
                 const QString& header, const QString& footer);
    void SetData(const TRegisterTexts& texts);
    // Characters the operator may type into a line or the taxpayer number.
    // A longer text put in by the window stays whole until it is edited.
    static int TypingLimit(const QLineEdit* edit);
    // n lines: the text's lines up to its first n LFs, then empty ones; the
    // rest of the text is dropped.  A CR before an LF stays in its line.
    static QStringList SplitLines(const QString& text, int n);
    // The lines in the ANSI code page, trailing blank bytes (0x00..0x20) cut,
    // joined by LF; blank lines after the last line with text are dropped.
    static QByteArray JoinLines(const std::vector<QLineEdit*>& lines);

    void ReadFromDevice();
    void WriteToDevice();
    void uiImportBtnClick();
    void uiExportBtnClick();
    void uiClearNameBtnClick();
    void uiClearAddrBtnClick();
    void uiClearHeaderBtnClick();
    void uiClearFooterBtnClick();

private:
    void ShowLines(const std::vector<QLineEdit*>& lines, const QString& text);
    void Load(QLineEdit* edit, const QString& text);
    // Whether every line of the group holds what the last fill put there.
    bool AsFilled(const std::vector<QLineEdit*>& lines) const;
    void ClearLines(const std::vector<QLineEdit*>& lines);
    std::map<const QLineEdit*, QString> filled_;
    // The blocks as read; empty when the window was filled from texts only.
    QByteArray orgBlock_, headerBlock_, footerBlock_;
};
