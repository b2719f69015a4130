// The firmware window's progress figure can be read at every value: each pixel of the figure is
// compared with what lies behind it, as the bar is drawn on screen.
#include "maintenance/ustawienia.h"
#include "support/controls.h"
#include "support/czastest.h"
#include "support/recordingprompts.h"
#include "support/temphome.h"

#include <QProgressBar>
#include <algorithm>

namespace {

// Relative luminance of an sRGB colour, and the contrast of two colours as the ratio of their
// luminances (1 for the same colour, 21 for black on white).
double luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

class TstProgressFigure : public QObject {
    Q_OBJECT
    TempHome home;

private slots:
    void figureStandsOutAtEveryValue_data() {
        QTest::addColumn<int>("value");
        for (int value : {0, 5, 50, 61, 95, 99, 100})
            QTest::newRow(qPrintable(QStringLiteral("%1 %").arg(value))) << value;
    }

    // The figure's pixels are those that differ from the same bar drawn without its figure; what
    // lies behind each is the pixel there in that bare drawing. Over each colour the bar shows
    // behind the figure, the glyphs' cores (the strongest quarter of its pixels; the rest are
    // soft edges) must stand out from it as ordinary text needs, by a contrast of 4.5 or more.
    void figureStandsOutAtEveryValue() {
        QFETCH(int, value);
        ConsoleState state;
        FileBuffer buffer;
        RecordingPrompts prompts;
        TFUstawienia window(
            state, [](quint8, const QByteArray&) {}, buffer);
        window.show();
        QProgressBar* bar = control<QProgressBar>(window, "BarBoot");
        bar->setValue(value);
        const QImage withFigure = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        bar->setTextVisible(false);
        const QImage bare = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(withFigure.size(), bare.size());

        QHash<QRgb, QList<double>> byBackground;
        for (int y = 0; y < bare.height(); ++y)
            for (int x = 0; x < bare.width(); ++x) {
                const QRgb behind = bare.pixel(x, y);
                const QRgb ink = withFigure.pixel(x, y);
                if (ink != behind)
                    byBackground[behind] << contrast(ink, behind);
            }
        int figurePixels = 0;
        for (const QList<double>& pixels : std::as_const(byBackground))
            figurePixels += int(pixels.size());
        QVERIFY2(figurePixels >= 20, "the bar shows no figure");

        for (auto it = byBackground.begin(); it != byBackground.end(); ++it) {
            QList<double>& pixels = it.value();
            std::sort(pixels.begin(), pixels.end());
            const double cores = pixels.at(pixels.size() * 3 / 4);
            QVERIFY2(cores >= 4.5,
                     qPrintable(QStringLiteral("over %1, the strongest quarter of the figure's %2 "
                                               "pixels stands out from it by a contrast of %3 only")
                                    .arg(QColor(it.key()).name())
                                    .arg(pixels.size())
                                    .arg(cores, 0, 'f', 2)));
        }
    }
};

CZAS_TEST_MAIN(TstProgressFigure)
#include "tst_progressfigure.moc"
