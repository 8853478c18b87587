/*
 * Checks the ten-character text that marks a module as a gang member: eight hex digits derived
 * from the model's GUID, one colour digit and one type digit. The tests cover deriving the id,
 * parsing, matching a label to a model and writing, and they show that parsing accepts more
 * colours than writing does.
 */
#include "feature/gang/domain/gang_label.h"

#include <gtest/gtest.h>

namespace {
// Its text form is "0[0, 1, 2][0, 0, 0, 3]", the input whose hash start the tests expect as
// 92d19f6f.
const GUID kGuid({0}, {0, 1, 2}, {0, 0, 0, 3});
}

TEST(GangLabel, Id8IsTheStartOfTheSha256Hex)
{
    // Values from sha256sum.
    EXPECT_EQ(GangLabel::id8(QStringLiteral("0[0, 1, 2][0, 0, 0, 3]")), QStringLiteral("92d19f6f"));
    EXPECT_EQ(GangLabel::id8(QString()), QStringLiteral("e3b0c442"));
    // A character outside ASCII ties the id to one text encoding, as other bytes would hash
    // differently.
    EXPECT_EQ(GangLabel::id8(QStringLiteral("\u00fc")), QStringLiteral("607474ca"));
    EXPECT_EQ(GangLabel::idFor(kGuid), QStringLiteral("92d19f6f"));
}

TEST(GangLabel, OnlyTenCharacterLabelsAreGangLabels)
{
    // Lengths 1, 9, 11 and 0 lie around the required ten.
    for (const QString &label : {QStringLiteral(" "), QStringLiteral("92d19f6f1"), QStringLiteral("92d19f6f111"), QString()}) {
        EXPECT_FALSE(GangLabel::isGangLabel(label)) << label.toStdString();
        EXPECT_THROW(GangLabel::parse(label), GangLabelError) << label.toStdString();
    }
    EXPECT_EQ(GangLabel::noGang(), QStringLiteral(" "));
}

TEST(GangLabel, ParsesColourAndTypeDigits)
{
    struct Case {
        const char *label;
        std::optional<GangLabel> expected;
    };
    const std::vector<Case> cases{
        {"92d19f6f11", GangLabel{"92d19f6f", 1, GangType::relative}},
        {"92d19f6f80", GangLabel{"92d19f6f", 8, GangType::absolute}},
        {"92d19f6f32", GangLabel{"92d19f6f", 3, GangType::none}},
        {"92d19f6f01", GangLabel{"92d19f6f", 0, GangType::relative}},  // colour unknown, still a gang
        {"92d19f6f91", GangLabel{"92d19f6f", 9, GangType::relative}},
        {"92d19f6f15", std::nullopt},  // type above 2
        {"92d19f6f13", std::nullopt},
        {"92d19f6fx1", std::nullopt},
        {"92d19f6f1x", std::nullopt},
        {"92d19f6f1 ", std::nullopt},
    };
    for (const auto &c : cases) {
        const QString label = QString::fromLatin1(c.label);
        if (c.expected)
            EXPECT_EQ(GangLabel::parse(label), *c.expected) << c.label;
        else
            EXPECT_THROW(GangLabel::parse(label), GangLabelError) << c.label;
    }
}

TEST(GangLabel, BelongsOnlyToItsOwnModel)
{
    const GUID other({0}, {0, 1, 2}, {0, 0, 0, 4});
    // 92d19f6f, colour 2 and type position 0 join to 92d19f6f20. The other GUID differs in its
    // last number alone, which is enough to change the id.
    const QString label = GangLabel{GangLabel::idFor(kGuid), 2, GangType::absolute}.toLabel();
    EXPECT_EQ(label, QStringLiteral("92d19f6f20"));
    EXPECT_TRUE(GangLabel::belongsTo(label, kGuid));
    EXPECT_FALSE(GangLabel::belongsTo(label, other));
    EXPECT_FALSE(GangLabel::belongsTo(QStringLiteral(" "), kGuid));
    // Two gangs of one model share the id.
    EXPECT_EQ(GangLabel::parse(QStringLiteral("92d19f6f10")).id, GangLabel::parse(QStringLiteral("92d19f6f20")).id);
}

TEST(GangLabel, WritingRefusesWhatWouldNotReadBack)
{
    EXPECT_THROW((GangLabel{QStringLiteral("92d19f6f"), 10, GangType::absolute}.toLabel()), GangLabelError);
    // Colour 0 is refused here although parse() accepts it in the table above. Colour 10 would
    // take two digits and a six-digit id would give eight characters, so neither fits the fixed
    // layout.
    EXPECT_THROW((GangLabel{QStringLiteral("92d19f6f"), 0, GangType::absolute}.toLabel()), GangLabelError);
    EXPECT_THROW((GangLabel{QStringLiteral("92d19f"), 1, GangType::absolute}.toLabel()), GangLabelError);
    for (int color = 1; color <= 8; ++color)
        for (auto type : {GangType::absolute, GangType::relative, GangType::none}) {
            const GangLabel l{QStringLiteral("92d19f6f"), color, type};
            EXPECT_EQ(GangLabel::parse(l.toLabel()), l);
        }
}
