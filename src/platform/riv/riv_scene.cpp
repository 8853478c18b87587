/*
 * Builds a playable scene from one artboard of a decoded file and, if there is one, the state
 * machine that drives it. createScene resolves both names or reports why it could not, and the
 * scene it returns owns the two running parts and forwards calls to them. Input writes only store
 * a value; the next advance() lets the state machine act on it and updates the artboard. A frame
 * therefore runs as inputs, advance, change query, draw.
 */
#include "riv/riv_scene.h"

#include "riv/riv_state_machine.h"

namespace morvi::riv {

namespace {

class StateMachineScene final : public Scene {
public:
    // A negative stateMachine gives a scene without a machine; any other value must index the
    // artboard's stateMachines.
    StateMachineScene(std::unique_ptr<ArtboardInstance> artboard, int stateMachine) : m_artboard(std::move(artboard))
    {
        if (stateMachine >= 0)
            m_machine = std::make_unique<StateMachineInstance>(*m_artboard,
                                                               m_artboard->def().stateMachines[static_cast<std::size_t>(stateMachine)]);
        advance(0);  // settle the entry states before the first frame
    }

    QString artboardName() const override { return m_artboard->name(); }
    QSizeF size() const override { return QSizeF(m_artboard->width(), m_artboard->height()); }
    QString stateMachineName() const override { return m_machine ? m_machine->name() : QString(); }

    QStringList inputNames() const override
    {
        // Null inputs are left out, so a position in this list is not an input index.
        QStringList names;
        if (m_machine)
            for (const InputDef &in : m_machine->def().inputs)
                if (in.kind != InputKind::Null)
                    names << in.name;
        return names;
    }

    std::optional<double> number(const QString &name) const override { return m_machine ? m_machine->number(name) : std::nullopt; }
    bool setNumber(const QString &name, double value) override { return m_machine && m_machine->setNumber(name, value); }
    std::optional<bool> boolean(const QString &name) const override { return m_machine ? m_machine->boolean(name) : std::nullopt; }
    bool setBoolean(const QString &name, bool value) override { return m_machine && m_machine->setBoolean(name, value); }
    bool fireTrigger(const QString &name) override { return m_machine && m_machine->fire(name); }

    bool advance(double seconds) override
    {
        // Without a machine no time passes, but the artboard is still brought up to date; false
        // asks for no further frame.
        if (!m_machine) {
            m_artboard->update();
            return false;
        }
        return m_machine->advance(seconds);
    }

    bool takeChanged() override { return m_artboard->takeChanged(); }

    std::optional<QRectF> takeChangedArea(const QRectF &box, Fit fit, Alignment alignment) override
    {
        QRectF area;
        if (!m_artboard->takeChanged(&area))
            return std::nullopt;
        // The area is in artboard coordinates, so box, fit and alignment must match those given to
        // draw() for the result to cover the right pixels.
        return fitTransform(fit, alignment, m_artboard->bounds(), box).mapRect(area);
    }

    void draw(QPainter &painter, const QRectF &box, Fit fit, Alignment alignment) override
    {
        m_artboard->draw(painter, box, fit, alignment);
    }

private:
    // Declared before m_machine so that it is destroyed after it: the machine works on this
    // artboard by reference.
    std::unique_ptr<ArtboardInstance> m_artboard;
    std::unique_ptr<StateMachineInstance> m_machine;
};

}  // namespace

std::unique_ptr<Scene> createScene(std::shared_ptr<const File> file, const QString &artboard, const QString &stateMachine, QString *reason)
{
    auto fail = [&](const QString &why) -> std::unique_ptr<Scene> {
        if (reason)
            *reason = why;
        return nullptr;
    };
    if (!file)
        return fail(QStringLiteral("no file"));
    auto instance = ArtboardInstance::create(file, artboard);
    if (!instance)
        return fail(QStringLiteral("no artboard named \"%1\"").arg(artboard));
    const ArtboardDef &def = instance->def();
    int machine = -1;
    if (stateMachine.isEmpty()) {
        machine = def.defaultStateMachine(file->objects());
    } else {
        // The first of several machines with the same name wins. An unknown name is an error,
        // while an empty one may leave machine at -1.
        for (std::size_t i = 0; i < def.stateMachines.size() && machine < 0; ++i)
            if (def.stateMachines[i].name == stateMachine)
                machine = static_cast<int>(i);
        if (machine < 0)
            return fail(QStringLiteral("no state machine named \"%1\"").arg(stateMachine));
    }
    if (reason)
        reason->clear();
    return std::make_unique<StateMachineScene>(std::move(instance), machine);
}

}  // namespace morvi::riv
