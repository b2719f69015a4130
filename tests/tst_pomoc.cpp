/*
 * Tests the help window TFPomoc and the JPEG decoder decodeJpeg. The decoder's output is compared
 * pixel by pixel with Qt's own JPEG reader, and empty, random or truncated data must give a null
 * image. The window tests check the fixed-size dialog's flags, fonts, geometry, colours and texts.
 * openHelp opens the window through the menu handler Pomoc2Click, and a zero-interval timer runs a
 * callback once the window is visible. The remaining tests check how the window is closed, that
 * each opening builds a new window, and that address clicks go through the replaceable
 * TFPomoc::urlOpener.
 */
#include "console/jpegimage.h"
#include "console/pomoc.h"
#include "support/temphome.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

class TstPomoc : public QObject {
    Q_OBJECT

private slots:
    void decodesLikeQtsOwnReader_data();
    void decodesLikeQtsOwnReader();
    void refusesBrokenData_data();
    void refusesBrokenData();
    void window();
    void controls_data();
    void controls();
    void closingEndsWithCancelAndDestroysTheWindow_data();
    void closingEndsWithCancelAndDestroysTheWindow();
    void everyOpeningIsFresh();
    void addressClickAsksTheDesktopEachTime();

private:
    // Constructed with the test object, so whatever it sets up spans every test function.
    TempHome home;
};

namespace {

// Encodes with Qt's own writer into memory, so the decoder is fed data that the code under test
// did not produce; `progressive` switches on progressive scans.
QByteArray encodedByQt(const QImage& image, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

QImage greyGradient() {
    QImage image(40, 30, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.scanLine(y)[x] = uchar(x * 6 + y);
    return image;
}

// Shows the help window through the menu handler; `whileOpen` runs once the window is up.
void openHelp(QWidget* owner, std::function<void(TFPomoc*)> whileOpen) {
    // The timer is parented to the owner and started before Pomoc2Click, so the check runs from
    // inside that call while the window is up; interval 0 means it fires on every pass of the
    // event loop.
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, owner, [=] {
        // Waits until the window both exists and is visible, then stops the timer before the
        // callback, so the callback runs once even when it spins the event loop itself (for
        // example through QTest::mouseClick).
        if (auto* window = owner->findChild<TFPomoc*>(); window && window->isVisible()) {
            poll->stop();
            whileOpen(window);
        }
    });
    poll->start(0);
    Pomoc2Click(owner);
    // Removed once the handler returns, so a second openHelp on the same owner never has two
    // timers polling; if no window ever appeared, the callback simply never ran.
    delete poll;
}

} // namespace

void TstPomoc::decodesLikeQtsOwnReader_data() {
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QSize>("size");
    // The logo is 200 x 120; both Qt-encoded rows are 40 x 30, one baseline greyscale and one
    // progressive colour.
    QTest::newRow("the built-in logo") << TFPomoc::logoJpeg() << QSize(200, 120);
    QTest::newRow("greyscale") << encodedByQt(greyGradient(), false) << QSize(40, 30);
    QTest::newRow("progressive") << encodedByQt(greyGradient().convertToFormat(QImage::Format_RGB32), true)
                                 << QSize(40, 30);
}

void TstPomoc::decodesLikeQtsOwnReader() {
    QFETCH(QByteArray, jpeg);
    QFETCH(QSize, size);
    const QImage image = decodeJpeg(jpeg);
    QCOMPARE(image.size(), size);
    // Greyscale input must also come out as RGB888, so the decoder always expands to three
    // channels.
    QCOMPARE(image.format(), QImage::Format_RGB888);
    // Qt's reader decodes independently: the colours must agree (allowing for rounding).
    const QImage reference = QImage::fromData(jpeg, "JPG").convertToFormat(QImage::Format_RGB888);
    QCOMPARE(reference.size(), size);
    // Largest single-channel difference over the whole image; up to 4 is accepted for rounding in
    // the decoders' transforms and colour conversion.
    int worst = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QColor a = image.pixelColor(x, y), b = reference.pixelColor(x, y);
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
        }
    QVERIFY2(worst <= 4, qPrintable(QStringLiteral("a colour differs by %1").arg(worst)));
}

void TstPomoc::refusesBrokenData_data() {
    QTest::addColumn<QByteArray>("data");
    const QByteArray logo = TFPomoc::logoJpeg();
    // The logo must be long enough that the 300-byte and two-thirds cuts below really drop data.
    QVERIFY(logo.size() > 1000);
    QByteArray random(4096, '\0');
    // A fixed seed makes the random rows the same on every run.
    QRandomGenerator generator(1234);
    for (char& c : random)
        c = char(generator.bounded(256));

    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("random bytes") << random;
    // Starts with the JPEG start-of-image marker and a marker byte, so the decoder gets past its
    // first check before hitting garbage.
    QTest::newRow("random bytes after a JPEG start") << QByteArray("\xff\xd8\xff", 3) + random;
    QTest::newRow("header only") << logo.left(300);
    QTest::newRow("cut short") << logo.left(logo.size() * 2 / 3);
    // Drops the last two bytes, where the end-of-image marker sits.
    QTest::newRow("end marker missing") << logo.chopped(2);
}

void TstPomoc::refusesBrokenData() {
    QFETCH(QByteArray, data);
    // A null image means no partly decoded picture is returned for any of these inputs.
    QVERIFY(decodeJpeg(data).isNull());
}

void TstPomoc::window() {
    TFPomoc window;
    QCOMPARE(window.objectName(), QStringLiteral("TFPomoc"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Pomoc"));
    // Equal minimum and maximum sizes make the window non-resizable.
    QCOMPARE(window.minimumSize(), QSize(361, 121));
    QCOMPARE(window.maximumSize(), QSize(361, 121));
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(window.font().pixelSize(), 11);
    QVERIFY(window.font().family() == QLatin1String("MS Sans Serif") ||
            window.font().family() == QLatin1String("Liberation Sans"));
    auto* panel = window.findChild<QWidget*>(QStringLiteral("Panel1"));
    QVERIFY(panel);
    QCOMPARE(panel->geometry(), QRect(0, 0, 361, 121));
    // Row 5 lies above the topmost control listed in controls_data (Label2 starts at y 17), so the
    // panel's own background shows there.
    QCOMPARE(panel->grab().toImage().pixelColor(180, 5), QApplication::palette().color(QPalette::Button));
}

void TstPomoc::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("pixelHeight");
    QTest::addColumn<bool>("underlined");
    QTest::addColumn<QString>("text"); // empty: content of our choice, checked only to be there

    QTest::newRow("Label2") << "Label2" << QRect(8, 17, 210, 16) << QColor(0, 0, 0) << 13 << false
                            << QString();
    QTest::newRow("Label1") << "Label1" << QRect(9, 41, 225, 16) << QColor(0, 0, 0) << 13 << false
                            << QString();
    QTest::newRow("Label3") << "Label3" << QRect(257, 89, 90, 16) << QColor(0, 0, 255) << 13 << true
                            << QString();
    // An invalid colour skips the colour check; the button uses the 11-pixel window font, while
    // the labels use 13 pixels.
    QTest::newRow("Button1") << "Button1" << QRect(25, 80, 192, 25) << QColor() << 11 << false << "Zamknij";
}

void TstPomoc::controls() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QColor, colour);
    QFETCH(int, pixelHeight);
    QFETCH(bool, underlined);
    QFETCH(QString, text);

    TFPomoc window;
    auto* control = window.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), QStringLiteral("Panel1"));
    QCOMPARE(control->geometry(), place);
    QCOMPARE(control->font().pixelSize(), pixelHeight);
    QCOMPARE(control->font().underline(), underlined);
    if (colour.isValid()) {
        // Drawn in that colour: the fully covered pixels of the letters have it exactly.
        const QImage drawn = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Converting to RGB32 makes each pixel opaque, so it can equal the opaque QColor exactly;
        // the scan stops at the first match.
        bool found = false;
        for (int y = 0; y < drawn.height() && !found; ++y)
            for (int x = 0; x < drawn.width() && !found; ++x)
                found = drawn.pixelColor(x, y) == colour;
        QVERIFY2(found, qPrintable(colour.name()));
    }

    // Read through the generic "text" property, so the same code serves QLabel and QPushButton.
    const QString shown = control->property("text").toString();
    if (text.isEmpty())
        QVERIFY(!shown.trimmed().isEmpty());
    else
        QCOMPARE(shown, text);
    // Nothing is cut off at the edge of its place.
    QVERIFY2(control->fontMetrics().horizontalAdvance(shown) <= place.width(), qPrintable(shown));
}

void TstPomoc::closingEndsWithCancelAndDestroysTheWindow_data() {
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("Zamknij") << false;
    QTest::newRow("close box") << true;
}

void TstPomoc::closingEndsWithCancelAndDestroysTheWindow() {
    QFETCH(bool, byCloseBox);
    // A shown owner with known geometry lets the test measure whether the help window is centred
    // over it.
    QWidget owner;
    owner.setGeometry(100, 80, 500, 400);
    owner.show();

    // A QPointer becomes null when the window is destroyed, which is how the test proves the
    // window is gone and not just hidden.
    QPointer<TFPomoc> shown;
    // Starts at -1, so a missing finished signal cannot be mistaken for Rejected, which is 0.
    int result = -1;
    QPoint centre;
    openHelp(&owner, [&](TFPomoc* window) {
        shown = window;
        // The centre is taken while the window is still alive; after closing, only the stored
        // point is left.
        centre = window->geometry().center();
        connect(window, &QDialog::finished, [&](int r) { result = r; });
        QVERIFY(window->isModal());
        if (byCloseBox)
            window->close();
        else
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(shown.isNull());
    QVERIFY(owner.findChildren<TFPomoc*>().isEmpty());
    // The tolerance allows for rounding when the centres of odd and even sizes are compared.
    QVERIFY2((centre - owner.geometry().center()).manhattanLength() <= 2,
             "the help window is centred over its owner");
}

void TstPomoc::everyOpeningIsFresh() {
    QWidget owner;
    owner.show();
    QStringList firstTexts, secondTexts;
    QSize firstLogo, secondLogo;
    // Collects the four controls' texts and the logo's pixmap size, so two openings can be
    // compared.
    const auto look = [](TFPomoc* window, QStringList& texts, QSize& logo) {
        for (const char* name : {"Label1", "Label2", "Label3", "Button1"})
            texts << window->findChild<QWidget*>(QLatin1String(name))->property("text").toString();
        logo = window->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().size();
    };

    openHelp(&owner, [&](TFPomoc* window) {
        look(window, firstTexts, firstLogo);
        // Marks left on this window must not show up on the next one.
        window->findChild<QLabel*>(QStringLiteral("Label1"))->setText(QStringLiteral("changed"));
        // A dynamic property on the window object: if the second opening reused this object, the
        // property would still be there.
        window->setProperty("seen", true);
        // Rejecting closes the dialog, so Pomoc2Click returns and the next openHelp can start.
        window->reject();
    });
    openHelp(&owner, [&](TFPomoc* window) {
        QVERIFY(!window->property("seen").isValid());
        look(window, secondTexts, secondLogo);
        window->reject();
    });

    QCOMPARE(secondTexts, firstTexts);
    QVERIFY(!firstTexts.contains(QStringLiteral("changed")));
    // The 200 x 120 logo, scaled down to fit 113 x 81 with its proportions kept.
    QCOMPARE(firstLogo.width(), 113);
    // 120 * 113 / 200 = 67.8, so a height of 67 or 68 passes.
    QVERIFY2(std::abs(firstLogo.height() - 120.0 * 113 / 200) < 1,
             qPrintable(QString::number(firstLogo.height())));
    QCOMPARE(secondLogo, firstLogo);
}

void TstPomoc::addressClickAsksTheDesktopEachTime() {
    QList<QUrl> asked;
    const auto saved = TFPomoc::urlOpener;
    // The guard restores the real opener even when a failing QCOMPARE returns from the function
    // early.
    const auto restore = qScopeGuard([&] { TFPomoc::urlOpener = saved; });
    TFPomoc::urlOpener = [&](const QUrl& url) { asked << url; };

    TFPomoc window;
    window.show();
    auto* address = window.findChild<QLabel*>(QStringLiteral("Label3"));
    QVERIFY(address);
    QCOMPARE(address->cursor().shape(), Qt::PointingHandCursor);
    // A left click on another label and a right click on the address must not ask for anything.
    QTest::mouseClick(window.findChild<QLabel*>(QStringLiteral("Label1")), Qt::LeftButton);
    QTest::mouseClick(address, Qt::RightButton);
    QVERIFY(asked.isEmpty());

    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(address, Qt::LeftButton);
    // Each left click asks again, with the same http or https URL whose host is the label's text;
    // the window stays open afterwards.
    QCOMPARE(asked.size(), 3);
    for (const QUrl& url : asked) {
        QCOMPARE(url, asked.first());
        QVERIFY(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
        QCOMPARE(url.host(), address->text());
    }
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TstPomoc)
#include "tst_pomoc.moc"
