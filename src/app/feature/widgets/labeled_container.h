#pragma once

#include "presentation_2/theme.h"

#include <QWidget>

// A frame with a caption set into its top border: 2-pixel border, corners of
// radius 8, the caption 30 pixels from the left on the background colour so
// that it interrupts the border.
class LabeledContainer : public QWidget {
    Q_OBJECT
public:
    LabeledContainer(QString label, QWidget *child, QColor borderColour = QColor::fromRgba(theme::colour::labeledContainerBorder),
                     QColor backgroundColour = QColor::fromRgba(theme::colour::labeledContainerBackground), QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    void setLabel(QString label);
    QWidget *child() const { return m_child; }
    // Where the caption is drawn.
    QRect labelRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QWidget *m_child;
    QColor m_border;
    QColor m_background;
};

// A white 12-point semi-bold heading with 10 pixels below it.
class PanelHeaderText : public QWidget {
    Q_OBJECT
public:
    explicit PanelHeaderText(QString text, QWidget *parent = nullptr);
    QString text() const;
};

// The grey 12-point text shown while there are no gangs.
class PanelDescriptionText : public QWidget {
    Q_OBJECT
public:
    explicit PanelDescriptionText(QWidget *parent = nullptr);
    QString text() const;
};

// Takes no room and draws nothing.
class BuildInfo : public QWidget {
    Q_OBJECT
public:
    explicit BuildInfo(QWidget *parent = nullptr);
};

// On the desktop the child is shown unchanged.
class MobileExpandedWrapper {
public:
    static QWidget *wrap(QWidget *child) { return child; }
};
