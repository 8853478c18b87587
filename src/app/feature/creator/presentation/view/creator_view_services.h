#pragma once

#include "feature/host/domain/bus.h"
#include "feature/module/domain/module_repository.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

struct ModuleDialogConfig;

// One input or output button of a creator column.
struct CreatorIOButtonArgs {
    QString text;  // the button's text as the IO-button rules give it
    std::optional<int> hostNumber;  // host index + 1
    int column = 0;
    bool isInput = true;
    std::optional<Bus> bus;
    bool isDigital = false;
    QString port;  // the path's input (input row) or output (output row)
    QString key;  // object name
};

// One path label of the labels row.
struct CreatorLabelButtonArgs {
    QString label;
    int column = 0;
    QString key;  // object name
    std::function<void()> onTap;
};

// What the creator view builds from its neighbours: the buttons of the
// labels and IO rows, the path dialog and the module dialog. Empty members
// get plain stand-ins (a text button; nothing opens).
struct CreatorViewServices {
    std::function<QWidget *(const CreatorIOButtonArgs &, QWidget *parent)> ioButton;
    std::function<QWidget *(const CreatorLabelButtonArgs &, QWidget *parent)> labelButton;
    // Opens the path dialog ("creator_path_dialog_dialog") for a column.
    std::function<void(QWidget *from, int column)> openPathDialog;
    std::function<void(QWidget *tile, const ModuleDialogConfig &config)> openModuleDialog;
    // The display text of a port: (digital host, input row, port).
    std::function<QString(bool, bool, const QString &)> ioButtonText;

    // The stand-ins where a member is empty.
    CreatorViewServices withDefaults() const;
};
