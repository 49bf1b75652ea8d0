#include "app/shell/content.h"

#include "app/files/files.h"
#include "app/looks/palette.h"
#include "app/panels/import_dialog.h"
#include "app/panels/offline.h"
#include "app/panels/options.h"
#include "app/panels/side.h"
#include "app/panels/status_bar.h"
#include "app/shell/redraw.h"
#include "model/model.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ferrily {

Content::Content(Model& model, QWidget* parent)
    : QWidget(parent)
    , m(model) {
    setMinimumSize(842, 594);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, paper());
    background.setColor(QPalette::Highlight, blue());
    setPalette(background);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* side = new Side(m.connection(), m.browsing(), m.runs(), m.preferences(), this);
    side->addBelowCard(new ImportOffer(m, side));
    row->addWidget(side);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pane_ = new QStackedWidget(this);
    files_ = new Files(m, pane_);
    // The guide scrolls where a long hint or a longer language outgrows the window, rather than
    // squeezing its lines into each other.
    guide_ = new QScrollArea(pane_);
    guide_->setFrameShape(QFrame::NoFrame);
    guide_->setWidgetResizable(true);
    offline_ = new Offline(m.connection(), guide_);
    guide_->setWidget(offline_);
    pane_->addWidget(files_);
    pane_->addWidget(guide_);
    column->addWidget(pane_, 1);
    status_ = new StatusBar(m.connection(), m.runs(), this);
    column->addWidget(status_);
    row->addLayout(column, 1);

    sheet_ = new QDialog(this, Qt::Sheet);
    sheet_->setWindowTitle(tr("Preferences"));
    sheet_->setWindowModality(Qt::WindowModal);
    // Where no window manager draws a frame, an edge still sets the sheet off the pane.
    sheet_->setStyleSheet(QStringLiteral("QDialog { border: 1px solid %1; }")
                              .arg(faded(mint(), 0.3).name(QColor::HexArgb)));
    auto* sheetLayout = new QVBoxLayout(sheet_);
    sheetLayout->setContentsMargins(1, 1, 1, 1);
    sheetLayout->addWidget(
        new Options(m.connection(), m.runs(), m.receiving(), m.preferences(), sheet_));
    sheetLayout->setSizeConstraint(QLayout::SetFixedSize);
    // Closing the sheet any way (Escape, the window's close button) clears the model's flag.
    connect(sheet_, &QDialog::finished, this, [this] {
        if (m.preferences().options())
            m.preferences().setOptions(false);
    });

    new Redraw(this, [this] { redraw(); }, {&m.connection(), &m.preferences()});
    redraw();
}

void Content::redraw() {
    pane_->setCurrentWidget(m.connection().info() ? static_cast<QWidget*>(files_) : guide_);
    if (m.preferences().options() && !sheet_->isVisible()) {
        // A sheet hangs from the top of the window's content, centred.
        sheet_->adjustSize();
        sheet_->move(mapToGlobal(QPoint((width() - sheet_->width()) / 2, 0)));
        sheet_->open();
    } else if (!m.preferences().options() && sheet_->isVisible())
        sheet_->hide();
}

} // namespace ferrily
