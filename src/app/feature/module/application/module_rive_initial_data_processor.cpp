/*
 * Reads a module's board description, lays out the controls of each board in percent of its
 * artboard, fills in their current device values and then asks the device to report changes.
 * getRiveData takes the boards one after another: determineUnlinkable decides whether a right twin
 * is built, buildControls makes the controls and loadInitialValues reads them in grouped requests,
 * with a value cache that later boards draw on. Subscribing is a separate step on the finished
 * boards: planSubscription only computes the request lists, and subscribeAllControls sends them in
 * chunks and marks what was accepted.
 */
#include "feature/module/application/module_rive_initial_data_processor.h"

#include "async/detached.h"
#include "async/dispatcher.h"
#include "async/when_all.h"
#include "core/aes70/custom/aes70_get.h"
#include "core/aes70/custom/aes70_subscription.h"
#include "core/aes70/custom/ocp_exception.h"
#include "core/enums/control_type.h"
#include "core/log/log.h"
#include "feature/module/domain/object_number.h"

#include <QSet>

#include <cmath>

#include <stdexcept>

namespace {

// loadInitialValues leaves these two object numbers out of its meter read; planSubscription puts
// them at the head of its metering list.
constexpr quint32 packedMeter = 0xFFFFFFFFu;
constexpr quint32 levelMeter = 0xEEEEEEEEu;
constexpr int absent = -1;

void appendOnce(QList<quint32> &list, quint32 n)
{
    // Order of first appearance is kept, because answers are matched to object numbers by index.
    if (!list.contains(n))
        list.append(n);
}

bool isFloat32(ControlType t)
{
    return t == ControlType::knob || t == ControlType::stepperSwitch || t == ControlType::cycleButton;
}

// One grouped read; an AES70 failure leaves the group at its defaults.
QCoro::Task<QList<double>> readGroup(QString group, QList<quint32> objectNumbers, OcpSend send, int kind)
{
    // An empty group sends no request, and its empty result makes the copy loop in
    // loadInitialValues run zero times.
    if (objectNumbers.isEmpty())
        co_return QList<double>{};
    const AES70Get get(std::move(send));
    try {
        // Kind 0 reads mute states, 1 actuator settings and anything else sensor readings;
        // loadInitialValues passes 0, 1 and 2.
        if (kind == 0) {
            const auto states = co_await get.getMultiMuteState(objectNumbers);
            QList<double> values;
            // A switch counts its positions from 1, so true becomes 2 and false 1; this fits the
            // default minimum of 1 that buildControls gives a switch.
            for (bool unmuted : states)
                values << (unmuted ? 2.0 : 1.0);
            co_return values;
        }
        if (kind == 1)
            co_return co_await get.getMultiFloat32ActuatorSetting(objectNumbers);
        co_return co_await get.getMultiFloat32SensorReading(objectNumbers);
    } catch (const OcpException &e) {
        // Only OcpException ends here; any other exception passes on to the awaiting caller.
        Log::e(QStringLiteral("ModuleRiveInitialDataProcessor: Failed to process %1 controls: ").arg(group) + e.toString());
    }
    co_return QList<double>{};
}

double requireCoordinate(const std::optional<double> &v, const RiveControlInformation &asset, const char *what)
{
    // The exception passes through buildControls and getRiveData, so one control without its
    // geometry fails the load of all boards.
    if (!v)
        throw std::runtime_error(QStringLiteral("Control %1 has no %2").arg(asset.name, QLatin1String(what)).toStdString());
    return *v;
}

// Definition level and index of "01m01"; nothing for any other form.
std::optional<OcaMethodId> parseMethodId(const QString &text)
{
    const auto parts = text.split(QLatin1Char('m'));
    // "01m01" splits into two parts and gives level 1, index 1; "1m2m3" has three parts and "m01"
    // an empty level, so both give nothing.
    if (parts.size() != 2)
        return std::nullopt;
    bool okLevel = false;
    bool okIndex = false;
    const int level = parts[0].toInt(&okLevel, 10);
    const int index = parts[1].toInt(&okIndex, 10);
    if (!okLevel || !okIndex)
        return std::nullopt;
    return OcaMethodId(level, index);
}

using Plan = ModuleRiveInitialDataProcessor::SubscriptionPlan;

// One chunk: marks the working-list positions of the objects the device took.
QCoro::Task<void> subscribeChunk(ModuleRiveInitialDataProcessor::SubscriptionChunk chunk, OcpSend send, std::shared_ptr<Plan> plan)
{
    QList<bool> results;
    try {
        results = co_await AES70Subscription::instance().addBatch(chunk.codes, chunk.methodIds, chunk.objectNumbers, send);
    } catch (...) {
        co_return;  // a failed chunk is ignored; the engine logged it
    }
    // Answers belong to object numbers by index; if fewer answers come back, the objects past
    // their end stay unsubscribed.
    for (qsizetype i = 0; i < chunk.objectNumbers.size() && i < results.size(); ++i) {
        const quint32 on = chunk.objectNumbers[i];
        // The plan added metering entries on its own and not for a control, so their acceptance
        // marks none.
        if (!results[i] || plan->metering.contains(on))
            continue;
        // Controls that share an object were sent as one entry, so its single answer marks all of
        // them.
        for (int pos : plan->positions.value(on)) {
            auto c = plan->working[pos];
            c.subscribed = true;
            plan->working[pos] = c;
        }
    }
}

}  // namespace

ModuleRiveInitialDataProcessor::ModuleRiveInitialDataProcessor(bool isStereo, std::function<void(bool)> onUnlinkable,
                                                               RiveFilePtr boardRiveFile, Json document, OcpSend send, int slotNumber)
    : m_isStereo(isStereo), m_onUnlinkable(std::move(onUnlinkable)), m_boardRiveFile(std::move(boardRiveFile)),
      m_document(std::move(document)), m_send(std::move(send)), m_slotNumber(slotNumber)
{
}

bool ModuleRiveInitialDataProcessor::determineUnlinkable(const Json &board)
{
    const auto assets = board.find("assets");
    if (assets == board.end() || !assets->is_array())
        return false;
    for (const auto &control : *assets) {
        ObjectNumber on;
        try {
            on = ObjectNumber::fromJson(control.is_object() && control.contains("objectNumber") ? control["objectNumber"] : Json());
        } catch (const std::exception &e) {
            Log::e(QStringLiteral("Error parsing RiveControlInformation from JSON: ") + JsonUtil::dump(control) +
                   QStringLiteral("\nError: ") + QString::fromUtf8(e.what()));
            // A control that cannot be parsed has no say; the remaining ones still decide.
            continue;
        }
        // Without a left object the control is passed over, whatever its right one is.
        if (on.left == absent)
            continue;
        if (on.left != on.right)
            return true;
    }
    return false;
}

QList<RiveControl> ModuleRiveInitialDataProcessor::buildControls(const RiveDatum &board)
{
    QList<RiveControl> controls;
    const double W = board.riveWidth;
    const double H = board.riveHeight;
    for (const auto &asset : board.assets) {
        RiveControl c;
        c.controlType = asset.type;
        // Meters may come without geometry, so theirs is neither required nor set.
        if (asset.type != ControlType::meter && asset.type != ControlType::vuMeter) {
            const double x = requireCoordinate(asset.coordinateX, asset, "coordinateX");
            const double y = requireCoordinate(asset.coordinateY, asset, "coordinateY");
            const double w = requireCoordinate(asset.controlWidth, asset, "controlWidth");
            const double h = requireCoordinate(asset.controlHeight, asset, "controlHeight");
            // On an artboard 800 wide, 100 / W is 0.125: a control centred at x = 200 and 80 wide
            // gets its centre at 25 and its edges at 20 and 30 percent. W and H must not be zero,
            // which getRiveData ensures by skipping empty artboards.
            c.coordinate = {x * (100 / W), y * (100 / H)};
            c.minMaxWidth = {(x - w / 2) * (100 / W), (x + w / 2) * (100 / W)};
            c.minMaxHeight = {(y - h / 2) * (100 / H), (y + h / 2) * (100 / H)};
        }
        c.minValue = asset.minValue.value_or(asset.type == ControlType::switchControl ? 1 : 0);
        c.maxValue = asset.maxValue.value_or(0);
        c.fixedValue = asset.fixedValue.value_or(0.0);
        c.alertPoint = asset.alertPoint.value_or(100.0);
        // This is the value a control keeps when loadInitialValues gets no usable reading for it.
        c.value = 0.0;
        c.subscribed = false;
        c.methodId = asset.methodId;
        c.objectNumber = asset.objectNumber;
        c.name = asset.name;
        controls << c;
    }
    return controls;
}

// The caller's list is written after a suspension, so the list and this object must stay alive,
// and the order of the list unchanged, until the task completes.
QCoro::Task<void> ModuleRiveInitialDataProcessor::loadInitialValues(QList<RiveControl> &controls)
{
    QHash<quint32, QList<int>> remembered;
    QList<quint32> switches, knobs, others, meters;
    for (int i = 0; i < controls.size(); ++i) {
        const auto &c = controls[i];
        // This test has to come before the cast, which would turn -1 into 0xFFFFFFFF, the number
        // of packedMeter.
        if (c.objectNumber == absent)
            continue;
        const auto on = static_cast<quint32>(c.objectNumber);
        // A value read for an earlier board is reused, so a right twin only asks for objects that
        // its left board did not read.
        if (auto it = m_valueCache.constFind(on); it != m_valueCache.constEnd()) {
            controls[i].value = *it;
            continue;
        }
        // Types outside the groups below, vuMeter among them, cause no read of their own; they get
        // a value only if another control with the same object is read.
        remembered[on] << i;
        if (c.controlType == ControlType::switchControl)
            appendOnce(switches, on);
        else if (c.controlType == ControlType::knob)
            appendOnce(knobs, on);
        else if (isFloat32(c.controlType))
            appendOnce(others, on);
        else if (c.controlType == ControlType::meter && on != packedMeter && on != levelMeter)
            appendOnce(meters, on);
    }
    // Stepper switches and cycle buttons are read the same way as knobs and join their request:
    // knobs 10, 11 and others 11, 12 become 10, 11, 12.
    for (auto on : others)
        appendOnce(knobs, on);

    std::vector<QCoro::Task<QList<double>>> reads;
    reads.push_back(readGroup(QStringLiteral("switch"), switches, m_send, 0));
    reads.push_back(readGroup(QStringLiteral("knob"), knobs, m_send, 1));
    reads.push_back(readGroup(QStringLiteral("meter"), meters, m_send, 2));
    const auto results = co_await morvi::whenAll(std::move(reads));
    // The order must be that of the reads above, since results[g] is paired with groups[g].
    const QList<quint32> *groups[] = {&switches, &knobs, &meters};
    for (int g = 0; g < 3; ++g) {
        const auto &numbers = *groups[g];
        const auto &values = results[g];
        for (qsizetype i = 0; i < numbers.size() && i < values.size(); ++i) {
            if (!std::isfinite(values[i])) {
                // Never into a control: it keeps its default.
                Log::w(QStringLiteral("ModuleRiveInitialDataProcessor: non-finite value %1 of object %2 dropped")
                           .arg(values[i])
                           .arg(numbers[i]));
                // The value is not cached either, so a later board with the same object asks for
                // it again.
                continue;
            }
            m_valueCache.insert(numbers[i], values[i]);
            for (int pos : remembered.value(numbers[i]))
                controls[pos].value = values[i];
        }
    }
}

QCoro::Task<QList<RiveDatum>> ModuleRiveInitialDataProcessor::getRiveData()
{
    if (!m_document.is_object() || !m_document.contains("data") || !m_document["data"].is_array())
        throw std::runtime_error("Module description has no \"data\" array");
    const Json data = m_document["data"];
    QList<RiveDatum> boards;
    for (const auto &element : data) {
        if (!element.is_object())
            throw std::runtime_error("Module description board is not an object: " + element.dump());
        const auto width = element.find("riveWidth");
        const auto height = element.find("riveHeight");
        const auto name = element.find("riveArtboard");
        if (width == element.end() || !width->is_number() || height == element.end() || !height->is_number())
            throw std::runtime_error("Module description board without a numeric riveWidth and riveHeight: " + element.dump());
        if (name == element.end() || !name->is_string())
            throw std::runtime_error("Module description board without a riveArtboard text: " + element.dump());
        // Boards taller than wide are left out, judged by the size in the document and not by that
        // of the artboard; a square one stays.
        if (height->get<double>() > width->get<double>())
            continue;
        // A missing file or artboard skips the board instead of failing the load, so without a
        // file the list comes back empty.
        const auto *artboard = m_boardRiveFile ? m_boardRiveFile->artboard(JsonUtil::toQString(*name)) : nullptr;
        if (!artboard)
            continue;
        const QSizeF size = m_boardRiveFile->artboardSize(*artboard);
        // Geometry is in percent of the artboard: an empty artboard has none.
        if (!(size.width() > 0) || !(size.height() > 0))
            continue;
        // The size from the document is replaced in a copy, so that the percentages in
        // buildControls refer to the real artboard.
        Json map = element;
        map["riveWidth"] = size.width();
        map["riveHeight"] = size.height();
        const bool unlinkable = determineUnlinkable(map);
        // The callback runs once for each board that is kept, with the answer for that board
        // alone.
        if (m_onUnlinkable)
            m_onUnlinkable(unlinkable);
        for (bool right : {false, true}) {
            if (right && !unlinkable)
                break;
            auto board = RiveDatum::fromJson(map, right);
            auto controls = buildControls(board);
            // Awaited before the next board starts, so that its values are already in the cache by
            // then.
            co_await loadInitialValues(controls);
            boards << board.copyWith({.riveControls = controls});
        }
    }
    // Numbered at the end, because skipped boards and right twins make these positions differ from
    // those in the document.
    for (int i = 0; i < boards.size(); ++i)
        boards[i] = boards[i].copyWith({.index = i});
    co_return boards;
}

void ModuleRiveInitialDataProcessor::batchSubscribeAllControls(QList<RiveDatum> boards) const
{
    // The posted function owns copies of all it needs and does not capture this, so the processor
    // may be gone when it runs.
    morvi::post([boards = std::move(boards), send = m_send, slot = m_slotNumber, stereo = m_isStereo] {
        // The coroutine lambda captures nothing and takes parameters instead: they live in the
        // coroutine's frame, while captures would end with the lambda object.
        morvi::spawn(
            [](QList<RiveDatum> b, OcpSend s, int sl, bool st) -> QCoro::Task<> {
                co_await subscribeAllControls(std::move(b), std::move(s), sl, st);
            }(boards, send, slot, stereo),
            "ModuleRiveInitialDataProcessor.batchSubscribeAllControls");
    });
}

ModuleRiveInitialDataProcessor::SubscriptionPlan ModuleRiveInitialDataProcessor::planSubscription(const QList<RiveDatum> &boards,
                                                                                                  int slotNumber, bool isStereo)
{
    SubscriptionPlan plan;
    for (const auto &b : boards)
        plan.working << b.riveControls;
    if (plan.working.isEmpty())
        return plan;

    QHash<quint32, ControlType> taken;
    QList<quint32> numbers;
    QList<OcaMethodId> methodIds;
    for (int i = 0; i < plan.working.size(); ++i) {
        const auto &c = plan.working[i];
        if (c.objectNumber == absent)
            continue;  // the channel has no object for this control
        const auto on = static_cast<quint32>(c.objectNumber);
        // Recorded before the duplicate check, so that each control sharing an object is found
        // when its answer arrives.
        plan.positions[on] << i;
        if (c.subscribed || taken.contains(on))
            continue;
        // The type of the first unsubscribed control of an object decides the code it is sent
        // with.
        taken.insert(on, c.controlType);
        if (const auto id = parseMethodId(c.methodId)) {
            numbers << on;
            methodIds << *id;
        }
    }

    // Metering entries take the type of the first meter, else of the first control.
    ControlType templateType = plan.working.first().controlType;
    for (const auto &c : plan.working) {
        if (c.controlType == ControlType::meter) {
            templateType = c.controlType;
            break;
        }
    }
    const auto slot = static_cast<quint32>(slotNumber);
    // Slot 3 of a stereo module adds 0x1003, 0x1004, 0x1103 and 0x1104 after the two fixed
    // numbers; a mono one adds 0x1003 and 0x1103.
    QList<quint32> metering{packedMeter, levelMeter, 0x1000 + slot};
    if (isStereo)
        metering << 0x1000 + slot + 1;
    metering << 0x1100 + slot;
    if (isStereo)
        metering << 0x1100 + slot + 1;
    for (auto on : metering) {
        // An object already claimed by a control keeps that control's type and method id, and its
        // answer still marks the control.
        if (taken.contains(on))
            continue;
        taken.insert(on, templateType);
        plan.metering.insert(on);
        numbers << on;
        methodIds << OcaMethodId(1, 1);
    }

    // Both lists grow together, so equal slices stay paired; 230 entries make chunks of 100, 100
    // and 30.
    for (qsizetype start = 0; start < numbers.size(); start += subscriptionChunkSize) {
        SubscriptionChunk chunk;
        chunk.objectNumbers = numbers.mid(start, subscriptionChunkSize);
        chunk.methodIds = methodIds.mid(start, subscriptionChunkSize);
        // packedMeter is sent as a 32-bit integer whatever type it was taken with; the others get
        // the code of their type.
        for (auto on : chunk.objectNumbers)
            chunk.codes << (on == packedMeter ? OcaBlob::uint32LE() : OcaBlob({ControlTypes::deserializerCode(taken.value(on))}));
        plan.chunks << chunk;
    }
    return plan;
}

QCoro::Task<QList<RiveControl>> ModuleRiveInitialDataProcessor::subscribeAllControls(QList<RiveDatum> boards, OcpSend send, int slotNumber,
                                                                                     bool isStereo)
{
    // The plan is shared with the chunk coroutines, which write their marks into its working list.
    auto plan = std::make_shared<SubscriptionPlan>(planSubscription(boards, slotNumber, isStereo));
    if (plan->working.isEmpty()) {
        Log::e(QStringLiteral("Skipping batch subscription: no controls available"));
        co_return QList<RiveControl>{};
    }
    std::vector<QCoro::Task<>> chunks;
    for (const auto &chunk : plan->chunks)
        chunks.push_back(subscribeChunk(chunk, send, plan));
    // subscribeChunk swallows its own failures, so one refused chunk does not keep the others from
    // being marked.
    co_await morvi::whenAll(std::move(chunks));
    co_return plan->working;
}
