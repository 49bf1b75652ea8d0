/*
 * The import button, its confirmation dialog and the field for the phone folders to import from.
 * All three are views over the model or the settings: user actions call into those, and a redraw()
 * registered with Redraw copies the current state back into the widgets. ImportOffer opens the
 * dialog through ImportDialog::offer, which decides whether one is needed, and shares its summary
 * as a tooltip. The dialog starts the import itself and closes once the phone is gone or a run is
 * busy.
 */
#include "app/panels/import_dialog.h"

#include "app/looks/looks.h"
#include "app/looks/palette.h"
#include "app/shell/redraw.h"
#include "model/model.h"
#include "model/settings.h"
#include "phone/job.h"
#include "transfer/byte_count.h"
#include "transfer/import_plan.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace ferrily {

ImportOffer::ImportOffer(Model& model, QWidget* parent)
    : QAbstractButton(parent)
    , m(model) {
    setObjectName(QStringLiteral("importOffer"));
    setCursor(Qt::PointingHandCursor);
    setFont(systemFont(12, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The dialog gets the top-level window as its parent, not this button, which redraw() may
    // hide.
    connect(this, &QAbstractButton::clicked, this, [this] { ImportDialog::offer(m, window()); });
    new Redraw(this, [this] { redraw(); }, {&m.connection(), &m.runs(), &m.importing()});
    redraw();
}

// Measures the wrapped text in a box tall enough not to limit it. The extra 4 are the two pixels
// that paintEvent leaves free above and below. A width of 0 or less is measured as 1.
int ImportOffer::heightForWidth(int width) const {
    return fontMetrics()
               .boundingRect(QRect(0, 0, std::max(width, 1), 10000), Qt::TextWordWrap, text())
               .height() +
           4;
}

QSize ImportOffer::sizeHint() const {
    return {160, heightForWidth(160)};
}

void ImportOffer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(isEnabled() ? mint() : faded(mint(), 0.4));
    painter.drawText(rect().adjusted(0, 2, 0, -2), Qt::TextWordWrap | Qt::AlignLeft, text());
    if (hasFocus()) {
        QPen pen(faded(mint(), 0.6));
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// Without a connected phone the text is empty, which hides the button. During a run it stays
// visible but disabled.
void ImportOffer::redraw() {
    const QString text = m.connection().info() ? m.importing().offer() : QString();
    // Sets the text and asks for a new layout just when it changed, since the height depends on
    // how the text wraps.
    if (text != this->text()) {
        setText(text);
        setAccessibleName(text);
        updateGeometry();
    }
    setToolTip(text.isEmpty() ? QString() : ImportDialog::summary(m.importing()));
    setVisible(!text.isEmpty());
    setEnabled(!m.runs().busy());
    update();
}

ImportDialog::ImportDialog(Model& model, QWidget* parent)
    : QDialog(parent)
    , m(model) {
    setObjectName(QStringLiteral("importDialog"));
    //: The dialog's title; %1 is the phone's name.
    setWindowTitle(
        tr("Import from %1").arg(m.connection().info() ? m.connection().info()->name : QString()));
    setModal(true);
    setMinimumWidth(420);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    summary_ =
        textLabel(QString(), systemFont(15, QFont::DemiBold), palette().text().color(), this);
    summary_->setObjectName(QStringLiteral("summary"));
    column->addWidget(summary_);
    dates_ = new QLabel(this);
    dates_->setObjectName(QStringLiteral("dates"));
    column->addWidget(dates_);

    column->addSpacing(6);
    column->addWidget(new QLabel(tr("Into:"), this));
    auto* folderRow = new QHBoxLayout;
    folder_ = new QPushButton(this);
    folder_->setObjectName(QStringLiteral("folder"));
    folder_->setFlat(true);
    folderRow->addWidget(folder_, 1);
    auto* change = new QPushButton(tr("Change…"), this);
    change->setObjectName(QStringLiteral("change"));
    connect(change, &QPushButton::clicked, this, [this] { m.importing().chooseDestination(); });
    folderRow->addWidget(change);
    column->addLayout(folderRow);
    //: The example is the year and month folders, as they are named.
    byMonth_ =
        new QCheckBox(tr("Sort into month folders (%1)").arg(QStringLiteral("2026/2026-12")), this);
    byMonth_->setObjectName(QStringLiteral("byMonth"));
    // Uses clicked, which setChecked() in redraw() does not emit, so showing the model's value
    // never writes it back.
    connect(byMonth_, &QCheckBox::clicked, this, [this](bool on) { m.importing().setByMonth(on); });
    column->addWidget(byMonth_);

    column->addSpacing(6);
    sources_ = new QLabel(this);
    sources_->setObjectName(QStringLiteral("sources"));
    sources_->setWordWrap(true);
    column->addWidget(sources_);

    auto* buttons = new QDialogButtonBox(this);
    start_ = buttons->addButton(tr("Import"), QDialogButtonBox::AcceptRole);
    start_->setObjectName(QStringLiteral("import"));
    start_->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The button carries the readiness that redraw() worked out, so an accept does nothing
        // while it is disabled.
        if (!start_->isEnabled())
            return;
        m.importing().start();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Comes after all widgets are made, because redraw() uses their pointers unchecked.
    new Redraw(
        this, [this] { redraw(); }, {&m.connection(), &m.runs(), &m.importing()}, &m.settings());
    redraw();
}

// Does nothing without a phone or during a run, the same conditions under which redraw() would
// close the dialog at once.
void ImportDialog::offer(Model& model, QWidget* parent) {
    if (!model.connection().info() || model.runs().busy())
        return;
    // A count that is not known is treated as 0. In both cases start() is called directly, as
    // there is nothing to confirm; a count of 12 opens the dialog.
    if (model.importing().count().value_or(0) == 0) {
        model.importing().start();
        return;
    }
    auto* dialog = new ImportDialog(model, parent);
    // Nobody keeps the pointer: open() returns at once and the dialog deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QString ImportDialog::summary(const Importing& importing) {
    return tr("%Ln new photos and videos", nullptr, importing.count().value_or(0)) + separator +
           byteCount(importing.bytes());
}

// Gives an empty string unless both ends are known, and redraw() then hides the line.
QString ImportDialog::dates(const Importing& importing) {
    if (!importing.oldest() || !importing.newest())
        return {};
    const QLocale locale;
    // Converted to local time before the time of day is dropped, since a photo from 23:30 UTC
    // belongs to the next day at UTC+2.
    const QString oldest =
        locale.toString(importing.oldest()->toLocalTime().date(), QLocale::ShortFormat);
    const QString newest =
        locale.toString(importing.newest()->toLocalTime().date(), QLocale::ShortFormat);
    // Compares the formatted dates, so photos from 09:00 and 18:00 on one day read as a single
    // date.
    if (oldest == newest)
        return tr("Taken on %1").arg(oldest);
    return tr("Taken from %1 to %2").arg(oldest, newest);
}

void ImportDialog::redraw() {
    const Importing& importing = m.importing();
    summary_->setText(summary(importing));
    const QString taken = dates(importing);
    dates_->setText(taken);
    dates_->setVisible(!taken.isEmpty());
    const QString folder = QDir::toNativeSeparators(importing.destination());
    // Shortened first and escaped second: doubled ampersands would count towards the 300 pixels,
    // and the cut could split a pair. The tooltip has the whole path.
    folder_->setText(buttonText(folder_->fontMetrics().elidedText(folder, Qt::ElideMiddle, 300)));
    folder_->setToolTip(plainTip(folder));
    byMonth_->setChecked(importing.byMonth());
    //: %1 is the list of phone folders, such as “DCIM, Pictures, Movies”.
    sources_->setText(tr("From %1 and their subfolders on the phone. Change the list in "
                         "Preferences.")
                          .arg(importing.sources().join(QStringLiteral(", "))));
    // Needs a phone, no run in progress and at least one new item; an unknown count leaves the
    // button disabled.
    const bool ready =
        m.connection().info() && !m.runs().busy() && importing.count().value_or(0) > 0;
    start_->setEnabled(ready);
    // Once it runs or the phone goes, the dialog has nothing left to offer.
    if (!m.connection().info() || m.runs().busy())
        reject();
}

ImportSources::ImportSources(Settings& settings, QWidget* parent)
    : QWidget(parent)
    , settings_(settings) {
    setObjectName(QStringLiteral("importSources"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    row->addWidget(textLabel(tr("Import photos from"), systemFont(13), Qt::white, this));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("sourcesField"));
    field_->setToolTip(tr("Phone folders, separated by commas; their subfolders are included."));
    row->addWidget(field_, 1);
    // Runs on Return or when the field loses focus, not on each key. "DCIM, , Pictures" is stored
    // as "DCIM" and "Pictures"; a field with no names stores an empty list.
    connect(field_, &QLineEdit::editingFinished, this, [this] {
        QStringList folders;
        for (const QString& piece : field_->text().split(u','))
            if (!piece.trimmed().isEmpty())
                folders.append(piece.trimmed());
        settings_.setImportSources(folders);
    });
    new Redraw(
        this, [this] { redraw(); }, {}, &settings_);
    redraw();
}

void ImportSources::redraw() {
    // Leaves the text alone while the user is in the field, so a settings change cannot overwrite
    // what is being typed. The stored list appears at the next redraw without focus, or the
    // default folders if none is set.
    if (field_->hasFocus())
        return;
    // The phone's own folder names, which no language changes.
    field_->setText(
        settings_.importSources().value_or(defaultImportSources()).join(QStringLiteral(", ")));
}

} // namespace ferrily
