/*
 * Checks that the icons, logos and changelog text load from the Qt resource paths, and that the
 * start-up precache finds its icons. Two functions build the path lists, and the tests walk them
 * with the path traced into each failure. The precache test puts collect() in place of the global
 * message handler, gathers warnings in g_warnings while the task runs, and restores the old
 * handler before it checks.
 */
#include "core/startup/precache_assets.h"
#include "support/run_task.h"

#include <QFile>
#include <QImageReader>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace {

QStringList svgAssets()
{
    QStringList out;
    for (const char *n : {"zoom_out_icon",  "zoom_in_icon", "unlink_icon",     "link_icon",   "sync_icon",      "panel_compare",
                          "sidechain_icon", "gang_icon",    "save_icon",       "expand_icon", "reorder_icon",   "delete_icon",
                          "plus_icon",      "dashboard",    "mono_right_icon", "creator",     "mono_left_icon", "collapse_icon",
                          "clear_creator",  "undo_icon",    "minus_icon",      "load_icon",   "mono_icon",      "stereo_icon"})
        out << QStringLiteral(":/assets/svgs/%1.svg").arg(QLatin1String(n));
    for (const char *n : {"enabled", "disabled", "enabled_hovered", "enabled_pressed", "disabled_pressed"})
        out << QStringLiteral(":/assets/svgs/update_host_button/update_host_button_%1.svg").arg(QLatin1String(n));
    out << QStringLiteral(":/assets/logo/inline.svg") << QStringLiteral(":/assets/logo/mark.svg");
    return out;
}

QStringList pngAssets()
{
    QStringList out;
    // The precache names, the tooltip table, the drawer's icons and the
    // search and close icons of the kit.
    QStringList names = PrecacheAssets::iconNames();
    names << QStringLiteral("mono") << QStringLiteral("link") << QStringLiteral("unlink") << QStringLiteral("save")
          << QStringLiteral("upload_file") << QStringLiteral("search") << QStringLiteral("close");
    for (const QString &n : names)
        out << QStringLiteral(":/assets/images/app_icon/") + n + QStringLiteral(".png");
    out << QStringLiteral(":/assets/images/creator.png");
    return out;
}

TEST(Assets, EverySvgAssetLoadsFromTheResource)
{
    for (const QString &path : svgAssets()) {
        SCOPED_TRACE(path.toStdString());
        QSvgRenderer r(path);
        EXPECT_TRUE(r.isValid());
        // An SVG can parse and still have no size of its own, which leaves nothing to scale from.
        EXPECT_FALSE(r.defaultSize().isEmpty());
    }
}

TEST(Assets, EveryPngAssetDecodes)
{
    for (const QString &path : pngAssets()) {
        SCOPED_TRACE(path.toStdString());
        QImageReader reader(path);
        const QImage image = reader.read();
        // ASSERT leaves the test at the first picture that does not decode, so the paths after it
        // go unchecked; a wrong size below lets the loop go on.
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), QSize(64, 64));
    }
}

TEST(Assets, ChangelogTextIsPresent)
{
    QFile f(QStringLiteral(":/assets/text/latest_changelog.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // This also fails on an empty file, which open() alone would let through.
    EXPECT_TRUE(f.readAll().startsWith("# "));
}

// A Qt message handler is a plain function pointer and cannot capture, so the list has to be
// global.
QStringList g_warnings;
void collect(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // Messages of other types are dropped while this handler is installed.
    if (type == QtWarningMsg)
        g_warnings << msg;
}

TEST(Assets, StartUpPrecacheFindsEveryIcon)
{
    // Icons cached earlier in the same process would otherwise satisfy the checks below without
    // being loaded here.
    PrecacheAssets::clearCache();
    g_warnings.clear();
    auto previous = qInstallMessageHandler(collect);
    testing_support::runTask(PrecacheAssets::preCacheIconAssets());
    qInstallMessageHandler(previous);
    // Other warnings are let pass, so noise from the platform does not fail the test.
    for (const QString &w : g_warnings)
        EXPECT_FALSE(w.contains(QStringLiteral("Unable to load asset"))) << w.toStdString();
    // The warnings show failed loads; this also catches a name that was skipped without a warning.
    for (const QString &name : PrecacheAssets::iconNames())
        EXPECT_FALSE(PrecacheAssets::cached(name).isNull()) << name.toStdString();
}

}  // namespace
