#pragma once

#include "async/broadcast.h"
#include "core/enums/app_enums.h"
#include "feature/gang/domain/gang.h"
#include "feature/gang_2/presentation/gang_scope.h"
#include "presentation_2/dialog_host.h"

#include <QPointer>
#include <QWidget>

class ClientButton;
class GangItem;
class GangModuleList;
class QHBoxLayout;

// "Create Gang", "Ungang Modules" and "Select All", 156 x 28, enabled from
// the current selection.
class GangOptions : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kButton{156, 28};

    GangOptions(GangScope scope, Position position, QWidget *parent = nullptr);
    ClientButton *createButton() const { return m_create; }
    ClientButton *ungangButton() const { return m_ungang; }
    ClientButton *selectAllButton() const { return m_selectAll; }

private:
    void follow();

    GangScope m_scope;
    ClientButton *m_create;
    ClientButton *m_ungang;
    ClientButton *m_selectAll;
    morvi::Subscription m_sub;
};

// The gang tiles in one horizontally scrolling row, or the empty text.
class GangItemList : public QWidget {
    Q_OBJECT
public:
    explicit GangItemList(QWidget *parent = nullptr);
    // Replaces the tiles; none shows the empty text.
    void setItems(QList<GangItem *> items);
    QList<GangItem *> items() const { return m_items; }

private:
    QWidget *m_empty;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QList<GangItem *> m_items;
};

// "No gangs created yet." and how to make one.
class EmptyGangs : public QWidget {
    Q_OBJECT
public:
    explicit EmptyGangs(QWidget *parent = nullptr);
};

// The "Gangs" heading and a tile per active gang of a known colour, oldest
// first. A tile opens its gang's dialog.
class GangSetupGangsSection : public QWidget {
    Q_OBJECT
public:
    explicit GangSetupGangsSection(GangScope scope, QWidget *parent = nullptr);
    GangItemList *list() const { return m_list; }
    // The open single-gang dialog, if any.
    DialogHost *openDialog() const { return m_dialog; }

private:
    void rebuild();
    void openGang(const GangKey &gang);

    GangScope m_scope;
    GangItemList *m_list;
    QPointer<DialogHost> m_dialog;
    morvi::Subscription m_sub;
};

// The gangs, all modules and the option buttons: a row under the rest for
// the position bottom, else a column at the right.
class GangSetup : public QWidget {
    Q_OBJECT
public:
    GangSetup(GangScope scope, Position position, QWidget *parent = nullptr);
    GangSetupGangsSection *gangsSection() const { return m_section; }
    GangModuleList *moduleList() const { return m_modules; }
    GangOptions *options() const { return m_options; }

private:
    GangSetupGangsSection *m_section;
    GangModuleList *m_modules;
    GangOptions *m_options;
};

// The creator panel's Gangs tab.
class GangPanel : public QWidget {
    Q_OBJECT
public:
    explicit GangPanel(GangScope scope, QWidget *parent = nullptr);
    GangSetup *setup() const { return m_setup; }

private:
    GangSetup *m_setup;
};
