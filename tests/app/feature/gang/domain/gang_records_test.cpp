/*
 * Checks the gang records without devices: type and colour tables, the JSON and text forms of the
 * gang data, and the lookups over lists of gangs. Small builders make gangs with a chosen colour,
 * member count and type, and the tests wrap them with an id where a lookup needs one. Two rules
 * run through the cases: a gang is active from two members on, and because gangs of one model
 * share an id, a gang is identified by id and colour together.
 */
#include "feature/gang/domain/gang_color.h"
#include "feature/gang/domain/gang_data.h"
#include "feature/gang/domain/gang_list_extension.h"

#include <gtest/gtest.h>

namespace {

const GUID kModuleGuid({0}, {0, 1, 2}, {0, 0, 0, 3});

GangData gang(int colorId, int members, GangType type = GangType::absolute)
{
    GangData d;
    for (int i = 0; i < members; ++i)
        d.moduleSerialNumbers << GangedModule{QStringLiteral("ws://10.0.0.%1:50000/v0").arg(i + 1), i + 1};
    d.guid = kModuleGuid;
    d.gangColorId = colorId;
    d.type = type;
    return d;
}

// The gangs of a rebuild: one model, so one id.
QList<Gang> asGangs(const QList<GangData> &datas, const QString &id = QStringLiteral("5eb63bbb"))
{
    QList<Gang> out;
    for (const auto &d : datas)
        out << Gang{QDateTime::currentDateTime(), id, QByteArray(), d};
    return out;
}

Json validJson()
{
    // A complete, readable gang. The failing cases each damage one spot of it, so it must stay
    // valid or they would throw for the wrong reason.
    return JsonUtil::parse(QByteArrayLiteral(
        R"({"moduleSerialNumbers":[{"hostDeviceUrl":"ws://a:50000/v0","slotNumber":2}],)"
        R"("guid":{"reserved":[0],"mfrCode":[0,1,2],"modelCode":[0,0,0,3]},"gangColorId":3,"type":"GangType.relative"})"));
}

}  // namespace

TEST(GangType, TextFormsAndIndices)
{
    EXPECT_EQ(gangTypeToString(GangType::none), QStringLiteral("GangType.none"));
    EXPECT_EQ(gangTypeDisplayName(GangType::relative), QStringLiteral("Relative"));
    EXPECT_EQ(gangTypeFromString(QStringLiteral("GangType.absolute")), GangType::absolute);
    // The prefix is part of the text form; the bare name gives no value instead of an error.
    EXPECT_EQ(gangTypeFromString(QStringLiteral("absolute")), std::nullopt);
    EXPECT_EQ(gangTypeFromIndex(2), GangType::none);
    EXPECT_EQ(gangTypeFromIndex(3), std::nullopt);
}

TEST(GangColor, FromIdKnowsOneToEight)
{
    EXPECT_EQ(GangColor::fromId(1)->color, 0xFFF4BF00u);
    EXPECT_EQ(GangColor::fromId(2)->name, std::string("morviBlue"));
    EXPECT_EQ(GangColor::fromId(8)->color, 0xFF7C4DFFu);
    for (int id : {0, 9, -1})
        EXPECT_FALSE(GangColor::fromId(id)) << id;
    // The table is ordered by id without gaps, entry 0 holding id 1.
    for (std::size_t i = 0; i < GangColor::values().size(); ++i)
        EXPECT_EQ(GangColor::values()[i].id, int(i) + 1);
}

TEST(GangData, JsonFormKeepsKeyOrderAndRoundTrips)
{
    const GangData d = gang(3, 2, GangType::relative);
    const Json j = d.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // The order is that of the fields, not of the alphabet: an object sorting its keys would put
    // gangColorId first.
    EXPECT_EQ(keys, (std::vector<std::string>{"moduleSerialNumbers", "guid", "gangColorId", "type"}));
    EXPECT_EQ(JsonUtil::dump(j["moduleSerialNumbers"][0]), QStringLiteral(R"({"hostDeviceUrl":"ws://10.0.0.1:50000/v0","slotNumber":1})"));
    EXPECT_EQ(j["type"], "GangType.relative");
    EXPECT_EQ(GangData::fromJson(j), d);
}

TEST(GangData, FromJsonReadsTheTypeTextsOnly)
{
    Json none = validJson();
    none["type"] = "GangType.none";
    EXPECT_EQ(GangData::fromJson(none).type, GangType::none);

    struct Case {
        const char *what;
        // Changes a valid gang in place so that one thing about it is wrong.
        std::function<void(Json &)> spoil;
    };
    const std::vector<Case> cases{
        {"bare type name", [](Json &j) { j["type"] = "absolute"; }},
        {"type missing", [](Json &j) { j.erase("type"); }},
        {"type as index", [](Json &j) { j["type"] = 0; }},
        {"members not an array", [](Json &j) { j["moduleSerialNumbers"] = Json::object(); }},
        {"member not an object", [](Json &j) { j["moduleSerialNumbers"][0] = 3; }},
        {"slotNumber as text", [](Json &j) { j["moduleSerialNumbers"][0]["slotNumber"] = "2"; }},
        {"hostDeviceUrl missing", [](Json &j) { j["moduleSerialNumbers"][0].erase("hostDeviceUrl"); }},
        {"guid not an object", [](Json &j) { j["guid"] = "0[0][0]"; }},
        {"guid incomplete", [](Json &j) { j["guid"].erase("modelCode"); }},
        {"gangColorId real", [](Json &j) { j["gangColorId"] = 3.0; }},
        {"gangColorId missing", [](Json &j) { j.erase("gangColorId"); }},
    };
    for (const auto &c : cases) {
        // A fresh copy for each case keeps the damage from adding up.
        Json j = validJson();
        c.spoil(j);
        // Failing is what counts here; the kind of exception is left open.
        EXPECT_ANY_THROW(GangData::fromJson(j)) << c.what;
    }
}

TEST(GangData, ActiveCopyAndTextForm)
{
    EXPECT_TRUE(gang(1, 2).isActive());
    // One member is below the two that make a gang active.
    EXPECT_FALSE(gang(1, 1).isActive());
    const QList<GangData> list{gang(1, 2), gang(2, 3)};
    EXPECT_EQ(GangDataListExtension::fullCopy(list), list);
    EXPECT_EQ(gang(4, 1, GangType::none).toString(),
              QStringLiteral("GangData(moduleSerialNumbers: [GangedModule(hostDeviceUrl: ws://10.0.0.1:50000/v0, "
                             "slotNumber: 1)], guid: 0[0, 1, 2][0, 0, 0, 3], gangColorId: 4, type: GangType.none, );"));
}

TEST(GangListExtension, AvailableColorIdsSkipActiveGangsOnly)
{
    // Colour 3 stays on offer when its gang has one member, as such a gang does not occupy a
    // colour. A gang of colour 9 takes nothing away, since 9 is not among the eight.
    const std::vector<std::pair<QList<GangData>, QList<int>>> cases{
        {{}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{gang(3, 2), gang(1, 2)}, {2, 4, 5, 6, 7, 8}},
        {{gang(3, 1), gang(1, 2)}, {2, 3, 4, 5, 6, 7, 8}},
        {{gang(9, 2)}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto &[gangs, expected] : cases)
        EXPECT_EQ(GangListExtension::availableColorIds(asGangs(gangs)), expected);
}

TEST(GangListExtension, GetColorOfTheFirstGangHoldingTheMember)
{
    const QString url = QStringLiteral("ws://10.0.0.1:50000/v0");
    EXPECT_EQ(GangListExtension::getColor(asGangs({gang(5, 2), gang(1, 2)}), url, 1), 0xFFE53834u);
    EXPECT_EQ(GangListExtension::getColor(asGangs({gang(5, 2)}), url, 2), std::nullopt);  // other slot on that host
    // The search stops at the first gang holding the member. That one is inactive, so there is no
    // colour, even though the active gang behind it holds the same member.
    EXPECT_EQ(GangListExtension::getColor(asGangs({gang(5, 1), gang(1, 2)}), url, 1), std::nullopt);  // first is inactive
    for (int unknown : {0, 9})
        EXPECT_EQ(GangListExtension::getColor(asGangs({gang(unknown, 2)}), url, 1), std::nullopt) << unknown;
    EXPECT_EQ(GangListExtension::getColor({}, url, 1), std::nullopt);
}

TEST(Gang, EqualByDataAlone)
{
    const Gang a{QDateTime(QDate(2026, 1, 1), QTime(9, 0)), QStringLiteral("5eb63bbb"), QByteArrayLiteral("\x89PNG"), gang(3, 2)};
    // Time, id and picture all differ from the original, yet the two compare equal; a rebuild with
    // unchanged data thus does not look like a change.
    Gang rebuilt = a;
    rebuilt.createdAt = a.createdAt.addSecs(60);
    rebuilt.id = QStringLiteral("00000000");
    rebuilt.faceplate.clear();
    EXPECT_EQ(a, rebuilt);
    Gang otherColour = a;
    otherColour.data.gangColorId = 4;
    EXPECT_NE(a, otherColour);
    Gang otherType = a;
    otherType.data.type = GangType::relative;
    EXPECT_NE(a, otherType);
    EXPECT_TRUE(a.isActive());
    EXPECT_FALSE((Gang{QDateTime::currentDateTime(), a.id, {}, gang(3, 1)}).isActive());
    EXPECT_EQ(Gang().createdAt.timeSpec(), Qt::LocalTime);
}

TEST(GangListExtension, LookUpsByIdAndColourTellTwoGangsOfOneModelApart)
{
    // Two gangs of one model share the id; a gang of another model follows.
    QList<Gang> gangs = asGangs({gang(1, 2), gang(2, 2)});
    // This gang has index 2 and colour 3 under another id, so looking up the first model with
    // colour 3 must find nothing.
    gangs << asGangs({gang(3, 2)}, QStringLiteral("0badf00d"));
    const QString model = QStringLiteral("5eb63bbb");
    EXPECT_EQ(gangs[1].key(), (GangKey{model, 2}));
    struct Case {
        GangKey key;
        std::optional<int> index;
    } cases[] = {
        {{model, 1}, 0},
        {{model, 2}, 1},
        {{QStringLiteral("0badf00d"), 3}, 2},
        {{model, 3}, std::nullopt},
        {{QStringLiteral("ffffffff"), 1}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toString().toStdString());
        EXPECT_EQ(GangListExtension::getIndex(gangs, c.key), c.index);
        const auto found = GangListExtension::getGang(gangs, c.key);
        // Both lookups have to agree on whether the key exists before the found gang is compared.
        ASSERT_EQ(found.has_value(), c.index.has_value());
        if (found)
            EXPECT_EQ(found->key(), c.key);
    }
    EXPECT_EQ(GangListExtension::getIndex({}, GangKey{model, 1}), std::nullopt);
    EXPECT_EQ(GangListExtension::gangData(gangs), (QList<GangData>{gang(1, 2), gang(2, 2), gang(3, 2)}));
    EXPECT_TRUE(GangListExtension::gangData({}).isEmpty());
}
