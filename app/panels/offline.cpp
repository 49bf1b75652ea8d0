/*
 * Lays out the screen as one centred column: cable art, title, hint, steps card and footer. All of
 * it is fixed once the constructor has run except the title and the hint, which redraw() refills
 * from the connection. The constructor hands redraw() to a Redraw object together with that
 * connection, and calls it once itself for the first state. Badge and Card paint themselves in
 * palette colours, and step() builds the card's rows from widths that must agree with the
 * constructor's.
 */
#include "app/panels/offline.h"

#include "app/looks/cable_art.h"
#include "app/looks/looks.h"
#include "app/looks/palette.h"
#include "app/shell/redraw.h"
#include "model/connection.h"
#include "phone/words.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ferrily {

namespace {

// The mint circle behind a step's number.
class Badge : public QWidget {
public:
    Badge(const QString& number, QWidget* parent)
        : QWidget(parent)
        , number_(number) {
        // step() subtracts this width when it works out the room for the body text, so the two
        // change together.
        setFixedSize(23, 23);
        // The number is painted, not held in a label, so this name is what a screen reader has to
        // go by.
        setAccessibleName(number);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // No pen while the circle is filled, or it would get an outline; the pen comes back below
        // because drawText() draws with it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(mint(), 0.15));
        painter.drawEllipse(rect());
        painter.setPen(mint());
        painter.setFont(systemFont(12, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, number_);
    }

private:
    QString number_;
};

// The steps card: panel colour, a faint mint outline and a soft shadow.
class Card : public QWidget {
public:
    explicit Card(QWidget* parent)
        : QWidget(parent) {
        // The card takes ownership of the effect. A widget holds one effect at a time, so setting
        // another would delete this shadow.
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(faded(ink(), 0.035));
        shadow->setBlurRadius(14);
        shadow->setOffset(0, 3);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The outline is one pixel wide and centred on the path, so the path is pulled in by half
        // a pixel. On a card 474 wide it runs from 0.5 to 473.5 and the stroke covers 0 to 474;
        // without the inset the outer half would be cut off.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(shape, panel());
        painter.strokePath(shape, QPen(faded(mint(), 0.2), 1));
    }
};

} // namespace

Offline::Offline(const Connection& connection, QWidget* parent)
    : QWidget(parent)
    , connection_(connection) {
    fillBackground(this, paper());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which keeps the content in
    // the middle. With the column's own spacing at 0, the gaps are exactly the ones added by hand.
    column->addStretch(1);
    column->addSpacing(8);

    column->addWidget(new CableArt(this), 0, Qt::AlignHCenter);

    column->addSpacing(16);
    title_ = textLabel(QString(), trackedFont(27, QFont::Bold, -0.5), Qt::white, this);
    title_->setAlignment(Qt::AlignCenter);
    column->addWidget(title_, 0, Qt::AlignHCenter);

    column->addSpacing(6);
    hint_ = wrappedLabel(QString(), systemFont(14), quiet(), 470, this);
    hint_->setAlignment(Qt::AlignCenter);
    column->addWidget(hint_, 0, Qt::AlignHCenter);

    column->addSpacing(19);
    auto* card = new Card(this);
    // Equal minimum and maximum fix the width. step() repeats the 474 and the side margins of 23
    // in its sum, so a change here has to be made there too.
    card->setMaximumWidth(474);
    card->setMinimumWidth(474);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(23, 19, 23, 19);
    rows->setSpacing(15);
    auto* header = new QHBoxLayout;
    header->addWidget(
        textLabel(tr("Getting started"), systemFont(16, QFont::Bold), Qt::white, card));
    header->addStretch(1);
    header->addWidget(symbolLabel(QStringLiteral("cable.connector"), 16, quiet(), card));
    rows->addLayout(header);
    // The step numbers go through the locale, so they appear in its own digits where it has them.
    const QLocale locale;
    rows->addWidget(step(locale.toString(1), tr("Select File transfer"),
                         tr("If prompted, tap the USB notification on Android and choose File "
                            "transfer. Use a cable that supports data."),
                         card));
    rows->addWidget(
        step(locale.toString(2), tr("Drag files in either direction"), words::dragBetween(), card));
    rows->addWidget(step(locale.toString(3), tr("Send from your phone"),
                         tr("Choose Share → Ferrily. Your files go to the receiving folder %1.")
                             .arg(words::onThisComputer()),
                         card));
    rows->addWidget(divider(card));
    auto* safe = new QHBoxLayout;
    safe->setSpacing(6);
    safe->addWidget(symbolLabel(QStringLiteral("lock.shield"), 13, quiet(), card));
    safe->addWidget(textLabel(tr("No internet or debugging needed."), systemFont(12, QFont::Medium),
                              quiet(), card));
    safe->addStretch(1);
    rows->addLayout(safe);
    column->addWidget(card, 0, Qt::AlignHCenter);

    column->addSpacing(21);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addStretch(1);
    footer->addWidget(symbolLabel(QStringLiteral("bolt.horizontal.circle"), 13, quiet(), this));
    footer->addWidget(textLabel(tr("Direct USB transfer   ·   Works offline"),
                                systemFont(12, QFont::Medium), quiet(), this));
    footer->addStretch(1);
    column->addLayout(footer);

    column->addSpacing(12);
    column->addStretch(1);

    // Comes after title_ and hint_ are created, since redraw() uses both without a null check. The
    // direct call fills the labels, empty until now, without waiting for a change.
    new Redraw(this, [this] { redraw(); }, {&connection_});
    redraw();
}

// Only the waiting stage has a title of its own; in the other stages the connection's status text
// serves as the title.
QString Offline::title(const Connection& connection) {
    return connection.stage() == Connection::Stage::waiting ? tr("Connect your Android phone")
                                                            : connection.status();
}

// The row becomes a child of the given parent, and the badge and labels become children of the
// row. The body text wraps at 474 - 46 - 23 - 13 = 392 pixels: the card less both margins, the
// badge and the gap.
QWidget* Offline::step(const QString& number, const QString& title, const QString& body,
                       QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(13);
    // Aligned to the top so that the number stays beside the title when the body wraps to several
    // lines.
    line->addWidget(new Badge(number, row), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(4);
    words->addWidget(textLabel(title, systemFont(13, QFont::DemiBold), Qt::white, row));
    // The card's width less its margins, the number and the gap.
    words->addWidget(wrappedLabel(body, systemFont(12), quiet(), 474 - 2 * 23 - 23 - 13, row));
    line->addLayout(words, 1);
    return row;
}

void Offline::redraw() {
    title_->setText(title(connection_));
    hint_->setText(connection_.hint());
}

} // namespace ferrily
