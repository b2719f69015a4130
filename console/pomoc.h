#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>
#include <memory>

namespace Ui {
class TFPomoc;
}

// The help window: whom to contact about the console, the maker's logo and web address. A small
// modal window with fixed content; a click on the address opens it in the web browser.
class TFPomoc : public QDialog {
    Q_OBJECT
public:
    explicit TFPomoc(QWidget* owner = nullptr);
    ~TFPomoc() override;

    // How the window asks the desktop to open its web address; the desktop's own handler unless a
    // test has put a recorder in its place. What it answers is not looked at.
    static std::function<void(const QUrl&)> urlOpener;
    // The maker's logo as stored with the window, a JPEG picture.
    static QByteArray logoJpeg();

    void Button1Click();
    void Label3Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TFPomoc> ui; // the controls, as pomoc.ui places them
};

// The main window's menu item "Pomoc": shows a fresh help window, owned by `owner`, modally, and
// destroys it once it is closed, also when showing it fails.
void Pomoc2Click(QWidget* owner);
