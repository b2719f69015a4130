#pragma once

#include "monitor/buscapture.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class BusMonitorWindow;
}

namespace monitor {
class CaptureModel;
}

// The bus monitor window, "Podgląd magistrali": every frame at the console's end of the line,
// decoded, with each clock's statistics; filters, a pause for the list, and a save of the capture.
// Modeless, a window of its own beside the main window while it polls. It holds the capture, which the main
// window's bus feeds from the moment the window is first opened; closed, the window only stops redrawing.
class BusMonitorWindow : public QWidget {
    Q_OBJECT
public:
    // How often the list takes in what the capture holds: five times a second, so the list follows
    // the line as the eye does. The list draws its cells from kept pictures of their texts
    // (TrafficListView), so a redraw shapes no text it has drawn before.
    static constexpr int RefreshMs = 200;
    // The statistics are redrawn at every StatisticsEvery-th refresh: once a second.
    static constexpr int StatisticsEvery = 5;

    explicit BusMonitorWindow(QWidget* parent = nullptr, int rowBound = monitor::BusCapture::DefaultRowBound);
    ~BusMonitorWindow() override;

    monitor::BusCapture& capture() { return capture_; }
    const monitor::CaptureModel& model() const { return *model_; }
    // The clock the statistics' last minute is read by, in monotonicNanos(): the bus's own, unless
    // a test moves one of its own.
    void setClock(std::function<qint64()> now) { now_ = std::move(now); }

    // The list, the count of dropped rows and the statistics catch up with the capture.
    void refresh();

    // "Zapisz…": the whole capture, whatever the list shows, to a file the operator chooses. A
    // failure goes to the failure handler, which says why.
    void saveButtonClicked();
    // "Zeruj": the statistics start again from nothing.
    void resetButtonClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Every RefreshMs: the list, and every StatisticsEvery-th time the statistics.
    void refreshTimerTimeout();
    void pauseButtonToggled(bool paused);
    void refreshList();
    void filterChanged();
    void buildFilters();
    void buildStatistics();
    void showStatistics();

    std::unique_ptr<Ui::BusMonitorWindow> ui; // the controls, as busmonitorwindow.ui places them
    monitor::BusCapture capture_;
    monitor::CaptureModel* model_;
    std::function<qint64()> now_ = monotonicNanos;
    QTimer refreshTimer_{this};
    int refreshes_ = 0;
};
