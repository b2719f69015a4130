#include "shell/prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

namespace {

class QtPrompts : public Prompts {
public:
    void message(Kind kind, const QString& text, QWidget* parent) override {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (kind) {
        case Kind::Plain:
            icon = QMessageBox::NoIcon;
            break;
        case Kind::Information:
            icon = QMessageBox::Information;
            break;
        case Kind::Warning:
            icon = QMessageBox::Warning;
            break;
        case Kind::Error:
            icon = QMessageBox::Critical;
            break;
        }
        if (!parent)
            parent = QApplication::activeWindow();
        QMessageBox box(icon, QStringLiteral("Czasomir"), text, QMessageBox::Ok, parent);
        // Re-enters the event loop until the box is dismissed: the poll ticks and receive events
        // go on meanwhile, nested in whatever handler showed the box (a tick's failure report
        // included, which is why the failure handler does not report the same failure twice).
        box.exec();
    }
    void beep() override { QApplication::beep(); }
    QString openFileName(QWidget* parent, const QString& filter, const QString& folder) override {
        // Modal too: ticks and receive events go on while the operator chooses.
        return QFileDialog::getOpenFileName(parent, QString(), folder, filter);
    }
    QString saveFileName(QWidget* parent, const QString& filter, const QString& folder,
                         const QString& suffix) override {
        const std::unique_ptr<QFileDialog> dialog = makeSaveDialog(parent, filter, folder, suffix);
        return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    }
    void sleep(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }
};

QtPrompts realPrompts;
Prompts* current = nullptr;

} // namespace

std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* parent, const QString& filter, const QString& folder,
                                            const QString& suffix) {
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), folder, filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(suffix);
    return dialog;
}

Prompts& prompts() {
    return current ? *current : realPrompts;
}

void setPrompts(Prompts* replacement) {
    current = replacement;
}

void PromptNotices::tell(Kind kind, const QString& text) {
    switch (kind) {
    case Kind::Plain:
        showPlain(text, parent_);
        return;
    case Kind::Information:
        showInformation(text, parent_);
        return;
    case Kind::Error:
        showError(text, parent_);
        return;
    }
}
