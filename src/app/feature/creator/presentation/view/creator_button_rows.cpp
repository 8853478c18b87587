#include "feature/creator/presentation/view/creator_button_rows.h"

#include "core/services/key_service/key_groups.h"
#include "feature/creator/presentation/io_buttons/io_button.h"
#include "feature/creator/presentation/io_buttons/io_button_utils.h"
#include "feature/creator/presentation/io_buttons/label_button.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/presentation/grid/creator_grid_layout.h"
#include "feature/host/domain/host_repository.h"
#include "feature/module/presentation/dialog/module_dialog_v2.h"
#include "feature/widgets/widgets_by_face.h"

#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// A plain text button until the real ones are handed in.
class StandInButton : public QPushButton {
public:
    StandInButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
    {
        setFlat(true);
        setStyleSheet(QStringLiteral("QPushButton{background:#2A2A2A;color:white;border-radius:4px;font-size:12px;}"));
    }
};

QRect columnRect(int column)
{
    using namespace creator_grid;
    return {column * columnPitch, 0, columnWidth, buttonRowHeight};
}

// A column whose button is not made yet (out of view) has none.
void showIn(const creator_grid::ShownRange &range, const QList<QWidget *> &buttons)
{
    for (QWidget *b : buttons)
        if (b)
            b->setVisible(range.contains(b->geometry()));
}

// A row takes a new range; the buttons of the columns that came or went
// follow. `make` first makes a button a column lacks, where the row does.
void follow(creator_grid::ShownRange &shown, creator_grid::ShownRange range, QList<QWidget *> &buttons,
            const std::function<void(int)> &make = {})
{
    if (range == shown)
        return;
    const creator_grid::ShownRange from = std::exchange(shown, range);
    forColumnsChanged(from, shown, int(buttons.size()), [&](int c) {
        if (!buttons[c] && make && shown.contains(columnRect(c)))
            make(c);
        if (buttons[c])
            buttons[c]->setVisible(shown.contains(buttons[c]->geometry()));
    });
}

void place(QWidget *row, const QList<QWidget *> &buttons, const creator_grid::ShownRange &range)
{
    using namespace creator_grid;
    for (int c = 0; c < buttons.size(); ++c)
        if (buttons[c])
            buttons[c]->setGeometry(columnRect(c));
    row->setFixedSize(std::max(0, int(buttons.size()) * columnPitch - gap), buttonRowHeight);
    showIn(range, buttons);
}

QString ioKeyText(const CreatorIOButtonArgs &s)
{
    return s.key + QLatin1Char('|') + s.text;
}

// What a button draws; its column and name are not part of it.
QString faceOf(const CreatorIOButtonArgs &s)
{
    // A separator no port name holds.
    const QChar sep(0x1f);
    QString face = s.text + sep;
    if (s.hostNumber)
        face += QString::number(*s.hostNumber);
    face += sep;
    if (s.bus)
        face += QString::number(s.bus->number) + QLatin1Char(':') + QString::number(s.bus->colorValue);
    return face;
}

// A new button of a row, named by its key; placing it shows it.
QWidget *named(QWidget *button, const QString &key)
{
    button->setObjectName(key);
    return button;
}

}  // namespace

IOButtonData ioButtonDataOf(const CreatorIOButtonArgs &args)
{
    IOButtonData d;
    d.text = args.text;
    d.column = args.column;
    d.isInput = args.isInput;
    d.bus = args.bus;
    d.hostNumber = args.hostNumber;
    d.key = UiKey::text(args.key);
    return d;
}

CreatorViewServices CreatorViewServices::withDefaults() const
{
    CreatorViewServices s = *this;
    if (!s.ioButton)
        s.ioButton = [](const CreatorIOButtonArgs &args, QWidget *parent) -> QWidget * { return new StandInButton(args.text, parent); };
    if (!s.labelButton)
        s.labelButton = [](const CreatorLabelButtonArgs &args, QWidget *parent) -> QWidget * {
            auto *b = new StandInButton(args.label, parent);
            QObject::connect(b, &QPushButton::clicked, b, [tap = args.onTap] {
                if (tap)
                    tap();
            });
            return b;
        };
    if (!s.ioButtonText)
        s.ioButtonText = [](bool, bool, const QString &port) { return port; };
    if (!s.openPathDialog)
        s.openPathDialog = [](QWidget *, int) {};
    if (!s.openModuleDialog)
        s.openModuleDialog = [](QWidget *, const ModuleDialogConfig &) {};
    return s;
}

// ---- CreatorPathLabels ------------------------------------------------------

CreatorPathLabels::CreatorPathLabels(CreatorBloc &creator, CreatorViewServices services, QWidget *parent)
    : QWidget(parent), m_services(services.withDefaults())
{
    rebuild(creator.state().data);
    m_subscription = creator.listen([this](const CreatorState &s) { rebuild(s.data); });
}

CreatorPathLabels::~CreatorPathLabels()
{
    m_subscription.cancel();
}

QList<CreatorLabelButtonArgs> CreatorPathLabels::argsFor(const CreatorData &data)
{
    QList<CreatorLabelButtonArgs> out;
    for (int c = 0; c < data.paths.size(); ++c) {
        const Path &p = data.paths[c];
        out.append({p.label, c, CreatorGridContentKeyGroup::pathLabel(p.label, p.creatorPathIndex).toString(), {}});
    }
    return out;
}

void CreatorPathLabels::rebuild(const CreatorData &data)
{
    QList<CreatorLabelButtonArgs> list = argsFor(data);
    QList<QString> built;
    for (const auto &s : list)
        built << s.key;
    if (built == m_built && !m_buttons.isEmpty() == !list.isEmpty())
        return;
    // A label that reads the same is kept and moved, as the IO buttons are.
    WidgetsByFace spare(m_buttons, m_faces);
    QList<QWidget *> buttons;
    QList<QString> faces;
    for (auto &s : list) {
        const int column = s.column;
        s.onTap = [this, column] { m_services.openPathDialog(this, column); };
        // An unnamed path reads its column.
        const QString face = s.label.isEmpty() ? QStringLiteral("unnamed:") + QString::number(column) : QStringLiteral("label:") + s.label;
        faces << face;
        QWidget *b = spare.take(face);
        if (auto *label = qobject_cast<LabelButton *>(b)) {
            label->moveTo(column, s.onTap, UiKey::text(s.key));
        } else {
            delete b;
            b = named(m_services.labelButton(s, this), s.key);
        }
        buttons << b;
    }
    m_built = built;
    m_faces = faces;
    m_buttons = buttons;
    place(this, m_buttons, m_shown);
}

void CreatorPathLabels::setShownRange(creator_grid::ShownRange range)
{
    follow(m_shown, range, m_buttons);
}

// ---- CreatorIOButtonsRow ----------------------------------------------------

CreatorIOButtonsRow::CreatorIOButtonsRow(bool isInput, CreatorBloc &creator, CreatorViewServices services, QWidget *parent)
    : QWidget(parent), m_isInput(isInput), m_services(services.withDefaults())
{
    rebuild(creator.state().data);
    m_subscription = creator.listen([this](const CreatorState &s) { rebuild(s.data); });
}

CreatorIOButtonsRow::~CreatorIOButtonsRow()
{
    m_subscription.cancel();
}

QList<CreatorIOButtonArgs> CreatorIOButtonsRow::argsFor(const CreatorData &data, bool isInput,
                                                        const std::function<QString(bool, bool, const QString &)> &text)
{
    // Read once per host and per port text for every column that shows them.
    QHash<int, bool> digitalHosts;
    QHash<QString, QString> texts[2];
    QList<CreatorIOButtonArgs> out;
    out.reserve(data.paths.size());
    for (int c = 0; c < data.paths.size(); ++c) {
        const Path &p = data.paths[c];
        HostRepositoryPtr host;
        if (!data.hosts.isEmpty() && p.hostPathIndex >= 0 && p.hostPathIndex < data.hosts.size())
            host = data.hosts[p.hostPathIndex];
        const std::optional<int> hostNumber = host ? Path::getHostRepositoryIndex(p.hostPathIndex, p) : std::nullopt;
        bool digital = false;
        if (hostNumber && host) {
            auto known = digitalHosts.constFind(p.hostPathIndex);
            if (known == digitalHosts.constEnd()) {
                int inputs = 0;
                for (const DevicePort &port : host->ports())
                    if (port.id.mode == PortMode::input)
                        ++inputs;
                known = digitalHosts.insert(p.hostPathIndex, inputs > 8);
            }
            digital = *known;
        }
        CreatorIOButtonArgs s;
        s.port = isInput ? p.input : p.output;
        s.bus = isInput ? p.inputBus : p.bus;
        QHash<QString, QString> &textOf = texts[digital ? 1 : 0];
        auto shown = textOf.constFind(s.port);
        if (shown == textOf.constEnd())
            shown = textOf.insert(s.port, text(digital, isInput, s.port));
        s.text = *shown;
        s.hostNumber = hostNumber;
        s.column = c;
        s.isInput = isInput;
        s.isDigital = digital;
        // Named as the path's button data names it: by host and column when
        // the path has no port.
        s.key = IOButtonData::keyForPath(data, c, isInput).toString();
        out << s;
    }
    return out;
}

void CreatorIOButtonsRow::rebuild(const CreatorData &data)
{
    const QList<CreatorIOButtonArgs> list = argsFor(data, m_isInput, m_services.ioButtonText);
    QList<QString> built;
    for (const auto &s : list)
        built << ioKeyText(s) + (s.hostNumber ? QString::number(*s.hostNumber) : QString());
    if (built == m_built && !m_buttons.isEmpty() == !list.isEmpty())
        return;
    // A button whose face is unchanged is kept and only moved: a host that
    // arrives inserts its own columns and leaves the other buttons alone.
    WidgetsByFace spare(m_buttons, m_faces);
    QList<QWidget *> buttons(list.size(), nullptr);
    QList<QString> faces;
    faces.reserve(list.size());
    QList<int> changed;
    for (const CreatorIOButtonArgs &s : list) {
        faces << faceOf(s);
        QWidget *b = spare.take(faces.last());
        if (!b) {
            changed << s.column;
            continue;
        }
        b->setObjectName(s.key);
        if (auto *io = qobject_cast<IOButton *>(b))
            io->setColumn(s.column, UiKey::text(s.key));
        buttons[s.column] = b;
    }
    // The buttons left take the changed faces in place (a host that arrives
    // renumbers the hosts after it), those made of the same pieces first;
    // the columns in view are served first. A column out of view gets its
    // button when scrolled to.
    std::stable_partition(changed.begin(), changed.end(), [&](int c) { return m_shown.contains(columnRect(c)); });
    QList<QWidget *> left;
    QList<QString> pieces;
    for (QWidget *b : spare.takeRest()) {
        if (auto *io = qobject_cast<IOButton *>(b)) {
            left << b;
            pieces << QString::number(IOButton::piecesOf(io->data()));
        } else {
            delete b;
        }
    }
    WidgetsByFace alike(left, pieces);
    // Once every button left has a column, the rest need no data: a host
    // that arrives ahead changes nearly every column after it.
    qsizetype spareLeft = left.size();
    QList<int> unserved;
    for (int c : std::as_const(changed)) {
        if (spareLeft == 0) {
            unserved << c;
            continue;
        }
        const IOButtonData data = ioButtonDataOf(list[c]);
        if (auto *io = static_cast<IOButton *>(alike.take(QString::number(IOButton::piecesOf(data))))) {
            io->setData(data);
            buttons[c] = io;
            --spareLeft;
        } else {
            unserved << c;
        }
    }
    for (int c : std::as_const(unserved)) {
        if (!m_shown.contains(columnRect(c)))
            continue;
        if (auto *io = spareLeft > 0 ? static_cast<IOButton *>(alike.takeAny()) : nullptr) {
            --spareLeft;
            io->setData(ioButtonDataOf(list[c]));
            buttons[c] = io;
        } else {
            buttons[c] = named(m_services.ioButton(list[c], this), list[c].key);
        }
    }
    m_built = built;
    m_faces = faces;
    m_buttons = buttons;
    m_args = list;
    place(this, m_buttons, m_shown);
}

void CreatorIOButtonsRow::setShownRange(creator_grid::ShownRange range)
{
    follow(m_shown, range, m_buttons, [this](int c) {
        if (c >= m_args.size())
            return;
        m_buttons[c] = named(m_services.ioButton(m_args[c], this), m_args[c].key);
        m_buttons[c]->setGeometry(columnRect(c));
    });
}
