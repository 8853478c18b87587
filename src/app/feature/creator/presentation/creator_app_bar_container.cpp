/*
 * Creates the app bar bloc through the given factory, places the buttons over it and takes both
 * down in order.
 */
#include "feature/creator/presentation/creator_app_bar_container.h"

#include "feature/creator/application/creator_app_bar_bloc.h"
#include "feature/creator/presentation/app_bar/creator_app_bar_widgets.h"

#include <QHBoxLayout>

CreatorAppBarContainer::CreatorAppBarContainer(QSize, ClientTab, bool, bool, Factory factory, CreatorBloc &creatorBloc, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Must precede the widgets, which bind to the bloc by reference; the factory may not return
    // null.
    m_bloc = factory();
    m_widgets = new CreatorAppBarWidgets(*m_bloc, creatorBloc, this);
    layout->addWidget(m_widgets);
}

CreatorAppBarContainer::~CreatorAppBarContainer()
{
    // The buttons listen to the holder: they go first.
    delete m_widgets;
    if (m_bloc)
        m_bloc->close();
}

CreatorAppBarContainer::Factory CreatorAppBarContainer::factoryFor(DeviceManager &deviceManager)
{
    // Captures by reference, so the device manager must outlive the factory.
    return [&deviceManager] { return std::make_unique<CreatorAppBarBloc>(deviceManager); };
}
