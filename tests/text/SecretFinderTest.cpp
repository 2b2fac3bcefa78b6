#include "text/SecretFinder.h"

#include "tests/text/SecretFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace kelpie;
using SecretFixture::line;

constexpr double m = SecretFinder::margin;

QString textOf(const TextAnalysis& analysis, const SecretMatch& match)
{
    return analysis.text().mid(match.range.begin, match.range.end - match.range.begin);
}

TEST(SecretFinder, CoversExactlyTheValueNotItsLabel)
{
    TextAnalysis analysis;
    analysis.lines.push_back(line(QStringLiteral("user: li"), 10, 10));
    analysis.lines.push_back(line(QStringLiteral("Password: hunter2 (saved)"), 10, 40));
    const std::vector<SecretMatch> found = SecretFinder::find(analysis);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rule, SecretRule::labelledValue);
    EXPECT_EQ(textOf(analysis, found[0]), QStringLiteral("hunter2"));
    // "hunter2" starts at the 11th character: x = 10 + 10 × 8; seven
    // characters, the last one 7 wide.
    ASSERT_EQ(found[0].rects.size(), 1u);
    EXPECT_EQ(found[0].rects[0], Rect(90 - m, 40 - m, 55 + 2 * m, 14 + 2 * m));
}

TEST(SecretFinder, RectanglesFollowCharactersAfterWideCodePoints)
{
    // Each emoji is one character of two code units; the secret's box must
    // still start at its own first character.
    TextAnalysis analysis;
    analysis.lines.push_back(
        line(QStringLiteral("\U0001F600\U0001F600 mail li.na@example.com"), 0, 0));
    const std::vector<SecretMatch> found = SecretFinder::find(analysis);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(textOf(analysis, found[0]), QStringLiteral("li.na@example.com"));
    ASSERT_EQ(found[0].rects.size(), 1u);
    EXPECT_EQ(found[0].rects[0].minX(), 8 * 8 - m);
    EXPECT_EQ(found[0].rects[0].maxX(), 8 * 8 + 17 * 8 - 1 + m);
}

TEST(SecretFinder, OverlappingMatchesMergeUnderTheStrongestRule)
{
    // A token shape, a labelled value and a random string at once.
    TextAnalysis analysis;
    analysis.lines.push_back(
        line(QStringLiteral("GITHUB_TOKEN=ghp_4f8Kd9Qm2Lx7Vb1Nc6Zs3Ty5Hw0Ja8Pe2Ru"), 0, 0));
    const std::vector<SecretMatch> found = SecretFinder::find(analysis);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rule, SecretRule::accessToken);
    EXPECT_TRUE(textOf(analysis, found[0]).startsWith(QStringLiteral("ghp_")));

    // A phone number inside a labelled value widens the match to the value.
    const SecretText text(QStringLiteral("token: x13800138000y 13800138000"));
    const auto merged = SecretFinder::findInText(text);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].first, SecretRule::labelledValue);
    EXPECT_EQ(merged[0].second, (SecretRange{7, 20}));
    EXPECT_EQ(merged[1].first, SecretRule::phoneNumber);
}

TEST(SecretFinder, KeyBlockGetsOneRectanglePerLine)
{
    TextAnalysis analysis;
    analysis.lines.push_back(line(QStringLiteral("-----BEGIN PRIVATE KEY-----"), 0, 0));
    analysis.lines.push_back(
        line(QStringLiteral("MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7"), 0, 20));
    analysis.lines.push_back(line(QStringLiteral("-----END PRIVATE KEY-----"), 0, 40));
    analysis.lines.push_back(line(QStringLiteral("$ echo done"), 0, 60));
    const std::vector<SecretMatch> found = SecretFinder::find(analysis);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rule, SecretRule::privateKey);
    ASSERT_EQ(found[0].rects.size(), 3u);
    EXPECT_EQ(found[0].rects[1].minY(), 20 - m);
    EXPECT_EQ(found[0].rects[2].maxX(), 25 * 8 - 1 + m);
}

TEST(SecretFinder, ValueBesideItsLabelOnOneRowIsFound)
{
    // A settings row read as two lines: the label, and far right the value.
    TextAnalysis beside;
    beside.lines.push_back(line(QStringLiteral("Password"), 20, 100));
    beside.lines.push_back(line(QStringLiteral("hunter22"), 300, 101));
    const std::vector<SecretMatch> found = SecretFinder::find(beside);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(textOf(beside, found[0]), QStringLiteral("hunter22"));
    EXPECT_EQ(found[0].rects[0].minX(), 300 - m);

    // The same words one below the other are a heading and some text.
    TextAnalysis below;
    below.lines.push_back(line(QStringLiteral("Password"), 20, 100));
    below.lines.push_back(line(QStringLiteral("hunter22"), 20, 130));
    EXPECT_TRUE(SecretFinder::find(below).empty());
}

TEST(SecretFinder, NothingInOrdinaryText)
{
    TextAnalysis analysis;
    EXPECT_TRUE(SecretFinder::find(analysis).empty());
    analysis.lines.push_back(line(QStringLiteral("Release 1.2.3.4567 built on 2024-05-01"), 0, 0));
    analysis.lines.push_back(line(QStringLiteral("Forgot password? Reset it here."), 0, 20));
    analysis.lines.push_back(line(QString::fromUtf8("今天下午三点半 图书馆门口见面"), 0, 40));
    EXPECT_TRUE(SecretFinder::find(analysis).empty());
}

} // namespace
