/*
 * Small helpers that build and dress widgets in one consistent way: fonts derived from the
 * application font, colours set through each widget's palette, and names made harmless to Qt's
 * shortcut and markup parsing. The label makers combine them and return a new widget that belongs
 * to the parent passed in. Text labels are set to plain text, so tags in a name show as typed.
 */
#include "app/looks/looks.h"

#include "app/looks/symbols.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>

namespace ferrily {

namespace {

// A word-wrapped label's own size hint guesses a shape; this one takes the width it may use and
// asks for the height the text needs there, so no line is cut off.
class WrappedLabel : public QLabel {
public:
    WrappedLabel(const QString& text, int width, QWidget* parent)
        : QLabel(text, parent)
        , width_(width) {
        setWordWrap(true);
        setMaximumWidth(width);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }

    // The text measured as one line, plus both margins and two pixels of slack, capped at width_.
    // With a limit of 300 and no margin, a text 180 wide asks for 182, and one 900 wide asks for
    // 300 and the height it wraps to there.
    QSize sizeHint() const override {
        const int line = fontMetrics().horizontalAdvance(text()) + 2 * margin() + 2;
        const int width = qMin(width_, line);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // A layout asks with the width it has, which may pass the label's own.
    int heightForWidth(int width) const override {
        // Measuring at a greater width than the label can take would count too few lines and give
        // too small a height.
        return QLabel::heightForWidth(qMin(width, width_));
    }

private:
    int width_;
};

} // namespace

QFont systemFont(int pixels, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont trackedFont(int pixels, QFont::Weight weight, qreal tracking) {
    QFont font = systemFont(pixels, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// The Disabled group is left alone, so a disabled widget keeps the dimmed text of the application
// palette.
void colourText(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
        palette.setColor(QPalette::Active, role, colour);
        palette.setColor(QPalette::Inactive, role, colour);
    }
    widget->setPalette(palette);
}

// Qt shows a doubled ampersand as one: "R&D" becomes "R&&D" and reads "R&D" on the button.
QString buttonText(const QString& text) {
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

// Empty text stays empty, since a tooltip of bare tags would no longer count as none.
QString plainTip(const QString& text) {
    // A tooltip guesses whether its text is markup; as markup, escaped, it cannot guess wrong.
    if (text.isEmpty())
        return text;
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

void setPlainTip(QWidget* widget, const QString& text) {
    widget->setToolTip(plainTip(text));
    widget->setAccessibleDescription(text);
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    colourText(label, colour);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& colour, int width,
                     QWidget* parent) {
    auto* label = new WrappedLabel(text, width, parent);
    label->setFont(font);
    colourText(label, colour);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* symbolLabel(const QString& name, int size, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The pixmap is made for the parent's screen; without a parent, the application's ratio stands
    // in.
    const qreal ratio = parent != nullptr ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
    label->setPixmap(Symbols::pixmap(name, size, colour, ratio));
    label->setFixedSize(size, size);
    label->setAccessibleName(QString());
    return label;
}

void fillBackground(QWidget* widget, const QColor& colour) {
    // Both steps are needed: Qt fills the background from the Window role, and for a child widget
    // just when this flag is set.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

QWidget* divider(QWidget* parent, const QColor& colour) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    fillBackground(line, colour);
    return line;
}

} // namespace ferrily
