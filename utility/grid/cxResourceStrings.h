// The grid layer's texts. Every text the grid shows is read from this table
// when it is shown, so replacing a text (cxSetResourceString) after the grid
// was created takes effect at the next paint or the next menu.
//
// Texts registered here that no element of this layer shows (the filter
// builder's file handling and its group/tree elements are not built):
// cxSFilterNotCaption, cxSFilterBoolOperatorAnd, cxSFilterBoolOperatorOr,
// cxSFilterBoolOperatorNotAnd, cxSFilterBoolOperatorNotOr,
// cxSFilterRootButtonCaption, cxSFilterAddGroup, cxSFilterGroupCaption,
// cxSFilterRootGroupCaption, cxSFilterControlNullString,
// cxSFilterErrorBuilding, cxSFilterControlDialogCaption,
// cxSFilterControlDialogNewFile, cxSFilterControlDialogOpenDialogCaption,
// cxSFilterControlDialogSaveDialogCaption,
// cxSFilterControlDialogActionSaveCaption,
// cxSFilterControlDialogActionOpenCaption, cxSFilterControlDialogFileExt,
// cxSFilterControlDialogFileFilter.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

struct TcxResourceString {
    const char* identifier;
    QString defaultText;
    QString text; // null until set
};

// X(identifier, English default text). The order is the order of
// cxAllResourceStrings().
#define CX_GRID_RESOURCE_STRINGS(X)                                                                \
    X(scxGridGroupByBoxCaption, "Drag a column header here to group by that column")               \
    X(scxGridNoDataInfoText, "<No data to display>")                                               \
    X(scxGridFilterCustomizeButtonCaption, "Customize...")                                         \
    X(cxSFilterOperatorEqual, "equals")                                                            \
    X(cxSFilterOperatorNotEqual, "does not equal")                                                 \
    X(cxSFilterOperatorLess, "is less than")                                                       \
    X(cxSFilterOperatorLessEqual, "is less than or equal to")                                      \
    X(cxSFilterOperatorGreater, "is greater than")                                                 \
    X(cxSFilterOperatorGreaterEqual, "is greater than or equal to")                                \
    X(cxSFilterOperatorLike, "like")                                                               \
    X(cxSFilterOperatorNotLike, "not like")                                                        \
    X(cxSFilterOperatorBetween, "between")                                                         \
    X(cxSFilterOperatorNotBetween, "not between")                                                  \
    X(cxSFilterOperatorInList, "in")                                                               \
    X(cxSFilterOperatorNotInList, "not in")                                                        \
    X(cxSFilterOperatorYesterday, "is yesterday")                                                  \
    X(cxSFilterOperatorToday, "is today")                                                          \
    X(cxSFilterOperatorTomorrow, "is tomorrow")                                                    \
    X(cxSFilterOperatorLastWeek, "is last week")                                                   \
    X(cxSFilterOperatorLastMonth, "is last month")                                                 \
    X(cxSFilterOperatorLastYear, "is last year")                                                   \
    X(cxSFilterOperatorThisWeek, "is this week")                                                   \
    X(cxSFilterOperatorThisMonth, "is this month")                                                 \
    X(cxSFilterOperatorThisYear, "is this year")                                                   \
    X(cxSFilterOperatorNextWeek, "is next week")                                                   \
    X(cxSFilterOperatorNextMonth, "is next month")                                                 \
    X(cxSFilterOperatorNextYear, "is next year")                                                   \
    X(cxSFilterAndCaption, "and")                                                                  \
    X(cxSFilterOrCaption, "or")                                                                    \
    X(cxSFilterNotCaption, "not")                                                                  \
    X(cxSFilterBlankCaption, "blank")                                                              \
    X(cxSFilterOperatorIsNull, "is blank")                                                         \
    X(cxSFilterOperatorIsNotNull, "is not blank")                                                  \
    X(cxSFilterOperatorBeginsWith, "begins with")                                                  \
    X(cxSFilterOperatorDoesNotBeginWith, "does not begin with")                                    \
    X(cxSFilterOperatorEndsWith, "ends with")                                                      \
    X(cxSFilterOperatorDoesNotEndWith, "does not end with")                                        \
    X(cxSFilterOperatorContains, "contains")                                                       \
    X(cxSFilterOperatorDoesNotContain, "does not contain")                                         \
    X(cxSFilterBoxAllCaption, "(All)")                                                             \
    X(cxSFilterBoxCustomCaption, "(Custom...)")                                                    \
    X(cxSFilterBoxBlanksCaption, "(Blanks)")                                                       \
    X(cxSFilterBoxNonBlanksCaption, "(NonBlanks)")                                                 \
    X(cxSFilterBoolOperatorAnd, "AND")                                                             \
    X(cxSFilterBoolOperatorOr, "OR")                                                               \
    X(cxSFilterBoolOperatorNotAnd, "NOT AND")                                                      \
    X(cxSFilterBoolOperatorNotOr, "NOT OR")                                                        \
    X(cxSFilterRootButtonCaption, "Filter")                                                        \
    X(cxSFilterAddCondition, "Add &Condition")                                                     \
    X(cxSFilterAddGroup, "Add &Group")                                                             \
    X(cxSFilterRemoveRow, "&Remove Row")                                                           \
    X(cxSFilterClearAll, "Clear &All")                                                             \
    X(cxSFilterFooterAddCondition, "press the button to add a new condition")                      \
    X(cxSFilterGroupCaption, "applies to the following conditions")                                \
    X(cxSFilterRootGroupCaption, "<root>")                                                         \
    X(cxSFilterControlNullString, "<empty>")                                                       \
    X(cxSFilterErrorBuilding, "Can't build filter from source")                                    \
    X(cxSFilterDialogCaption, "Custom Filter")                                                     \
    X(cxSFilterDialogInvalidValue, "Invalid value")                                                \
    X(cxSFilterDialogUse, "Use")                                                                   \
    X(cxSFilterDialogSingleCharacter, "to represent any single character")                         \
    X(cxSFilterDialogCharactersSeries, "to represent any series of characters")                    \
    X(cxSFilterDialogOperationAnd, "AND")                                                          \
    X(cxSFilterDialogOperationOr, "OR")                                                            \
    X(cxSFilterDialogRows, "Show rows where:")                                                     \
    X(cxSFilterControlDialogCaption, "Filter builder")                                             \
    X(cxSFilterControlDialogNewFile, "untitled.flt")                                               \
    X(cxSFilterControlDialogOpenDialogCaption, "Open an existing filter")                          \
    X(cxSFilterControlDialogSaveDialogCaption, "Save the active filter to file")                   \
    X(cxSFilterControlDialogActionSaveCaption, "&Save As...")                                      \
    X(cxSFilterControlDialogActionOpenCaption, "&Open...")                                         \
    X(cxSFilterControlDialogActionApplyCaption, "&Apply")                                          \
    X(cxSFilterControlDialogActionOkCaption, "OK")                                                 \
    X(cxSFilterControlDialogActionCancelCaption, "Cancel")                                         \
    X(cxSFilterControlDialogFileExt, "flt")                                                        \
    X(cxSFilterControlDialogFileFilter, "Filters (*.flt)|*.flt")                                   \
    X(cxSGridAlignCenter, "Center")                                                                \
    X(cxSGridAlignLeft, "Align Left")                                                              \
    X(cxSGridAlignmentSubMenu, "Alignment")                                                        \
    X(cxSGridAlignRight, "Align Right")                                                            \
    X(cxSGridAvgMenuItem, "Average")                                                               \
    X(cxSGridBestFit, "Best Fit")                                                                  \
    X(cxSGridBestFitAllColumns, "Best Fit (all columns)")                                          \
    X(cxSGridCountMenuItem, "Count")                                                               \
    X(cxSGridFieldChooser, "Field Chooser")                                                        \
    X(cxSGridGroupByBox, "Group By Box")                                                           \
    X(cxSGridGroupByThisField, "Group By This Field")                                              \
    X(cxSGridMaxMenuItem, "Max")                                                                   \
    X(cxSGridMinMenuItem, "Min")                                                                   \
    X(cxSGridNone, "None")                                                                         \
    X(cxSGridRemoveColumn, "Remove This Column")                                                   \
    X(cxSGridShowFooter, "Footer")                                                                 \
    X(cxSGridShowGroupFooter, "Group Footers")                                                     \
    X(cxSGridSortColumnAsc, "Sort Ascending")                                                      \
    X(cxSGridSortColumnDesc, "Sort Descending")                                                    \
    X(cxSGridSumMenuItem, "Sum")

#define CX_DECLARE_RESOURCE_STRING(name, text) extern TcxResourceString name;
CX_GRID_RESOURCE_STRINGS(CX_DECLARE_RESOURCE_STRING)
#undef CX_DECLARE_RESOURCE_STRING

// The header menu's "clear sorting" item and the names assistive tools read
// for the filter panel's clear button and its on/off box. Kept apart from the
// table above (which lists exactly the texts the program replaces one by
// one): their defaults are English until someone sets them.
extern TcxResourceString cxSGridClearSorting;
extern TcxResourceString cxSGridFilterClearButton;
extern TcxResourceString cxSGridFilterActiveCheckBox;

// Replaces the shown text of rs. A null QString returns rs to its default;
// an empty (non-null) text is kept as the empty text. rs == nullptr is ignored.
// Grids made before take the new text at once (cxResourceStringsChanged).
void cxSetResourceString(TcxResourceString* rs, const QString& text);

// Tells the grids that texts were replaced; they read theirs again.
class TcxResourceStringsNotifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};
TcxResourceStringsNotifier* cxResourceStringsChanged();

// The text set for rs, or its default when none was set; empty for nullptr.
QString cxGetResourceString(const TcxResourceString* rs);

// The 96 texts of the table above, in its order.
const std::vector<TcxResourceString*>& cxAllResourceStrings();

// The texts this layer shows outside that table (cxSGridClearSorting ...).
const std::vector<TcxResourceString*>& cxExtraResourceStrings();
