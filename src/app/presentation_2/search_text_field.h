#pragma once

#include "presentation_2/theme.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class FigmaIcon;

// The panel bar's search field: 170 x 28, a 17-unit search icon before 15-unit
// text, the hint "Search" unless given. A press anywhere outside the field
// takes the focus away from it. The field holds its own text (the controller).
class SearchTextField : public QWidget {
    Q_OBJECT
public:
    explicit SearchTextField(QString hint = theme::text::search, QWidget *parent = nullptr);
    ~SearchTextField() override;

    QLineEdit *lineEdit() const { return m_edit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_edit;
};

// The preset list's search bar: 28 high unless given, as wide as given,
// corner radius 3, a 20-unit search icon and the hint "Search Presets". Calls
// the change callback with the whole text on every edit and the tap callback
// on every tap.
class MorviSearchBar : public QWidget {
    Q_OBJECT
public:
    MorviSearchBar(int width, std::function<void(const QString &)> onChanged, std::function<void()> onTap,
                   int height = theme::size::searchBarHeight, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_edit;
    std::function<void(const QString &)> m_onChanged;
    std::function<void()> m_onTap;
};
