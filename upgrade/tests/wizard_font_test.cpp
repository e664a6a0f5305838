// The page font as Qt resolves it under the locale this process runs in (ctest runs it once
// under an English and once under a Japanese locale: fontconfig names families in the
// locale's language, and it reads the locale once, at start). Without "ＭＳ Ｐゴシック" the
// pages take the proportional IPA gothic, never its fixed-pitch sibling.
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

#include <gtest/gtest.h>

#include "wizard/page_font.h"

namespace {

TEST(PageFont, IsAProportionalGothicOfNinePoints) {
    const char* pszLocale = std::getenv("LC_ALL");
    SCOPED_TRACE(std::string("LC_ALL=") + (pszLocale ? pszLocale : "(not set)"));
    const QFont font = GetPageFont();
    const QFontInfo resolved(font);
    const QStringList proportional = {"ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", "IPA Pゴシック"};
    EXPECT_TRUE(proportional.contains(resolved.family())) << resolved.family().toStdString();
    EXPECT_EQ(resolved.pointSize(), 9);
    EXPECT_FALSE(resolved.bold());
    // Latin letters of different widths: a fixed-pitch face sets them alike.
    const QFontMetrics metrics(font);
    EXPECT_LT(metrics.horizontalAdvance("iiiiiiii"), metrics.horizontalAdvance("WWWWWWWW"));
}

}  // namespace
