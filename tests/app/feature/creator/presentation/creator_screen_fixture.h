#pragma once

#include "../support/creator_fixture.h"

#include <QTest>
#include <QWidget>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// The creator over in-memory hosts, with a window to put screens in.
class CreatorScreenTest : public CreatorTest {
protected:
    void SetUp() override
    {
        CreatorTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        CreatorTest::TearDown();
    }

    // Shows host paths in the creator: column c is the host's path c, with
    // the changes given per column.
    void showHostPaths(const std::shared_ptr<MemoryHost> &host, const QList<std::function<void(Path &)>> &edits,
                       const std::function<void(HostCreatorData &)> &dataEdit = {})
    {
        HostCreatorData d = host->hostCreatorData();
        if (dataEdit)
            dataEdit(d);
        for (int c = 0; c < edits.size(); ++c) {
            Path &p = d.paths[c];
            p.creatorPathIndex = c;
            edits[c](p);
        }
        testing_support::runTask(host->updateCreatorData(d));
        settle();
    }

    // Event texts the creator received that start with `type`.
    QStringList received(const QString &type) const
    {
        QStringList out;
        for (int i = 0; i < recorder->events.size(); ++i)
            if (recorder->events.at(i) == type)
                out << recorder->texts.at(i);
        return out;
    }

    template<typename W = QWidget>
    W *byKey(const QString &key) const
    {
        return window->findChild<W *>(key);
    }

    static void click(QWidget *w, QPoint at = {})
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    }

    std::unique_ptr<QWidget> window;
};
