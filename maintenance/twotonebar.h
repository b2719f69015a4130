#pragma once

#include <QColor>
#include <QProgressBar>

// A horizontal progress bar whose figure can be read at every value: the part of the figure that
// lies over the fill is drawn in the background's colour, the rest in the fill's colour. A figure
// in one colour vanishes into the fill as the bar passes under it.
class TwoToneProgressBar : public QProgressBar {
    Q_OBJECT
public:
    // Until setColours(), the palette's base, highlight and mid colours.
    explicit TwoToneProgressBar(QWidget* parent = nullptr);

    // A one-pixel `border` around a `background` that fills with `fill` from the left.
    void setColours(const QColor& background, const QColor& fill, const QColor& border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
    QColor fill_;
    QColor border_;
};
