/*
 * Builds the preferences as one column of rows and keeps them in step with the model. A control
 * writes its change straight to the model or its settings, and redraw() reads the values back,
 * whichever side the change came from. The checkboxes listen to clicked and the pickers to
 * activated, which setChecked() and setCurrentIndex() do not emit, so redraw() can set them
 * without writing anything back. The two sound rows share toneRow(), tone() and setTone(), told
 * apart by the event.
 */
#include "app/panels/options.h"

#include "app/looks/brand.h"
#include "app/looks/looks.h"
#include "app/looks/palette.h"
#include "app/looks/symbols.h"
#include "app/panels/import_dialog.h"
#include "app/panels/sound_switch.h"
#include "app/services/file_manager.h"
#include "app/shell/redraw.h"
#include "model/connection.h"
#include "model/preferences.h"
#include "model/receiving.h"
#include "model/runs.h"
#include "model/settings.h"
#include "phone/words.h"
#include "shares/installer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace ferrily {

namespace {

// These are the values handed to the settings, not the words on screen. The pickers show
// translated names and carry these as item data, so a saved tone still matches after a change of
// language.
const QString fart = QStringLiteral("Fart");
const QString standard = QStringLiteral("Standard");
const QString off = QStringLiteral("Off");

// The installer's newest build; older apps still need it.
constexpr int currentBuild = 7;

// The text gets the minimum width less the column's margin on both sides, 470 - 44 = 426 pixels.
QLabel* note(const QString& text, QWidget* parent) {
    return wrappedLabel(text, systemFont(12), quiet(), 470 - 2 * 22, parent);
}

QFont headline() {
    return systemFont(13, QFont::Bold);
}

// Compares the paths as text once they are absolute and cleaned, so /home/a/Downloads/ equals
// /home/a/x/../Downloads. Symbolic links are not followed and letter case counts, so two spellings
// of one folder on disk can still differ here.
bool sameFolder(const QString& a, const QString& b) {
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

} // namespace

// The four model objects are kept as references, so they have to outlive this widget.
Options::Options(const Connection& connection, Runs& runs, Receiving& receiving,
                 Preferences& preferences, QWidget* parent)
    : QWidget(parent)
    , loop_(connection)
    , runs_(runs)
    , receiving_(receiving)
    , preferences_(preferences) {
    // The design's width, wider where a language's switch titles need it: they do not wrap.
    setMinimumWidth(470);
    fillBackground(this, paper());
    colourText(this, Qt::white);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(22, 22, 22, 22);
    rows->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* wordmark = new QLabel(this);
    // The label shows only a picture, so the name is given separately for screen readers.
    wordmark->setAccessibleName(tr("Ferrily"));
    wordmark->setFixedSize(112, 31);
    wordmark->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The picture is scaled in device pixels and then marked with the ratio, which keeps it sharp.
    // At a ratio of 2 it is fitted into 224 by 62 pixels and still takes no more than 112 by 31 in
    // the layout.
    const qreal ratio = devicePixelRatioF();
    QPixmap title = Brand::title().scaled(QSize(112, 31) * ratio, Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation);
    title.setDevicePixelRatio(ratio);
    wordmark->setPixmap(title);
    header->addWidget(wordmark);
    header->addWidget(textLabel(tr("Android app %1").arg(QStringLiteral("1.7")),
                                systemFont(13, QFont::DemiBold), mint(), this));
    header->addStretch(1);
    rows->addLayout(header);

    rows->addWidget(textLabel(words::receiveOnComputer(), headline(), Qt::white, this));
    autoReceive_ = new QCheckBox(tr("Automatically receive phone shares"), this);
    connect(autoReceive_, &QCheckBox::clicked, this,
            [this](bool on) { receiving_.setAutoReceive(on); });
    rows->addWidget(autoReceive_);

    auto* folderRow = new QHBoxLayout;
    folder_ = new QPushButton(this);
    folder_->setObjectName(QStringLiteral("folder"));
    folder_->setFlat(true);
    folder_->setCursor(Qt::PointingHandCursor);
    // name() alone leaves out the alpha channel, so the faded colour is written with HexArgb,
    // which keeps it.
    folder_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0;"
                                          " text-align: left; }"
                                          "QPushButton:disabled { color: %2; }")
                               .arg(mint().name(), faded(mint(), 0.4).name(QColor::HexArgb)));
    connect(folder_, &QPushButton::clicked, this,
            [this] { FileManager::reveal(runs_, preferences_.destination()); });
    folderRow->addWidget(folder_);
    folderRow->addStretch(1);
    change_ = new QPushButton(tr("Change…"), this);
    connect(change_, &QPushButton::clicked, this, [this] { preferences_.chooseDestination(); });
    folderRow->addWidget(change_);
    downloads_ = new QPushButton(tr("Use Downloads"), this);
    connect(downloads_, &QPushButton::clicked, this,
            [this] { preferences_.setDestination(Preferences::downloads()); });
    folderRow->addWidget(downloads_);
    rows->addLayout(folderRow);

    rows->addWidget(new ImportSources(preferences_.settings(), this));

    rows->addWidget(divider(this));
    rows->addWidget(new SoundSwitch(preferences_.settings(), this), 0, Qt::AlignLeft);
    // toneRow() stores the new picker and preview button in the Tone it is given. Both rows must
    // exist before the first redraw(), which goes through the two members without a null check.
    rows->addWidget(toneRow(tr("Phone connected"), DropSounds::Event::connection, connection_));
    rows->addWidget(toneRow(tr("Files received"), DropSounds::Event::arrival, arrival_));
    rows->addWidget(divider(this));

    showWindow_ = new QCheckBox(tr("Show this window when a phone connects"), this);
    // The box asks the opposite of what the setting stores, so the value is negated here and again
    // in redraw(). Dropping only one of the two would make the box show the reverse of the
    // person's choice. The recovery and notification boxes work the same way.
    connect(showWindow_, &QCheckBox::clicked, this,
            [this](bool on) { preferences_.settings().setQuietWindow(!on); });
    rows->addWidget(showWindow_);
    recovery_ = new QCheckBox(words::recoveryOption(), this);
    connect(recovery_, &QCheckBox::clicked, this,
            [this](bool on) { preferences_.settings().setDisableRecovery(!on); });
    rows->addWidget(recovery_);
    notifications_ = new QCheckBox(tr("Notify when files arrive or a long copy ends"), this);
    notifications_->setObjectName(QStringLiteral("notifications"));
    connect(notifications_, &QCheckBox::clicked, this,
            [this](bool on) { preferences_.settings().setQuietNotifications(!on); });
    rows->addWidget(notifications_);
    closing_ = note(words::recoveryNote(QSystemTrayIcon::isSystemTrayAvailable()), this);
    closing_->setObjectName(QStringLiteral("closingNote"));
    rows->addWidget(closing_);
    rows->addWidget(divider(this));

    auto* app = new QHBoxLayout;
    app->setSpacing(6);
    app->addWidget(symbolLabel(QStringLiteral("smartphone"), 15, Qt::white, this));
    app->addWidget(textLabel(tr("Android app"), headline(), Qt::white, this));
    app->addStretch(1);
    // Made without a title: redraw() sets the text and hides the button when there is nothing to
    // offer.
    installer_ = new QPushButton(this);
    installer_->setObjectName(QStringLiteral("installer"));
    connect(installer_, &QPushButton::clicked, this, [this] { receiving_.sendApp(); });
    app->addWidget(installer_);
    rows->addLayout(app);
    version_ = textLabel(QString(), systemFont(12, QFont::Medium), mint(), this);
    version_->setObjectName(QStringLiteral("version"));
    rows->addWidget(version_);
    installNote_ =
        note(tr("Open the APK in Downloads on the phone, approve installation, then open "
                "Ferrily. Versions before 1.4 can’t report their version."),
             this);
    installNote_->setObjectName(QStringLiteral("installNote"));
    rows->addWidget(installNote_);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true);
    done->setAutoDefault(true);
    // Only clears the options flag in the model; the widget does not hide itself here. There is
    // nothing to save at this point, since each change was passed on when it was made.
    connect(done, &QPushButton::clicked, this, [this] { preferences_.setOptions(false); });
    footer->addWidget(done);
    rows->addLayout(footer);

    // Comes after the last control is built, because redraw() uses the member pointers unchecked.
    // The direct call below gives the controls their first values.
    new Redraw(
        this, [this] { redraw(); }, {&loop_, &runs_, &receiving_, &preferences_},
        &preferences_.settings());
    redraw();
}

// Builds one row and hands its picker and preview button back through tone for redraw() to update.
// The order of the three items matters: redraw() selects them by position, 0 for fart, 1 for
// standard and 2 for off.
QWidget* Options::toneRow(const QString& title, DropSounds::Event event, Tone& tone) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(9);
    line->addWidget(textLabel(title, systemFont(13), Qt::white, row));
    line->addStretch(1);

    tone.picker = new QComboBox(row);
    tone.picker->setFixedWidth(114);
    tone.picker->setAccessibleName(title);
    //: A playful tone name; any short funny word for a rude noise fits.
    tone.picker->addItem(tr("Fart"), fart);
    // Only the label depends on the event; both rows store the same standard value.
    tone.picker->addItem(event == DropSounds::Event::connection ? tr("Ping") : tr("Pop"), standard);
    tone.picker->addItem(tr("Off"), off);
    QComboBox* picker = tone.picker;
    // With currentIndexChanged in place of activated, redraw() itself would trigger this. An
    // unknown stored value, shown as item 1, would then be overwritten with the standard one just
    // by opening the preferences.
    connect(picker, &QComboBox::activated, this, [this, event, picker](int index) {
        setTone(event, picker->itemData(index).toString());
    });
    line->addWidget(picker);

    tone.preview = new QPushButton(row);
    tone.preview->setFixedSize(34, 27);
    tone.preview->setToolTip(tr("Play sound"));
    tone.preview->setAccessibleName(tr("Play the sound for “%1”").arg(title));
    tone.preview->setIcon(QIcon(Brand::drop()));
    tone.preview->setIconSize(QSize(20, 21));
    tone.preview->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none;"
                                               " border-radius: 6px; }"
                                               "QPushButton:disabled { background: %2; }")
                                    .arg(blue().name(), faded(blue(), 0.35).name(QColor::HexArgb)));
    // The parameter hides the method of the same name, hence this->. The tone is looked up at the
    // press, so the preview plays the current choice and not the one from when the row was built.
    connect(tone.preview, &QPushButton::clicked, this,
            [this, event] { DropSounds::play(event, this->tone(event)); });
    line->addWidget(tone.preview);
    return row;
}

// Any event other than connection counts as an arrival. setTone() branches the same way, and the
// two must stay matched, or a picker would change one sound and show the other.
QString Options::tone(DropSounds::Event event) const {
    return event == DropSounds::Event::connection ? preferences_.settings().connectionTone()
                                                  : preferences_.settings().arrivalTone();
}

void Options::setTone(DropSounds::Event event, const QString& value) {
    if (event == DropSounds::Event::connection)
        preferences_.settings().setConnectionTone(value);
    else
        preferences_.settings().setArrivalTone(value);
}

// A phone that reports build 7 or above gets an empty title. Build 6, or no reported build at all,
// goes on to the second test, which offers to verify the installer once it has been copied and to
// copy it before that.
QString Options::installerTitle(const Receiving& receiving) {
    if (receiving.phoneBuild() && *receiving.phoneBuild() >= currentBuild)
        return {};
    return receiving.installerCopied() ? tr("Verify installer") : tr("Copy installer");
}

// A busy run disables the folder, its two buttons and the installer button, while the checkboxes
// and the tone pickers stay usable.
void Options::redraw() {
    const bool idle = !runs_.busy();
    const Settings& settings = preferences_.settings();

    autoReceive_->setChecked(receiving_.autoReceive());
    const QString folder = preferences_.destination();
    // Cleaning drops a trailing slash, which would otherwise leave fileName() empty:
    // /home/a/Phone/ gives Phone. The root folder has no last part even then, so its whole path is
    // shown instead.
    QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    if (name.isEmpty())
        name = QDir::cleanPath(folder);
    // The name is measured in the button's own font and cut in the middle beyond 220 pixels; the
    // tooltip has the full path.
    folder_->setText(buttonText(folder_->fontMetrics().elidedText(name, Qt::ElideMiddle, 220)));
    setPlainTip(folder_, QDir::toNativeSeparators(folder));
    folder_->setEnabled(idle);
    change_->setEnabled(idle);
    // Also disabled when the destination already is the downloads folder, where a press would
    // change nothing.
    downloads_->setEnabled(idle && !sameFolder(folder, Preferences::downloads()));

    for (const auto& [event, row] : {std::pair{DropSounds::Event::connection, &connection_},
                                     std::pair{DropSounds::Event::arrival, &arrival_}}) {
        const QString value = tone(event);
        // Anything but the two named tones plays as the standard one, so it shows as that.
        const int index = value == fart ? 0 : value == off ? 2 : 1;
        row->picker->setCurrentIndex(index);
        // Only the off value disables the preview; an unknown value still plays, so its button
        // stays enabled.
        row->preview->setEnabled(value != off);
    }

    showWindow_->setChecked(!settings.quietWindow());
    recovery_->setChecked(!settings.disableRecovery());
    notifications_->setChecked(!settings.quietNotifications());

    const QString installer = installerTitle(receiving_);
    installer_->setVisible(!installer.isEmpty());
    installer_->setText(installer);
    const bool bundled = Installer::find().has_value();
    // Needs three things at once: an installer that was found, an open phone and no busy run. The
    // tooltip below explains only the first, so a button disabled for another reason has none.
    installer_->setEnabled(bundled && loop_.info().has_value() && idle);
    installer_->setToolTip(
        bundled ? QString() : tr("This copy of Ferrily came without the Android installer."));
    // Asked again on each redraw, since a system tray can appear or go away while the program
    // runs.
    closing_->setText(words::recoveryNote(QSystemTrayIcon::isSystemTrayAvailable()));
    version_->setText(receiving_.phoneVersion());
    // The exact opposite of the first test in installerTitle(), so the note and the button are
    // shown and hidden together.
    installNote_->setVisible(!receiving_.phoneBuild() || *receiving_.phoneBuild() < currentBuild);
}

} // namespace ferrily
