/*
 * Fills a combo box with labelled values and styles it from the theme. Selection goes by value,
 * not by index, and only a pick by the user reaches the callback.
 */
#include "feature/widgets/morvi_dropdown.h"

#include "presentation_2/theme.h"

MorviDropdown::MorviDropdown(QList<Item> items, QVariant selected, std::function<void(const QVariant &)> onChanged, QWidget *parent)
    : QComboBox(parent)
{
    using namespace theme;
    const QString fill = QColor::fromRgba(colour::dropdownFill).name();
    const QString text = QColor::fromRgba(colour::dropdownText).name();
    setFont(font::dropdown());
    setMinimumHeight(size::dropdownHeight);
    // The first arg() call fills %1 and %2 together, the second fills %3.
    setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %1; border-radius: %3px;"
                                 " padding: 2px 8px; }"
                                 "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %1; }")
                      .arg(fill, text)
                      .arg(size::dropdownRadius));
    for (const auto &[label, value] : items)
        addItem(label, value);
    setSelectedValue(selected);
    // Qt emits activated() for the user's choice only, so setSelectedValue() does not call back.
    connect(this, &QComboBox::activated, this, [this, onChanged = std::move(onChanged)](int index) {
        if (onChanged)
            onChanged(itemData(index));
    });
}

void MorviDropdown::setSelectedValue(const QVariant &value)
{
    // findData() gives -1 for an unknown value, which leaves the selection as it was; of duplicate
    // values the first is taken.
    const int index = findData(value);
    if (index >= 0 && index != currentIndex())
        setCurrentIndex(index);
}
