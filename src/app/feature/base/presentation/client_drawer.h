#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class AppProviders;
class QLabel;
class QVBoxLayout;

// One entry of a drawer section.
class HamburgerMenuItem : public QWidget {
    Q_OBJECT
public:
    HamburgerMenuItem(QString title, QWidget *leading, std::function<void()> onTap = {}, std::optional<QColor> background = std::nullopt,
                      QWidget *parent = nullptr);
    const QString &title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_title;
    std::function<void()> m_onTap;
    std::optional<QColor> m_background;
};

// One drawer section: a title that toggles its entries (an action section
// has none and shows no arrow), and an action run on every title tap.
class HamburgerMenuList : public QWidget {
    Q_OBJECT
public:
    HamburgerMenuList(QString title, QList<HamburgerMenuItem *> items, std::function<void()> onTap = {}, QColor arrowColour = Qt::white,
                      QWidget *parent = nullptr);
    const QString &title() const { return m_title; }
    bool isExpanded() const { return m_expanded; }
    QWidget *titleWidget() const { return m_titleWidget; }
    void setExpanded(bool expanded);

private:
    QString m_title;
    QWidget *m_titleWidget;
    QLabel *m_arrow;
    QWidget *m_entries;
    std::function<void()> m_onTap;
    bool m_expanded = false;
};

// The side menu: 200 wide over the blurred window, the mark logo, then its
// sections. It lives while open; a tap beside it or on an entry closes it.
class ClientDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "client_drawer";
    static constexpr const char *panelKey = "client_drawer_panel";
    // Sections: "drawer_section_" + a snake_case title ("drawer_section_add_host").
    // Entries: "drawer_item_" + a snake_case title ("drawer_item_changelog",
    // "drawer_item_version").
    static QString sectionKey(const QString &title);
    static QString itemKey(const QString &title);

    // Opens over `overlayParent` (filling it); width decides the "File" section.
    ClientDrawer(AppProviders &providers, QWidget *overlayParent);
    ~ClientDrawer() override;

    // Whether a drawer is open over this parent.
    static ClientDrawer *openOn(QWidget *overlayParent);
    void closeDrawer();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    HamburgerMenuItem *item(const QString &title, QWidget *leading, std::function<void()> onTap = {},
                            std::optional<QColor> background = std::nullopt);
    HamburgerMenuList *section(const QString &title, QList<HamburgerMenuItem *> items, std::function<void()> onTap = {});

    AppProviders &m_providers;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_sections = nullptr;
};
