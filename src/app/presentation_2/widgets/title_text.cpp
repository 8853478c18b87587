/*
 * Sets a label to 14-pixel bold white text on a transparent background, all in the constructor.
 */
#include "presentation_2/widgets/title_text.h"

TitleText::TitleText(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setObjectName(QStringLiteral("title_text"));
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Bold);
    setFont(f);
    setStyleSheet(QStringLiteral("color: white; background: transparent;"));
}
