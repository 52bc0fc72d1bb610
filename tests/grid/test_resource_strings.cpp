/*
 * Checks the grid's resource-string table, which has 96 entries in a fixed order, each with a
 * unique identifier and a non-empty default text. It also checks the override rules: an empty text
 * is an override of its own, a null QString brings back the default, and a null entry reads as
 * empty.
 */
#include "GridTestSupport.h"
#include "cxResourceStrings.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

TEST(ResourceStrings, TableHasEveryTextOnceInCallOrder) {
    const auto& all = cxAllResourceStrings();
    ASSERT_EQ(all.size(), 96u);
    EXPECT_STREQ(all.front()->identifier, "scxGridGroupByBoxCaption");
    EXPECT_STREQ(all[1]->identifier, "scxGridNoDataInfoText");
    EXPECT_STREQ(all[39]->identifier, "cxSFilterBoxAllCaption");
    EXPECT_STREQ(all.back()->identifier, "cxSGridSumMenuItem");
    std::set<std::string> ids;
    for (const TcxResourceString* rs : all) {
        EXPECT_TRUE(ids.insert(rs->identifier).second) << rs->identifier;
        EXPECT_FALSE(rs->defaultText.isEmpty()) << rs->identifier;
    }
}

TEST(ResourceStrings, SetTextReplacesDefaultUntilReset) {
    TcxResourceString* rs = &cxSGridBestFit;
    const QString english = cxGetResourceString(rs);
    EXPECT_EQ(english, rs->defaultText);
    cxSetResourceString(rs, QStringLiteral("Подобрать ширину"));
    EXPECT_EQ(cxGetResourceString(rs), QStringLiteral("Подобрать ширину"));
    // QStringLiteral("") is empty but not null, so it replaces the default; only QString() clears
    // the override.
    cxSetResourceString(rs, QStringLiteral(""));
    EXPECT_EQ(cxGetResourceString(rs), QString()) << "an empty text is a text of its own";
    cxSetResourceString(rs, QString());
    EXPECT_EQ(cxGetResourceString(rs), english);
    cxSetResourceString(nullptr, QStringLiteral("x"));
    EXPECT_TRUE(cxGetResourceString(nullptr).isEmpty());
}

} // namespace
