/*
 * Stands in for a module's data side in tests, keeping its board lists in memory and exposing
 * streams a test can feed or listen to. Connecting fails, while the file map and sent commands
 * finish with empty results. The two builders at the end make controls and boards to fill the
 * lists with.
 */
#pragma once

#include "libmorvi/infrastructure/data/module_data_repository.h"

#include <stdexcept>

// The board lists and meter stream of a module without a connection.
class FakeModuleDataRepository : public ModuleDataRepository {
public:
    // Without a co_await or co_return this is no coroutine, so it throws at the call itself and
    // not when the task is awaited.
    QCoro::Task<libmorvi::Module> initialize() override { throw std::runtime_error("not connected"); }
    QCoro::Task<Json> getRiveJsonMap() override { co_return Json::object(); }
    QCoro::Task<QByteArray> send(QByteArray, quint32) override { co_return QByteArray(); }

    RiveDataList riveData() const override { return m_riveData; }
    // Stores without publishing: a test that wants listeners to hear of the boards adds them to
    // riveDataStream() itself.
    void setRiveData(RiveDataList boards) override { m_riveData = std::move(boards); }
    // Follows riveData until the first setRiveDataUi; from then on a later setRiveData no longer
    // shows here.
    RiveDataList riveDataUi() override { return m_ui ? m_ui : m_riveData; }
    void setRiveDataUi(const QList<RiveDatum> &boards) override
    {
        // Each call makes a new list, so whoever holds the earlier one keeps it unchanged.
        m_ui = std::make_shared<const QList<RiveDatum>>(boards);
        ++uiSets;
        m_uiStream.add(m_ui);
    }
    morvi::Broadcast<RiveDataList> &riveDataStream() override { return m_stream; }
    morvi::Broadcast<RiveDataList> &riveDataStreamUi() override { return m_uiStream; }
    morvi::Broadcast<MeteringValues> &meteringStream() override { return m_metering; }
    morvi::Broadcast<DeviceNotificationList> &deviceNotificationStream() override { return m_notifications; }

    int uiSets = 0;

private:
    RiveDataList m_riveData;
    RiveDataList m_ui;
    morvi::Broadcast<RiveDataList> m_stream;
    morvi::Broadcast<RiveDataList> m_uiStream;
    morvi::Broadcast<MeteringValues> m_metering;
    morvi::Broadcast<DeviceNotificationList> m_notifications;
};

// Boards for tests: one control per name, all knobs from 0 to 100 unless told.
inline RiveControl testControl(const QString &name, double value, ControlType type = ControlType::knob, int objectNumber = 0,
                               int minValue = 0, int maxValue = 100)
{
    RiveControl c;
    c.name = name;
    c.value = value;
    c.controlType = type;
    c.objectNumber = objectNumber;
    c.minValue = minValue;
    c.maxValue = maxValue;
    return c;
}

// The artboard name also serves as the board's label.
inline RiveDatum testBoard(int index, MonoPart part, QList<RiveControl> controls, const QString &artboard = QStringLiteral("Main"))
{
    RiveDatum d;
    d.index = index;
    d.monoPart = part;
    d.riveControls = std::move(controls);
    d.riveArtboard = artboard;
    d.label = artboard;
    d.riveWidth = 400;
    d.riveHeight = 200;
    return d;
}
