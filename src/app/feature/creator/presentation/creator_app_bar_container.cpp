#include "feature/creator/presentation/creator_app_bar_container.h"

#include <QHBoxLayout>

CreatorAppBarContainer::CreatorAppBarContainer(QSize, ClientTab, bool, bool, QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(objectKey));
    new QHBoxLayout(this);
}
