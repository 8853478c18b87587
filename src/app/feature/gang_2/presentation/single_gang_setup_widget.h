#pragma once

#include "async/broadcast.h"
#include "feature/gang/domain/gang.h"
#include "feature/gang_2/presentation/gang_scope.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ClientButton;
class MorviDropdown;
class QStackedWidget;
class QVBoxLayout;

// The gang a single-gang dialog shows, by id and colour. A colour picked in
// the dialog becomes the key once a gang list shows the gang in it: until
// every member slot carries the new label the gang keeps its old colour.
class FollowedGang {
public:
    explicit FollowedGang(GangKey key) : m_key(std::move(key)) {}
    std::optional<Gang> in(const QList<Gang> &gangs);
    std::optional<int> indexIn(const QList<Gang> &gangs);
    void colourPicked(int colorId) { m_picked = colorId; }
    const GangKey &key() const { return m_key; }

private:
    GangKey m_key;
    std::optional<int> m_picked;
};

// "Ganging Type": absolute or relative; a gang of type none shows no entry
// selected. Nothing while the gang is missing.
class GangTypeDropdown : public QWidget {
    Q_OBJECT
public:
    GangTypeDropdown(GangScope scope, GangKey gang, QWidget *parent = nullptr);
    MorviDropdown *dropdown() const { return m_dropdown; }

private:
    MorviDropdown *m_dropdown = nullptr;
};

// "Gang Name": a read-only "Gang 001".
class GangName : public QWidget {
    Q_OBJECT
public:
    explicit GangName(int index, QWidget *parent = nullptr);
};

// "Colour": the free colours and the gang's own, ascending; the own one ringed.
// onPicked hears of a pick before the gang holder does.
class GangSetupColorField : public QWidget {
    Q_OBJECT
public:
    GangSetupColorField(GangScope scope, GangKey gang, std::function<void(int)> onPicked = {}, QWidget *parent = nullptr);
};

// Page 1: type, name, colour, the members and add / remove / delete.
// Rebuilt with every gang state; empty while the gang is missing.
class EditGangForm : public QWidget {
    Q_OBJECT
public:
    EditGangForm(GangScope scope, std::shared_ptr<FollowedGang> gang, std::function<void()> onClose, std::function<void()> onAddModules,
                 QWidget *parent = nullptr);

    // What "-" does: the selected modules leave the gang.
    static constexpr const char *removeTooltip = "Remove Selected Modules from Gang";

private:
    void rebuild();

    GangScope m_scope;
    std::shared_ptr<FollowedGang> m_gang;
    std::function<void()> m_onClose;
    std::function<void()> m_onAddModules;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_layout;
    morvi::Subscription m_sub;
};

// Page 2: the gang model's modules outside every gang, and "Add Modules to Gang".
class AddModulesForm : public QWidget {
    Q_OBJECT
public:
    AddModulesForm(GangScope scope, std::shared_ptr<FollowedGang> gang, std::function<void()> onBack, QWidget *parent = nullptr);

    // The list's text when every module of the model is in a gang.
    static constexpr const char *noModuleToAdd = "No other module of this model is free to add.";

private:
    void rebuild();
    void followSelection();

    GangScope m_scope;
    std::shared_ptr<FollowedGang> m_gang;
    std::function<void()> m_onBack;
    QWidget *m_content = nullptr;
    ClientButton *m_add = nullptr;
    QVBoxLayout *m_layout;
    morvi::Subscription m_sub;
    morvi::Subscription m_selectionSub;
};

// The single-gang dialog's content: the edit page and the add-modules page,
// switched only by their buttons. Runs onClose once when its gang is gone.
class SingleGangSetupWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 451;
    static constexpr int kHeight = 470;

    SingleGangSetupWidget(GangScope scope, GangKey gang, std::function<void()> onClose, QWidget *parent = nullptr);
    QStackedWidget *pages() const { return m_pages; }
    // The key of the gang shown, as it stands.
    GangKey gangKey() const { return m_gang->key(); }

private:
    GangScope m_scope;
    std::shared_ptr<FollowedGang> m_gang;
    std::function<void()> m_onClose;
    bool m_closing = false;
    QStackedWidget *m_pages;
    morvi::Subscription m_sub;
};
