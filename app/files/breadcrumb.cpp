/*
 * Shows the path being browsed as folder buttons that adapt to the width, followed by a busy bar
 * and an item count. redraw has rebuild remake the buttons when the path differs from drawn_, and
 * fit then decides which of them are visible. fit also runs whenever the path's container is
 * resized, and moves the oldest folders into the menu of the "…" button. Buttons and menu entries
 * alike call browse with the path up to their folder. buttons_, chevrons_ and drawn_ share one
 * index, which fit relies on.
 */
#include "app/files/breadcrumb.h"

#include "app/looks/looks.h"
#include "app/looks/palette.h"
#include "model/browsing.h"
#include "model/runs.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>

namespace ferrily {

namespace {

// A folder's name as a crumb shows it; the storage root is named in the reader's language.
QString crumbName(const Item& folder) {
    return folder.id == Item::root.id ? Place(Place::all).title() : folder.name;
}

// The widest a single folder name may grow before it is shortened in the middle.
constexpr int crumbWidth = 180;

} // namespace

Breadcrumb::Breadcrumb(Browsing& browsing, const Runs& runs, QWidget* parent)
    : QWidget(parent)
    , browsing_(browsing)
    , runs_(runs) {
    setObjectName(QStringLiteral("breadcrumb"));
    setFixedHeight(24);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(18, 0, 18, 0);
    row_->setSpacing(6);

    // The path takes the room there is and asks for none, so a deep path never widens the window.
    crumbs_ = new QWidget(this);
    crumbs_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The container is a plain widget, so its resize events are caught in eventFilter to run fit
    // again.
    crumbs_->installEventFilter(this);
    crumbRow_ = new QHBoxLayout(crumbs_);
    crumbRow_->setContentsMargins(0, 0, 0, 0);
    crumbRow_->setSpacing(4);
    row_->addWidget(crumbs_, 1);

    spinner_ = new QProgressBar(this);
    spinner_->setObjectName(QStringLiteral("spinner"));
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(40, 6);
    row_->addWidget(spinner_);

    count_ = textLabel(QString(), systemFont(12), quiet(), this);
    count_->setObjectName(QStringLiteral("count"));
    row_->addWidget(count_);
}

QString Breadcrumb::countText(const Browsing& browsing) {
    const qsizetype shown = browsing.visible().size();
    if (browsing.loading()) {
        if (!browsing.count())
            return tr("Reading\u2026");
        //: While a folder is read: how many of its items have arrived so far.
        return tr("%1 of %2").arg(QLocale().toString(shown), QLocale().toString(*browsing.count()));
    }
    // %Ln picks the plural form for the number and writes it in the locale's digits and grouping.
    return tr("%Ln items", nullptr, int(shown));
}

void Breadcrumb::redraw() {
    // Rebuilding comes first, so that new buttons also get their enabled state from the loop
    // below.
    if (browsing_.path() != drawn_)
        rebuild(browsing_.path());
    const bool idle = !runs_.busy();
    for (QToolButton* button : std::as_const(buttons_))
        button->setEnabled(idle);
    // more_ is null until the first rebuild.
    if (more_)
        more_->setEnabled(idle);
    spinner_->setVisible(browsing_.loading());
    const QString text = countText(browsing_);
    if (count_->text() != text)
        count_->setText(text);
}

bool Breadcrumb::eventFilter(QObject* watched, QEvent* event) {
    if (watched == crumbs_ && event->type() == QEvent::Resize)
        fit();
    return QWidget::eventFilter(watched, event);
}

// Walks back from the last folder, which stays visible however narrow the row is, and adds earlier
// ones while they fit. Say four folders, the last 60 wide, each earlier one 80 with its chevron,
// "…" with its chevron 30, and a row of 200. The third folder fits, as 60 + 80 + 30 is 170. The
// second would need 250, so the first two go into the menu.
void Breadcrumb::fit() {
    if (buttons_.isEmpty())
        return;
    const int spacing = crumbRow_->spacing();
    // Size hints are used because hidden widgets have them too, while their actual widths may be
    // stale.
    const auto room = [&](QWidget* widget) { return widget->sizeHint().width() + spacing; };
    const int last = static_cast<int>(buttons_.size()) - 1;
    int used = room(buttons_[last]);
    int first = last;
    while (first > 0) {
        const int more = room(buttons_[first - 1]) + room(chevrons_[first]);
        // Keep room for "…" unless the whole path fits.
        const int reserve = first - 1 > 0 ? room(more_) + room(moreChevron_) : 0;
        if (used + more + reserve > crumbs_->width())
            break;
        used += more;
        --first;
    }
    more_->setVisible(first > 0);
    moreChevron_->setVisible(first > 0);
    auto* hidden = more_->menu();
    // Clearing also deletes the old actions, which the menu owns.
    hidden->clear();
    for (int index = 0; index <= last; ++index) {
        // The first visible button loses its own chevron, since moreChevron_ already stands
        // between it and "…".
        buttons_[index]->setVisible(index >= first);
        if (index > 0)
            chevrons_[index]->setVisible(index > first);
        if (index < first) {
            const QList<Item> upTo = drawn_.mid(0, index + 1);
            hidden->addAction(buttonText(crumbName(drawn_[index])), this,
                              [this, upTo] { browsing_.browse(upTo, std::nullopt, false, false); });
        }
    }
}

void Breadcrumb::rebuild(const QList<Item>& path) {
    // more_ and moreChevron_ sit in this row as well, so they are deleted with the rest and made
    // anew below.
    while (QLayoutItem* child = crumbRow_->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    buttons_.clear();
    chevrons_.clear();
    drawn_ = path;
    more_ = new QToolButton(crumbs_);
    more_->setObjectName(QStringLiteral("moreCrumbs"));
    more_->setAutoRaise(true);
    more_->setFont(systemFont(12));
    more_->setText(QStringLiteral("\u2026"));
    more_->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership, so the button is made the menu's parent and deletes it.
    more_->setMenu(new QMenu(more_));
    colourText(more_, quiet());
    more_->hide();
    crumbRow_->addWidget(more_);
    moreChevron_ = symbolLabel(QStringLiteral("chevron.right"), 9, faded(quiet(), 0.6), crumbs_);
    moreChevron_->hide();
    crumbRow_->addWidget(moreChevron_);
    for (int index = 0; index < path.size(); ++index) {
        QWidget* chevron = nullptr;
        if (index > 0) {
            chevron = symbolLabel(QStringLiteral("chevron.right"), 9, faded(quiet(), 0.6), crumbs_);
            crumbRow_->addWidget(chevron);
        }
        // The null entry for the first folder keeps chevrons_ in step with buttons_.
        chevrons_ << chevron;
        auto* button = new QToolButton(crumbs_);
        button->setObjectName(QStringLiteral("crumb"));
        button->setAutoRaise(true);
        button->setFont(systemFont(12));
        button->setText(
            buttonText(QFontMetrics(button->font())
                           .elidedText(crumbName(path[index]), Qt::ElideMiddle, crumbWidth)));
        // The tip carries the whole name, which the button may show shortened.
        setPlainTip(button, crumbName(path[index]));
        colourText(button, quiet());
        const QList<Item> upTo = path.mid(0, index + 1);
        connect(button, &QToolButton::clicked, this,
                [this, upTo] { browsing_.browse(upTo, std::nullopt, false, false); });
        crumbRow_->addWidget(button);
        buttons_ << button;
    }
    // Takes up the spare width, so that a short path stays at the left.
    crumbRow_->addStretch(1);
    // A new path need not resize the container, so the event filter alone would not fit the new
    // buttons.
    fit();
}

} // namespace ferrily
