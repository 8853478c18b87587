#pragma once

#include <QComboBox>
#include <QVariant>

#include <functional>
#include <utility>

// A dropdown form field over a list of (label, value) entries, filled dark
// with a border of the same colour. The callback gets the value the user
// picks.
class MorviDropdown : public QComboBox {
    Q_OBJECT
public:
    using Item = std::pair<QString, QVariant>;

    MorviDropdown(QList<Item> items, QVariant selected, std::function<void(const QVariant &)> onChanged, QWidget *parent = nullptr);

    QVariant selectedValue() const { return currentData(); }
    void setSelectedValue(const QVariant &value);
};
