/*
 * Sets texts from a fixed alphabet without shaping them. The constructor looks up each character's
 * glyph and advance in a QRawFont. It then shapes every ordered pair of characters with
 * QTextLayout and compares the result with its own plain setting, and it marks the font usable
 * only if the two agree on glyphs, positions and width. set() builds a QGlyphRun by adding up the
 * advances. centredBaseline reproduces the styled delegate's vertical centring.
 */
#include "monitor/plainglyphs.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QtMath>

namespace monitor {

PlainGlyphs::PlainGlyphs(const QFont& font, QStringView alphabet)
    : alphabet_(alphabet.toString()), raw_(QRawFont::fromFont(font)) {
    if (!raw_.isValid())
        return;
    for (QChar c : alphabet_) {
        const QList<quint32> glyph = raw_.glyphIndexesForString(QString(c));
        // Glyph index 0 is the font's missing glyph, so such a character leaves usable_ false.
        if (glyph.size() != 1 || glyph.front() == 0)
            return; // the font lacks it: the shaper would take it from another font
        glyphs_.append(glyph.front());
        advances_.append(raw_.advancesForGlyphIndexes(glyph).front().x());
    }
    // Every ordered pair of the alphabet side by side, shaped once: a kerned pair, a ligature or a
    // substitution shows as a glyph or a place that differs from the plain setting.
    QString pairs;
    // An alphabet of n characters gives n² pairs, 2n² characters in one string.
    for (QChar first : alphabet_)
        for (QChar second : alphabet_)
            pairs.append(first).append(second);
    QTextLayout layout(pairs, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A very wide line keeps the whole pair string on one line, so it comes back as a single glyph
    // run.
    line.setLineWidth(1e9);
    layout.endLayout();
    const QList<QGlyphRun> shaped = layout.glyphRuns();
    // usable_ is switched on only so that set() will work on the pairs, and switched off again
    // before the checks, so every early return leaves the font unusable.
    const std::optional<Set> plain = [&] {
        usable_ = true;
        return set(pairs);
    }();
    usable_ = false;
    if (shaped.size() != 1 || !plain || shaped.front().rawFont() != raw_ ||
        shaped.front().glyphIndexes() != plain->run.glyphIndexes() ||
        line.horizontalAdvance() != plain->width)
        return;
    const QList<QPointF> at = shaped.front().positions();
    const QList<QPointF> ours = plain->run.positions();
    const qreal x0 = at.front().x();
    // Positions are compared relative to the first glyph's x, and every glyph must share the first
    // glyph's baseline.
    for (qsizetype i = 0; i < at.size(); ++i)
        if (at[i].x() - x0 != ours[i].x() || at[i].y() != at.front().y())
            return;
    usable_ = true;
}

std::optional<PlainGlyphs::Set> PlainGlyphs::set(QStringView text, qsizetype from) const {
    if (!usable_ || from < 0 || from > text.size())
        return std::nullopt;
    QList<quint32> glyphs(text.size() - from);
    QList<QPointF> positions(text.size() - from);
    qreal x = 0;
    // The loop runs over the whole text, so the characters before `from` still add their advances:
    // for "12,5" with from 2, the comma sits at the advance of "1" plus that of "2". The width is
    // always the whole text's.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype at = alphabet_.indexOf(text[i]);
        if (at < 0)
            return std::nullopt;
        if (i >= from) {
            glyphs[i - from] = glyphs_[at];
            positions[i - from] = QPointF(x, 0);
        }
        x += advances_[at];
    }
    Set set;
    set.run.setRawFont(raw_);
    set.run.setGlyphIndexes(glyphs);
    set.run.setPositions(positions);
    set.width = x;
    return set;
}

qreal centredBaseline(int height, const QFont& font) {
    const QFontMetricsF metrics(font);
    // Integer halves round down: for height 20 and a metrics height of 15.3, 10 − 16/2 gives 2,
    // and the ascent is added to that.
    return height / 2 - qCeil(metrics.height()) / 2 + metrics.ascent();
}

} // namespace monitor
