/*
 * Checks the value types behind a host's paths: how Path, Bus and Port are read from and written
 * to JSON, how they copy and compare, how the list helpers label and merge paths, and how object
 * numbers map to matrix coordinates. The tests share no state and need no device. Where modules
 * are involved, FakeModuleRepository objects sit in the path cells, and their state data shows
 * what a helper pushed into them.
 */
#include "fakes/fake_module_repository.h"
#include "feature/host/domain/host_creator_data.h"
#include "feature/host/domain/matrix_coordinates.h"
#include "feature/host/domain/path_list_extension.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// The default is a list with one empty cell, not an empty list, so a path made from a label alone
// still has one module position.
Path labelled(const QString &label, ModuleCells cells = {nullptr})
{
    Path p;
    p.label = label;
    p.moduleRepositories = std::move(cells);
    return p;
}
}  // namespace

TEST(Path, FromEmptyJson)
{
    // Absent members are not an error: indexes fall back to -1, flags to false, and texts, busses
    // and lists to empty.
    const auto p = Path::fromJson(Json::object());
    EXPECT_EQ(p.hostPathIndex, -1);
    EXPECT_EQ(p.creatorPathIndex, -1);
    EXPECT_EQ(p.pathIndex, -1);
    EXPECT_TRUE(p.label.isEmpty() && p.input.isEmpty() && p.output.isEmpty());
    EXPECT_FALSE(p.is48VOn || p.is48VEnabled || p.is48VLoading);
    EXPECT_FALSE(p.bus || p.inputBus);
    EXPECT_TRUE(p.presetModules.isEmpty() && p.moduleRepositories.isEmpty());
    // A member that is present with the wrong type does fail: the text "1" is not converted to a
    // number.
    EXPECT_THROW(Path::fromJson(Json::parse(R"({"hostPathIndex": "1"})")), JsonFormatError);
}

TEST(Path, JsonWithPresetReferences)
{
    PresetModule left;
    left.id = 3;
    left.stereoPart = QStringLiteral("left");
    // Both halves share id 3, so the stereo part alone tells them apart, and a reference has to
    // carry it.
    PresetModule right = left;
    right.stereoPart = QStringLiteral("right");
    Path p;
    p.presetModules = {left, right, std::nullopt};
    p.bus = Bus(1, 0xFFE53935, 2, {0});
    const Json j = p.toJson();
    // Presets are written as "id-part" references, not as whole objects. An empty cell becomes
    // null so that the cells after it keep their positions.
    EXPECT_EQ(j.at("presetModules").dump(), R"(["3-left","3-right",null])");
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // The order of the keys is compared too, and it is not alphabetical. The unset inputBus still
    // gets its key, while moduleRepositories is not written at all.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"hostPathIndex", "creatorPathIndex", "pathIndex", "label", "presetModules", "input", "output",
                                        "is48VOn", "is48VEnabled", "is48VLoading", "bus", "inputBus"}));
    // 0xFFE53935 is 4293212469, above the largest signed 32-bit number, so the colour must be
    // written from a wider type or it would turn negative.
    EXPECT_EQ(j.at("bus").dump(), R"({"number":1,"colorValue":4293212469,"pathIndex":2,"inputPathIndexes":[0]})");
    // The references hold too little to rebuild a preset, so the reader is given the known modules
    // and looks up "3-left" and "3-right" among them.
    const auto back = Path::fromJson(j, {left, right});
    EXPECT_EQ(back.presetModules, (PresetCells{left, right, std::nullopt}));
    EXPECT_EQ(back.bus, p.bus);
}

TEST(Path, CopyRulesAndEquality)
{
    Path p;
    p.bus = Bus(2, 5);
    p.inputBus = Bus(3, 6);
    // In copyWith an unset field means "keep", so removing a bus needs the special clearing value.
    // The next check shows the bus surviving a copy that leaves it out.
    EXPECT_FALSE(p.copyWith({.bus = Bus::clearing()}).bus.has_value());
    EXPECT_EQ(p.copyWith({.label = QStringLiteral("x")}).bus, p.bus);
    EXPECT_FALSE(p.copyWith({.inputBus = Bus::clearing()}).inputBus.has_value());
    EXPECT_EQ(p.copyWith({.creatorIndex = 4, .hostIndex = 1}).creatorPathIndex, 4);

    Path q = p;
    q.pathIndex = 9;
    q.presetModules = {std::nullopt};
    EXPECT_EQ(p, q);  // pathIndex and preset modules take no part
    // The output does count for equality, so this one change is enough to part the two paths.
    q.output = QStringLiteral("1");
    EXPECT_NE(p, q);

    const Bus fed(1, 7, 2, {0, 1});
    // For this optional index, -1 plays the clearing role: a copy of the bus fed by path 2 ends up
    // with no path index.
    EXPECT_FALSE(fed.copyWith({.pathIndex = -1}).pathIndex.has_value());
    EXPECT_EQ(fed.copyWith({}), fed);
    const auto bus = Bus::fromJson(Json::object());
    EXPECT_EQ(bus, Bus(0, 0));
    const auto port = Port::fromJson(Json::object());
    EXPECT_EQ(port, Port(QString()));
    // A port read without a slot list accepts slots 1 to 6 rather than none.
    EXPECT_EQ(port.compatibleSlots, (QList<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(Port(QStringLiteral("1"), 3).copyWith({.pathIndex = -1}).pathIndex.has_value());

    HostCreatorData d;
    d.invoker = HostCreatorDataInvoker::moduleDrag;
    // The invoker is the exception to "unset means keep": a plain copy of data marked moduleDrag
    // falls back to others.
    EXPECT_EQ(d.copyWith({}).invoker, HostCreatorDataInvoker::others);
}

TEST(PathList, UpdatePathLabels)
{
    struct Case {
        QStringList before;
        QStringList after;
    };
    // Filled labels are left alone and numbers in use are skipped. In the third row "Path 1" is
    // taken by the middle path, so the first becomes "Path 2" and the last "Path 3".
    const Case cases[] = {
        {{"", "", ""}, {"Path 1", "Path 2", "Path 3"}},
        {{"Path 1", "Path 2", ""}, {"Path 1", "Path 2", "Path 3"}},
        {{"", "Path 1", ""}, {"Path 2", "Path 1", "Path 3"}},
        {{"Path 1", "Path 2", "Path 3"}, {"Path 1", "Path 2", "Path 3"}},
    };
    for (const auto &c : cases) {
        QList<Path> paths;
        for (const auto &l : c.before)
            paths << labelled(l);
        const bool changed = PathListExtension::updatePathLabels(paths);
        QStringList after;
        for (const auto &p : paths)
            after << p.label;
        EXPECT_EQ(after, c.after) << c.before.join(',').toStdString();
        // The return value tells whether a label was really altered, so the last row, already
        // complete, must give false.
        EXPECT_EQ(changed, c.before != c.after);
    }
    QList<Path> four{labelled("Path 1"), labelled("Path 2"), labelled("Path 3"), labelled("Path 4"), labelled("")};
    PathListExtension::updatePathLabels(four);
    EXPECT_EQ(four[4].label, QStringLiteral("Path 5"));
}

TEST(PathList, LabelsReachModulesAndStereoPartner)
{
    auto stereo = FakeModuleRepository::make(1, 1);
    stereo->m_stereo = true;
    auto mono = FakeModuleRepository::make(2, 3);
    // A stereo module is one object placed at the same cell of two paths. The third path has its
    // own label, which must reach its module without being renumbered.
    QList<Path> paths{labelled("", {stereo}), labelled("", {stereo}), labelled("Vox", {mono})};
    EXPECT_TRUE(PathListExtension::updatePathLabels(paths));
    EXPECT_EQ(stereo->stateData().pathLabel, QStringLiteral("Path 1"));
    // Labels are handed out in path order: the right neighbour had none yet.
    EXPECT_EQ(stereo->stateData().secondSlotPathLabel, QString());
    // Asked after the pass, the helper reads the finished list and finds the label that the state
    // data above missed.
    EXPECT_EQ(PathListExtension::getSecondSlotPathLabel(paths, *stereo), QStringLiteral("Path 2"));
    EXPECT_EQ(mono->stateData().pathLabel, QStringLiteral("Vox"));
    EXPECT_EQ(PathListExtension::getOtherStereoPartPathIndex(paths, 0, 0), 1);
    // Of the two paths holding the module, the later one is its second slot: path 1 here, not path
    // 0.
    EXPECT_TRUE(PathListExtension::isModuleStereoSecondSlot(paths, 1, stereo.get()));
    EXPECT_FALSE(PathListExtension::isModuleStereoSecondSlot(paths, 0, stereo.get()));
    // With every label already set, a second pass must not publish to the modules again, which the
    // unchanged counter shows.
    const int updates = mono->stateUpdates;
    EXPECT_FALSE(PathListExtension::updatePathLabels(paths));
    EXPECT_EQ(mono->stateUpdates, updates);
}

TEST(PathList, CountsAndOtherPaths)
{
    // An empty list gives zero instead of failing on a maximum over nothing.
    EXPECT_EQ(PathListExtension::maxModuleCount({}), 0);
    EXPECT_EQ(PathListExtension::mostNumberOfModules({}), 0);
    EXPECT_FALSE(PathListExtension::needToAddEmptyModule({}));
    auto m = FakeModuleRepository::make(1, 1);
    QList<Path> own{labelled("a", {m, nullptr}), labelled("b", {nullptr, nullptr})};
    // Empty cells count as well: the first path holds one module and one gap, which makes 2.
    EXPECT_EQ(PathListExtension::maxModuleCount(own), 2);
    Path other = labelled("c", {m, m, m});
    other.creatorPathIndex = 4;
    // The other path takes the first position and keeps its label, but gets this host's index 2,
    // and its creator index 4 is reset to -1. The remaining path is padded from two cells to three
    // to match the longer one.
    const auto merged = PathListExtension::updateFromOtherPaths(own, 2, {other});
    EXPECT_EQ(merged[0].label, QStringLiteral("c"));
    EXPECT_EQ(merged[0].hostPathIndex, 2);
    EXPECT_EQ(merged[0].creatorPathIndex, -1);
    EXPECT_EQ(merged[1].moduleRepositories, (ModuleCells{nullptr, nullptr, nullptr}));
}

TEST(MatrixCoordinate, FromObjectNumber)
{
    struct Case {
        int n;
        std::optional<MatrixCoordinate> c;
    };
    // Past the leading 1 come two digits for each part, both counted from one: 10305 splits into 3
    // and 05, which gives {2, 4}. A part of 00 has no coordinate, so 10100 and 10001 give nothing.
    const Case cases[] = {{10101, MatrixCoordinate{0, 0}},
                          {10305, MatrixCoordinate{2, 4}},
                          {19999, MatrixCoordinate{98, 98}},
                          {10100, std::nullopt},
                          {10001, std::nullopt},
                          {10000, std::nullopt},
                          {5, std::nullopt},
                          {10200, std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(MatrixCoordinates::fromObjectNumber(c.n), c.c) << c.n;
    // The way back keeps the order of the input and does not sort the numbers.
    EXPECT_EQ(MatrixCoordinates::objectNumbers({{2, 4}, {0, 0}}), (std::vector<int>{10305, 10101}));
}

// Integer fields refuse numbers they cannot hold instead of cutting them to
// another value.
TEST(PathBusPort, IntegersOutOfRangeFailTheRead)
{
    struct Case {
        const char *what;
        std::function<void(const Json &)> read;
        const char *json;
        const char *error;
    };
    // The lambdas drop the returned object so that the three readers fit the one function type in
    // the table.
    const auto path = [](const Json &j) { Path::fromJson(j); };
    const auto bus = [](const Json &j) { Bus::fromJson(j); };
    const auto port = [](const Json &j) { Port::fromJson(j); };
    // Cut to 32 bits, these would pass for real values: 4294967296 becomes 0, 4294967297 becomes
    // 1, and 18446744073709551615 becomes -1, which stands for "no index". For a bus inside a
    // path, the error names the inner member.
    const Case cases[] = {
        {"path index", path, R"({"pathIndex": 4294967296})", "member \"pathIndex\" is out of range"},
        {"creator index", path, R"({"creatorPathIndex": -2147483649})", "member \"creatorPathIndex\" is out of range"},
        {"host index", path, R"({"hostPathIndex": 18446744073709551615})", "member \"hostPathIndex\" is out of range"},
        {"bus of a path", path, R"({"bus": {"number": 4294967297}})", "member \"number\" is out of range"},
        {"bus number", bus, R"({"number": 4294967297})", "member \"number\" is out of range"},
        {"bus feeding path", bus, R"({"pathIndex": 2147483648})", "member \"pathIndex\" is out of range"},
        {"bus reading path", bus, R"({"inputPathIndexes": [1, 4294967296]})", "member \"inputPathIndexes\" is out of range"},
        {"port target", port, R"({"targetNo": 4294967297})", "member \"targetNo\" is out of range"},
        {"port path", port, R"({"pathIndex": -4294967296})", "member \"pathIndex\" is out of range"},
        {"port slots", port, R"({"compatibleSlots": [4294967297]})", "member \"compatibleSlots\" is out of range"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.read(Json::parse(c.json));
            // Reached only when the read returned without throwing.
            ADD_FAILURE() << "read";
        } catch (const JsonFormatError &e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // The edges of the field still read; a colour is held wide.
    const Bus b = Bus::fromJson(Json::parse(R"({"number": 2147483647, "colorValue": 4294967295, "pathIndex": -2147483648})"));
    EXPECT_EQ(b.number, 2147483647);
    EXPECT_EQ(b.colorValue, 4294967295LL);
    // The lowest int stays a stored index and does not read as empty.
    EXPECT_EQ(b.pathIndex, std::optional<int>(-2147483648));
}
