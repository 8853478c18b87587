#pragma once

#include "core/enums/app_enums.h"

#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>

class CreatorAppBarBloc;
class CreatorAppBarWidgets;
class CreatorBloc;
class DeviceManager;

// The creator's part of the app bar. Makes its own CreatorAppBarBloc at its
// first build and closes it when it leaves the screen, so each return to the
// Creator tab starts a fresh one.
class CreatorAppBarContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "creator_app_bar_container";
    using Factory = std::function<std::unique_ptr<CreatorAppBarBloc>()>;

    CreatorAppBarContainer(QSize constraints, ClientTab tab, bool isMobile, bool isTablet, Factory factory, CreatorBloc &creatorBloc,
                           QWidget *parent = nullptr);
    ~CreatorAppBarContainer() override;

    // The factory the app bar uses: the holder over the shell's device manager.
    static Factory factoryFor(DeviceManager &deviceManager);

    CreatorAppBarBloc &bloc() const { return *m_bloc; }
    CreatorAppBarWidgets *widgets() const { return m_widgets; }

private:
    std::unique_ptr<CreatorAppBarBloc> m_bloc;
    CreatorAppBarWidgets *m_widgets = nullptr;
};
