/*
 * Two labels that shorten text to the room they have. ElidedLabel keeps the full string and elides
 * it afresh on each paint, so a resize needs no bookkeeping. ClampedLabel breaks its text into
 * lines whenever the text or its own size changes, and hands QLabel the finished result.
 */
#include "app/looks/elided_label.h"

#include "app/looks/looks.h"

#include <QPainter>
#include <QTextLayout>

namespace ferrily {

ElidedLabel::ElidedLabel(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    setPlainTip(this, text);
    // Drawn by hand, so a screen reader learns the text from here.
    setAccessibleName(text);
    // The width hint is the width of the whole text, so a layout has to ask again.
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

// Room for one wide letter on each side of the ellipsis, so a layout may squeeze the label far
// below its full text.
QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")), fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text_, Qt::ElideMiddle, width()));
}

ClampedLabel::ClampedLabel(int lines, QWidget* parent)
    : QLabel(parent)
    , lines_(lines) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void ClampedLabel::setFullText(const QString& text) {
    if (text == full_)
        return;
    full_ = text;
    clamp();
}

void ClampedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    clamp();
}

// Without a width nothing can be measured: the label then takes the full text, unclamped, until a
// resize brings it here again.
void ClampedLabel::clamp() {
    const int width = contentsRect().width();
    QStringList shown;
    bool more = false;
    if (width > 0) {
        QTextLayout layout(full_, font());
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrapping);
        layout.beginLayout();
        // Ends early when the text runs out before the limit, which leaves more false. A lines_
        // below 1 never matches the count, so nothing is cut.
        for (int count = 0;; ++count) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // With lines_ at 2, count 0 adds one whole line and count 1 takes everything after it.
            if (count == lines_ - 1) {
                // The last line allowed takes the rest of the text, shortened.
                const QString rest = full_.mid(line.textStart());
                more =
                    fontMetrics().horizontalAdvance(rest) > width || layout.createLine().isValid();
                shown << fontMetrics().elidedText(rest.simplified(), Qt::ElideRight, width);
                break;
            }
            shown << full_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    clamped_ = more;
    // Explicit breaks, so the label cannot wrap differently from the lines counted here.
    const QString text = more ? shown.join(u'\n') : full_;
    if (QLabel::text() != text)
        setText(text);
    setPlainTip(this, more ? full_ : QString());
}

} // namespace ferrily
