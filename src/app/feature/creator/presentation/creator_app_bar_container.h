#pragma once

#include "core/enums/app_enums.h"

#include <QSize>
#include <QWidget>

// The row of the editor's app-bar buttons; empty for now.
class CreatorAppBarContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "creator_app_bar_container";
    CreatorAppBarContainer(QSize constraints, ClientTab tab, bool isMobile, bool isTablet, QWidget *parent = nullptr);
};
