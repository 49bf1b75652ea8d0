/*
 * Shows the model's folder path as a row of buttons, with a busy bar and an item count at the
 * right. redraw compares the model's path with drawn_, the path the buttons were made for, and has
 * rebuild remake the row when they differ. It then refreshes the buttons' enabled state, the bar
 * and the count. A click asks the model to browse to that folder, and the row itself changes at a
 * later redraw.
 */
#include "app/breadcrumb.h"

#include "app/looks.h"
#include "app/palette.h"
#include "model/model.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

namespace ferrily {

namespace {

// The widest a single folder name may grow before it is shortened in the middle.
constexpr int crumbWidth = 180;

} // namespace

Breadcrumb::Breadcrumb(Model& model, QWidget* parent)
    : QWidget(parent)
    , m(model) {
    setObjectName(QStringLiteral("breadcrumb"));
    setFixedHeight(24);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(18, 0, 18, 0);
    row_->setSpacing(6);

    crumbs_ = new QWidget(this);
    crumbRow_ = new QHBoxLayout(crumbs_);
    crumbRow_->setContentsMargins(0, 0, 0, 0);
    crumbRow_->setSpacing(4);
    row_->addWidget(crumbs_);
    row_->addStretch(1);

    spinner_ = new QProgressBar(this);
    spinner_->setObjectName(QStringLiteral("spinner"));
    // A range from 0 to 0 makes the bar run as a busy indicator with no percentage.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(40, 6);
    row_->addWidget(spinner_);

    count_ = textLabel(QString(), systemFont(12), quiet(), this);
    count_->setObjectName(QStringLiteral("count"));
    row_->addWidget(count_);
}

QString Breadcrumb::countText(const Model& model) {
    const qsizetype shown = model.visible().size();
    if (model.loading()) {
        // The total is tested before it is dereferenced. With 20 rows visible and a total of 50
        // the text is "20 of 50".
        if (!model.count())
            return QStringLiteral("Reading\u2026");
        return QString::number(shown) + QStringLiteral(" of ") + QString::number(*model.count());
    }
    return QString::number(shown) +
           (shown == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

void Breadcrumb::redraw() {
    if (m.path() != drawn_)
        rebuild(m.path());
    const bool idle = !m.busy();
    for (QToolButton* button : std::as_const(buttons_))
        button->setEnabled(idle);
    spinner_->setVisible(m.loading());
    const QString text = countText(m);
    if (count_->text() != text)
        count_->setText(text);
}

void Breadcrumb::rebuild(const QList<Item>& path) {
    // takeAt hands over the layout item and leaves its widget alive, so both are deleted here. The
    // pointers in buttons_ dangle until the list is cleared below.
    while (QLayoutItem* child = crumbRow_->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    buttons_.clear();
    drawn_ = path;
    for (int index = 0; index < path.size(); ++index) {
        if (index > 0)
            crumbRow_->addWidget(
                symbolLabel(QStringLiteral("chevron.right"), 9, faded(quiet(), 0.6), crumbs_));
        auto* button = new QToolButton(crumbs_);
        button->setObjectName(QStringLiteral("crumb"));
        button->setAutoRaise(true);
        button->setFont(systemFont(12));
        button->setText(
            QFontMetrics(button->font()).elidedText(path[index].name, Qt::ElideMiddle, crumbWidth));
        button->setToolTip(path[index].name);
        colourText(button, quiet());
        // Each button keeps its own copy of the path up to itself: in A, B, C the second button
        // browses to A, B.
        const QList<Item> upTo = path.mid(0, index + 1);
        connect(button, &QToolButton::clicked, this,
                [this, upTo] { m.browse(upTo, std::nullopt, false, false); });
        crumbRow_->addWidget(button);
        buttons_ << button;
    }
}

} // namespace ferrily
