/*
 * Runs the dialog for one gang as two stacked pages: one edits type, colour and members, the other
 * adds free modules of the same model. Both pages share one FollowedGang, because a gang is found
 * by id and colour and its key therefore changes when its colour does. User input goes to the gang
 * bloc; each new gang state makes the pages rebuild their content from scratch. When the gang can
 * no longer be found, the outer widget asks for the dialog to be closed.
 */
#include "feature/gang_2/presentation/single_gang_setup_widget.h"

#include "feature/gang/domain/gang_color.h"
#include "feature/gang/domain/gang_list_extension.h"
#include "feature/gang_2/gang_bloc/gang_bloc.h"
#include "feature/gang_2/gang_setup_bloc/gang_setup_bloc.h"
#include "feature/gang_2/presentation/gang_module_list.h"
#include "feature/device_manager/device_manager.h"
#include "feature/gang_3/gang_repository.h"
#include "feature/module/presentation/dialog/module_dialog_context.h"
#include "feature/widgets/labeled_container.h"
#include "feature/widgets/morvi_dropdown.h"
#include "feature/widgets/svg_icon_button.h"
#include "presentation_2/client_button.h"
#include "presentation_2/custom_scroll_bar.h"
#include "presentation_2/theme.h"
#include "presentation_2/widgets/close_dialog_button.h"
#include "presentation_2/widgets/gang/gang_item.h"
#include "presentation_2/widgets/gang_color_field/gang_color_field.h"
#include "presentation_2/widgets/title_text.h"
#include "async/detached.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

namespace {

QWidget *titleRow(const QString &title, const QString &closeName, std::function<void()> onClose, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    // Matches the 15 given to the close button at the other end, so that the title sits in the
    // middle of the row.
    l->addSpacing(15);
    l->addStretch(1);
    auto *text = new TitleText(title, row);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    l->addWidget(text);
    l->addStretch(1);
    auto *close = new CloseDialogButton(std::move(onClose), 15, row);
    close->setObjectName(closeName);
    l->addWidget(close, 0, Qt::AlignTop);
    return row;
}

// The area inside the app's own scroll bar.
QWidget *scrolling(QWidget *child, QWidget *parent)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    area->setWidget(child);
    // The area was made without a parent and is handed to the scroll bar widget, which is what the
    // caller puts in its layout.
    return new CustomScrollBar(area, Qt::Vertical, false, true, {}, parent);
}

// "-": the selected modules leave the gang. A gang needs two modules, so
// when fewer would stay the gang goes: the user is asked first, and then
// the one left leaves too, so that no label of the gang stays behind to
// join a later gang of that model and colour.
void removeSelected(QPointer<QWidget> from, GangBloc *gangBloc, GangSetupBloc *setup, DeviceManager *devices,
                    std::shared_ptr<FollowedGang> followed)
{
    const QStringList selected = setup->state().selectedSerialNumbers;
    // Looked up at the time of the click, as the gang may have changed since the button was built.
    const auto gang = followed->in(gangBloc->state().gangs);
    QStringList remaining;
    bool leaving = false;
    // A gang stores its members by host and slot, but the selection holds serial numbers, so the
    // members are translated before they are compared. With the gang gone the list is empty and
    // nothing counts as leaving.
    const QStringList members = gang
        ? GangRepository::getSerialNumbersFromGangedModules(devices->moduleRepositories(), gang->data.moduleSerialNumbers)
        : QStringList();
    // With members A, B and C: selecting A leaves B and C, so just A goes. Selecting A and B
    // leaves C alone, so the question is asked and then all three go.
    for (const QString &member : members) {
        if (selected.contains(member))
            leaving = true;
        else
            remaining << member;
    }
    const auto &confirm = ModuleDialogServices::current().confirm;
    // Goes ahead without a question when no member is leaving, when two or more stay, or when
    // there is no confirm function or no widget to ask from. In the last case a single module left
    // over still leaves with the others.
    if (!leaving || remaining.size() >= 2 || !confirm || !from) {
        gangBloc->ungangModules(leaving && remaining.size() < 2 ? selected + remaining : selected);
        setup->deselectAll();
        return;
    }
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine's frame, whereas captures would die with the temporary lambda at the first
    // suspension. The shared pointer keeps the followed gang alive even if the dialog closes while
    // the question is open.
    morvi::spawn(
        [](GangBloc *gangBloc, GangSetupBloc *setup, std::shared_ptr<FollowedGang> followed, QStringList all,
           QCoro::Task<bool> asked) -> QCoro::Task<> {
            // The gang is looked up again after the wait, as it may have gone while the question
            // was open. A refusal leaves both the gang and the selection as they were.
            if (!co_await std::move(asked) || !followed->in(gangBloc->state().gangs))
                co_return;
            gangBloc->ungangModules(all);
            setup->deselectAll();
        }(gangBloc, setup, followed, selected + remaining,
            confirm(from->window(), QStringLiteral("Warning"),
                    QStringLiteral("Fewer than two modules stay: the gang is deleted.\nAre you sure you want to proceed?"))),
        "EditGangForm remove");
}

QVBoxLayout *fieldColumn(QWidget *w, const QString &heading)
{
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(new PanelHeaderText(heading, w));
    return l;
}

}  // namespace

std::optional<Gang> FollowedGang::in(const QList<Gang> &gangs)
{
    // The known key comes first, so a picked colour has no effect until the state really shows it.
    // With key (id, 2) and colour 5 picked, the gang is found under 2 until the update arrives;
    // then that lookup fails, (id, 5) succeeds, the key becomes (id, 5) and the pick is cleared.
    if (auto gang = GangListExtension::getGang(gangs, m_key))
        return gang;
    if (!m_picked)
        return std::nullopt;
    auto gang = GangListExtension::getGang(gangs, GangKey{m_key.id, *m_picked});
    if (gang) {
        m_key.colorId = *m_picked;
        m_picked.reset();
    }
    return gang;
}

std::optional<int> FollowedGang::indexIn(const QList<Gang> &gangs)
{
    // The call to in comes first because it may move m_key to the new colour, and getIndex then
    // searches with that key.
    return in(gangs) ? GangListExtension::getIndex(gangs, m_key) : std::nullopt;
}

GangTypeDropdown::GangTypeDropdown(GangScope scope, GangKey key, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("gang_type_field"));
    const auto gang = GangListExtension::getGang(scope.gangBloc.state().gangs, key);
    // Without the gang the widget stays empty, with no layout and no dropdown.
    if (!gang)
        return;
    auto *l = fieldColumn(this, QStringLiteral("Ganging Type"));
    QList<MorviDropdown::Item> items;
    for (GangType t : {GangType::absolute, GangType::relative})
        items << MorviDropdown::Item{gangTypeDisplayName(t) + QStringLiteral(" Ganging"), gangTypeIndex(t)};
    // Points at the bloc itself, so the callback stays valid after the scope parameter is gone.
    GangBloc *bloc = &scope.gangBloc;
    m_dropdown = new MorviDropdown(
        items, gangTypeIndex(gang->data.type),
        [bloc, key](const QVariant &v) {
            // The value is the index stored with the entry; one that maps to no type is ignored.
            if (const auto type = gangTypeFromIndex(v.toInt()))
                bloc->updateType(key, *type);
        },
        this);
    m_dropdown->setObjectName(QStringLiteral("gang_type_dropdown"));
    m_dropdown->setFixedHeight(30);
    m_dropdown->setMinimumWidth(170);
    // Not offered as an entry, so none is shown as chosen.
    if (gang->data.type == GangType::none)
        m_dropdown->setCurrentIndex(-1);
    l->addWidget(m_dropdown);
}

GangName::GangName(int index, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("gang_name_field"));
    auto *l = fieldColumn(this, QStringLiteral("Gang Name"));
    // The index counts from 0 and titles from 1, so index 0 gives the title for 1.
    auto *box = new QLabel(GangItem::titleFor(index + 1), this);
    box->setObjectName(QStringLiteral("gang_name_box"));
    box->setFixedSize(100, 30);
    box->setContentsMargins(8, 0, 8, 0);
    box->setStyleSheet(
        QStringLiteral("color: white; background: #161616; border: 1px solid #4A515B; border-radius: 4px; font-size: 12px;"));
    l->addWidget(box);
}

GangSetupColorField::GangSetupColorField(GangScope scope, GangKey key, std::function<void(int)> onPicked, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("gang_setup_color_field"));
    const auto &gangs = scope.gangBloc.state().gangs;
    const auto gang = GangListExtension::getGang(gangs, key);
    if (!gang)
        return;
    auto *l = fieldColumn(this, QStringLiteral("Colour"));
    QList<int> ids = GangListExtension::availableColorIds(gangs);
    // The gang's own colour has to be among the entries to be shown as the current one, even where
    // it is not listed as available.
    if (!ids.contains(gang->data.gangColorId))
        ids << gang->data.gangColorId;
    // Puts the colour just appended in its place by id, so the order of the swatches does not
    // depend on which one is in use.
    std::sort(ids.begin(), ids.end());
    QList<GangColorField::Entry> entries;
    for (int id : ids)
        if (const auto c = GangColor::fromId(id))
            entries << GangColorField::Entry{id, c->color};
    GangBloc *bloc = &scope.gangBloc;
    l->addWidget(new GangColorField(
        entries, gang->data.gangColorId,
        [bloc, key, onPicked = std::move(onPicked)](int id) {
            // Must run before the update: the new state brings the gang under its new colour, and
            // a FollowedGang that had not heard of the pick would not find it, which would close
            // the dialog.
            if (onPicked)
                onPicked(id);
            bloc->updateColorId(key, id);
        },
        this));
}

EditGangForm::EditGangForm(GangScope scope, std::shared_ptr<FollowedGang> gang, std::function<void()> onClose,
                           std::function<void()> onAddModules, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_gang(std::move(gang)), m_onClose(std::move(onClose)), m_onAddModules(std::move(onAddModules))
{
    setObjectName(QStringLiteral("edit_gang_form"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_sub = m_scope.gangBloc.listen([this](const GangState &) { rebuild(); });
    rebuild();
}

void EditGangForm::rebuild()
{
    // Deletes the page with all its child widgets, including the module list and its
    // subscriptions, so that nothing built for the old state keeps listening.
    delete m_content;
    m_content = new QWidget(this);
    m_layout->addWidget(m_content);
    const auto &gangs = m_scope.gangBloc.state().gangs;
    const auto index = m_gang->indexIn(gangs);
    // The empty content stays in place; the outer widget closes the dialog in this case.
    if (!index)
        return;
    // Read after indexIn, which may have updated it. The widgets below copy this key, and a colour
    // change brings a rebuild that gives them the new one.
    const GangKey key = m_gang->key();
    auto *l = new QVBoxLayout(m_content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    l->addWidget(titleRow(GangItem::titleFor(*index + 1), QStringLiteral("edit_gang_close_button"), m_onClose, m_content));
    auto *fields = new QHBoxLayout;
    fields->setSpacing(16);
    fields->addWidget(new GangTypeDropdown(m_scope, key, m_content));
    fields->addWidget(new GangName(*index, m_content));
    fields->addStretch(1);
    l->addLayout(fields);
    // Weak, so the colour field does not keep the followed gang alive; a pick after it is gone is
    // ignored.
    const std::weak_ptr<FollowedGang> followed = m_gang;
    l->addWidget(new GangSetupColorField(
        m_scope, key,
        [followed](int id) {
            if (const auto f = followed.lock())
                f->colourPicked(id);
        },
        m_content));
    l->addWidget(new PanelHeaderText(QStringLiteral("Ganging Modules"), m_content));
    // A key without a guid makes the list show the gang's present members.
    l->addWidget(scrolling(new GangModuleList(m_scope, key), m_content), 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    GangBloc *gangBloc = &m_scope.gangBloc;
    GangSetupBloc *setup = &m_scope.setupBloc;
    const auto icon = [&](SvgFile file, const QString &tip, const char *name, std::function<void()> action) {
        SvgIconButtonSettings s;
        s.file = file;
        s.tooltip = tip;
        s.width = s.height = 28;
        s.onPressed = std::move(action);
        auto *b = new SvgIconButton(s, m_content);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        buttons->addWidget(b);
    };
    icon(SvgFile::plusIcon, QStringLiteral("Add Gang"), "gang_add_button", m_onAddModules);
    DeviceManager *devices = &m_scope.deviceManager;
    // Points to the form rather than to m_content, which each rebuild replaces. It becomes null if
    // the form is destroyed.
    QPointer<QWidget> self(this);
    // A full share this time, since removeSelected may pass it on to a question that outlasts the
    // form.
    const std::shared_ptr<FollowedGang> gang = m_gang;
    icon(SvgFile::minusIcon, QString::fromLatin1(removeTooltip), "gang_remove_button",
         [self, gangBloc, setup, devices, gang] { removeSelected(self, gangBloc, setup, devices, gang); });
    icon(SvgFile::deleteIcon, QStringLiteral("Delete Gang"), "gang_delete_button", [gangBloc, key] { gangBloc->deleteGang(key); });
    l->addLayout(buttons);
    m_content->show();
}

AddModulesForm::AddModulesForm(GangScope scope, std::shared_ptr<FollowedGang> gang, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_gang(std::move(gang)), m_onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("add_modules_form"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_sub = m_scope.gangBloc.listen([this](const GangState &) { rebuild(); });
    // Kept apart from the gang subscription: a change of selection just resets the button, so the
    // module list is not rebuilt at each click.
    m_selectionSub = m_scope.setupBloc.listen([this](const GangSetupState &) { followSelection(); });
    rebuild();
}

void AddModulesForm::rebuild()
{
    delete m_content;
    // The button was a child of the deleted content. Clearing the pointer here matters because the
    // return below may leave no new button, and followSelection tests for null.
    m_add = nullptr;
    m_content = new QWidget(this);
    m_layout->addWidget(m_content);
    const auto gang = m_gang->in(m_scope.gangBloc.state().gangs);
    if (!gang)
        return;
    auto *l = new QVBoxLayout(m_content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    l->addWidget(titleRow(QStringLiteral("Add modules"), QStringLiteral("add_modules_close_button"), m_onBack, m_content));
    l->addWidget(new PanelHeaderText(QStringLiteral("All Modules"), m_content));
    // A key together with the model's guid makes the list show modules of that model which are in
    // no gang.
    auto *free = new GangModuleList(m_scope, gang->key(), gang->data.guid.string());
    free->setEmptyText(QString::fromLatin1(noModuleToAdd));
    l->addWidget(scrolling(free, m_content), 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_add = new ClientButton(QStringLiteral("Add Modules to Gang"), {}, QColor::fromRgba(theme::colour::gangButtonBackground), std::nullopt,
                             QMargins(4, 0, 4, 0), false, m_content);
    m_add->setObjectName(QStringLiteral("gang_add_modules_button"));
    m_add->setFixedSize(156, 28);
    row->addWidget(m_add);
    l->addLayout(row);
    // The new button has no handler yet, and the selection may already hold modules.
    followSelection();
    m_content->show();
}

void AddModulesForm::followSelection()
{
    // There is no button while the gang cannot be found.
    if (!m_add)
        return;
    if (m_scope.setupBloc.state().selectedSerialNumbers.isEmpty()) {
        m_add->setOnPressed({});
        return;
    }
    GangBloc *gangBloc = &m_scope.gangBloc;
    GangSetupBloc *setup = &m_scope.setupBloc;
    // Copied into the handler below. It stays current because a colour change leads to rebuild,
    // which looks the gang up and then comes back here.
    const GangKey key = m_gang->key();
    const auto back = m_onBack;
    m_add->setOnPressed([gangBloc, setup, key, back] {
        // The serial numbers are read from the selection at the click, so the modules are added
        // before it is cleared. Going back to the edit page comes last.
        gangBloc->addModules(key, setup->state().selectedSerialNumbers);
        setup->deselectAll();
        if (back)
            back();
    });
}

SingleGangSetupWidget::SingleGangSetupWidget(GangScope scope, GangKey gang, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_gang(std::make_shared<FollowedGang>(std::move(gang))), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("single_gang_setup"));
    // The dialog box around this widget has margins of 16 on the left and the right.
    setFixedWidth(kWidth - 32);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("single_gang_setup_pages"));
    // The callbacks switch pages by number, so edit must be added first, as page 0, and add
    // second, as page 1.
    auto *edit = new EditGangForm(m_scope, m_gang, m_onClose, [this] { m_pages->setCurrentIndex(1); });
    auto *add = new AddModulesForm(m_scope, m_gang, [this] { m_pages->setCurrentIndex(0); });
    m_pages->addWidget(edit);
    m_pages->addWidget(add);
    l->addWidget(m_pages);
    m_sub = m_scope.gangBloc.listen([this](const GangState &s) {
        // The lookup also takes up a picked colour, so a recoloured gang does not count as gone.
        // The flag keeps further states that arrive before the timer fires from asking to close
        // again.
        if (m_closing || m_gang->in(s.gangs))
            return;
        m_closing = true;
        // Waits until the bloc has finished telling its listeners, as closing may destroy this
        // widget and its subscription. With this as context, the timer does nothing if the widget
        // goes first.
        QTimer::singleShot(0, this, [this] {
            if (m_onClose)
                m_onClose();
        });
    });
}
