/*
 * Defines every grid text with its English default and a null text, plus the accessors around
 * them. Setting a text stores it and emits the one shared notifier's changed signal; reading
 * returns the set text, or the default while none is set.
 */
#include "cxResourceStrings.h"

#define CX_DEFINE_RESOURCE_STRING(name, english)                                                   \
    TcxResourceString name{#name, QStringLiteral(english), QString()};
CX_GRID_RESOURCE_STRINGS(CX_DEFINE_RESOURCE_STRING)
#undef CX_DEFINE_RESOURCE_STRING

TcxResourceString cxSGridClearSorting{"cxSGridClearSorting", QStringLiteral("Clear Sorting"),
                                      QString()};
TcxResourceString cxSGridFilterClearButton{"cxSGridFilterClearButton",
                                           QStringLiteral("Clear Filter"), QString()};
TcxResourceString cxSGridFilterActiveCheckBox{"cxSGridFilterActiveCheckBox",
                                              QStringLiteral("Filter Active"), QString()};

TcxResourceStringsNotifier* cxResourceStringsChanged() {
    static TcxResourceStringsNotifier notifier;
    return &notifier;
}

void cxSetResourceString(TcxResourceString* rs, const QString& text) {
    // QString's == counts null and empty as equal, so nullness is compared too; otherwise setting
    // "" over an unset text would be skipped and the default would stay.
    if (rs == nullptr || (rs->text == text && rs->text.isNull() == text.isNull()))
        return;
    rs->text = text;
    emit cxResourceStringsChanged()->changed();
}

QString cxGetResourceString(const TcxResourceString* rs) {
    if (rs == nullptr)
        return QString();
    return rs->text.isNull() ? rs->defaultText : rs->text;
}

const std::vector<TcxResourceString*>& cxAllResourceStrings() {
#define CX_ADDRESS_OF(name, english) &name,
    // Built once from the same X list as the definitions, so the order matches the table.
    static const std::vector<TcxResourceString*> all{CX_GRID_RESOURCE_STRINGS(CX_ADDRESS_OF)};
#undef CX_ADDRESS_OF
    return all;
}

const std::vector<TcxResourceString*>& cxExtraResourceStrings() {
    static const std::vector<TcxResourceString*> extra{
        &cxSGridClearSorting, &cxSGridFilterClearButton, &cxSGridFilterActiveCheckBox};
    return extra;
}
