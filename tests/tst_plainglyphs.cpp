#include "monitor/figurecells.h"
#include "monitor/plainglyphs.h"
#include "support/czastest.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>
#include <QTextLayout>

using monitor::FigureCellDelegate;
using monitor::PlainGlyphs;

namespace {

// The text as the shaper sets and draws it on a cell's background: one line from x = 0, its
// baseline at `baseline`.
QImage shaped(const QString& text, const QFont& font, QSize size, int baseline) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QPixmap drawn(size);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    painter.setFont(font);
    painter.setPen(Qt::black);
    line.draw(&painter, QPointF(0, baseline - line.ascent()));
    painter.end();
    return drawn.toImage().convertToFormat(QImage::Format_RGB32);
}

QImage plain(const PlainGlyphs::Set& set, QSize size, int baseline) {
    QPixmap drawn(size);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    painter.setPen(Qt::black);
    painter.drawGlyphRun(QPointF(0, baseline), set.run);
    painter.end();
    return drawn.toImage().convertToFormat(QImage::Format_RGB32);
}

QFont sized(QFont font, qreal points) {
    font.setPointSizeF(points);
    return font;
}

} // namespace

// Texts of figures set without the shaper look exactly as the shaper draws them, in the fonts the
// monitor may meet; a text with any other character is left to the shaper.
class TstPlainGlyphs : public QObject {
    Q_OBJECT
private slots:
    void setAsTheShaperSetsIt_data() {
        QTest::addColumn<QFont>("font");
        const QFont general = QApplication::font();
        QTest::newRow("the application's font") << general;
        QTest::newRow("larger, odd size") << sized(general, 13.5);
        QTest::newRow("fixed pitch") << QFontDatabase::systemFont(QFontDatabase::FixedFont);
        QFont bold = general;
        bold.setBold(true);
        QTest::newRow("bold") << bold;
    }
    void setAsTheShaperSetsIt() {
        QFETCH(QFont, font);
        const PlainGlyphs glyphs(font);
        QVERIFY(glyphs.usable());
        const QStringList texts = {
            QStringLiteral("23:59:07.041"),
            QStringLiteral("00:00:00.000"),
            QStringLiteral("50 01 03 60 99"),
            QStringLiteral("0000"),
            QStringLiteral("100 %"),
            QStringLiteral("1,0 ms"),
            QStringLiteral("\u2014"),
            QStringLiteral("12,75 ms"),
            QStringLiteral("1111 %"),
            QStringLiteral("7.4:1,9"),
            QString(PlainGlyphs::Alphabet.toString()),
        };
        const QFontMetrics metrics(font);
        const QSize size(metrics.horizontalAdvance(PlainGlyphs::Alphabet.toString()) + 8,
                         metrics.height() + 4);
        for (const QString& text : texts) {
            const std::optional<PlainGlyphs::Set> set = glyphs.set(text);
            QVERIFY2(set, qPrintable(text));
            QCOMPARE(qRound(set->width), metrics.horizontalAdvance(text));
            QVERIFY2(plain(*set, size, metrics.ascent() + 2) ==
                         shaped(text, font, size, metrics.ascent() + 2),
                     qPrintable(text));
        }
    }

    // The statistics' cells drawn by the figure delegate look as the styled delegate draws them:
    // figures set plain, and every other cell (too narrow, other characters, selected) left to it.
    void figureCellsAsTheStyledDelegateDrawsThem_data() {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("rowHeight");
        QTest::newRow("the application's font") << QApplication::font() << 0;
        QTest::newRow("larger, taller rows") << sized(QApplication::font(), 12.5) << 31;
        QTest::newRow("fixed pitch, low rows") << QFontDatabase::systemFont(QFontDatabase::FixedFont) << 15;
    }
    void figureCellsAsTheStyledDelegateDrawsThem() {
        QFETCH(QFont, font);
        QFETCH(int, rowHeight);
        const QStringList texts = {
            QStringLiteral("0"),       QStringLiteral("1234"),    QStringLiteral("100 %"),
            QStringLiteral("7 %"),     QStringLiteral("1,0 ms"),  QStringLiteral("—"),
            QStringLiteral("12,5 ms"), QStringLiteral("Zegar"),   QStringLiteral("99999999999999999999"),
            QStringLiteral("42"),      QStringLiteral("3,25 ms"), QString(),
        };
        const auto table = [&](bool figures) {
            auto* cells = new QTableWidget(3, 4);
            cells->setFont(font);
            if (figures)
                cells->setItemDelegate(new FigureCellDelegate(cells));
            if (rowHeight > 0)
                cells->verticalHeader()->setDefaultSectionSize(rowHeight);
            for (int i = 0; i < texts.size(); ++i) {
                auto* item = new QTableWidgetItem(texts[i]);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                cells->setItem(i / 4, i % 4, item);
            }
            cells->setColumnWidth(0, 37);
            cells->setColumnWidth(1, 61);
            cells->setColumnWidth(3, 93);
            cells->item(2, 1)->setSelected(true);
            cells->resize(420, 160);
            return std::unique_ptr<QTableWidget>(cells);
        };
        const auto plain = table(true);
        const auto styled = table(false);
        QCOMPARE(plain->grab().toImage(), styled->grab().toImage());
        // The figures were set plain, not all left to the styled delegate.
        const auto* figures = static_cast<FigureCellDelegate*>(plain->itemDelegate());
        QVERIFY(figures->plainCells() > 0);
    }

    // A character outside the alphabet, or a text the shaper might join, is not set here.
    void otherTextsAreLeftToTheShaper() {
        const PlainGlyphs glyphs(QApplication::font());
        QVERIFY(glyphs.set(QStringLiteral("12:00")));
        QVERIFY(!glyphs.set(QStringLiteral("12 ząb")));
        QVERIFY(!glyphs.set(QStringLiteral("fi")));
        QVERIFY(!glyphs.set(QStringLiteral("5A 0F"))); // kerned in common fonts
        QVERIFY(!glyphs.set(QStringLiteral("-1.5")));
        QVERIFY(!glyphs.set(QStringLiteral("12\u200d3")));
        QCOMPARE(glyphs.set(QString())->width, 0.0);
    }

    // A font that kerns a pair of the characters is not used for them at all.
    void aKernedPairIsFound() {
        const QFont font = QApplication::font();
        const QString pair = QStringLiteral("AV");
        QTextLayout layout(pair, font);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const QRawFont raw = QRawFont::fromFont(font);
        qreal apart = 0;
        for (const QPointF& advance : raw.advancesForGlyphIndexes(raw.glyphIndexesForString(pair)))
            apart += advance.x();
        if (line.horizontalAdvance() == apart)
            QSKIP("the application's font does not kern \"AV\"");
        QVERIFY(!PlainGlyphs(font, pair).usable());
        QVERIFY(!PlainGlyphs(font, pair).set(QStringLiteral("A")));
    }
};

CZAS_TEST_MAIN(TstPlainGlyphs)
#include "tst_plainglyphs.moc"
