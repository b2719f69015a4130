#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QStringView>
#include <QVarLengthArray>
#include <optional>

// Texts made only of figures and a little punctuation, set without shaping them: each
// character's glyph and advance are looked up once, and a text's glyphs follow one another by their
// advances. The shaper places these characters so in most fonts, and shaping is what drawing a
// new text costs (a row's time is new on every row). A font that places them otherwise (kerns a
// pair of them, lacks one, or has the shaper substitute one) is found once, by shaping every pair of
// them side by side and comparing: for such a font nothing is set here and the caller shapes.
namespace monitor {

class PlainGlyphs {
public:
    // The characters set here: a row's time and the statistics' figures. Not the letters of hex
    // bytes, nor a minus: common fonts kern them ("AC", "F.", "-A", and "-." on Windows).
    static constexpr QStringView Alphabet = u"0123456789 :.,%ms\u2014";

    explicit PlainGlyphs(const QFont& font, QStringView alphabet = Alphabet);

    // Whether the font places the alphabet's characters by their advances alone.
    bool usable() const { return usable_; }

    struct Set {
        QGlyphRun run; // its baseline at y = 0, the text's first glyph's origin at x = 0
        qreal width;   // the whole text's: the sum of the advances, as the shaper's line width
    };
    // The text's glyphs from its character `from` on, placed where they stand in the whole text;
    // nothing when a character is not in the alphabet or the font is not usable.
    std::optional<Set> set(QStringView text, qsizetype from = 0) const;

private:
    QString alphabet_;
    QRawFont raw_;
    QList<quint32> glyphs_; // of the alphabet's characters, in its order
    QList<qreal> advances_;
    bool usable_ = false;
};

// Where a line of `font` has its baseline in a room `height` pixels high when centred as the styled
// item delegate centres it (QStyle::alignedRect: the line's height taken whole, half of it from half
// the room's, each half rounded down), from the room's top.
qreal centredBaseline(int height, const QFont& font);

} // namespace monitor
