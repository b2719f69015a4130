#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormJakieCOM;
}

// The port list window: port names beside device names. It is created hidden at start-up, shown
// without blocking the main window, and only hidden when closed, so it keeps what it shows.
class TFormJakieCOM : public QDialog {
    Q_OBJECT
public:
    explicit TFormJakieCOM(QWidget* parent = nullptr);
    ~TFormJakieCOM() override;

    // Clears both boxes and lists the pairs, one per line.
    void showPorts(const QStringList& PortNames, const QStringList& DeviceNames);
    // Shows the window without blocking its parent: centred on the parent if it was hidden, left
    // where it is if it was up already.
    void showCentred();
    // A line under the lists saying what the console did about the ports (the remembered adapter
    // found under another name); empty hides it.
    void showStatus(const QString& text);

signals:
    // "Odświerz": list again (the main window owns the port list).
    void Button1Click();

private:
    std::unique_ptr<Ui::TFormJakieCOM> ui; // the controls, as jakiecomy.ui places them
    class QLabel* status_ = nullptr;       // statusLabel, below the window's own controls
    QSize ownSize_;                        // the window's size without the status line
};
