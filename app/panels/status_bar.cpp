/*
 * Shows one of two rows under the pane, or nothing: the running transfer, or the last notice when
 * no transfer runs. The constructor builds both rows once, and redraw() chooses between them and
 * fills the one shown from Runs and Connection. The buttons keep no state here; their clicks go
 * straight to those two objects or to the file manager.
 */
#include "app/panels/status_bar.h"

#include "app/looks/elided_label.h"
#include "app/looks/looks.h"
#include "app/looks/palette.h"
#include "app/looks/symbols.h"
#include "app/services/file_manager.h"
#include "app/shell/redraw.h"
#include "model/connection.h"
#include "model/runs.h"
#include "phone/words.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace ferrily {

namespace {

// The progress bar's range when the fraction is known; finer than percent, so it moves more
// smoothly than the number beside it.
constexpr int steps = 1000;

QPushButton* smallButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFont(systemFont(11, QFont::Medium));
    return button;
}

} // namespace

// Both rows go into the same stack, and redraw() hides at least one of them. The connection and
// the runs are held by reference and must outlive the bar.
StatusBar::StatusBar(Connection& connection, Runs& runs, QWidget* parent)
    : QWidget(parent)
    , connection_(connection)
    , runs_(runs) {
    fillBackground(this, paper());
    colourText(this, Qt::white);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    transferRow_ = new QWidget(this);
    auto* transferColumn = new QVBoxLayout(transferRow_);
    transferColumn->setContentsMargins(15, 15, 15, 15);
    transferColumn->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(9);
    transfer_ = new ElidedLabel(transferRow_);
    transfer_->setFont(systemFont(13));
    line->addWidget(transfer_, 1);
    percent_ = new QLabel(transferRow_);
    QFont digits = systemFont(12);
    // Digits of equal width keep the number from shifting its neighbours as it counts up; the
    // style hint asks for such a font if the family is not found.
    digits.setFamily(QStringLiteral("monospace"));
    digits.setStyleHint(QFont::Monospace);
    percent_->setFont(digits);
    line->addWidget(percent_);
    stop_ = smallButton(tr("Stop"), transferRow_);
    connect(stop_, &QPushButton::clicked, this, [this] { runs_.stopRuns(); });
    line->addWidget(stop_);
    transferColumn->addLayout(line);
    progress_ = new QProgressBar(transferRow_);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    progress_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none;"
                                            " border-radius: 3px; }"
                                            "QProgressBar::chunk { background: %2;"
                                            " border-radius: 3px; }")
                                 .arg(ink().name(), mint().name()));
    transferColumn->addWidget(progress_);
    stack->addWidget(transferRow_);

    noticeRow_ = new QWidget(this);
    auto* notice = new QHBoxLayout(noticeRow_);
    notice->setContentsMargins(14, 14, 14, 14);
    notice->setSpacing(9);
    icon_ = new QLabel(noticeRow_);
    icon_->setFixedSize(16, 16);
    notice->addWidget(icon_, 0, Qt::AlignTop);
    notice_ = new ClampedLabel(3, noticeRow_);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setFont(systemFont(12));
    colourText(notice_, Qt::white);
    notice->addWidget(notice_, 1);
    reconnect_ = smallButton(tr("Reconnect"), noticeRow_);
    connect(reconnect_, &QPushButton::clicked, this, [this] { connection_.reconnect(); });
    notice->addWidget(reconnect_);
    show_ = smallButton(words::showInFolder(), noticeRow_);
    connect(show_, &QPushButton::clicked, this, [this] {
        // The save is checked again at the click, since dereferencing an empty optional is
        // undefined.
        if (runs_.lastSave())
            FileManager::reveal(runs_, *runs_.lastSave(), runs_.lastItems());
    });
    notice->addWidget(show_);
    auto* dismiss = new QPushButton(noticeRow_);
    dismiss->setObjectName(QStringLiteral("dismiss"));
    dismiss->setFlat(true);
    dismiss->setAccessibleName(tr("Dismiss"));
    dismiss->setIcon(
        QIcon(Symbols::pixmap(QStringLiteral("xmark"), 12, quiet(), devicePixelRatioF())));
    dismiss->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px; }"));
    // Dismissing stores an empty notice in the runs, which redraw() takes as nothing to show; the
    // row is not hidden directly.
    connect(dismiss, &QPushButton::clicked, this, [this] { runs_.setNotice(QString()); });
    notice->addWidget(dismiss);
    stack->addWidget(noticeRow_);

    new Redraw(this, [this] { redraw(); }, {&connection_, &runs_});
    // Needed at the start, as both rows would otherwise show, blank, until the first change.
    redraw();
}

// A transfer takes precedence over a notice. The notice is not cleared here, so one still held by
// the runs shows once the transfer text is empty. With neither, the whole bar hides and takes no
// space in a layout.
void StatusBar::redraw() {
    const bool transferring = !runs_.transfer().isEmpty();
    const bool noticing = !transferring && !runs_.notice().isEmpty();
    transferRow_->setVisible(transferring);
    noticeRow_->setVisible(noticing);
    setVisible(transferring || noticing);

    if (transferring) {
        transfer_->setText(runs_.transfer());
        const std::optional<double> fraction = runs_.fraction();
        percent_->setVisible(fraction.has_value());
        if (fraction) {
            // Keeps a fraction outside 0 to 1 from giving figures such as 103% or a value beyond
            // the bar's range.
            const double clamped = std::clamp(*fraction, 0.0, 1.0);
            percent_->setText(
                //: A copy's progress in percent.
                tr("%1%").arg(QLocale().toString(static_cast<int>(std::floor(clamped * 100)))));
            // Set on each pass, because a transfer without a known fraction may have left the
            // range at 0 to 0. The number is rounded down and the bar to the nearest step: 0.9996
            // reads 99% while the bar stands at 1000, so 100% appears only once the fraction
            // reaches 1.
            progress_->setRange(0, steps);
            progress_->setValue(static_cast<int>(std::lround(clamped * steps)));
        } else {
            // An empty range makes QProgressBar show a busy indicator instead of a share.
            progress_->setRange(0, 0); // indeterminate
        }
    }
    if (noticing) {
        // Decides the icon and which button may appear. Reconnect needs a problem and the folder
        // button needs none, so the two are not shown together.
        const bool problem = runs_.problem();
        icon_->setPixmap(problem ? Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                                   16, QColor(255, 159, 10), devicePixelRatioF())
                                 : Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), 16,
                                                   QColor(48, 209, 88), devicePixelRatioF()));
        notice_->setFullText(runs_.notice());
        // Only where a new connection can help: not for a refusal the phone or a name gave.
        reconnect_->setVisible(connection_.info().has_value() && problem && !runs_.refusal());
        show_->setVisible(runs_.lastSave().has_value() && !problem);
    }
}

} // namespace ferrily
