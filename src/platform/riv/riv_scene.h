#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "riv/riv_artboard.h"
#include "riv/riv_file.h"

class QPainter;

namespace morvi::riv {

// What a view needs of a faceplate: one artboard of a file, driven by its
// state machine through named inputs. Small on purpose, so tests can fake it.
class Scene {
public:
    virtual ~Scene() = default;

    virtual QString artboardName() const = 0;
    virtual QSizeF size() const = 0;
    // Empty when the artboard has no state machine to run.
    virtual QString stateMachineName() const = 0;
    virtual QStringList inputNames() const = 0;

    // Missing inputs give nothing on read and false on write.
    virtual std::optional<double> number(const QString &name) const = 0;
    virtual bool setNumber(const QString &name, double value) = 0;
    virtual std::optional<bool> boolean(const QString &name) const = 0;
    virtual bool setBoolean(const QString &name, bool value) = 0;
    virtual bool fireTrigger(const QString &name) = 0;

    // True while something still moves, so the view asks for another frame.
    virtual bool advance(double seconds) = 0;
    // True once after what draw() shows changed (inputs applied by advance,
    // or the first frame): a view paints again only then.
    virtual bool takeChanged() { return true; }
    // The same, with where in a box drawn as draw() would: the part of the
    // box that may look different; nothing when nothing changed.
    virtual std::optional<QRectF> takeChangedArea(const QRectF &box, Fit = Fit::Contain, Alignment = {})
    {
        return takeChanged() ? std::optional<QRectF>(box) : std::nullopt;
    }
    virtual void draw(QPainter &painter, const QRectF &box, Fit fit = Fit::Contain, Alignment alignment = {}) = 0;
};

// The artboard of that name (empty: the default artboard) with its default
// state machine, or with the state machine named; nothing and a reason when
// the file has no such artboard or state machine.
std::unique_ptr<Scene> createScene(std::shared_ptr<const File> file, const QString &artboard = {}, const QString &stateMachine = {},
                                   QString *reason = nullptr);

}  // namespace morvi::riv
